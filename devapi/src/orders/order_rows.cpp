/*
 * Builds the order summaries that list endpoints return and the per-order state that decides their
 * actions. Rows come from kSummaryColumns over kFrom and are read by readSummaryRow. Provider
 * references are then resolved through the ProviderRefs cache, with one batched query per page in
 * itemsOf. Action states come from three batched queries in actionStatesOf, or from three
 * single-order queries in orderState. The rest covers query-parameter parsing that raises
 * validation errors, and the append-only status change log.
 */
#include "orders/order_rows.h"

#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/body_fields.h"

namespace krov::devapi::orders {

// Joins n question marks with commas, so 3 gives "?,?,?". Zero gives an empty string, which would
// make an invalid IN (), so every caller here checks for an empty list first.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
  return out;
}

namespace {

// The defaults mean no active participants, no pending invitation and no completion under review.
// Orders that match nothing in the batch queries keep these values.
struct OrderState {
  int activeParticipants = 0;
  bool pendingInvitation = false;
  bool completionPendingReview = false;
};

// Single-order form of the batch lookup in actionStatesOf. It must stay consistent with that
// lookup so that one order and a page of orders get the same actions.
OrderState orderState(Database& db, std::int64_t orderId) {
  OrderState s;
  s.activeParticipants = static_cast<int>(
      db.scalar("SELECT COUNT(*) FROM order_participants WHERE order_id = ? AND status = 'ACTIVE'",
                orderId)
          .value_or(0));
  s.pendingInvitation =
      db.scalar("SELECT COUNT(*) FROM order_invitations WHERE order_id = ? AND status = 'PENDING'",
                orderId)
          .value_or(0) > 0;
  // Only the latest submission counts, by submitted_at and then id. The comparison yields 1 or 0.
  // An order with no submission returns no row, which falls back to 0 and so to false.
  s.completionPendingReview =
      db.scalar(
            "SELECT status = 'PENDING_REVIEW' FROM order_completion_submissions "
            "WHERE order_id = ? ORDER BY submitted_at DESC, id DESC LIMIT 1",
            orderId)
          .value_or(0) != 0;
  return s;
}

}  // namespace

// Games and owners are inner joins, so an order whose game or owner row is missing drops out of
// every summary. Packages, facts and service types are left joins whose columns may be NULL. The
// aliases o, g, ow, p, f and st are used by the column list and by filter conditions built
// elsewhere.
const char* const kFrom = R"sql(
FROM orders o
JOIN games g ON g.id = o.game_id
JOIN owners ow ON ow.id = o.owner_id
LEFT JOIN packages p ON p.id = o.package_id
LEFT JOIN order_facts f ON f.order_id = o.id
LEFT JOIN service_types st ON st.id = f.service_type_id
)sql";

// When an order has no facts row, provider_changed reads as 0 and cost_rate_bps as 2000.
// readSummaryRow reads these columns by their alias names.
const char* const kSummaryColumns = R"sql(
SELECT o.id, o.document_id, o.order_no, o.title, o.order_type, o.fulfillment_mode, o.status,
  o.amount_minor, o.progress_percent, o.deadline_at, o.updated_at, g.name AS game_name,
  st.name AS service_type_name, p.name AS package_name, ow.business_no AS owner_no,
  ow.nickname AS owner_nickname, f.designated_provider_id, o.service_provider_id,
  f.service_deadline_at, COALESCE(f.provider_changed, 0) AS provider_changed, o.version,
  o.created_at, o.paid_minor, o.refunded_minor, COALESCE(f.cost_rate_bps, 2000) AS cost_rate_bps,
  f.last_progress_at, g.document_id AS game_document_id,
  st.document_id AS service_type_document_id
)sql";

Json timeJson(const std::optional<std::int64_t>& ms) {
  return ms ? Json(isoFromMs(*ms)) : Json(nullptr);
}

Json textJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// An absent id gives null. On a cache miss the single id is fetched. cache_.at cannot miss,
// because prefetch first stores a null placeholder for every new id. An id with no provider row
// therefore stays null and is never queried again.
Json ProviderRefs::ref(const std::optional<std::int64_t>& id) {
  if (!id) return nullptr;
  if (!cache_.count(*id)) prefetch({*id});
  return cache_.at(*id);
}

void ProviderRefs::prefetch(const std::vector<std::int64_t>& ids) {
  std::vector<SqlValue> missing;
  for (auto id : ids) {
    // emplace succeeds only for ids not yet cached. Duplicates within ids, and ids fetched
    // earlier, are left out of the query.
    if (cache_.emplace(id, nullptr).second) missing.emplace_back(id);
  }
  if (missing.empty()) return;
  // The ratings join is a left join, so providers without a rating row are still returned.
  auto st = db_.prepare(
      "SELECT sp.id, sp.document_id, sp.nickname, sp.business_no, sp.level, "
      "sp.completed_order_count, r.average_rating "
      "FROM service_providers sp LEFT JOIN order_provider_ratings r ON r.provider_id = sp.id "
      "WHERE sp.id IN (" +
      placeholders(missing.size()) + ")");
  st.bindValues(missing);
  while (st.next()) {
    Json value = {{"documentId", st.text("document_id")},
                  {"displayName", st.text("nickname")},
                  {"serviceProviderNo", st.text("business_no")},
                  {"avatarUrl", nullptr},
                  {"level", st.text("level")},
                  {"completedOrderCount", st.integer("completed_order_count")}};
    // averageRating is left out of the object entirely, not set to null, when the provider has no
    // rating.
    if (auto rating = st.optText("average_rating")) value["averageRating"] = *rating;
    cache_[st.integer("id")] = std::move(value);
  }
}

