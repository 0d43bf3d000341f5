/*
 * Decides, without touching the store, which actions a review or appeal in a given status offers
 * and whether a command is refused, returning the ApiFailure to throw or nullopt. The action lists
 * feed both the availableActions flags in the JSON and the refusal checks, so flags and commands
 * agree on what a status permits. Where several refusals could apply, a malformed value is
 * reported as a 400 before a status that no longer permits the action as a 409, and that before a
 * payload rule broken as a 422.
 */
#include "orders/review_rules.h"

#include <algorithm>

#include "http/body_fields.h"

namespace krov::devapi::orders {
namespace {

bool contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Shared 409 for a review whose status no longer offers the requested action; it asks the operator
// to refresh rather than reporting a rule violation.
ApiFailure reviewChanged() {
  return conflict("ORDER_VERSION_CONFLICT", "评价状态已变化，请刷新后重试");
}

}  // namespace

// Any status other than VISIBLE or HIDDEN, DELETED among them, gets no actions. That empties
// availableActions and turns every moderation refusal below into a 409.
std::vector<std::string> reviewActions(const std::string& status) {
  if (status == "VISIBLE") return {"HIDE", "DELETE"};
  if (status == "HIDDEN") return {"SHOW", "DELETE"};
  return {};
}

std::optional<ApiFailure> visibilityRefusal(const std::string& status, const std::string& to) {
  if (to != "HIDDEN" && to != "VISIBLE") {
    return badRequest("VALIDATION_ERROR", "评价可见状态只能为 HIDDEN 或 VISIBLE",
                      Json{{"field", "status"}});
  }
  // The target maps to the action that reaches it. Hiding a HIDDEN review looks for HIDE in {SHOW,
  // DELETE}, finds none and returns the 409; an invalid target was already caught as a 400.
  if (contains(reviewActions(status), to == "HIDDEN" ? "HIDE" : "SHOW")) return std::nullopt;
  return reviewChanged();
}

std::optional<ApiFailure> deletionRefusal(const std::string& status) {
  if (contains(reviewActions(status), "DELETE")) return std::nullopt;
  return reviewChanged();
}

bool reviewPeriodResettable(const std::string& orderStatus, bool reviewed) {
  // COMPLETED and PARTIALLY_REFUNDED are the only order statuses accepted, and only while no
  // review exists.
  return !reviewed && (orderStatus == "COMPLETED" || orderStatus == "PARTIALLY_REFUNDED");
}

std::optional<ApiFailure> reviewPeriodResetRefusal(const std::string& orderStatus, bool reviewed) {
  if (reviewPeriodResettable(orderStatus, reviewed)) return std::nullopt;
  // The message is chosen by the reviewed flag first, so a reviewed order in a wrong status gets
  // the already-reviewed text.
  return unprocessable(
      "REVIEW_WINDOW_RESET_NOT_ALLOWED",
      reviewed ? "该订单已有评价，不能重置评价期限" : "只有已完成或部分退款的订单可以重置评价期限");
}

std::optional<ApiFailure> ownerReviewRefusal(const std::string& orderStatus, bool reviewed,
                                             std::optional<std::int64_t> deadlineMs,
                                             std::int64_t nowMs) {
  // Checks run in order: an existing review, then the order status, then the deadline. An order
  // with no deadline stays open, and a deadline equal to now already counts as closed.
  if (reviewed) return unprocessable("REVIEW_ALREADY_EXISTS", "该订单已评价");
  if (orderStatus != "COMPLETED" && orderStatus != "PARTIALLY_REFUNDED") {
    return unprocessable("REVIEW_ORDER_STATUS_INVALID", "订单尚未完成，不能评价");
  }
  if (deadlineMs && *deadlineMs <= nowMs) {
    return unprocessable("REVIEW_WINDOW_CLOSED", "评价期限已过");
  }
  return std::nullopt;
}

bool isAppealAction(const std::string& action) {
  return action == "DELETE" || action == "MODIFY_RATING" || action == "MODIFY_CONTENT" ||
         action == "MODIFY_BOTH";
}

bool actionSetsRating(const std::string& action) {
  return action == "MODIFY_RATING" || action == "MODIFY_BOTH";
}

bool actionSetsContent(const std::string& action) {
  return action == "MODIFY_CONTENT" || action == "MODIFY_BOTH";
}

std::vector<std::string> appealActions(const std::string& status) {
  if (status == "PENDING") return {"DECIDE"};
  return {};
}

std::optional<ApiFailure> appealDecisionRefusal(const std::string& status,
                                                const AppealDecision& d) {
  // An unknown decision is a 400 before the appeal's status is looked at, and a decided appeal is
  // a 409 before the payload is judged.
  if (d.decision != "REJECT" && d.decision != "UPHOLD") {
    return badRequest("VALIDATION_ERROR", "裁决结论只能为 REJECT 或 UPHOLD",
                      Json{{"field", "decision"}});
  }
  if (!contains(appealActions(status), "DECIDE")) {
    return conflict("ORDER_VERSION_CONFLICT", "申诉已被处理，请刷新后重试");
  }
  const auto invalid = [](const char* field, const char* text) {
    return unprocessable("REVIEW_APPEAL_DECISION_INVALID", text, Json{{"field", field}});
  };
  if (d.decision == "REJECT") {
    // A rejection leaves the review unchanged, so any action, rating or text sent with it is
    // refused, reported on the appliedAction field.
    if (d.appliedAction || d.resolvedRating || d.resolvedContent) {
      return invalid("appliedAction", "驳回申诉时不能指定处理动作");
    }
    return std::nullopt;
  }
  if (!d.appliedAction || !isAppealAction(*d.appliedAction)) {
    return invalid("appliedAction", "申诉成立时须指定有效的处理动作");
  }
  const auto& action = *d.appliedAction;
  // Each field must be present exactly when the action applies it. MODIFY_CONTENT with a rating of
  // 4 is refused on resolvedRating, while MODIFY_BOTH needs a rating of 1 to 5 and non-blank
  // trimmed text. DELETE takes neither.
  if (actionSetsRating(action)) {
    if (!d.resolvedRating || *d.resolvedRating < 1 || *d.resolvedRating > 5) {
      return invalid("resolvedRating", "处理后星级须为 1 到 5 的整数");
    }
  } else if (d.resolvedRating) {
    return invalid("resolvedRating", "该处理动作不修改星级");
  }
  if (actionSetsContent(action)) {
    if (!d.resolvedContent || trim(*d.resolvedContent).empty()) {
      return invalid("resolvedContent", "处理后评价文字不能为空");
    }
  } else if (d.resolvedContent) {
    return invalid("resolvedContent", "该处理动作不修改评价文字");
  }
  return std::nullopt;
}

std::optional<ApiFailure> appealFilingRefusal(const std::string& reviewStatus, bool pendingAppeal) {
  // A HIDDEN review can still be appealed. Only deletion or an appeal already PENDING blocks a new
  // one; earlier decided appeals do not.
  if (reviewStatus == "DELETED") {
    return unprocessable("REVIEW_APPEAL_NOT_ALLOWED", "评价已删除，不能申诉");
  }
  if (pendingAppeal) {
    return unprocessable("REVIEW_APPEAL_PENDING", "该评价已有待处理的申诉");
  }
  return std::nullopt;
}

}  // namespace krov::devapi::orders
