/*
 * Declares the service type reads, the body parser and the versioned write commands, plus the
 * kServiceTypes table description that the commands share.
 */
#pragma once
// Service types: platform-wide kinds of service, mounted on games and attribute nodes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_store.h"
#include "core/json.h"
#include "http/envelope.h"
#include "store/versioned.h"

namespace krov::devapi::catalog {

struct ServiceTypeFilter {
  std::optional<std::string> keyword;  // in name or code
  std::optional<std::string> status;
  // A game document id; the list keeps only types bound to that game.
  std::optional<std::string> gameId;
};

struct ServiceTypePage {
  Json items;
  // Count of all rows matching the filter, ignoring paging.
  std::int64_t total = 0;
};

ServiceTypePage listServiceTypes(Database& db, const ServiceTypeFilter& filter,
                                 const PageRequest& page);
std::optional<Json> findServiceType(Database& db, const std::string& documentId);

// Result of readServiceTypeInput: code is trimmed and lowercased, intro is unset when blank, and
// the id lists hold document ids that bindTo resolves later.
struct ServiceTypeInput {
  std::string code, name;
  std::optional<std::string> intro;
  std::int64_t sortOrder = 0;
  std::vector<std::string> gameIds, attributeIds;
};
ServiceTypeInput readServiceTypeInput(const Json& body);

Json createServiceType(CommandScope scope, const ServiceTypeInput& input);
// A null expectedVersion skips the version conflict check.
Json updateServiceType(CommandScope scope, const std::string& documentId,
                       const ServiceTypeInput& input, std::optional<std::int64_t> expectedVersion);
Json changeServiceTypeStatus(CommandScope scope, const std::string& documentId,
                             const std::string& to, const std::string& reason,
                             std::optional<std::int64_t> expectedVersion);
void deleteServiceType(CommandScope scope, const std::string& documentId,
                       const std::string& reason);

extern const VersionedTable kServiceTypes;

}  // namespace krov::devapi::catalog
