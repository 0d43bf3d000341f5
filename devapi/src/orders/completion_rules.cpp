/*
 * Each check returns no failure when the record's state allows the step, and otherwise the failure
 * to raise. The store passes the result to command.require, so the order of those calls there
 * decides which refusal a caller sees first.
 */
#include "orders/completion_rules.h"

namespace krov::devapi::orders {

// All three conditions must hold together, so a submission that was already reviewed, one
// superseded by a newer attempt and one whose order has moved on all get the same 409.
std::optional<ApiFailure> reviewRefusal(const SubmissionState& s) {
  if (s.submissionStatus == "PENDING_REVIEW" && s.latestOfOrder &&
      s.orderStatus == "PLATFORM_REVIEW") {
    return std::nullopt;
  }
  return conflict("COMPLETION_SUBMISSION_STALE", "完工申请已不是当前待初验的申请，请刷新后重试");
}

// Zero evidence refuses; any count above zero passes.
std::optional<ApiFailure> evidenceRefusal(std::int64_t evidenceCount) {
  if (evidenceCount > 0) return std::nullopt;
  return unprocessable("COMPLETION_EVIDENCE_REQUIRED", "完工申请未附带交付凭证，不能核验");
}

std::optional<ApiFailure> arbitrationRefusal(const std::string& orderStatus) {
  if (orderStatus == "ACCEPTANCE_ARBITRATION") return std::nullopt;
  return conflict("ORDER_STATE_CONFLICT", "订单已不在验收仲裁状态");
}

std::optional<ApiFailure> ownerAnswerRefusal(const std::string& orderStatus) {
  if (orderStatus == "PENDING_OWNER_ACCEPTANCE") return std::nullopt;
  return conflict("ORDER_STATE_CONFLICT", "订单不在待老板验收状态");
}

std::optional<ApiFailure> submitRefusal(const std::string& orderStatus) {
  if (orderStatus == "IN_PROGRESS") return std::nullopt;
  return conflict("ORDER_STATE_CONFLICT", "订单不在履约中，不能提交完工");
}

}  // namespace krov::devapi::orders
