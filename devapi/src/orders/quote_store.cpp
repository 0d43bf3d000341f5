/*
 * Keeps the numbered quote versions of custom orders in order_quotes and moves each order's
 * status, price and cost share along with them. Every command builds a Command on kOrderRecords
 * and loads the order through loadOrder, which first expires lapsed ACTIVE quotes. It then checks
 * the expected version, asks the matching quote_rules refusal with the state from stateOf, ends
 * the current quote, inserts a new ACTIVE version and reprices the order. Finally it returns the
 * quote with the order's new status and version and writes an audit entry. The queue functions
 * read the same tables for the workbench list and its count.
 */
#include "orders/quote_store.h"

#include <cstdio>
#include <vector>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/body_fields.h"
#include "orders/order_rows.h"
#include "orders/quote_rules.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// Each filter uses a numbered parameter that disables its condition when bound to NULL. The
// designated provider's number is matched without regard to case. The aliases o, g, st and f must
// be the ones kFrom joins.
constexpr const char* kQueueWhere = R"sql(
WHERE o.order_type = 'CUSTOM' AND o.status = 'PENDING_QUOTE'
  AND (?1 IS NULL OR g.document_id = ?1)
  AND (?2 IS NULL OR st.document_id = ?2)
  AND (?3 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.id = f.designated_provider_id AND sp.business_no = ?3 COLLATE NOCASE))
)sql";

// The self-join turns restored_from_id into the source quote's document id for the reply. Callers
// append their own WHERE and ORDER clauses to this text.
constexpr const char* kQuoteColumns = R"sql(
SELECT q.id, q.document_id, q.quote_no, q.version, q.status, q.owner_amount_minor,
  q.estimated_duration_minutes, q.cost_deduction_rate_bps, q.description, q.adjustment_reason,
  r.document_id AS restored_from_document_id, q.expires_at, q.created_at, q.updated_at
FROM order_quotes q LEFT JOIN order_quotes r ON r.id = q.restored_from_id
)sql";

// The amount is sent as a decimal string, the same form amountMinor accepts on input. Nullable
// texts go through textJson, and millisecond times become ISO strings.
Json quoteJson(const Statement& row) {
  return {{"documentId", row.text("document_id")},
          {"quoteNo", row.text("quote_no")},
          {"version", row.integer("version")},
          {"status", row.text("status")},
          {"ownerAmountMinor", std::to_string(row.integer("owner_amount_minor"))},
          {"estimatedDurationMinutes", row.integer("estimated_duration_minutes")},
          {"costDeductionRateBps", row.integer("cost_deduction_rate_bps")},
          {"description", row.text("description")},
          {"adjustmentReason", textJson(row.optText("adjustment_reason"))},
          {"restoredFromId", textJson(row.optText("restored_from_document_id"))},
          {"expiresAt", isoFromMs(row.integer("expires_at"))},
          {"createdAt", isoFromMs(row.integer("created_at"))},
          {"updatedAt", isoFromMs(row.integer("updated_at"))}};
}

Json quoteById(Database& db, std::int64_t id) {
  auto st = db.prepare(std::string(kQuoteColumns) + " WHERE q.id = ?");
  st.bindAll(id);
  if (!st.next()) throw notFound("QUOTE_NOT_FOUND", "报价不存在");
  return quoteJson(st);
}

struct QuoteOrder {
  std::int64_t id = 0;
  std::string documentId, orderNo, orderType, status;
  std::int64_t version = 0;
};

// Returns nullopt for an unknown document id; loadOrder hands this function to command.load.
std::optional<QuoteOrder> findQuoteOrder(Database& db, const std::string& documentId) {
  auto st = db.prepare(
      "SELECT id, document_id, order_no, order_type, status, version FROM orders "
      "WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return QuoteOrder{st.integer("id"),      st.text("document_id"), st.text("order_no"),
                    st.text("order_type"), st.text("status"),      st.integer("version")};
}

struct QuoteRef {
  std::int64_t id = 0;
  std::string documentId, status;
};

