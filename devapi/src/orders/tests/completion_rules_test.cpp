/*
 * Tests the completion rules. Parameterized cases check that reviewRefusal accepts only one
 * submission state. Single checks cover the refusals for evidence count, arbitration, the owner's
 * answer and submission, each by order status.
 */
#include <gtest/gtest.h>

#include "orders/completion_rules.h"

namespace krov::devapi::orders {
namespace {

struct ReviewCase {
  const char* name;
  // Judging by the case names, the fields are the submission status, whether it is the latest
  // submission, and the order status.
  SubmissionState state;
  bool allowed;
};

class ReviewRefusalTest : public ::testing::TestWithParam<ReviewCase> {};

TEST_P(ReviewRefusalTest, OnlyTheLatestPendingSubmissionOfAnOrderInReview) {
  const auto& c = GetParam();
  const auto refusal = reviewRefusal(c.state);
  // A review is allowed exactly when no refusal comes back. Any refusal must be 409 with the stale
  // code.
  EXPECT_EQ(!refusal.has_value(), c.allowed);
  if (refusal) {
    EXPECT_EQ(refusal->status(), 409);
    EXPECT_EQ(refusal->code(), "COMPLETION_SUBMISSION_STALE");
  }
}

// Only "pending" passes. Each other case changes one of its three fields.
INSTANTIATE_TEST_SUITE_P(
    Submissions, ReviewRefusalTest,
    ::testing::Values(ReviewCase{"pending", {"PENDING_REVIEW", true, "PLATFORM_REVIEW"}, true},
                      ReviewCase{"reviewed", {"APPROVED", true, "PENDING_OWNER_ACCEPTANCE"}, false},
                      ReviewCase{"superseded", {"PENDING_REVIEW", false, "PLATFORM_REVIEW"}, false},
                      ReviewCase{"orderMoved", {"PENDING_REVIEW", true, "IN_PROGRESS"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompletionRules, EvidenceAndOrderStates) {
  // Zero evidence files are refused with 422 and one is enough. Arbitration is allowed only from
  // ACCEPTANCE_ARBITRATION, the owner may answer only in PENDING_OWNER_ACCEPTANCE, and submitting
  // is allowed from IN_PROGRESS but not from PLATFORM_REVIEW.
  EXPECT_EQ(evidenceRefusal(0)->status(), 422);
  EXPECT_FALSE(evidenceRefusal(1));
  EXPECT_FALSE(arbitrationRefusal("ACCEPTANCE_ARBITRATION"));
  for (const auto* status : {"COMPLETED", "IN_PROGRESS", "PENDING_OWNER_ACCEPTANCE"}) {
    EXPECT_EQ(arbitrationRefusal(status)->code(), "ORDER_STATE_CONFLICT") << status;
  }
  EXPECT_FALSE(ownerAnswerRefusal("PENDING_OWNER_ACCEPTANCE"));
  EXPECT_TRUE(ownerAnswerRefusal("ACCEPTANCE_ARBITRATION"));
  EXPECT_FALSE(submitRefusal("IN_PROGRESS"));
  EXPECT_TRUE(submitRefusal("PLATFORM_REVIEW"));
}

}  // namespace
}  // namespace krov::devapi::orders
