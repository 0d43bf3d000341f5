/*
 * Payment rules that take plain values and touch no database: amount parsing, fees, withdrawal
 * approval modes and stages, transfer review, payment password format and lockout, plan codes,
 * plan changes and the choice of commission plan. The refusal checks return an optional
 * ApiFailure, where nullopt means the step may go ahead.
 */
#include "payment_rules.h"

#include <algorithm>

namespace krov::devapi::payments {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<std::int64_t> parseAmountMinor(std::string_view text) {
  // A limit of 15 digits keeps the running value below 10^15, well inside int64, so the loop
  // cannot overflow before the kMaxAmountMinor check. A leading zero is refused except in "0"
  // itself, so "007" fails and "0" gives 0.
  if (text.empty() || text.size() > 15) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxAmountMinor) return std::nullopt;
  return value;
}

// Basis points over 10000, truncated by integer division: 12345 at 250 bps is 3086250 / 10000 =
// 308.
std::int64_t feeOf(std::int64_t amountMinor, std::int64_t rateBps) {
  return amountMinor * rateBps / 10000;
}

std::string withdrawalMode(std::int64_t amountMinor, const WithdrawalPolicy& policy) {
  // Only an amount strictly below the threshold is AUTO, so an amount equal to it is MANUAL;
  // second review below uses >=, so an amount equal to that threshold needs it.
  return amountMinor < policy.autoApprovalThresholdMinor ? "AUTO" : "MANUAL";
}

bool withdrawalNeedsSecondReview(std::int64_t amountMinor, const WithdrawalPolicy& policy) {
  return policy.dualApprovalForWithdrawals && amountMinor >= policy.dualApprovalThresholdMinor;
}

std::vector<std::string> withdrawalActions(const WithdrawalState& state) {
  // AUTO withdrawals and those not pending approval offer no actions, whatever their stage.
  if (state.mode != "MANUAL" || state.status != "PENDING_APPROVAL") return {};
  if (state.stage == "PENDING_FIRST") return {"APPROVE", "REJECT"};
  if (state.stage == "PENDING_SECOND") return {"SECOND_APPROVE", "REJECT"};
  return {};
}

std::optional<ApiFailure> withdrawalDecisionRefusal(const WithdrawalState& state,
                                                    std::string_view action) {
  // Any action outside the current list is a conflict, and the reply carries the status and stage
  // it was checked against.
  if (contains(withdrawalActions(state), action)) return std::nullopt;
  return conflict("WITHDRAWAL_STATE_CONFLICT", "提现状态或版本已变化，请刷新后重新核对",
                  Json{{"status", state.status}, {"approvalStage", state.stage}});
}

std::optional<ApiFailure> dutyConflict(std::optional<std::int64_t> firstAdminId,
                                       std::int64_t actingAdminId, std::string_view message) {
  // The conflict arises only when a first admin is recorded and is the acting admin; with no first
  // decision there is none.
  if (!firstAdminId || *firstAdminId != actingAdminId) return std::nullopt;
  return ApiFailure(403, "ADMIN_DUTY_CONFLICT", std::string(message));
}

bool transferNeedsSecondReview(std::int64_t amountMinor, std::int64_t thresholdMinor,
                               bool dualApprovalForTransfers) {
  return dualApprovalForTransfers && amountMinor >= thresholdMinor;
}

std::vector<std::string> transferActions(std::string_view status) {
  if (status == "PENDING_SECOND") return {"SECOND_APPROVE", "REJECT"};
  return {};
}

// Only the status is checked, so either action passes while it is PENDING_SECOND.
std::optional<ApiFailure> transferDecisionRefusal(std::string_view status) {
  if (status == "PENDING_SECOND") return std::nullopt;
  return conflict("FUND_TRANSFER_STATE_CONFLICT", "资金划转状态已变化，请刷新后重试",
                  Json{{"status", std::string(status)}});
}

// Exactly six ASCII digits; no other length or character passes.
bool isPaymentPassword(std::string_view text) {
  return text.size() == 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> activeLock(const PasswordLock& lock, std::int64_t nowMs) {
  // The comparison is strict, so a lock ending exactly at nowMs is no longer active, which matches
  // the <= reset in afterWrongPassword.
  if (lock.lockedUntil && *lock.lockedUntil > nowMs) return lock.lockedUntil;
  return std::nullopt;
}

PasswordLock afterWrongPassword(const PasswordLock& lock, std::int64_t maxFailures,
                                std::int64_t lockMinutes, std::int64_t nowMs) {
  // A lock that has passed no longer counts, and neither do the failures before it.
  const auto failures =
      (lock.lockedUntil && *lock.lockedUntil <= nowMs ? 0 : lock.failedAttempts) + 1;
  // Reaching maxFailures sets a lock and resets the count to zero. With maxFailures 5 and
  // lockMinutes 15, the fifth wrong entry gives lockedUntil = now + 900000.
  if (failures >= maxFailures) return PasswordLock{0, nowMs + lockMinutes * 60'000};
  return PasswordLock{failures, std::nullopt};
}

bool isPlanCode(std::string_view code) {
  // Codes have 2 to 50 characters, start with an uppercase letter, then use only uppercase
  // letters, digits, '_' and '-'; "VIP_2" passes, while "vip" and "A" fail.
  if (code.size() < 2 || code.size() > 50) return false;
  if (code.front() < 'A' || code.front() > 'Z') return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<ApiFailure> planChangeRefusal(const PlanChange& change) {
  // The default plan is checked first, so a change that both disables and unmarks the current
  // default reports DEFAULT_REQUIRED only when it still keeps the default flag off but leaves the
  // plan enabled.
  if (change.isDefault && change.status != "ENABLED") {
    return unprocessable("COMMISSION_RATE_PLAN_DEFAULT_DISABLED", "默认方案必须保持启用");
  }
  if (change.wasDefault && !change.isDefault) {
    return unprocessable("COMMISSION_RATE_PLAN_DEFAULT_REQUIRED", "请先将其他启用方案设为默认方案");
  }
  return std::nullopt;
}

std::optional<PlanRef> effectivePlanOf(const std::optional<PlanRef>& explicitPlan,
                                       const std::optional<PlanRef>& defaultPlan) {
  // A disabled explicit plan falls back to the default; if the default is missing or disabled too,
  // there is no plan.
  if (explicitPlan && explicitPlan->status == "ENABLED") return explicitPlan;
  if (defaultPlan && defaultPlan->status == "ENABLED") return defaultPlan;
  return std::nullopt;
}

}  // namespace krov::devapi::payments
