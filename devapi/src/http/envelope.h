#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "http/api_failure.h"
#include "http/exchange.h"

namespace krov::devapi {

// Success body: { data, meta?, requestId }.
Json successBody(Json data, Json meta, const std::string& requestId);
// Error body: { error: { code, name, message, details }, requestId }.
Json errorBody(const ApiFailure& failure, const std::string& requestId);

// Page request of the lists: `page` from 1, `pageSize` 1..100 (default 20).
struct PageRequest {
  std::int64_t page = 1;
  std::int64_t pageSize = 20;
  std::int64_t offset() const { return (page - 1) * pageSize; }
};
PageRequest parsePageRequest(const Request& request);
// The `meta` of an esports-style list.
Json pageMeta(const PageRequest& page, std::int64_t total);

}  // namespace krov::devapi
