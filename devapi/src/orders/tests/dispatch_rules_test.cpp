/*
 * Tests the dispatch rules. It checks share-list validation against a two-member team, candidate
 * eligibility, the expiry of change approvals, progress reports and the actions an order offers.
 * Most checks start from one accepted baseline state and change one field per variant, so each
 * refusal is traced to a single condition.
 */
#include <gtest/gtest.h>

#include "orders/dispatch_rules.h"

namespace krov::devapi::orders {
namespace {

struct ShareCase {
  const char* name;
  std::vector<Share> shares;
  // The fewest shares the list may hold.
  std::size_t minimum;
  const char* refusedWith;  // "" when complete
};

class ShareListTest : public ::testing::TestWithParam<ShareCase> {};

// The participants that the shares must match exactly.
const std::set<std::string> kTeam{"lead", "new"};

TEST_P(ShareListTest, CompleteOrRefusedWithItsCode) {
  const auto& c = GetParam();
  const auto refusal = shareListRefusal(c.shares, kTeam, c.minimum);
  if (std::string(c.refusedWith).empty()) {
    EXPECT_FALSE(refusal) << refusal->code();
  } else {
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), c.refusedWith);
    EXPECT_EQ(refusal->status(), 422);
  }
}

// Rates add up to 10000 in basis points, so 3333 + 6666 = 9999 is short. One share is below the
// minimum of 2. Rates of -1 and 10001 are refused as out of range even though they add up to
// 10000. A repeated "lead" is refused as a duplicate despite a full sum. Leaving out "lead" while
// naming "other" is a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Shares, ShareListTest,
    ::testing::Values(
        ShareCase{"OldLeadAtZero", {{"lead", 0, true}, {"new", 10000, false}}, 2, ""},
        ShareCase{"Split", {{"lead", 3333, true}, {"new", 6667, true}}, 2, ""},
        ShareCase{"SumShort",
                  {{"lead", 3333, true}, {"new", 6666, true}},
                  2,
                  "COLLABORATION_SHARES_SUM_INVALID"},
        ShareCase{"BelowMinimum", {{"new", 10000, true}}, 2, "COLLABORATION_SHARES_INCOMPLETE"},
        ShareCase{"RateAboveWhole",
                  {{"lead", 10001, true}, {"new", -1, true}},
                  2,
                  "COLLABORATION_SHARE_RATE_INVALID"},
        ShareCase{"Duplicate",
                  {{"lead", 5000, true}, {"lead", 5000, true}},
                  2,
                  "COLLABORATION_SHARES_DUPLICATE"},
        ShareCase{"MissesParticipant",
                  {{"new", 10000, true}, {"other", 0, true}},
                  2,
                  "COLLABORATION_SHARES_PARTICIPANTS_MISMATCH"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CandidateRule, OnlyFreeAvailableProvidersOutsideTheOrder) {
  // The eligible baseline. Each copy below breaks exactly one condition, and reaching
  // kMaxActiveOrders already counts as busy.
  const CandidateState free{true, true, false, false, false, 1};
  EXPECT_TRUE(isCandidate(free));
  auto serving = free;
  serving.servesThisOrder = true;
  auto declined = free;
  declined.declinedThisOrder = true;
  auto invited = free;
  invited.invitedToThisOrder = true;
  auto busy = free;
  busy.activeOrderCount = kMaxActiveOrders;
  auto paused = free;
  paused.available = false;
  for (const auto& state : {serving, declined, invited, busy, paused}) {
    EXPECT_FALSE(isCandidate(state));
  }
  // Booking needs both flags to be true.
  EXPECT_TRUE(availableForBooking(true, true));
  EXPECT_FALSE(availableForBooking(true, false));
}

// An expiry equal to now counts as expired, the forced flag ignores expiry, and any status other
// than APPROVED is never usable.
TEST(ChangeApproval, UsableWhileApprovedAndForcedOrUnexpired) {
  constexpr std::int64_t now = 1000;
  EXPECT_TRUE(changeApprovalUsable("APPROVED", false, now + 1, now));
  EXPECT_FALSE(changeApprovalUsable("APPROVED", false, now, now));
  EXPECT_TRUE(changeApprovalUsable("APPROVED", true, now - 1, now));
  EXPECT_FALSE(changeApprovalUsable("PENDING_OWNER", true, now + 1, now));
}

// Progress equal to the current value is accepted. Lower progress is refused, and the message
// quotes the current value as "40%". One image with one video is enough, but any number of images
// alone, or ten videos alone, are refused.
TEST(ProgressReport, RefusesBelowCurrentAndIncompleteEvidence) {
  const std::vector<EvidenceFile> both{{"IMAGE"}, {"VIDEO"}};
  EXPECT_FALSE(progressReportRefusal(40, 40, both));
  const auto below = progressReportRefusal(40, 39, both);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->code(), "PROGRESS_BELOW_CURRENT");
  EXPECT_NE(below->message().find("40%"), std::string::npos);
  const std::vector<std::vector<EvidenceFile>> incomplete{
      {{"IMAGE"}},
      {{"IMAGE"}, {"IMAGE"}},
      std::vector<EvidenceFile>(9, EvidenceFile{"IMAGE"}),
      std::vector<EvidenceFile>(10, EvidenceFile{"VIDEO"})};
  for (const auto& files : incomplete) {
    const auto refusal = progressReportRefusal(0, 50, files);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), "PROGRESS_EVIDENCE_INVALID");
  }
}

TEST(ActionRule, RefusesWhatTheOrderDoesNotOffer) {
  // The state named invited must allow cancelling the invitation but refuse updating the
  // collaboration shares.
  const ActionState invited{"IN_PROGRESS", true, 1, true, false};
  const auto refusal = actionRefusal(invited, "UPDATE_COLLABORATION_SHARES");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code(), "ORDER_ACTION_NOT_ALLOWED");
  EXPECT_FALSE(actionRefusal(invited, "CANCEL_SERVICE_PROVIDER_INVITATION"));
}

}  // namespace
}  // namespace krov::devapi::orders