// Takes the highest version among ACTIVE and ACCEPTED quotes; nullopt when the order has none.
std::optional<QuoteRef> currentQuote(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT id, document_id, status FROM order_quotes WHERE order_id = ? "
      "AND status IN ('ACTIVE', 'ACCEPTED') ORDER BY version DESC LIMIT 1");
  st.bindAll(orderId);
  if (!st.next()) return std::nullopt;
  return QuoteRef{st.integer("id"), st.text("document_id"), st.text("status")};
}

// Builds the rules' input with two queries: the current quote's status and whether any version
// exists.
QuoteOrderState stateOf(Database& db, const QuoteOrder& order) {
  QuoteOrderState s{order.orderType, order.status, std::nullopt, false};
  if (auto current = currentQuote(db, order.id)) s.currentQuoteStatus = current->status;
  s.hasQuotes =
      db.scalar("SELECT COUNT(*) FROM order_quotes WHERE order_id = ?", order.id).value_or(0) > 0;
  return s;
}

// For example, order number "A1" at version 3 gives "QTA1-V03", and version 123 gives "QTA1-V123".
std::string quoteNoFor(const std::string& orderNo, std::int64_t version) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-V%02lld", static_cast<long long>(version));
  return "QT" + orderNo + suffix;
}

// Holds references to the order and terms, so it is built and consumed in the same call.
struct NewQuote {
  const QuoteOrder& order;
  const QuoteTerms& terms;
  std::optional<std::string> adjustmentReason;
  std::optional<std::int64_t> restoredFromId;
  std::int64_t expiresAt = 0;
  std::int64_t nowMs = 0;
};

// Inserts the next version of the order's quote as ACTIVE and returns its row id.
std::int64_t insertActiveQuote(Database& db, const NewQuote& q) {
  // The next version is one above the order's highest, so the first quote gets version 1. Ended
  // versions count too, so numbers never repeat within an order.
  const auto version =
      db.scalar("SELECT COALESCE(MAX(version), 0) + 1 FROM order_quotes WHERE order_id = ?",
                q.order.id)
          .value_or(1);
  db.run(
      "INSERT INTO order_quotes (document_id, quote_no, order_id, version, status, "
      "owner_amount_minor, estimated_duration_minutes, cost_deduction_rate_bps, description, "
      "adjustment_reason, restored_from_id, expires_at, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, 'ACTIVE', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      newDocumentId(), quoteNoFor(q.order.orderNo, version), q.order.id, version,
      q.terms.ownerAmountMinor, q.terms.estimatedDurationMinutes, q.terms.costDeductionRateBps,
      q.terms.description, q.adjustmentReason, q.restoredFromId, q.expiresAt, q.nowMs, q.nowMs);
  return db.lastInsertId();
}

// Changes only the quote row; the order's status is moved separately by each caller.
void endQuote(Database& db, std::int64_t quoteId, const char* status, std::int64_t nowMs) {
  db.run("UPDATE order_quotes SET status = ?, updated_at = ? WHERE id = ?", std::string(status),
         nowMs, quoteId);
}

// The order takes the quote's price and cost share; the settlement preview reads both.
void priceOrder(Command& command, const QuoteOrder& order, const QuoteTerms& terms,
                const char* toStatus, const std::string& reason) {
  auto& db = command.db();
  const auto now = command.scope().nowMs;
  // Writes the new status and the quote's amount to the order row, so the order's price follows
  // every submitted, replaced or restored quote.
  command.update("status = ?, amount_minor = ?, updated_at = ?", std::string(toStatus),
                 terms.ownerAmountMinor, now);
  // An upsert, so repricing the same order overwrites its cost rate instead of failing on the
  // existing row.
  db.run(
      "INSERT INTO order_facts (order_id, cost_rate_bps) VALUES (?, ?) "
      "ON CONFLICT(order_id) DO UPDATE SET cost_rate_bps = excluded.cost_rate_bps",
      order.id, terms.costDeductionRateBps);
  // The history records order.status as loaded before this update, so the from-status is the one
  // the rules checked.
  recordStatusChange(db, order.id, order.status, toStatus, now, reason, command.scope().actorName);
}

