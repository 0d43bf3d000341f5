/*
 * Reads a user's authorisation from the role tables: the distinct permission codes across all of
 * their roles, and whether any role they hold carries the super administrator code.
 */
#include "accounts/permissions.h"

namespace krov::devapi {

std::set<std::string> permissionCodes(Database& db, std::int64_t userId) {
  std::set<std::string> codes;
  auto st = db.prepare(
      "SELECT DISTINCT rp.code FROM user_roles ur JOIN role_permissions rp ON rp.role_id = "
      "ur.role_id "
      "WHERE ur.user_id = ?");
  st.bindAll(userId);
  while (st.next()) codes.insert(st.text("code"));
  return codes;
}

bool isSuperAdmin(Database& db, std::int64_t userId) {
  // Decided by role code, not by any stored permission key.
  return db
      .scalar(
          "SELECT 1 FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
          "WHERE ur.user_id = ? AND r.code = ?",
          userId, kSuperAdminRoleCode)
      .has_value();
}

}  // namespace krov::devapi
