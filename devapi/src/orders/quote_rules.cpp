/*
 * Decides from an order's type, status and quote state whether a quote command may go ahead,
 * returning the ApiFailure to send or nullopt to allow it. Every staff command and the owner's
 * confirmation first require a CUSTOM order, so a non-custom order always gets
 * QUOTE_ORDER_NOT_CUSTOM before any status error. Submit needs PENDING_QUOTE with no ACTIVE or
 * ACCEPTED quote. Replace, restore and cancel accept PENDING_QUOTE or PENDING_OWNER_CONFIRMATION
 * but never an ACCEPTED quote. The checks run in a fixed order, so the first failing one picks the
 * error code.
 */
#include "orders/quote_rules.h"

namespace krov::devapi::orders {
namespace {

bool awaitsQuote(const QuoteOrderState& o) {
  return o.orderStatus == "PENDING_QUOTE" || o.orderStatus == "PENDING_OWNER_CONFIRMATION";
}

ApiFailure wrongStatus(const std::string& message) {
  return unprocessable("QUOTE_ORDER_STATUS_INVALID", message);
}

std::optional<ApiFailure> customOnly(const QuoteOrderState& o) {
  if (o.orderType != "CUSTOM") {
    return unprocessable("QUOTE_ORDER_NOT_CUSTOM", "只有自定义订单需要报价");
  }
  return std::nullopt;
}

}  // namespace

bool isCurrentQuoteStatus(const std::string& status) {
  return status == "ACTIVE" || status == "ACCEPTED";
}

bool isEndedQuoteStatus(const std::string& status) {
  return status == "SUPERSEDED" || status == "CANCELLED" || status == "EXPIRED";
}

std::optional<ApiFailure> submitRefusal(const QuoteOrderState& o) {
  if (auto refusal = customOnly(o)) return refusal;
  // Refused as well when the order is PENDING_QUOTE but already has an ACTIVE or ACCEPTED quote;
  // this path is only for the first quote.
  if (o.orderStatus != "PENDING_QUOTE" || o.currentQuoteStatus) {
    return wrongStatus("只有待报价的自定义订单可以提交首次报价");
  }
  return std::nullopt;
}

std::optional<ApiFailure> replaceRefusal(const QuoteOrderState& o) {
  if (auto refusal = customOnly(o)) return refusal;
  if (!awaitsQuote(o) || o.currentQuoteStatus == "ACCEPTED") {
    return wrongStatus("只有待报价或待老板确认的自定义订单可以重新报价");
  }
  // hasQuotes counts versions of any status, so an order whose only quote has EXPIRED can still be
  // re-quoted here instead of through submit.
  if (!o.hasQuotes) {
    return unprocessable("QUOTE_NOT_FOUND", "该订单还没有报价，请先提交首次报价");
  }
  return std::nullopt;
}

std::optional<ApiFailure> restoreRefusal(const QuoteOrderState& o,
                                         const std::optional<std::string>& sourceStatus) {
  if (auto refusal = customOnly(o)) return refusal;
  if (!awaitsQuote(o) || o.currentQuoteStatus == "ACCEPTED") {
    return wrongStatus("只有待报价或待老板确认的自定义订单可以恢复报价");
  }
  // The status checks run before the source checks, so an order in the wrong status reports
  // QUOTE_ORDER_STATUS_INVALID even when the quote id is unknown.
  if (!sourceStatus) {
    return unprocessable("QUOTE_NOT_RESTORABLE", "报价不存在或不属于该订单");
  }
  if (!isEndedQuoteStatus(*sourceStatus)) {
    return unprocessable("QUOTE_NOT_RESTORABLE", "只有已替换、已取消或已过期的报价可以恢复");
  }
  return std::nullopt;
}

std::optional<ApiFailure> cancelRefusal(const QuoteOrderState& o) {
  if (auto refusal = customOnly(o)) return refusal;
  if (!awaitsQuote(o) || o.currentQuoteStatus == "ACCEPTED") {
    return wrongStatus("只有待报价或待老板确认的自定义订单可以取消自定义需求");
  }
  return std::nullopt;
}

std::optional<ApiFailure> ownerConfirmRefusal(const QuoteOrderState& o) {
  if (auto refusal = customOnly(o)) return refusal;
  // Both are needed: the order must wait on the owner, and its current quote must still be ACTIVE
  // rather than ACCEPTED.
  if (o.orderStatus != "PENDING_OWNER_CONFIRMATION" || o.currentQuoteStatus != "ACTIVE") {
    return wrongStatus("订单没有待老板确认的报价");
  }
  return std::nullopt;
}

std::optional<ApiFailure> ownerPayRefusal(const QuoteOrderState& o) {
  // No customOnly check here, so an order of any type in PENDING_PAYMENT passes.
  if (o.orderStatus != "PENDING_PAYMENT") return wrongStatus("订单不在待支付状态");
  return std::nullopt;
}

}  // namespace krov::devapi::orders
