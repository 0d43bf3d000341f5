/*
 * Checks the pure payment rules with table cases at their edges: amount parsing and fees,
 * withdrawal mode, second review and offered actions, duty conflicts, transfer thresholds, the
 * password lock, plan codes, plan changes and the effective plan.
 */
#include <gtest/gtest.h>

#include "payments/payment_rules.h"

namespace krov::devapi::payments {
namespace {

TEST(PaymentRules, AmountsAreStrictDecimalFen) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"12050", 12050},
      {"100000000000000", kMaxAmountMinor},
      {"", std::nullopt},
      {"01", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"100000000000001", std::nullopt},
      {"9999999999999999999999", std::nullopt},
  };
  // The limit itself parses. One fen more is refused, and so are leading zeros, signs, spaces,
  // decimals and exponents.
  for (const auto& c : cases) EXPECT_EQ(parseAmountMinor(c.text), c.value) << c.text;
}

TEST(PaymentRules, FeeIsFlooredAndNeverOverflows) {
  // 12345 at 100 bps is 123.45, floored to 123, and 99 at 100 bps floors to 0.
  EXPECT_EQ(feeOf(12345, 100), 123);
  EXPECT_EQ(feeOf(99, 100), 0);
  EXPECT_EQ(feeOf(10000, 250), 250);
  // At the top rate the largest amount gives back itself, which also shows that amount × rate
  // stays inside int64.
  EXPECT_EQ(feeOf(kMaxAmountMinor, 10000), kMaxAmountMinor);
}

TEST(PaymentRules, WithdrawalModeAndSecondReviewFollowThePolicy) {
  // The fields in order: automatic approval below 10000, dual review from 100000, withdrawals
  // listed for dual approval, a 1% fee and a minimum of 100.
  const WithdrawalPolicy policy{10000, 100000, true, 100, 100};
  EXPECT_EQ(withdrawalMode(9999, policy), "AUTO");
  EXPECT_EQ(withdrawalMode(10000, policy), "MANUAL");
  EXPECT_FALSE(withdrawalNeedsSecondReview(99999, policy));
  // The dual threshold is inclusive, while the automatic one is exclusive.
  EXPECT_TRUE(withdrawalNeedsSecondReview(100000, policy));
  auto notListed = policy;
  notListed.dualApprovalForWithdrawals = false;
  EXPECT_FALSE(withdrawalNeedsSecondReview(5000000, notListed));
}

TEST(PaymentRules, WithdrawalActionsByState) {
  using Actions = std::vector<std::string>;
  struct Case {
    WithdrawalState state;
    Actions actions;
  };
  const Case cases[] = {
      {{"PENDING_APPROVAL", "MANUAL", "PENDING_FIRST"}, Actions{"APPROVE", "REJECT"}},
      {{"PENDING_APPROVAL", "MANUAL", "PENDING_SECOND"}, Actions{"SECOND_APPROVE", "REJECT"}},
      // AUTO never decides, whatever its status says.
      {{"PENDING_APPROVAL", "AUTO", "PENDING_FIRST"}, Actions{}},
      {{"PAYOUT_PENDING", "AUTO", ""}, Actions{}},
      {{"PAYOUT_PENDING", "MANUAL", ""}, Actions{}},
      {{"REJECTED", "MANUAL", ""}, Actions{}},
      {{"PAID", "MANUAL", ""}, Actions{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withdrawalActions(c.state), c.actions) << c.state.status << c.state.stage;
    // Every action must be refused exactly when it is not offered, and each refusal must carry the
    // state-conflict code.
    for (const char* action : {"APPROVE", "SECOND_APPROVE", "REJECT"}) {
      const bool offered = std::find(c.actions.begin(), c.actions.end(), action) != c.actions.end();
      const auto refusal = withdrawalDecisionRefusal(c.state, action);
      EXPECT_EQ(!refusal, offered) << action;
      if (refusal) {
        EXPECT_EQ(refusal->code(), "WITHDRAWAL_STATE_CONFLICT");
      }
    }
  }
}

TEST(PaymentRules, TheFirstActorCannotActAgain) {
  EXPECT_FALSE(dutyConflict(std::nullopt, 4, "x"));
  // Only the same admin acting again conflicts. With no first actor, or with a different one, the
  // action is allowed.
  EXPECT_FALSE(dutyConflict(3, 4, "x"));
  const auto refusal = dutyConflict(4, 4, "x");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status(), 403);
  EXPECT_EQ(refusal->code(), "ADMIN_DUTY_CONFLICT");
}

