/*
 * Tests the after-sale rules. Parameterized cases run ratesRefusal against two serving providers
 * plus one designated provider. computeRefundPlan is traced on a partial-refund input and on
 * single-field variations of it. The status predicates and command refusals are spot-checked by
 * name. Every refusal is checked as an optional value that carries an HTTP status and a code.
 */
#include <gtest/gtest.h>

#include "orders/after_sale_rules.h"

namespace krov::devapi::orders {
namespace {

// The name becomes the suffix of the generated test name.
struct RatesCase {
  const char* name;
  std::vector<ProviderRate> rates;
  const char* refusedWith;  // "" when accepted
};

class RatesRefusalTest : public ::testing::TestWithParam<RatesCase> {};

TEST_P(RatesRefusalTest, EveryServingProviderOnceAndNobodyElse) {
  const auto& c = GetParam();
  // D10001 and D10002 are the serving providers and D10009 the designated one. In the cases, a
  // rate for D10009 is accepted, while a rate for D10003 is refused.
  const auto refusal = ratesRefusal(c.rates, {"D10001", "D10002"}, std::string("D10009"));
  if (std::string(c.refusedWith).empty()) {
    // The streamed message is evaluated only when the expectation fails, that is, when refusal
    // holds a value.
    EXPECT_FALSE(refusal) << refusal->message();
  } else {
    // ASSERT ends the test here, so the dereferences below never touch an empty refusal.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status(), 422);
    EXPECT_EQ(refusal->code(), c.refusedWith);
  }
}

// Rates are in basis points with 10000 as the whole, so 10001 is invalid. A provider listed twice
// is also invalid. Leaving out a serving provider, or naming one outside the order, makes the list
// incomplete instead. Zero rates are accepted.
INSTANTIATE_TEST_SUITE_P(
    Rates, RatesRefusalTest,
    ::testing::Values(
        RatesCase{"both", {{"D10001", 10000}, {"D10002", 5000}}, ""},
        RatesCase{"withDesignated", {{"D10001", 0}, {"D10002", 0}, {"D10009", 100}}, ""},
        RatesCase{"missingOne", {{"D10001", 10000}}, "AFTER_SALE_REFUND_RATES_INCOMPLETE"},
        RatesCase{"stranger",
                  {{"D10001", 1}, {"D10002", 1}, {"D10003", 1}},
                  "AFTER_SALE_REFUND_RATES_INCOMPLETE"},
        RatesCase{"twice",
                  {{"D10001", 1}, {"D10001", 2}, {"D10002", 1}},
                  "AFTER_SALE_REFUND_RATES_INVALID"},
        RatesCase{
            "overFull", {{"D10001", 10001}, {"D10002", 1}}, "AFTER_SALE_REFUND_RATES_INVALID"}),
    [](const auto& info) { return std::string(info.param.name); });

// The baseline input: 30000 refundable, 5000 approved, rates of 100% and 50%, and shares that add
// up to the pool of 20002.
RefundPlanInput partial() {
  RefundPlanInput in;
  in.caseId = "case-1";
  in.caseVersion = 3;
  in.resolutionType = "PARTIAL_REFUND";
  in.refundableMinor = 30000;
  in.approvedRefundAmountMinor = 5000;
  in.postRefundAction = "SETTLE_REMAINING";
  in.rates = {{"D10001", 10000}, {"D10002", 5000}};
  in.shares = {{"D10001", 12001}, {"D10002", 8001}};
  in.poolBeforeMinor = 20002;
  return in;
}

// D10001 loses all of its 12001. D10002 loses 8001 × 5000 / 10000 = 4000.5, rounded down to 4000,
// which leaves a pool of 4001.
TEST(RefundPlan, PartialReversesEachShareByItsRateRoundedDown) {
  const auto plan = computeRefundPlan(partial());
  EXPECT_EQ(plan.refundAmountMinor, 5000);
  EXPECT_EQ(plan.poolBeforeMinor, 20002);
  EXPECT_EQ(plan.poolAfterMinor, 20002 - 12001 - 4000);
  EXPECT_EQ(plan.planHash.size(), 64u);
}

// With no approved amount and no rates, the refund is the whole refundable 30000 and the pool
// drops to 0.
TEST(RefundPlan, FullGivesBackTheRestAndEmptiesThePool) {
  auto in = partial();
  in.resolutionType = "FULL_REFUND";
  in.approvedRefundAmountMinor.reset();
  in.rates.clear();
  const auto plan = computeRefundPlan(in);
  EXPECT_EQ(plan.refundAmountMinor, 30000);
  EXPECT_EQ(plan.poolAfterMinor, 0);
}

TEST(RefundPlan, HashFollowsEveryParameterButNotTheOrderOfRates) {
  const auto base = computeRefundPlan(partial()).planHash;
  auto reordered = partial();
  std::swap(reordered.rates[0], reordered.rates[1]);
  EXPECT_EQ(computeRefundPlan(reordered).planHash, base);
  // Five copies of the baseline, each changed in exactly one field, and each must produce its own
  // hash.
  std::vector<RefundPlanInput> changed(5, partial());
  changed[0].caseVersion = 4;
  changed[1].approvedRefundAmountMinor = 5001;
  changed[2].postRefundAction = "CONTINUE_SERVICE";
  changed[3].rates[1].rateBps = 5001;
  changed[4].caseId = "case-2";
  for (const auto& in : changed) EXPECT_NE(computeRefundPlan(in).planHash, base);
}

TEST(AfterSaleStatuses, OpenFinalAndWhereCommandsApply) {
  // Pins the status count at 11, so adding or removing a status makes this test fail. A refusal
  // helper returns a truthy value when it refuses: decisions pass in INVESTIGATING, and a second
  // approval passes only when the flag is true.
  EXPECT_EQ(kAfterSaleStatuses.size(), 11u);
  EXPECT_TRUE(isRecordTargetStatus("AWAITING_EXTERNAL_REFUND"));
  EXPECT_FALSE(isRecordTargetStatus("RESOLVED"));
  EXPECT_TRUE(isFinalAfterSaleStatus("CLOSED"));
  EXPECT_FALSE(acceptRefusal("SUBMITTED"));
  EXPECT_TRUE(acceptRefusal("ACCEPTED"));
  EXPECT_TRUE(decisionRefusal("SUBMITTED"));
  EXPECT_FALSE(decisionRefusal("INVESTIGATING"));
  EXPECT_TRUE(decisionRefusal("AWAITING_SECOND_APPROVAL"));
  EXPECT_TRUE(recordRefusal("REJECTED"));
  EXPECT_FALSE(approvalRefusal("AWAITING_SECOND_APPROVAL", true));
  EXPECT_TRUE(approvalRefusal("AWAITING_SECOND_APPROVAL", false));
}

}  // namespace
}  // namespace krov::devapi::orders