namespace {

// The row's own fields; its provider references are added by attachProviders.
SummaryRow readSummaryRow(const Statement& st) {
  SummaryRow row;
  row.id = st.integer("id");
  row.status = st.text("status");
  row.deadlineMs = st.optInteger("deadline_at");
  row.updatedMs = st.integer("updated_at");
  row.designatedId = st.optInteger("designated_provider_id");
  row.assignedId = st.optInteger("service_provider_id");
  row.serviceDeadlineMs = st.optInteger("service_deadline_at");
  row.version = st.integer("version");
  row.createdMs = st.integer("created_at");
  row.amountMinor = st.integer("amount_minor");
  row.paidMinor = st.integer("paid_minor");
  row.refundedMinor = st.integer("refunded_minor");
  row.costRateBps = st.integer("cost_rate_bps");
  row.lastProgressMs = st.optInteger("last_progress_at");
  // orderAmountMinor is a decimal string. The owner nickname fills both nickname and displayName.
  row.json = {{"documentId", st.text("document_id")},
              {"orderNo", st.text("order_no")},
              {"title", st.text("title")},
              {"gameId", st.text("game_document_id")},
              {"gameName", st.text("game_name")},
              {"serviceTypeId", textJson(st.optText("service_type_document_id"))},
              {"serviceTypeName", textJson(st.optText("service_type_name"))},
              {"packageName", textJson(st.optText("package_name"))},
              {"orderType", st.text("order_type")},
              {"fulfillmentMode", st.text("fulfillment_mode")},
              {"owner",
               {{"ownerNo", st.text("owner_no")},
                {"nickname", st.text("owner_nickname")},
                {"displayName", st.text("owner_nickname")},
                {"avatarUrl", nullptr}}},
              {"status", row.status},
              {"hasServiceProviderChanged", st.integer("provider_changed") != 0},
              {"progressPercent", st.integer("progress_percent")},
              {"orderAmountMinor", std::to_string(row.amountMinor)},
              {"deadlineAt", timeJson(row.deadlineMs)},
              {"serviceDeadlineAt", timeJson(row.serviceDeadlineMs)},
              {"updatedAt", isoFromMs(row.updatedMs)}};
  return row;
}

// A role with no provider id gets JSON null.
void attachProviders(SummaryRow& row, ProviderRefs& providers) {
  row.json["designatedServiceProvider"] = providers.ref(row.designatedId);
  row.json["assignedServiceProvider"] = providers.ref(row.assignedId);
}

}  // namespace

// Used for single rows. Each provider reference may cost its own query, because nothing is
// prefetched.
SummaryRow readSummary(const Statement& st, ProviderRefs& providers) {
  auto row = readSummaryRow(st);
  attachProviders(row, providers);
  return row;
}

namespace {

// All provider ids of the page are prefetched in one query, so each attachProviders call below
// finds them in the cache. states[i] matches rows[i].
Json itemsOf(Database& db, std::vector<SummaryRow> rows) {
  ProviderRefs providers(db);
  std::vector<std::int64_t> providerIds;
  for (const auto& row : rows) {
    if (row.designatedId) providerIds.push_back(*row.designatedId);
    if (row.assignedId) providerIds.push_back(*row.assignedId);
  }
  providers.prefetch(providerIds);
  const auto states = actionStatesOf(db, rows);
  Json items = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    attachProviders(rows[i], providers);
    rows[i].json["availableActions"] = availableActions(states[i]);
    items.push_back(std::move(rows[i].json));
  }
  return items;
}

}  // namespace

// The statement must select the kSummaryColumns aliases. It is consumed to the end.
Json pageItems(Database& db, Statement& st) {
  std::vector<SummaryRow> rows;
  while (st.next()) rows.push_back(readSummaryRow(st));
  return itemsOf(db, std::move(rows));
}

// IN returns rows in no set order, so they are keyed by id and rebuilt in the caller's order. An
// id with no row is skipped, so the result can be shorter than ids. For example, ids [7,3,9] with
// no row for 9 gives items for 7 and then 3.
Json pageItems(Database& db, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return Json::array();
  std::vector<SqlValue> values(ids.begin(), ids.end());
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + " WHERE o.id IN (" +
                       placeholders(ids.size()) + ")");
  st.bindValues(values);
  std::map<std::int64_t, SummaryRow> found;
  while (st.next()) {
    auto row = readSummaryRow(st);
    found.emplace(row.id, std::move(row));
  }
  std::vector<SummaryRow> rows;
  for (auto id : ids) {
    auto it = found.find(id);
    if (it != found.end()) rows.push_back(std::move(it->second));
  }
  return itemsOf(db, std::move(rows));
}

