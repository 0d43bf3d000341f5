/*
 * Table tests of the order rules that need no store: the settlement preview's layered amounts, the
 * actions offered for a status and provider state, anomaly kinds and their precedence, and value
 * masking. Each case feeds a plain input struct to one function and checks the returned Json or
 * value field by field. Expected action lists are compared in order, so the ordering is part of
 * what the rules return.
 */
#include <gtest/gtest.h>

#include "orders/order_rules.h"

namespace krov::devapi::orders {
namespace {

// Every participant shares one provider number and differs only by name, so allocations are told
// apart by their position.
Json provider(const std::string& name) {
  return {{"documentId", name}, {"displayName", name}, {"serviceProviderNo", "D20001"}};
}

// The preview reports amounts as decimal strings in minor units. stoll parses them and throws on
// anything that is not a number.
std::int64_t fen(const Json& value) { return std::stoll(value.get<std::string>()); }

// One preview case holds the input and the expected results: the base, its source, the cost layer,
// each provider's amount in allocation order, and the rounding left over from the pool.
struct SettlementCase {
  const char* name;
  SettlementInput input;
  std::int64_t base;
  const char* source;
  std::int64_t cost;
  std::vector<std::int64_t> providerAmounts;
  std::int64_t rounding;
};

class SettlementTest : public ::testing::TestWithParam<SettlementCase> {};

// Besides the per-case numbers, every case must satisfy three rules. The provider total equals the
// sum of the allocations. Segment ratios sum to 10000 bps and segment amounts to the base. The
// first segment is what the platform retains.
TEST_P(SettlementTest, LayersFloorAndSegmentsAddUp) {
  const auto& c = GetParam();
  const auto preview = settlementPreview(c.input);
  const auto& calc = preview["calculation"];
  EXPECT_EQ(fen(preview["orderBaseAmountMinor"]), c.base);
  EXPECT_EQ(calc["orderBaseSource"], c.source);
  EXPECT_EQ(fen(calc["orderCostAmountMinor"]), c.cost);
  EXPECT_EQ(fen(calc["collaborationRoundingAmountMinor"]), c.rounding);
  ASSERT_EQ(preview["allocations"].size(), c.providerAmounts.size());
  std::int64_t providersTotal = 0;
  for (std::size_t i = 0; i < c.providerAmounts.size(); ++i) {
    EXPECT_EQ(fen(preview["allocations"][i]["estimatedSettlementAmountMinor"]),
              c.providerAmounts[i]);
    providersTotal += c.providerAmounts[i];
  }
  EXPECT_EQ(fen(preview["estimatedServiceProviderSettlementTotalMinor"]), providersTotal);

  std::int64_t ratioSum = 0;
  std::int64_t amountSum = 0;
  for (const auto& segment : calc["segments"]) {
    ratioSum += segment["ratioBps"].get<std::int64_t>();
    amountSum += fen(segment["amountMinor"]);
  }
  EXPECT_EQ(ratioSum, 10000);
  EXPECT_EQ(amountSum, c.base);
  EXPECT_EQ(calc["segments"][0]["segmentType"], "PLATFORM_RETAINED");
  // What the platform keeps is the cost layer, the plan deductions and the rounding.
  EXPECT_EQ(fen(calc["segments"][0]["amountMinor"]),
            c.cost + fen(calc["onboardingDeductionAmountMinor"]) + c.rounding);
}

// A 5000 refund on 20000 paid leaves a base of 15000. A 1000 bps cost takes 1500, and the 13500
// pool goes whole to one provider at 8000 bps, giving 10800. The unpaid 12345 uses the order
// amount: cost 2469, pool 9876 at 10000 bps. For the two providers, 4666 + 3333 = 7999 of the 8000
// pool, leaving rounding 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementTest,
    ::testing::Values(
        // B = 10000, cost 20 % = 2000, pool 8000, share 8000, provider 85 % = 6800.
        SettlementCase{"single",
                       {10000,
                        10000,
                        0,
                        2000,
                        {{"a1", provider("阿杰"), "金牌", 10000, 8500, "INITIAL", "ACTIVE"}}},
                       10000,
                       "RETAINED_AMOUNT",
                       2000,
                       {6800},
                       0},
        // B = 9999, cost floor(1999.8) = 1999, pool 8000; shares 3333 (4166 bps → 3332.8)...
        SettlementCase{"two providers round down at every layer",
                       {9999,
                        9999,
                        0,
                        2000,
                        {{"a1", provider("阿杰"), "金牌", 5833, 8500, "INITIAL", "ACTIVE"},
                         {"a2", provider("北辰"), "标准", 4167, 7500, "COLLABORATOR", "ACTIVE"}}},
                       9999,
                       "RETAINED_AMOUNT",
                       1999,
                       // pool 8000: floor(8000*5833/1e4)=4666 → floor(4666*0.85)=3966;
                       // floor(8000*4167/1e4)=3333 → floor(3333*0.75)=2499
                       {3966, 2499},
                       1},
        SettlementCase{"refund lowers the retained base",
                       {20000,
                        20000,
                        5000,
                        1000,
                        {{"a1", provider("阿杰"), "金牌", 10000, 8000, "INITIAL", "ACTIVE"}}},
                       15000,
                       "RETAINED_AMOUNT",
                       1500,
                       {10800},
                       0},
        SettlementCase{"unpaid order uses the order amount",
                       {12345,
                        0,
                        0,
                        2000,
                        {{"a1", provider("阿杰"), "金牌", 10000, 10000, "INITIAL", "ACTIVE"}}},
                       12345,
                       "ORDER_AMOUNT",
                       2469,
                       {9876},
                       0},
        SettlementCase{
            "zero amount",
            {0, 0, 0, 2000, {{"a1", provider("阿杰"), "金牌", 10000, 8500, "INITIAL", "ACTIVE"}}},
            0,
            "ZERO_AMOUNT",
            0,
            {0},
            0}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so each other
      // character becomes an underscore. For example, "zero amount" becomes "zero_amount".
      std::string name;
      for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

// An open invitation drops REASSIGN, ADD, UPDATE and REMOVE but keeps the progress actions. REMOVE
// appears only with two providers, and CORRECT_PROGRESS only in progress. REVIEW_COMPLETION needs
// a pending submission, and in progress without a provider only VIEW remains.
TEST(AvailableActions, FollowStatusAndState) {
  struct Case {
    const char* name;
    ActionState state;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"pending dispatch", {"PENDING_ASSIGNMENT"}, {"VIEW", "ASSIGN"}},
      {"invited, not accepted",
       {"PENDING_SERVICE_PROVIDER_ACCEPTANCE", false, 0, true},
       {"VIEW", "CANCEL_SERVICE_PROVIDER_INVITATION"}},
      {"single provider edits its share list",
       {"WAITING_START", true, 1},
       {"VIEW", "REASSIGN", "ADD_SERVICE_PROVIDER", "UPDATE_COLLABORATION_SHARES",
        "REPORT_PROGRESS_ON_BEHALF"}},
      {"collaborators may be removed",
       {"IN_PROGRESS", true, 2},
       {"VIEW", "REASSIGN", "ADD_SERVICE_PROVIDER", "UPDATE_COLLABORATION_SHARES",
        "REMOVE_SERVICE_PROVIDER", "REPORT_PROGRESS_ON_BEHALF", "CORRECT_PROGRESS"}},
      {"open invitation freezes the arrangement",
       {"IN_PROGRESS", true, 2, true},
       {"VIEW", "CANCEL_SERVICE_PROVIDER_INVITATION", "REPORT_PROGRESS_ON_BEHALF",
        "CORRECT_PROGRESS"}},
      {"completion waiting for review",
       {"PLATFORM_REVIEW", true, 1, false, true},
       {"VIEW", "REVIEW_COMPLETION", "UPDATE_COLLABORATION_SHARES"}},
      {"review without a pending submission",
       {"PLATFORM_REVIEW", true, 1, false, false},
       {"VIEW", "UPDATE_COLLABORATION_SHARES"}},
      {"completed", {"COMPLETED", true, 1}, {"VIEW"}},
      {"in progress without a provider", {"IN_PROGRESS", false, 0}, {"VIEW"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(availableActions(c.state), c.expected) << c.name;
  }
}

TEST(DetectAnomaly, KindsAndPrecedence) {
  constexpr std::int64_t now = 1'800'000'000'000;
  constexpr std::int64_t h = 3600'000;
  struct Case {
    AnomalyState state;
    std::optional<std::string> type;
  };
  // A passed deadline wins over recent activity, and a deadline 10 hours off wins over 40 hours of
  // silence. With the deadline 48 hours away, 12 hours of silence is NO_PROGRESS but 11 hours is
  // not. In review only the overdue case fires, and completed orders or orders with neither time
  // fire nothing.
  const std::vector<Case> cases = {
      {{"IN_PROGRESS", now - 5 * h, now - h}, "OVERDUE"},
      {{"IN_PROGRESS", now + 10 * h, now - 40 * h}, "DEADLINE_WARNING"},
      {{"IN_PROGRESS", now + 48 * h, now - 12 * h}, "NO_PROGRESS"},
      {{"IN_PROGRESS", now + 48 * h, now - 11 * h}, std::nullopt},
      {{"PLATFORM_REVIEW", now - h, now - 40 * h}, "OVERDUE"},
      {{"PLATFORM_REVIEW", now + h, now - 40 * h}, std::nullopt},
      {{"COMPLETED", now - 50 * h, now - 50 * h}, std::nullopt},
      {{"WAITING_START", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = detectAnomaly(c.state, now);
    // The kinds are compared as optionals, so a missing anomaly and a wrong kind both show in the
    // failure.
    EXPECT_EQ(found ? std::optional(found->type) : std::nullopt, c.type) << c.state.status;
    if (found) {
      // Every anomaly found must carry a non-empty reason.
      EXPECT_FALSE(found->reason.empty());
    }
  }
}

TEST(MaskValue, HidesTheMiddleByCharacter) {
  // Eleven characters keep three in front and two behind. The six hidden ones show as four
  // bullets, so the mask does not reveal the length.
  EXPECT_EQ(maskValue("13800134000"), "138••••00");
  EXPECT_EQ(maskValue("abc"), "a••••c");
  EXPECT_EQ(maskValue("ab"), "••••");
  // Counting is by character: three Chinese characters keep the first and last, not UTF-8 bytes.
  EXPECT_EQ(maskValue("张三丰"), "张••••丰");
}

}  // namespace
}  // namespace krov::devapi::orders
