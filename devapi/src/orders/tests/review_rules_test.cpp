/*
 * Tests the review moderation, review period, owner review and appeal rules, each of which returns
 * an optional ApiFailure. Every check goes through expectOutcome, which compares a refusal against
 * an expected HTTP status and error code, with status 0 meaning no refusal. Most tests loop over
 * small local case tables and use SCOPED_TRACE, so a failing row names its own input.
 */
#include <gtest/gtest.h>

#include "orders/review_rules.h"

namespace krov::devapi::orders {
namespace {

struct Outcome {
  int status;  // 0 when allowed
  const char* code;
};

// An ASSERT inside a helper returns only from the helper. A missing refusal therefore ends this
// one check, while the calling loop carries on to the next row.
void expectOutcome(const std::optional<ApiFailure>& refusal, const Outcome& expected) {
  if (expected.status == 0) {
    EXPECT_FALSE(refusal) << refusal->code();
    return;
  }
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status(), expected.status);
  EXPECT_EQ(refusal->code(), expected.code);
}

// The offered actions line up with the allowed transitions: VISIBLE offers HIDE, HIDDEN offers
// SHOW, and DELETED offers nothing. Asking for the state the review already has, or leaving
// DELETED, is refused as a 409 version conflict.
TEST(ReviewRules, ModerationFollowsTheOfferedActions) {
  EXPECT_EQ(reviewActions("VISIBLE"), (std::vector<std::string>{"HIDE", "DELETE"}));
  EXPECT_EQ(reviewActions("HIDDEN"), (std::vector<std::string>{"SHOW", "DELETE"}));
  EXPECT_TRUE(reviewActions("DELETED").empty());

  struct Case {
    const char *status, *to;
    Outcome outcome;
  };
  for (const auto& c : {Case{"VISIBLE", "HIDDEN", {0, ""}}, Case{"HIDDEN", "VISIBLE", {0, ""}},
                        Case{"VISIBLE", "VISIBLE", {409, "ORDER_VERSION_CONFLICT"}},
                        Case{"HIDDEN", "HIDDEN", {409, "ORDER_VERSION_CONFLICT"}},
                        Case{"DELETED", "VISIBLE", {409, "ORDER_VERSION_CONFLICT"}},
                        Case{"VISIBLE", "DELETED", {400, "VALIDATION_ERROR"}}}) {
    SCOPED_TRACE(std::string(c.status) + " -> " + c.to);
    expectOutcome(visibilityRefusal(c.status, c.to), c.outcome);
  }
  // Reaching DELETED through visibilityRefusal is a 400 validation error. Deletion has its own
  // rule: it accepts VISIBLE and HIDDEN and answers DELETED with a 409 conflict.
  expectOutcome(deletionRefusal("VISIBLE"), {0, ""});
  expectOutcome(deletionRefusal("HIDDEN"), {0, ""});
  expectOutcome(deletionRefusal("DELETED"), {409, "ORDER_VERSION_CONFLICT"});
}

// reviewPeriodResettable and reviewPeriodResetRefusal must agree row by row. Only COMPLETED or
// PARTIALLY_REFUNDED orders without a review pass; every other row gets 422
// REVIEW_WINDOW_RESET_NOT_ALLOWED.
TEST(ReviewRules, OnlyAnUnreviewedFinishedOrderGetsANewPeriod) {
  struct Case {
    const char* status;
    bool reviewed;
    bool allowed;
  };
  for (const auto& c : {Case{"COMPLETED", false, true}, Case{"PARTIALLY_REFUNDED", false, true},
                        Case{"COMPLETED", true, false}, Case{"PARTIALLY_REFUNDED", true, false},
                        Case{"REFUNDED", false, false}, Case{"IN_PROGRESS", false, false}}) {
    SCOPED_TRACE(std::string(c.status) + (c.reviewed ? " reviewed" : ""));
    EXPECT_EQ(reviewPeriodResettable(c.status, c.reviewed), c.allowed);
    expectOutcome(reviewPeriodResetRefusal(c.status, c.reviewed),
                  c.allowed ? Outcome{0, ""} : Outcome{422, "REVIEW_WINDOW_RESET_NOT_ALLOWED"});
  }
}

// The third argument is compared with the fourth: 101 against 100 is still open, 100 against 100
// is already closed, and nullopt sets no limit. An existing review and a non-COMPLETED status each
// produce their own 422 code.
TEST(ReviewRules, TheOwnerReviewsOnceWithinThePeriod) {
  expectOutcome(ownerReviewRefusal("COMPLETED", false, std::nullopt, 100), {0, ""});
  expectOutcome(ownerReviewRefusal("COMPLETED", false, 101, 100), {0, ""});
  expectOutcome(ownerReviewRefusal("COMPLETED", false, 100, 100), {422, "REVIEW_WINDOW_CLOSED"});
  expectOutcome(ownerReviewRefusal("COMPLETED", true, 101, 100), {422, "REVIEW_ALREADY_EXISTS"});
  expectOutcome(ownerReviewRefusal("IN_PROGRESS", false, 101, 100),
                {422, "REVIEW_ORDER_STATUS_INVALID"});
}

// The cases fill AppealDecision as decision, action, rating and text. REJECT must carry no action,
// and UPHOLD needs an action other than NONE. That action decides the extra fields: MODIFY_RATING
// takes a rating and no text (3 and 4 pass, 0 and 6 fail), MODIFY_CONTENT takes a non-blank text,
// and MODIFY_BOTH needs both.
TEST(ReviewRules, AnAppealDecisionCarriesExactlyWhatItsActionApplies) {
  const auto text = std::optional<std::string>("改为中肯的评价");
  // Whitespace-only text counts as blank and is refused for MODIFY_CONTENT.
  const auto blank = std::optional<std::string>("   ");
  struct Case {
    const char* name;
    const char* status;
    AppealDecision decision;
    Outcome outcome;
  };
  // An appeal that is no longer PENDING gets a 409 conflict, and an unknown decision word gets a
  // 400 validation error.
  const Case cases[] = {
      {"reject", "PENDING", {"REJECT", std::nullopt, std::nullopt, std::nullopt}, {0, ""}},
      {"reject with an action",
       "PENDING",
       {"REJECT", std::string("DELETE"), std::nullopt, std::nullopt},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"uphold delete",
       "PENDING",
       {"UPHOLD", std::string("DELETE"), std::nullopt, std::nullopt},
       {0, ""}},
      {"uphold without action",
       "PENDING",
       {"UPHOLD", std::nullopt, std::nullopt, std::nullopt},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"uphold NONE",
       "PENDING",
       {"UPHOLD", std::string("NONE"), std::nullopt, std::nullopt},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"modify rating",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_RATING"), 4, std::nullopt},
       {0, ""}},
      {"modify rating 0",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_RATING"), 0, std::nullopt},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"modify rating 6",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_RATING"), 6, std::nullopt},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"modify rating with a text",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_RATING"), 4, text},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"modify content",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_CONTENT"), std::nullopt, text},
       {0, ""}},
      {"modify content blank",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_CONTENT"), std::nullopt, blank},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"modify both", "PENDING", {"UPHOLD", std::string("MODIFY_BOTH"), 3, text}, {0, ""}},
      {"modify both without rating",
       "PENDING",
       {"UPHOLD", std::string("MODIFY_BOTH"), std::nullopt, text},
       {422, "REVIEW_APPEAL_DECISION_INVALID"}},
      {"decided meanwhile",
       "UPHELD",
       {"REJECT", std::nullopt, std::nullopt, std::nullopt},
       {409, "ORDER_VERSION_CONFLICT"}},
      {"unknown decision",
       "PENDING",
       {"MAYBE", std::nullopt, std::nullopt, std::nullopt},
       {400, "VALIDATION_ERROR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(appealDecisionRefusal(c.status, c.decision), c.outcome);
  }
}

// Filing succeeds on VISIBLE or HIDDEN reviews. A pending appeal (second argument true) refuses a
// new one, and a DELETED review cannot be appealed at all.
TEST(ReviewRules, AppealsAreFiledAgainstLiveReviewsOneAtATime) {
  expectOutcome(appealFilingRefusal("VISIBLE", false), {0, ""});
  expectOutcome(appealFilingRefusal("HIDDEN", false), {0, ""});
  expectOutcome(appealFilingRefusal("VISIBLE", true), {422, "REVIEW_APPEAL_PENDING"});
  expectOutcome(appealFilingRefusal("DELETED", false), {422, "REVIEW_APPEAL_NOT_ALLOWED"});
}

}  // namespace
}  // namespace krov::devapi::orders
