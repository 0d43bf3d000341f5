#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi {

extern const VersionedTable kRolesTable;

// A role as the console shows it: kind, flags, holders and its effective keys.
std::optional<Json> findRole(Database& db, const std::string& id);
Json listRoles(Database& db);
// The system roles as templates, each key with whether its module is enabled.
Json roleTemplates(Database& db);
// The stored keys of a role ("*" for the super administrator).
std::set<std::string> storedRoleKeys(Database& db, std::int64_t roleId);
// Admins holding the role.
std::vector<std::int64_t> roleHolders(Database& db, std::int64_t roleId);
void replaceRoleKeys(Database& db, std::int64_t roleId, const std::vector<std::string>& keys);

}  // namespace krov::devapi
