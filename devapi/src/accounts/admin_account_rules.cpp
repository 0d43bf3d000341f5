/*
 * Decides which console account action is refused for an account's derived status, its
 * registration and whether the signed-in admin targets itself, and checks a reset password against
 * the admin policy; both functions return nullopt when nothing stands in the way.
 */
#include "accounts/admin_account_rules.h"

namespace krov::devapi {

std::optional<ApiFailure> accountActionRefusal(AccountAction action, const std::string& status,
                                               bool registered, bool self) {
  switch (action) {
    case AccountAction::Reissue:
      if (registered) return conflict("ADMIN_USER_ALREADY_REGISTERED", "该账号已完成注册，无需重新签发邀请");
      return std::nullopt;
    case AccountAction::Revoke:
      if (status != "PENDING" && status != "EXPIRED") {
        return conflict("ADMIN_INVITATION_NOT_REVOCABLE", "只有待注册或邀请已过期的账号可以撤销邀请");
      }
      return std::nullopt;
    case AccountAction::ResetPassword:
      if (status != "ACTIVE") {
        return conflict("ADMIN_USER_NOT_ACTIVE", "只有已启用的账号可以重置密码");
      }
      return std::nullopt;
    case AccountAction::Enable:
    case AccountAction::Disable:
      // Registration is checked before self, so an unregistered account targeted by its own admin
      // gets the conflict, not the 403.
      if (!registered) return conflict("ADMIN_USER_NOT_REGISTERED", "账号尚未完成注册，不能启用或停用");
      if (self) return ApiFailure(403, "ADMIN_USER_SELF_STATUS", "不能停用或启用自己的账号");
      if (action == AccountAction::Disable && status != "ACTIVE") {
        return conflict("ADMIN_USER_STATUS_UNCHANGED", "账号已是停用状态，请刷新后重试");
      }
      if (action == AccountAction::Enable && status != "DISABLED") {
        return conflict("ADMIN_USER_STATUS_UNCHANGED", "账号已是启用状态，请刷新后重试");
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ApiFailure> adminPasswordProblem(const std::string& password) {
  bool upper = false, lower = false, digit = false;
  // Bytes are read unsigned and only ASCII ranges count, so a non-ASCII letter adds length but
  // never meets a class; "Abcdefg1" is 8 bytes with all three classes and passes, "abcdefg1"
  // fails.
  for (unsigned char c : password) {
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
    digit = digit || (c >= '0' && c <= '9');
  }
  if (password.size() < 8 || password.size() > 72 || !upper || !lower || !digit) {
    return badRequest("PASSWORD_POLICY_VIOLATION", "密码需包含大小写字母和数字，长度为 8-72 字节",
                      Json{{"field", "password"}});
  }
  return std::nullopt;
}

}  // namespace krov::devapi
