#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "store/sqlite.h"

namespace krov::devapi {

inline constexpr const char* kSuperAdminRoleCode = "strapi-super-admin";

// The union of the keys of the user's roles ("*" for the super administrator role).
std::set<std::string> permissionCodes(Database& db, std::int64_t userId);
bool isSuperAdmin(Database& db, std::int64_t userId);

}  // namespace krov::devapi
