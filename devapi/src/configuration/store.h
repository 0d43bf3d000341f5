#pragma once
// Configuration domains as stored: one versioned row per domain with its settings, and a full
// snapshot of the settings for every version.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::configuration {

extern const VersionedTable kDomainTable;

// Adds every catalogue domain the store lacks, at version 1 with its seed settings and the
// first history snapshot. Existing domains keep their values.
void seedDomains(Database& db, std::int64_t nowMs);

// The domain record of the console (name, schemaVersion, version, settings, …), or none.
std::optional<Json> findDomainRecord(Database& db, const std::string& code);

// The current value of one setting; the catalogue's seed when the store does not hold it.
// Other modules read the settings they apply through this.
Json configurationValue(Database& db, std::string_view domain, std::string_view key);
std::int64_t configurationInteger(Database& db, std::string_view domain, std::string_view key);
bool configurationFlag(Database& db, std::string_view domain, std::string_view key);

// The settings of every domain at once, by domain code (for the readiness report).
Json allSettings(Database& db);

// Writes the history snapshot of a domain's current row.
void recordHistory(Database& db, const std::string& code);

struct HistoryPage {
  Json items;
  std::int64_t total = 0;
};
// History entries of the given domains, newest first.
HistoryPage readHistory(Database& db, const std::vector<std::string>& codes, std::int64_t page,
                        std::int64_t pageSize);

}  // namespace krov::devapi::configuration