// Reads the order again after the command's writes so the reply carries the new status and
// version; both are null if the order is not found.
Json commandReply(Database& db, std::int64_t quoteId, const std::string& orderDocumentId) {
  const auto order = findQuoteOrder(db, orderDocumentId);
  return Json{{"quote", quoteById(db, quoteId)},
              {"order",
               {{"documentId", orderDocumentId},
                {"status", order ? Json(order->status) : Json(nullptr)},
                {"version", order ? Json(order->version) : Json(nullptr)}}}};
}

// Loads the order of a command after expiring what is due, so the rules see current quotes.
QuoteOrder loadOrder(Command& command) {
  // Expiring before the load means the version compared with expectedVersion is the post-expiry
  // one, so an expiry that just moved the order back to PENDING_QUOTE makes a client's older
  // version fail.
  expireDueQuotes(command.db(), command.scope().nowMs);
  return command.load(findQuoteOrder);
}

// Copies the price, duration, rate and description of an earlier quote so a restore reuses exactly
// those terms.
QuoteTerms termsOf(Database& db, std::int64_t quoteId) {
  auto st = db.prepare(
      "SELECT owner_amount_minor, estimated_duration_minutes, cost_deduction_rate_bps, "
      "description FROM order_quotes WHERE id = ?");
  st.bindAll(quoteId);
  if (!st.next()) throw notFound("QUOTE_NOT_FOUND", "报价不存在");
  return QuoteTerms{st.integer("owner_amount_minor"), st.integer("estimated_duration_minutes"),
                    st.integer("cost_deduction_rate_bps"), st.text("description")};
}

}  // namespace

// Blank or whitespace-only values count as no filter; values longer than 64 code points after
// trimming get a 400 naming the field.
QuoteQueueFilter parseQuoteQueueFilter(const Request& request) {
  const auto text = [&](const char* name) -> std::optional<std::string> {
    auto value = request.queryValue(name);
    if (!value) return std::nullopt;
    auto trimmed = trim(*value);
    if (trimmed.empty()) return std::nullopt;
    if (codePointCount(trimmed) > 64) {
      throw badRequest("VALIDATION_ERROR", "查询条件过长", Json{{"field", name}});
    }
    return trimmed;
  };
  return QuoteQueueFilter{text("gameId"), text("serviceTypeId"),
                          text("designatedServiceProviderNo")};
}

PageOf pendingQuotes(Database& db, const QuoteQueueFilter& f, const PageRequest& page) {
  PageOf out;
  {
    // The inner block finishes the count statement before the page statement is prepared.
    auto st = db.prepare(std::string("SELECT COUNT(*) AS total") + kFrom + kQueueWhere);
    st.bindAll(f.gameId, f.serviceTypeId, f.designatedServiceProviderNo);
    out.total = st.next() ? st.integer("total") : 0;
  }
  ProviderRefs providers(db);
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + kQueueWhere +
                       " ORDER BY o.created_at ASC, o.id ASC LIMIT ?4 OFFSET ?5");
  st.bindAll(f.gameId, f.serviceTypeId, f.designatedServiceProviderNo, page.pageSize,
             page.offset());
  std::vector<SummaryRow> rows;
  while (st.next()) rows.push_back(readSummary(st, providers));
  // The rules' inputs of the whole page in one query each.
  const auto states = actionStatesOf(db, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The action states are matched to the rows by index, so actionStatesOf must return them in
    // the order of rows.
    rows[i].json["availableActions"] = availableActions(states[i]);
    rows[i].json["version"] = rows[i].version;
    out.items.push_back(std::move(rows[i].json));
  }
  return out;
}

// Reuses the queue query with a one-row page and an empty filter, keeping only the total.
std::int64_t countPendingQuotes(Database& db) {
  return pendingQuotes(db, QuoteQueueFilter{}, PageRequest{1, 1}).total;
}

// Prefers a current quote over any ended one, then the highest version. For example, with ACTIVE
// version 2 and EXPIRED version 3, version 2 is shown. Returns null when the order has no quotes.
Json quoteSummary(Database& db, std::int64_t orderId) {
  auto st = db.prepare(std::string(kQuoteColumns) +
                       " WHERE q.order_id = ? ORDER BY q.status IN ('ACTIVE', 'ACCEPTED') DESC, "
                       "q.version DESC LIMIT 1");
  st.bindAll(orderId);
  if (!st.next()) return nullptr;
  const auto quote = quoteJson(st);
  return Json{{"documentId", quote["documentId"]},
              {"quoteNo", quote["quoteNo"]},
              {"version", quote["version"]},
              {"status", quote["status"]},
              {"ownerAmountMinor", quote["ownerAmountMinor"]},
              {"expiresAt", quote["expiresAt"]}};
}

