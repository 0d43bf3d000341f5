/*
 * Lists payment orders for the admin view. Optional filters become one WHERE clause, shared by a
 * count query and by a paged select that joins each payment to its business order and to the
 * paying owner. Each row becomes JSON with money as decimal strings of minor units, nullable times
 * as ISO text or null, and the actions its status still allows.
 */
#include "payments/payment_order_store.h"

#include "core/iso_time.h"
#include "store/where.h"

namespace krov::devapi::payments {
namespace {

// A NULL column gives JSON null; otherwise the stored epoch milliseconds are rendered as ISO text.
Json optTime(const Statement& st, const char* column) {
  const auto ms = st.optInteger(column);
  return ms ? Json(isoFromMs(*ms)) : Json(nullptr);
}

}  // namespace

// PENDING allows paying or cancelling, SUCCEEDED and PARTIALLY_REFUNDED allow a further refund,
// and any other status, such as REFUNDED, FAILED or CLOSED, gets an empty list.
std::vector<std::string> paymentOrderActions(const std::string& status) {
  if (status == "PENDING") return {"PAY", "CANCEL"};
  if (status == "SUCCEEDED" || status == "PARTIALLY_REFUNDED") return {"REFUND"};
  return {};
}

Page listPaymentOrders(Database& db, const PaymentOrderFilter& filter, const PageRequest& page) {
  SqlWhere where;
  // The number is matched as a substring through containsPattern, with backslash declared as the
  // LIKE escape character.
  if (filter.paymentNo) {
    where.add("p.payment_no LIKE ? ESCAPE '\\'", {containsPattern(*filter.paymentNo)});
  }
  if (filter.status) where.add("p.status = ?", {*filter.status});
  if (filter.scene) where.add("p.scene = ?", {*filter.scene});
  if (filter.channel) where.add("p.channel = ?", {*filter.channel});
  // Both time bounds are inclusive on initiated_at.
  if (filter.fromMs) where.add("p.initiated_at >= ?", {*filter.fromMs});
  if (filter.toMs) where.add("p.initiated_at <= ?", {*filter.toMs});
  Page out;
  // The count uses the same WHERE clause and values as the page query, so total counts only the
  // filtered rows; if no row comes back, total is 0.
  auto count = db.prepare("SELECT COUNT(*) AS total FROM payment_orders p" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // The LEFT JOINs keep payments that have no linked order or payer, and those get null order or
  // payer objects. Ordering by id after initiated_at keeps rows with equal timestamps in a fixed
  // order from page to page.
  auto st = db.prepare(
      "SELECT p.*, o.order_no AS order_no, o.title AS order_title, ow.business_no AS payer_no, "
      "ow.nickname AS payer_name FROM payment_orders p LEFT JOIN orders o ON o.id = p.order_id "
      "LEFT JOIN owners ow ON ow.id = p.payer_owner_id" +
      where.sql() + " ORDER BY p.initiated_at DESC, p.id DESC LIMIT ? OFFSET ?");
  // Limit and offset are added after the filter values to match the placeholder order: the filters
  // first, then LIMIT, then OFFSET.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) {
    const auto status = st.text("status");
    Json order = nullptr;
    // The order object is built only when the join found a matching order; otherwise it stays
    // null.
    if (auto no = st.optText("order_no")) {
      order = Json{{"orderNo", *no}, {"title", st.text("order_title")}};
    }
    Json payer = nullptr;
    if (auto no = st.optText("payer_no")) {
      payer = Json{{"businessNo", *no},
                   {"username", orNull(st.optText("payer_name"))},
                   {"accountType", "OWNER"}};
    }
    // Amounts go out as decimal strings of the integer minor units, so 12345 becomes "12345".
    const auto money = [&](const char* column) { return std::to_string(st.integer(column)); };
    out.items.push_back(Json{{"documentId", st.text("document_id")},
                             {"paymentNo", st.text("payment_no")},
                             {"status", status},
                             {"scene", st.text("scene")},
                             {"subjectSnapshot", st.text("subject")},
                             {"order", std::move(order)},
                             {"payer", std::move(payer)},
                             {"requestedChannel", st.text("requested_channel")},
                             {"channel", st.text("channel")},
                             {"totalAmountMinor", money("total_amount_minor")},
                             {"amountMinor", money("amount_minor")},
                             {"balanceAmountMinor", money("balance_amount_minor")},
                             {"externalAmountMinor", money("external_amount_minor")},
                             {"refundedAmountMinor", money("refunded_amount_minor")},
                             {"currency", st.text("currency")},
                             {"initiatedAt", isoFromMs(st.integer("initiated_at"))},
                             {"expiresAt", optTime(st, "expires_at")},
                             {"paidAt", optTime(st, "paid_at")},
                             {"closedAt", optTime(st, "closed_at")},
                             {"lastRefundedAt", optTime(st, "last_refunded_at")},
                             {"lastNotifiedAt", optTime(st, "last_notified_at")},
                             {"notifyCount", st.integer("notify_count")},
                             {"availableActions", paymentOrderActions(status)},
                             {"channelTradeNo", orNull(st.optText("channel_trade_no"))},
                             {"failureCode", orNull(st.optText("failure_code"))},
                             {"failureMessage", orNull(st.optText("failure_message"))}});
  }
  return out;
}

}  // namespace krov::devapi::payments
