#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi {

// Days an invitation stays valid unless the security configuration says otherwise.
inline constexpr std::int64_t kDefaultInvitationTtlDays = 7;
std::int64_t adminInvitationTtlDays(Database& db);

struct IssuedInvitation {
  std::string token;  // shown once; only its hash is stored
  std::int64_t expiresAtMs = 0;
};

// Voids the account's open invitations and issues a new one-time registration token.
IssuedInvitation issueInvitation(Database& db, std::int64_t userId, std::int64_t nowMs);

}  // namespace krov::devapi