void expireDueQuotes(Database& db, std::int64_t nowMs) {
  struct Due {
    std::int64_t quoteId, orderId;
    std::string orderStatus;
  };
  std::vector<Due> due;
  {
    auto st = db.prepare(
        "SELECT q.id AS quote_id, q.order_id, o.status AS order_status FROM order_quotes q "
        "JOIN orders o ON o.id = q.order_id WHERE q.status = 'ACTIVE' AND q.expires_at <= ?");
    st.bindAll(nowMs);
    while (st.next()) {
      due.push_back(Due{st.integer("quote_id"), st.integer("order_id"), st.text("order_status")});
    }
  }
  for (const auto& d : due) {
    endQuote(db, d.quoteId, "EXPIRED", nowMs);
    // Only orders waiting on the owner move back to PENDING_QUOTE; an order in any other status
    // keeps it, and only its quote is ended.
    if (d.orderStatus != "PENDING_OWNER_CONFIRMATION") continue;
    // The version is bumped so a client still holding the old version is refused on its next
    // command. The history entry is written with no actor.
    db.run(
        "UPDATE orders SET status = 'PENDING_QUOTE', version = version + 1, updated_at = ? "
        "WHERE id = ?",
        nowMs, d.orderId);
    recordStatusChange(db, d.orderId, d.orderStatus, "PENDING_QUOTE", nowMs, "报价已过期",
                       std::nullopt);
  }
}

Json submitQuote(const CommandScope& scope, const std::string& orderId,
                 std::int64_t expectedVersion, const QuoteTerms& terms) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  command.expectVersion(expectedVersion, order.version);
  auto& db = command.db();
  // The version check comes before the rules, so a stale client gets the version error even if the
  // order's status has also changed.
  command.require(submitRefusal(stateOf(db, order)));
  const auto quoteId = insertActiveQuote(db, NewQuote{order, terms, std::nullopt, std::nullopt,
                                                      scope.nowMs + kQuoteValidityMs, scope.nowMs});
  priceOrder(command, order, terms, "PENDING_OWNER_CONFIRMATION", "已提交报价");
  auto reply = commandReply(db, quoteId, orderId);
  command.audit(AuditEntry{"ORDER", "QUOTE_SUBMITTED", "quote",
                           reply["quote"]["documentId"].get<std::string>(), std::nullopt,
                           Json{{"orderStatus", order.status}}, reply["quote"]});
  return reply;
}

Json replaceQuote(const CommandScope& scope, const std::string& orderId,
                  std::int64_t expectedVersion, const QuoteTerms& terms,
                  const std::string& adjustmentReason) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  command.expectVersion(expectedVersion, order.version);
  auto& db = command.db();
  command.require(replaceRefusal(stateOf(db, order)));
  Json replaced = nullptr;
  // The current quote is ended before the insert, so only the new version is ACTIVE afterwards.
  // The replaced quote is read after ending and therefore shows SUPERSEDED.
  if (auto current = currentQuote(db, order.id)) {
    endQuote(db, current->id, "SUPERSEDED", scope.nowMs);
    replaced = quoteById(db, current->id);
  }
  const auto quoteId = insertActiveQuote(db, NewQuote{order, terms, adjustmentReason, std::nullopt,
                                                      scope.nowMs + kQuoteValidityMs, scope.nowMs});
  priceOrder(command, order, terms, "PENDING_OWNER_CONFIRMATION", adjustmentReason);
  auto reply = commandReply(db, quoteId, orderId);
  command.audit(AuditEntry{"ORDER", "QUOTE_REPLACED", "quote",
                           reply["quote"]["documentId"].get<std::string>(), adjustmentReason,
                           Json{{"replacedQuote", replaced}}, reply["quote"]});
  return reply;
}

