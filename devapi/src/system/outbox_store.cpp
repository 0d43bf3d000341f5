/*
 * Stores outbox events in outbox_events and delivers them. findEvent and deadEvents share one
 * column list and one JSON mapping, so they return the same event shape. deliverPending takes a
 * snapshot of up to 200 PENDING rows, each flagged if its type is listed in outbox_failing_types,
 * then publishes each row or records a failed attempt. A failing event becomes DEAD once it
 * reaches maximumAttempts, which is read from configuration with its own key for PAYMENT_ types.
 * seedDemoOutbox fills an empty table with demo events.
 */
#include "system/outbox_store.h"

#include <array>
#include <vector>

#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"

namespace krov::devapi::outbox {

// Table descriptor used by the retry command: the table name, the document_id key column, the
// eventId name, and the not-found and version-conflict codes with their messages.
const VersionedTable kOutboxEvents{"outbox_events",
                                   "document_id",
                                   "eventId",
                                   "OUTBOX_EVENT_NOT_FOUND",
                                   "Outbox 事件不存在",
                                   "OUTBOX_EVENT_VERSION_CONFLICT",
                                   "事件状态已变化，请刷新后重试"};

namespace {

constexpr const char* kColumns =
    "SELECT document_id, event_id, event_type, event_label, aggregate_type, aggregate_label, "
    "aggregate_business_no, status, attempts, failure_code, failure_summary, version, "
    "created_at, updated_at FROM outbox_events";

// Nullable columns become JSON null through orNull; millisecond timestamps become ISO strings.
Json eventJson(const Statement& row) {
  return Json{{"documentId", row.text("document_id")},
              {"eventId", row.text("event_id")},
              {"eventType", row.text("event_type")},
              {"eventLabel", orNull(row.optText("event_label"))},
              {"aggregateType", row.text("aggregate_type")},
              {"aggregateLabel", orNull(row.optText("aggregate_label"))},
              {"aggregateBusinessNo", orNull(row.optText("aggregate_business_no"))},
              {"status", row.text("status")},
              {"attempts", row.integer("attempts")},
              {"failureCode", orNull(row.optText("failure_code"))},
              {"failureSummary", orNull(row.optText("failure_summary"))},
              {"version", row.integer("version")},
              {"createdAt", isoFromMs(row.integer("created_at"))},
              {"updatedAt", isoFromMs(row.integer("updated_at"))}};
}

// rfind at position 0 is a prefix test: "PAYMENT_SUCCEEDED" matches, "ORDER_PAYMENT" does not.
bool isPaymentEvent(const std::string& eventType) { return eventType.rfind("PAYMENT_", 0) == 0; }

}  // namespace

std::optional<Json> findEvent(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kColumns) + " WHERE document_id = ?");
  st.bindAll(documentId);
  return st.next() ? std::optional(eventJson(st)) : std::nullopt;
}

// The same values vector serves both queries. The count binds only the optional type filter; limit
// and offset are appended afterwards so they line up with the trailing LIMIT ? OFFSET ?.
DeadPage deadEvents(Database& db, const std::optional<std::string>& eventType, std::int64_t offset,
                    std::int64_t limit) {
  std::string where = " WHERE status = 'DEAD'";
  std::vector<SqlValue> values;
  if (eventType) {
    where += " AND event_type = ?";
    values.emplace_back(*eventType);
  }
  DeadPage page;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM outbox_events" + where);
  count.bindValues(values);
  // If the count query returns no row, the total is 0.
  page.total = count.next() ? count.integer("total") : 0;
  values.emplace_back(limit);
  values.emplace_back(offset);
  auto st = db.prepare(std::string(kColumns) + where +
                       " ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?");
  st.bindValues(values);
  page.items = Json::array();
  while (st.next()) page.items.push_back(eventJson(st));
  return page;
}

std::int64_t countDeadEvents(Database& db) {
  return db.scalar("SELECT COUNT(*) FROM outbox_events WHERE status = 'DEAD'").value_or(0);
}

std::optional<ApiFailure> retryRefusal(const std::string& status) {
  // Only a DEAD event may be retried; any other status gives a conflict that carries the current
  // status.
  if (status == "DEAD") return std::nullopt;
  return conflict("OUTBOX_EVENT_NOT_DEAD", "只有投递失败的事件可以重试，请刷新后查看最新状态",
                  Json{{"status", status}});
}

std::int64_t maximumAttempts(Database& db, const std::string& eventType) {
  return configuration::configurationInteger(
      db, "OPERATIONS_GOVERNANCE",
      isPaymentEvent(eventType) ? "paymentOutboxMaximumAttempts" : "outboxMaximumAttempts");
}