SummaryRow summaryById(Database& db, std::int64_t id, ProviderRefs& providers) {
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + " WHERE o.id = ?");
  st.bindAll(id);
  // The order is missing, or lacks its game or owner row under kFrom's inner joins.
  if (!st.next()) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  return readSummary(st, providers);
}

ActionState actionStateOf(Database& db, const SummaryRow& row) {
  const auto s = orderState(db, row.id);
  return ActionState{row.status, row.assignedId.has_value(), s.activeParticipants,
                     s.pendingInvitation, s.completionPendingReview};
}

// Runs three queries sharing one placeholder list; with no rows it runs none and returns an empty
// vector. found[row.id] inserts defaults for orders that no query matched.
std::vector<ActionState> actionStatesOf(Database& db, const std::vector<SummaryRow>& rows) {
  std::vector<SqlValue> ids;
  for (const auto& row : rows) ids.emplace_back(row.id);
  std::map<std::int64_t, OrderState> found;
  if (!ids.empty()) {
    const auto in = placeholders(ids.size());
    auto participants = db.prepare(
        "SELECT order_id, COUNT(*) AS active FROM order_participants "
        "WHERE status = 'ACTIVE' AND order_id IN (" +
        in + ") GROUP BY order_id");
    participants.bindValues(ids);
    while (participants.next()) {
      found[participants.integer("order_id")].activeParticipants =
          static_cast<int>(participants.integer("active"));
    }
    // DISTINCT reports each order once, however many invitations it has pending.
    auto invitations = db.prepare(
        "SELECT DISTINCT order_id FROM order_invitations "
        "WHERE status = 'PENDING' AND order_id IN (" +
        in + ")");
    invitations.bindValues(ids);
    while (invitations.next()) found[invitations.integer("order_id")].pendingInvitation = true;
    // The latest submission of each order decides.
    auto completions = db.prepare(
        "SELECT c.order_id FROM order_completion_submissions c WHERE c.order_id IN (" + in +
        ") AND c.status = 'PENDING_REVIEW' AND c.id = (SELECT l.id FROM "
        "order_completion_submissions l WHERE l.order_id = c.order_id "
        "ORDER BY l.submitted_at DESC, l.id DESC LIMIT 1)");
    completions.bindValues(ids);
    while (completions.next())
      found[completions.integer("order_id")].completionPendingReview = true;
  }
  std::vector<ActionState> states;
  for (const auto& row : rows) {
    const auto& s = found[row.id];
    states.push_back(ActionState{row.status, row.assignedId.has_value(), s.activeParticipants,
                                 s.pendingInvitation, s.completionPendingReview});
  }
  return states;
}

Json actionsFor(Database& db, const SummaryRow& row) {
  return availableActions(actionStateOf(db, row));
}

// The value is trimmed, and a blank value counts as absent. Length is counted in code points, so a
// limit of 64 admits 64 Chinese characters. Overlong input raises a validation error naming the
// field.
std::optional<std::string> textParam(const Request& request, const char* name,
                                     std::size_t maxLength) {
  auto value = request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  if (codePointCount(trimmed) > maxLength) {
    throw badRequest("VALIDATION_ERROR", "查询条件过长", Json{{"field", name}});
  }
  return trimmed;
}

// Accepts at most 40 code points, then parses the text as ISO time. Text that does not parse gives
// a validation error naming the field.
std::optional<std::int64_t> timeParam(const Request& request, const char* name) {
  auto text = textParam(request, name, 40);
  if (!text) return std::nullopt;
  auto ms = msFromIso(*text);
  if (!ms) throw badRequest("VALIDATION_ERROR", "时间格式不正确", Json{{"field", name}});
  return ms;
}

void checkRange(const std::optional<std::int64_t>& from, const std::optional<std::int64_t>& to) {
  // Only checked when both bounds are given. Equal bounds are allowed.
  if (from && to && *from > *to) {
    throw badRequest("VALIDATION_ERROR", "开始时间不能晚于结束时间");
  }
}

void recordStatusChange(Database& db, std::int64_t orderId, const std::string& from,
                        const std::string& to, std::int64_t nowMs, const std::string& reason,
                        const std::optional<std::string>& actorName) {
  // Nothing is recorded when the status does not change.
  if (from == to) return;
  // The sequence is the order's highest existing sequence plus one, computed inside the insert,
  // and starts at 1. For example, an order with sequences 1 and 2 gets 3.
  db.run(
      "INSERT INTO order_status_changes (order_id, sequence, from_status, to_status, occurred_at, "
      "reason, actor_name) VALUES (?, (SELECT COALESCE(MAX(sequence), 0) + 1 FROM "
      "order_status_changes WHERE order_id = ?), ?, ?, ?, ?, ?)",
      orderId, orderId, from, to, nowMs, reason, actorName);
}

}  // namespace krov::devapi::orders
