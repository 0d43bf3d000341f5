/*
 * Table-driven checks of the admin account rules. They test which actions each account status
 * allows and which refusal code is returned otherwise. They also check that password length is
 * counted in UTF-8 bytes within 8 to 72, together with the required character classes.
 */
#include <gtest/gtest.h>

#include "accounts/admin_account_rules.h"

namespace krov::devapi {
namespace {

TEST(AdminAccountRules, ActionsFollowTheAccountState) {
  struct Case {
    AccountAction action;
    const char* status;
    bool registered;
    bool self;
    const char* refusal;  // nullptr: allowed
  };
  using A = AccountAction;
  const Case cases[] = {
      {A::Reissue, "PENDING", false, false, nullptr},
      {A::Reissue, "EXPIRED", false, false, nullptr},
      {A::Reissue, "ACTIVE", true, false, "ADMIN_USER_ALREADY_REGISTERED"},
      {A::Revoke, "PENDING", false, false, nullptr},
      {A::Revoke, "EXPIRED", false, false, nullptr},
      {A::Revoke, "ACTIVE", true, false, "ADMIN_INVITATION_NOT_REVOCABLE"},
      {A::ResetPassword, "ACTIVE", true, false, nullptr},
      {A::ResetPassword, "PENDING", false, false, "ADMIN_USER_NOT_ACTIVE"},
      {A::ResetPassword, "DISABLED", true, false, "ADMIN_USER_NOT_ACTIVE"},
      {A::Disable, "ACTIVE", true, false, nullptr},
      {A::Disable, "ACTIVE", true, true, "ADMIN_USER_SELF_STATUS"},
      {A::Disable, "PENDING", false, false, "ADMIN_USER_NOT_REGISTERED"},
      {A::Disable, "DISABLED", true, false, "ADMIN_USER_STATUS_UNCHANGED"},
      {A::Enable, "DISABLED", true, false, nullptr},
      {A::Enable, "ACTIVE", true, false, "ADMIN_USER_STATUS_UNCHANGED"},
  };
  for (const auto& c : cases) {
    const auto refusal = accountActionRefusal(c.action, c.status, c.registered, c.self);
    if (c.refusal) {
      // ASSERT stops this test before refusal-> is dereferenced when a refusal is missing. The
      // streamed status and action number identify the failing row.
      ASSERT_TRUE(refusal.has_value()) << c.status << " " << static_cast<int>(c.action);
      EXPECT_EQ(refusal->code(), c.refusal);
    } else {
      EXPECT_FALSE(refusal.has_value()) << c.status << " " << static_cast<int>(c.action);
    }
  }
}

TEST(AdminAccountRules, PasswordsCountUtf8Bytes) {
  // 3 + 69 = 72 bytes, the largest accepted length.
  const std::string seventyTwo = "Aa1" + std::string(69, 'x');
  struct Case {
    std::string password;
    bool accepted;
  };
  // The last case has upper case, lower case and a digit, so its refusal can only come from
  // length. Its 26 ASCII bytes plus Chinese characters at 3 bytes each pass 72 bytes even though
  // the character count is far lower.
  const Case cases[] = {
      {"Abcdef1", false},  // 7 bytes
      {"Abcdef12", true},
      {seventyTwo, true},
      {seventyTwo + "x", false},  // 73 bytes
      {"abcdefg1", false},        // no upper case
      {"ABCDEFG1", false},        // no lower case
      {"Abcdefgh", false},        // no digit
      {"Aa1密码", true},          // 3 + 2 × 3 = 9 bytes
      {"Aa1" + std::string(23, 'x') + "密码密码密码密码密码密码密码密码密码密码密码密码密码密码密码密码", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!adminPasswordProblem(c.password).has_value(), c.accepted) << c.password;
  }
  // Pins the shared refusal text produced by a password that is too short.
  EXPECT_EQ(adminPasswordProblem("short")->message(), "密码需包含大小写字母和数字，长度为 8-72 字节");
}

}  // namespace
}  // namespace krov::devapi