Json restoreQuote(const CommandScope& scope, const std::string& orderId, const std::string& quoteId,
                  std::int64_t expectedVersion, const std::string& reason) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  command.expectVersion(expectedVersion, order.version);
  auto& db = command.db();
  std::optional<std::int64_t> sourceId;
  std::optional<std::string> sourceStatus;
  {
    // The lookup is limited to this order, so a quote of another order leaves sourceStatus empty
    // and restoreRefusal answers QUOTE_NOT_RESTORABLE.
    auto st =
        db.prepare("SELECT id, status FROM order_quotes WHERE document_id = ? AND order_id = ?");
    st.bindAll(quoteId, order.id);
    if (st.next()) {
      sourceId = st.integer("id");
      sourceStatus = st.text("status");
    }
  }
  command.require(restoreRefusal(stateOf(db, order), sourceStatus));
  Json replaced = nullptr;
  if (auto current = currentQuote(db, order.id)) {
    endQuote(db, current->id, "SUPERSEDED", scope.nowMs);
    replaced = quoteById(db, current->id);
  }
  // sourceId is set here because restoreRefusal refuses a missing source.
  const auto terms = termsOf(db, *sourceId);
  const auto newId =
      insertActiveQuote(db, NewQuote{order, terms, reason, sourceId,
                                     scope.nowMs + kRestoredQuoteValidityMs, scope.nowMs});
  priceOrder(command, order, terms, "PENDING_OWNER_CONFIRMATION", reason);
  auto reply = commandReply(db, newId, orderId);
  command.audit(AuditEntry{
      "ORDER", "QUOTE_RESTORED", "quote", reply["quote"]["documentId"].get<std::string>(), reason,
      Json{{"restoredFrom", quoteById(db, *sourceId)}, {"replacedQuote", replaced}},
      reply["quote"]});
  return reply;
}

Json cancelQuote(const CommandScope& scope, const std::string& orderId,
                 std::int64_t expectedVersion, const std::string& reason) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  command.expectVersion(expectedVersion, order.version);
  auto& db = command.db();
  command.require(cancelRefusal(stateOf(db, order)));
  // The order may have no current quote. It is closed either way, and only an existing quote
  // becomes CANCELLED.
  const auto current = currentQuote(db, order.id);
  if (current) endQuote(db, current->id, "CANCELLED", scope.nowMs);
  command.update("status = 'CLOSED', updated_at = ?", scope.nowMs);
  recordStatusChange(db, order.id, order.status, "CLOSED", scope.nowMs, reason, scope.actorName);
  // Read again to report the version as it stands after the update.
  const auto after = findQuoteOrder(db, orderId);
  Json reply{
      {"quote", current ? quoteById(db, current->id) : Json(nullptr)},
      {"order", {{"documentId", orderId}, {"status", after->status}, {"version", after->version}}}};
  // Without a quote to end, the cancelled requirement is filed under the order.
  command.audit(AuditEntry{"ORDER", "QUOTE_CANCELLED", current ? "quote" : "order",
                           current ? current->documentId : orderId, reason,
                           Json{{"orderStatus", order.status}},
                           Json{{"orderStatus", after->status}, {"quote", reply["quote"]}}});
  return reply;
}

Json ownerConfirmQuote(const CommandScope& scope, const std::string& orderId) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  // The order is compared with its own version, so the owner's side never fails on a stale
  // version, but the Command still runs its version handling.
  command.expectVersion(order.version, order.version);
  auto& db = command.db();
  command.require(ownerConfirmRefusal(stateOf(db, order)));
  // current is present here because ownerConfirmRefusal refuses unless the current quote is
  // ACTIVE.
  const auto current = currentQuote(db, order.id);
  endQuote(db, current->id, "ACCEPTED", scope.nowMs);
  command.update("status = 'PENDING_PAYMENT', updated_at = ?", scope.nowMs);
  recordStatusChange(db, order.id, order.status, "PENDING_PAYMENT", scope.nowMs, "老板已确认报价",
                     std::nullopt);
  return commandReply(db, current->id, orderId);
}

