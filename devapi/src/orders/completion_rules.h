#pragma once
// When the first check and arbitration refuse, as pure functions of the records' state.
#include <optional>
#include <string>

#include "http/api_failure.h"

namespace krov::devapi::orders {

struct SubmissionState {
  std::string submissionStatus;
  bool latestOfOrder = false;
  std::string orderStatus;
};
// 409 COMPLETION_SUBMISSION_STALE unless this is the order's latest submission, still pending,
// on an order in platform review.
std::optional<ApiFailure> reviewRefusal(const SubmissionState& state);

// 422 when the submission under check or arbitration has no evidence.
std::optional<ApiFailure> evidenceRefusal(std::int64_t evidenceCount);

// 409 ORDER_STATE_CONFLICT unless the order is in acceptance arbitration.
std::optional<ApiFailure> arbitrationRefusal(const std::string& orderStatus);

// 409 ORDER_STATE_CONFLICT unless the order waits for the owner's acceptance.
std::optional<ApiFailure> ownerAnswerRefusal(const std::string& orderStatus);

// 409 ORDER_STATE_CONFLICT unless the order is in progress (a provider submits from there).
std::optional<ApiFailure> submitRefusal(const std::string& orderStatus);

}  // namespace krov::devapi::orders
