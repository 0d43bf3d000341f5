#pragma once
// The readiness report of the platform's dependencies, as this development server can tell it.
#include <string>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi::configuration {

// `dataDir` is the folder the server keeps its files in (its object storage).
Json readinessReport(Database& db, const std::string& dataDir, std::int64_t nowMs);

// The dependency keys of the report, in display order.
bool isDependencyKey(const std::string& key);
bool isDependencyStatus(const std::string& status);

}  // namespace krov::devapi::configuration
