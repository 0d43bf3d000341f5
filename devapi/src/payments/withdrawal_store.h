#pragma once
// Withdrawal requests: the list, the admins' decisions, and the requests and payouts the test
// control (and the demo seed) make in place of the owners, providers and the payment channel.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/envelope.h"
#include "payments/payment_rules.h"
#include "payments/wallet_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::payments {

extern const VersionedTable kWithdrawalTable;

// The live PAYMENT_SETTLEMENT settings the withdrawal rules read.
WithdrawalPolicy withdrawalPolicy(Database& db);

struct WithdrawalFilter {
  std::optional<std::string> withdrawalNo, status, ownerType, approvalMode;
  std::optional<std::int64_t> fromMs, toMs;
};
Page listWithdrawals(Database& db, const WithdrawalFilter& filter, const PageRequest& page);
std::optional<Json> findWithdrawal(Database& db, const std::string& documentId);

// "APPROVE", "SECOND_APPROVE" or "REJECT" by the scope's admin, against `expectedVersion`.
Json decideWithdrawal(const CommandScope& scope, const std::string& documentId,
                      const std::string& action, const Json& body);

// An owner or provider (by business number) asks to withdraw; the amount is held at once.
Json requestWithdrawal(Database& db, const std::string& businessNo, std::int64_t amountMinor,
                       std::int64_t nowMs);
// The channel's answer for a queued payout: "PAID", or "FAILED" with its code and message.
Json settlePayout(Database& db, const std::string& withdrawalNo, const std::string& outcome,
                  const std::optional<std::string>& failureCode,
                  const std::optional<std::string>& failureMessage, std::int64_t nowMs);

}  // namespace krov::devapi::payments
