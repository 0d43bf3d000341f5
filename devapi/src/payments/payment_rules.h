#pragma once
// The payment center's pure rules: amounts, fees, what a withdrawal or transfer offers and why a
// decision is refused, the payment-password lock, plan codes and a provider's effective plan.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/api_failure.h"

namespace krov::devapi::payments {

// The largest amount anywhere in the payment center (¥1,000,000,000,000.00): a product with a
// rate in basis points (≤ 10000) stays far inside int64.
constexpr std::int64_t kMaxAmountMinor = 100'000'000'000'000;

// A decimal string of fen ("0", "12050"): digits only, no sign, no leading zero, at most
// kMaxAmountMinor. Anything else gives nullopt.
std::optional<std::int64_t> parseAmountMinor(std::string_view text);

// floor(amount × rate / 10000).
std::int64_t feeOf(std::int64_t amountMinor, std::int64_t rateBps);

// --- withdrawals -------------------------------------------------------------------------

struct WithdrawalPolicy {
  std::int64_t autoApprovalThresholdMinor = 0;
  std::int64_t dualApprovalThresholdMinor = 0;
  bool dualApprovalForWithdrawals = false;
  std::int64_t feeRateBps = 0;
  std::int64_t minimumMinor = 1;
};

// "AUTO" below the automatic-approval threshold, else "MANUAL".
std::string withdrawalMode(std::int64_t amountMinor, const WithdrawalPolicy& policy);
// A first approval hands the withdrawal to a second admin when it reaches the dual threshold
// and withdrawals are among the dual-approval operations.
bool withdrawalNeedsSecondReview(std::int64_t amountMinor, const WithdrawalPolicy& policy);

struct WithdrawalState {
  std::string status;
  std::string mode;
  std::string stage;  // "" when none
};

// What an admin may still do: "APPROVE", "SECOND_APPROVE", "REJECT". AUTO never decides.
std::vector<std::string> withdrawalActions(const WithdrawalState& state);
// 409 WITHDRAWAL_STATE_CONFLICT unless `action` is among the state's actions.
std::optional<ApiFailure> withdrawalDecisionRefusal(const WithdrawalState& state,
                                                    std::string_view action);

// 403 ADMIN_DUTY_CONFLICT when the acting admin is the one who acted first.
std::optional<ApiFailure> dutyConflict(std::optional<std::int64_t> firstAdminId,
                                       std::int64_t actingAdminId, std::string_view message);

// --- fund transfers ----------------------------------------------------------------------

// Reaching the threshold (with transfers among the dual-approval operations) holds the money.
bool transferNeedsSecondReview(std::int64_t amountMinor, std::int64_t thresholdMinor,
                               bool dualApprovalForTransfers);
std::vector<std::string> transferActions(std::string_view status);
std::optional<ApiFailure> transferDecisionRefusal(std::string_view status);

// --- payment passwords -------------------------------------------------------------------

// Exactly six ASCII digits.
bool isPaymentPassword(std::string_view text);

struct PasswordLock {
  std::int64_t failedAttempts = 0;
  std::optional<std::int64_t> lockedUntil;
};
// The lock still in force at `nowMs` (none once it has passed).
std::optional<std::int64_t> activeLock(const PasswordLock& lock, std::int64_t nowMs);
// The lock after one more wrong password: the count grows; reaching `maxFailures` locks for
// `lockMinutes` and starts the count again.
PasswordLock afterWrongPassword(const PasswordLock& lock, std::int64_t maxFailures,
                                std::int64_t lockMinutes, std::int64_t nowMs);

// --- commission plans --------------------------------------------------------------------

// An upper-case letter, then 1 to 49 upper-case letters, digits, "_" or "-".
bool isPlanCode(std::string_view code);

struct PlanChange {
  bool wasDefault = false;
  std::string status;  // after the change
  bool isDefault = false;
};
// 422 when the change leaves a default plan disabled or takes the flag off the current default.
std::optional<ApiFailure> planChangeRefusal(const PlanChange& change);

struct PlanRef {
  std::int64_t id = 0;
  std::string status;
  bool isDefault = false;
};
// The plan in force for a provider: the explicit plan while it is enabled, else the default,
// else none.
std::optional<PlanRef> effectivePlanOf(const std::optional<PlanRef>& explicitPlan,
                                       const std::optional<PlanRef>& defaultPlan);

}  // namespace krov::devapi::payments