TEST(PaymentRules, TransferThresholdIsInclusive) {
  EXPECT_FALSE(transferNeedsSecondReview(99999, 100000, true));
  EXPECT_TRUE(transferNeedsSecondReview(100000, 100000, true));
  EXPECT_FALSE(transferNeedsSecondReview(100000, 100000, false));
  // A transfer pending its second review can still be decided, while completed or rejected
  // transfers give 409.
  EXPECT_FALSE(transferDecisionRefusal("PENDING_SECOND"));
  EXPECT_EQ(transferDecisionRefusal("COMPLETED")->status(), 409);
  EXPECT_EQ(transferDecisionRefusal("REJECTED")->status(), 409);
}

TEST(PaymentRules, PaymentPasswordsAreSixDigits) {
  for (const char* ok : {"000000", "135790"}) EXPECT_TRUE(isPaymentPassword(ok)) << ok;
  // Full-width digits are not ASCII and are refused, as are a leading space and lengths other than
  // six.
  for (const char* bad : {"", "12345", "1234567", "12345a", "１２３４５６", " 12345"}) {
    EXPECT_FALSE(isPaymentPassword(bad)) << bad;
  }
}

TEST(PaymentRules, FiveWrongPasswordsLockUntilTheLockPasses) {
  constexpr std::int64_t kNow = 1'000'000'000;
  PasswordLock lock;
  for (int i = 1; i <= 4; ++i) {
    // Each of the first four failures raises the count without locking.
    lock = afterWrongPassword(lock, 5, 30, kNow);
    EXPECT_EQ(lock.failedAttempts, i);
    EXPECT_FALSE(activeLock(lock, kNow));
  }
  lock = afterWrongPassword(lock, 5, 30, kNow);
  ASSERT_TRUE(activeLock(lock, kNow));
  EXPECT_EQ(*activeLock(lock, kNow), kNow + 30 * 60'000);
  // The lock ends exactly at lockedUntil, so one millisecond before that time it still holds.
  EXPECT_TRUE(activeLock(lock, kNow + 30 * 60'000 - 1));
  EXPECT_FALSE(activeLock(lock, kNow + 30 * 60'000));
  // After the lock the count starts again.
  lock = afterWrongPassword(lock, 5, 30, kNow + 31 * 60'000);
  EXPECT_EQ(lock.failedAttempts, 1);
  EXPECT_FALSE(lock.lockedUntil);
}

TEST(PaymentRules, PlanCodes) {
  for (const char* ok : {"A1", "STANDARD_2026", "GOLD-PRO", "AB"})
    EXPECT_TRUE(isPlanCode(ok)) << ok;
  const std::string fifty = "A" + std::string(49, 'B');
  // Fifty characters is the longest accepted code. A fifty-one-character code and a lone letter
  // both fail.
  EXPECT_TRUE(isPlanCode(fifty));
  for (const std::string& bad : {std::string("A"), std::string("1AB"), std::string("a1"),
                                 std::string("_AB"), std::string("AB C"), fifty + "C"}) {
    EXPECT_FALSE(isPlanCode(bad)) << bad;
  }
}

TEST(PaymentRules, PlanChangesKeepOneEnabledDefault) {
  struct Case {
    PlanChange change;
    const char* code;  // nullptr: allowed
  };
  // Only two changes are refused: leaving a default plan disabled, and taking the flag off the
  // current default.
  const Case cases[] = {
      {{false, "ENABLED", false}, nullptr},
      {{false, "DISABLED", false}, nullptr},
      {{false, "ENABLED", true}, nullptr},
      {{true, "ENABLED", true}, nullptr},
      {{false, "DISABLED", true}, "COMMISSION_RATE_PLAN_DEFAULT_DISABLED"},
      {{true, "DISABLED", true}, "COMMISSION_RATE_PLAN_DEFAULT_DISABLED"},
      {{true, "ENABLED", false}, "COMMISSION_RATE_PLAN_DEFAULT_REQUIRED"},
  };
  for (const auto& c : cases) {
    const auto refusal = planChangeRefusal(c.change);
    if (!c.code) {
      EXPECT_FALSE(refusal);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->code(), c.code);
      EXPECT_EQ(refusal->status(), 422);
    }
  }
}

TEST(PaymentRules, EffectivePlanFallsBackToTheDefault) {
  const PlanRef gold{1, "ENABLED", false}, summer{2, "DISABLED", false},
      standard{3, "ENABLED", true};
  EXPECT_EQ(effectivePlanOf(gold, standard)->id, 1);
  // A disabled explicit plan falls back to the default. Without a default there is no plan at all.
  EXPECT_EQ(effectivePlanOf(summer, standard)->id, 3);
  EXPECT_EQ(effectivePlanOf(std::nullopt, standard)->id, 3);
  EXPECT_FALSE(effectivePlanOf(summer, std::nullopt));
  EXPECT_FALSE(effectivePlanOf(std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace krov::devapi::payments