// Works in two phases. The select statement is scoped and finished before any UPDATE runs, and
// each update targets a row by its id.
int deliverPending(Database& db, std::int64_t nowMs) {
  struct Pending {
    std::int64_t id;
    std::string eventType;
    std::int64_t attempts;
    bool failing;
  };
  std::vector<Pending> pending;
  {
    auto st = db.prepare(
        "SELECT e.id, e.event_type, e.attempts, "
        "EXISTS (SELECT 1 FROM outbox_failing_types f WHERE f.event_type = e.event_type) "
        "AS failing FROM outbox_events e WHERE e.status = 'PENDING' ORDER BY e.id LIMIT 200");
    while (st.next()) {
      pending.push_back(
          {st.integer("id"), st.text("event_type"), st.integer("attempts"), st.flag("failing")});
    }
  }
  for (const auto& event : pending) {
    // A successful delivery marks the row PUBLISHED, counts the attempt, clears the failure fields
    // and increases version.
    if (!event.failing) {
      db.run(
          "UPDATE outbox_events SET status = 'PUBLISHED', attempts = attempts + 1, "
          "failure_code = NULL, failure_summary = NULL, version = version + 1, updated_at = ? "
          "WHERE id = ?",
          nowMs, event.id);
      continue;
    }
    // Worked example with a maximum of 5: a stored attempts of 3 becomes 4 and stays PENDING; a
    // stored 4 becomes 5 and turns DEAD.
    const auto attempts = event.attempts + 1;
    const bool dead = attempts >= maximumAttempts(db, event.eventType);
    db.run(
        "UPDATE outbox_events SET status = ?, attempts = ?, failure_code = 'DELIVERY_FAILED', "
        "failure_summary = '下游服务拒绝了投递请求', version = version + 1, updated_at = ? "
        "WHERE id = ?",
        dead ? "DEAD" : "PENDING", attempts, nowMs, event.id);
  }
  // The count includes both published and failed events.
  return static_cast<int>(pending.size());
}

void seedDemoOutbox(Database& db, std::int64_t nowMs) {
  // Seeds only when the table has no rows at all, so running it again adds nothing.
  if (db.scalar("SELECT 1 FROM outbox_events LIMIT 1")) return;
  struct Seed {
    const char* type;
    const char* label;
    const char* aggregate;
    const char* aggregateLabel;
    const char* businessNo;  // nullptr: the number is not known to the event
    const char* status;
    const char* failureCode;
    const char* failureSummary;
    std::int64_t minutesAgo;
  };
  static constexpr std::array kSeeds = {
      Seed{"ORDER_COMPLETED", "订单完成", "ORDER", "订单", "KR202612140018", "DEAD",
           "NOTIFY_TIMEOUT", "通知服务 30 秒内未响应", 42},
      Seed{"ORDER_ASSIGNED", "订单派单", "ORDER", "订单", nullptr, "DEAD", "PUSH_REJECTED",
           "推送通道拒绝：设备令牌已失效", 95},
      Seed{"PAYMENT_SUCCEEDED", "支付成功", "PAYMENT_ORDER", "支付单", "PAY202612140007", "DEAD",
           "LEDGER_LOCKED", "账务服务返回账户锁定，入账未完成", 180},
      Seed{"NOTIFICATION_CREATED", "站内通知", "NOTIFICATION", "通知", "NT202612140031", "DEAD",
           "SMS_QUOTA", "短信通道当日额度已用完", 260},
      Seed{"PAYMENT_REFUNDED", "退款完成", "PAYMENT_ORDER", "支付单", "PAY202612130021",
           "PUBLISHED", nullptr, nullptr, 600},
      Seed{"ORDER_CREATED", "订单创建", "ORDER", "订单", "KR202612140025", "PUBLISHED", nullptr,
           nullptr, 30},
      Seed{"ORDER_CANCELLED", "订单取消", "ORDER", "订单", "KR202612130009", "PUBLISHED", nullptr,
           nullptr, 1500},
  };
  for (const auto& s : kSeeds) {
    const std::string type = s.type;
    const bool dead = std::string(s.status) == "DEAD";
    // minutesAgo is converted to milliseconds: 42 minutes is 2,520,000 ms before nowMs. created_at
    // is set one minute earlier than updated_at.
    const auto at = nowMs - s.minutesAgo * 60'000;
    // Dead seeds get attempts equal to their type's maximum, so they look exhausted; the others
    // get 1. The event id is "evt_" followed by the first 8 characters of a new UUID, and the
    // payload holds aggregateNo or null.
    db.run(
        "INSERT INTO outbox_events (document_id, event_id, event_type, event_label, "
        "aggregate_type, aggregate_label, aggregate_business_no, payload, status, attempts, "
        "failure_code, failure_summary, created_at, updated_at) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        newDocumentId(), "evt_" + newUuid().substr(0, 8), type, s.label, s.aggregate,
        s.aggregateLabel, s.businessNo ? std::optional<std::string>(s.businessNo) : std::nullopt,
        Json{{"aggregateNo", s.businessNo ? Json(s.businessNo) : Json()}}.dump(), s.status,
        dead ? maximumAttempts(db, type) : 1,
        s.failureCode ? std::optional<std::string>(s.failureCode) : std::nullopt,
        s.failureSummary ? std::optional<std::string>(s.failureSummary) : std::nullopt, at - 60'000,
        at);
  }
}

}  // namespace krov::devapi::outbox
