#pragma once
// What reviews, their appeals and an order's review period allow: pure rules shared by the
// lists' flags, the commands and their tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api_failure.h"

namespace krov::devapi::orders {

// HIDE on VISIBLE, SHOW on HIDDEN, DELETE on both; a DELETED review is final.
std::vector<std::string> reviewActions(const std::string& status);
// `to` is HIDDEN or VISIBLE; anything else is a 400, a review not in the other state a 409.
std::optional<ApiFailure> visibilityRefusal(const std::string& status, const std::string& to);
std::optional<ApiFailure> deletionRefusal(const std::string& status);

// Only a completed (or partly refunded) order nobody reviewed gets a new review period.
bool reviewPeriodResettable(const std::string& orderStatus, bool reviewed);
std::optional<ApiFailure> reviewPeriodResetRefusal(const std::string& orderStatus, bool reviewed);

// The owner's review: the order admits one, once, until its review period ends.
std::optional<ApiFailure> ownerReviewRefusal(const std::string& orderStatus, bool reviewed,
                                             std::optional<std::int64_t> deadlineMs,
                                             std::int64_t nowMs);

bool isAppealAction(
    const std::string& action);  // DELETE, MODIFY_RATING, MODIFY_CONTENT, MODIFY_BOTH
bool actionSetsRating(const std::string& action);
bool actionSetsContent(const std::string& action);

// DECIDE on a PENDING appeal; decided appeals are final.
std::vector<std::string> appealActions(const std::string& status);

struct AppealDecision {
  std::string decision;                      // REJECT | UPHOLD
  std::optional<std::string> appliedAction;  // UPHOLD only
  std::optional<std::int64_t> resolvedRating;
  std::optional<std::string> resolvedContent;
};
// A decision on an appeal in `status`: 409 when it was decided meanwhile, 422 when the action
// lacks what it applies (a rating 1-5, a non-blank text) or carries what it does not.
std::optional<ApiFailure> appealDecisionRefusal(const std::string& status,
                                                const AppealDecision& decision);

// A provider's appeal: not against a deleted review, not while another one is pending.
std::optional<ApiFailure> appealFilingRefusal(const std::string& reviewStatus, bool pendingAppeal);

}  // namespace krov::devapi::orders
