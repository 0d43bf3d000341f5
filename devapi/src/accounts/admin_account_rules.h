#pragma once
#include <optional>
#include <string>

#include "http/api_failure.h"

namespace krov::devapi {

// The account states the console shows: "PENDING", "EXPIRED", "ACTIVE", "DISABLED".
enum class AccountAction { Reissue, Revoke, ResetPassword, Enable, Disable };

// Why the action is refused on an account in `status` (registered or not), or nullopt.
// `self` is true when the signed-in admin acts on its own account.
std::optional<ApiFailure> accountActionRefusal(AccountAction action, const std::string& status,
                                               bool registered, bool self);

// The reset password: 8 to 72 bytes of UTF-8 with a lower-case and an upper-case letter and a
// digit.
std::optional<ApiFailure> adminPasswordProblem(const std::string& password);

}  // namespace krov::devapi