Json ownerPayOrder(const CommandScope& scope, const std::string& orderId) {
  Command command(scope, kOrderRecords, orderId);
  const auto order = loadOrder(command);
  command.expectVersion(order.version, order.version);
  auto& db = command.db();
  command.require(ownerPayRefusal(stateOf(db, order)));
  // The paid amount is copied from the order's amount, which priceOrder set from the quote.
  command.update("status = 'PENDING_ASSIGNMENT', paid_minor = amount_minor, updated_at = ?",
                 scope.nowMs);
  recordStatusChange(db, order.id, order.status, "PENDING_ASSIGNMENT", scope.nowMs, "老板已支付",
                     std::nullopt);
  const auto after = findQuoteOrder(db, orderId);
  return Json{
      {"order", {{"documentId", orderId}, {"status", after->status}, {"version", after->version}}}};
}

void seedDemoQuotes(Database& db, std::int64_t nowMs) {
  constexpr std::int64_t kHour = 3600LL * 1000;
  struct Row {
    QuoteOrder order;
    std::int64_t amount;
  };
  std::vector<Row> rows;
  {
    auto st = db.prepare(
        "SELECT id, document_id, order_no, order_type, status, version, amount_minor FROM orders "
        "WHERE order_type = 'CUSTOM' AND order_no NOT LIKE 'KB%' ORDER BY id");
    while (st.next()) {
      rows.push_back(
          Row{QuoteOrder{st.integer("id"), st.text("document_id"), st.text("order_no"),
                         st.text("order_type"), st.text("status"), st.integer("version")},
              st.integer("amount_minor")});
    }
  }
  // These counters choose each order's history by how many orders of the same status came before
  // it. Among PENDING_QUOTE orders, the second gets one EXPIRED quote, the third gets SUPERSEDED
  // then EXPIRED, and the rest get none. Among PENDING_OWNER_CONFIRMATION orders, the second gets
  // SUPERSEDED then ACTIVE, the third EXPIRED then ACTIVE, and the rest a single ACTIVE. CLOSED
  // orders get CANCELLED, and any other status gets ACCEPTED.
  int pendingSeen = 0, confirmingSeen = 0;
  for (const auto& [order, amount] : rows) {
    // The history of each order as a list of statuses, oldest version first.
    std::vector<const char*> history;
    if (order.status == "PENDING_QUOTE") {
      const int n = pendingSeen++;
      if (n == 1) history = {"EXPIRED"};
      if (n == 2) history = {"SUPERSEDED", "EXPIRED"};
    } else if (order.status == "PENDING_OWNER_CONFIRMATION") {
      const int n = confirmingSeen++;
      history = n == 1   ? std::vector<const char*>{"SUPERSEDED", "ACTIVE"}
                : n == 2 ? std::vector<const char*>{"EXPIRED", "ACTIVE"}
                         : std::vector<const char*>{"ACTIVE"};
    } else if (order.status == "CLOSED") {
      history = {"CANCELLED"};
    } else {
      history = {"ACCEPTED"};
    }
    for (std::size_t i = 0; i < history.size(); ++i) {
      const bool last = i + 1 == history.size();
      // Versions are six hours apart and end at now minus six hours. For a two-version history,
      // version 1 is created 12 hours ago and version 2 six hours ago.
      const auto created = nowMs - static_cast<std::int64_t>(history.size() - i) * 6 * kHour;
      const std::string status = history[i];
      // The last version takes the order's amount and earlier ones are dearer by 2000 fen per
      // step. The duration grows by 30 minutes per version from 90, and the rate stays at 1500
      // basis points.
      const QuoteTerms terms{last ? amount : amount + 2000 * static_cast<std::int64_t>(i + 1),
                             90 + 30 * static_cast<std::int64_t>(i), 1500,
                             last ? "按需求评估的报价" : "首轮报价"};
      // An ACTIVE quote gets the normal validity from now. Any other version expires an hour after
      // its creation and is ended with its status at that same moment.
      const auto id = insertActiveQuote(
          db, NewQuote{order, terms, std::nullopt, std::nullopt,
                       status == "ACTIVE" ? nowMs + kQuoteValidityMs : created + kHour, created});
      if (status != "ACTIVE") endQuote(db, id, status.c_str(), created + kHour);
    }
  }
}

}  // namespace krov::devapi::orders
