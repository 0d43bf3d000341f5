#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi {

extern const VersionedTable kDictionariesTable;

// A dictionary with its items, as the administration shows it.
std::optional<Json> findDictionary(Database& db, const std::string& code);
std::optional<Json> findDictionaryItem(Database& db, const std::string& code,
                                       const std::string& value);

// Marks the descriptive dictionaries open and adds the service's own open ones (idempotent):
// run by the schema step that introduced sources and by the seed of a new store.
void openDescriptiveDictionaries(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi
