// Order lists and queues: the workbench list, the dispatch queue, the anomaly queue, their
// home counts, the export rows and the provider choices.
#include <algorithm>

#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/body_fields.h"
#include "orders/order_rows.h"
#include "orders/order_store.h"
#include "store/where.h"

namespace krov::devapi::orders {
namespace {

// Orders served by a provider as the assigned, designated or a participating provider.
constexpr const char* kServedBy = R"sql(EXISTS (SELECT 1 FROM service_providers sp
  WHERE sp.business_no = ? COLLATE NOCASE AND (sp.id = o.service_provider_id
    OR sp.id = f.designated_provider_id
    OR sp.id IN (SELECT op.provider_id FROM order_participants op WHERE op.order_id = o.id))))sql";
// The service type recorded in the order's facts.
constexpr const char* kOfServiceType =
    "f.service_type_id IN (SELECT id FROM service_types WHERE document_id = ?)";

constexpr const char* kOrdersOnly = " FROM orders o";
constexpr const char* kOrdersWithFacts =
    " FROM orders o LEFT JOIN order_facts f ON f.order_id = o.id";

// The list filters that are set, as conditions on the order row itself wherever an index of
// orders can serve them (owner and game through their ids).
SqlWhere listWhere(const ListFilter& f) {
  SqlWhere where;
  if (f.keyword) {
    const auto pattern = containsPattern(*f.keyword);
    where.add(R"sql(o.order_no LIKE ? ESCAPE '\' OR o.title LIKE ? ESCAPE '\')sql",
              {pattern, pattern});
  }
  if (f.orderNo) where.add(R"sql(o.order_no LIKE ? ESCAPE '\')sql", {containsPattern(*f.orderNo)});
  if (f.ownerNo) {
    where.add("o.owner_id IN (SELECT id FROM owners WHERE business_no = ? COLLATE NOCASE)",
              {*f.ownerNo});
  }
  if (f.serviceProviderNo) where.add(kServedBy, {*f.serviceProviderNo});
  if (f.gameId) where.add("o.game_id IN (SELECT id FROM games WHERE document_id = ?)", {*f.gameId});
  if (f.serviceTypeId) where.add(kOfServiceType, {*f.serviceTypeId});
  if (f.orderType) where.add("o.order_type = ?", {*f.orderType});
  if (f.status) where.add("o.status = ?", {*f.status});
  if (f.fromMs) where.add("o.created_at >= ?", {*f.fromMs});
  if (f.toMs) where.add("o.created_at <= ?", {*f.toMs});
  return where;
}

// Counting reads the facts only for the filters that name them; without any filter SQLite
// counts the table directly.
std::int64_t countWhere(Database& db, const SqlWhere& where, bool needsFacts) {
  auto st = db.prepare(std::string("SELECT COUNT(*) AS total") +
                       (needsFacts ? kOrdersWithFacts : kOrdersOnly) + where.sql());
  st.bindValues(where.values());
  return st.next() ? st.integer("total") : 0;
}

SqlWhere pendingWhere(const PendingFilter& f) {
  SqlWhere where;
  where.add("o.status = 'PENDING_ASSIGNMENT'");
  if (f.designatedOnly) where.add("f.designated_provider_id IS NOT NULL");
  if (f.gameId) where.add("o.game_id IN (SELECT id FROM games WHERE document_id = ?)", {*f.gameId});
  if (f.serviceTypeId) where.add(kOfServiceType, {*f.serviceTypeId});
  if (f.fromMs) where.add("o.created_at >= ?", {*f.fromMs});
  if (f.toMs) where.add("o.created_at <= ?", {*f.toMs});
  return where;
}

struct Candidate {
  std::int64_t id;
  Anomaly anomaly;
  std::int64_t deadline;
};

int anomalyRank(const std::string& type) {
  return type == "OVERDUE" ? 0 : type == "DEADLINE_WARNING" ? 1 : 2;
}

std::vector<Candidate> anomalies(Database& db, const MonitorFilter& f, std::int64_t nowMs) {
  auto st = db.prepare(std::string(R"sql(
SELECT o.id, o.status, COALESCE(f.service_deadline_at, o.deadline_at) AS effective_deadline_at,
  COALESCE(f.last_progress_at,
           (SELECT MAX(a.applied_at) FROM order_assignments a WHERE a.order_id = o.id),
           o.created_at) AS last_activity_at
)sql") + kOrdersWithFacts +
                       R"sql(
WHERE o.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW')
  AND (?1 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.business_no = ?1 COLLATE NOCASE AND (sp.id = o.service_provider_id
          OR sp.id IN (SELECT op.provider_id FROM order_participants op
                       WHERE op.order_id = o.id AND op.status = 'ACTIVE'))))
  AND (?2 IS NULL OR o.game_id = (SELECT id FROM games WHERE document_id = ?2))
)sql");
  st.bindAll(f.serviceProviderNo, f.gameId);
  std::vector<Candidate> out;
  while (st.next()) {
    AnomalyState state{st.text("status"), st.optInteger("effective_deadline_at"),
                       st.optInteger("last_activity_at")};
    auto found = detectAnomaly(state, nowMs);
    if (!found || (f.anomaly && found->type != *f.anomaly)) continue;
    out.push_back(Candidate{st.integer("id"), std::move(*found),
                            st.optInteger("effective_deadline_at").value_or(0)});
  }
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    const auto ra = anomalyRank(a.anomaly.type);
    const auto rb = anomalyRank(b.anomaly.type);
    if (ra != rb) return ra < rb;
    if (a.deadline != b.deadline) return a.deadline < b.deadline;
    return a.id < b.id;
  });
  return out;
}

}  // namespace

ListFilter parseListFilter(const Request& request) {
  ListFilter f;
  f.keyword = textParam(request, "keyword");
  f.orderNo = textParam(request, "orderNo", 64);
  f.ownerNo = textParam(request, "ownerNo", 32);
  f.serviceProviderNo = textParam(request, "serviceProviderNo", 32);
  f.gameId = textParam(request, "gameId", 64);
  f.serviceTypeId = textParam(request, "serviceTypeId", 64);
  f.orderType = textParam(request, "orderType", 32);
  if (f.orderType == "ALL") f.orderType.reset();
  if (f.orderType && *f.orderType != "STANDARD" && *f.orderType != "CUSTOM") {
    throw badRequest("VALIDATION_ERROR", "订单类型不正确", Json{{"field", "orderType"}});
  }
  f.status = textParam(request, "status", 64);
  if (f.status == "ALL") f.status.reset();
  if (f.status && !isOrderStatus(*f.status)) {
    throw badRequest("VALIDATION_ERROR", "订单状态不正确", Json{{"field", "status"}});
  }
  f.fromMs = timeParam(request, "from");
  f.toMs = timeParam(request, "to");
  checkRange(f.fromMs, f.toMs);
  return f;
}

PendingFilter parsePendingFilter(const Request& request) {
  PendingFilter f;
  if (auto only = textParam(request, "designatedOnly", 8)) {
    if (*only != "true" && *only != "false") {
      throw badRequest("VALIDATION_ERROR", "designatedOnly 只能为 true 或 false");
    }
    f.designatedOnly = *only == "true";
  }
  f.gameId = textParam(request, "gameId", 64);
  f.serviceTypeId = textParam(request, "serviceTypeId", 64);
  f.fromMs = timeParam(request, "from");
  f.toMs = timeParam(request, "to");
  if (f.fromMs && f.toMs && *f.fromMs > *f.toMs) {
    throw badRequest("VALIDATION_ERROR", "结束时间不能早于开始时间");
  }
  return f;
}

MonitorFilter parseMonitorFilter(const Request& request) {
  MonitorFilter f;
  f.anomaly = textParam(request, "anomaly", 32);
  if (f.anomaly == "ALL") f.anomaly.reset();
  if (f.anomaly && *f.anomaly != "NO_PROGRESS" && *f.anomaly != "DEADLINE_WARNING" &&
      *f.anomaly != "OVERDUE") {
    throw badRequest("VALIDATION_ERROR", "异常类型不正确", Json{{"field", "anomaly"}});
  }
  f.serviceProviderNo = textParam(request, "serviceProviderNo", 32);
  f.gameId = textParam(request, "gameId", 64);
  return f;
}

PageOf listOrders(Database& db, const ListFilter& filter, const PageRequest& page) {
  const auto where = listWhere(filter);
  PageOf out;
  out.total = countWhere(db, where, filter.serviceProviderNo || filter.serviceTypeId);
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + where.sql() +
                       " ORDER BY o.created_at DESC, o.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  out.items = pageItems(db, st);
  return out;
}

PageOf pendingDispatch(Database& db, const PendingFilter& f, const PageRequest& page) {
  const auto where = pendingWhere(f);
  PageOf out;
  out.total = countWhere(db, where, f.designatedOnly || f.serviceTypeId);
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + where.sql() +
                       " ORDER BY o.created_at ASC, o.id ASC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  out.items = pageItems(db, st);
  return out;
}

PageOf anomalyQueue(Database& db, const MonitorFilter& filter, const PageRequest& page,
                    std::int64_t nowMs) {
  const auto found = anomalies(db, filter, nowMs);
  PageOf out;
  out.total = static_cast<std::int64_t>(found.size());
  ProviderRefs providers(db);
  const auto begin = std::min<std::int64_t>(page.offset(), out.total);
  const auto end = std::min<std::int64_t>(begin + page.pageSize, out.total);
  for (auto i = begin; i < end; ++i) {
    const auto& c = found[static_cast<std::size_t>(i)];
    auto row = summaryById(db, c.id, providers);
    row.json["availableActions"] = actionsFor(db, row);
    row.json["anomalyType"] = c.anomaly.type;
    row.json["anomalyReason"] = c.anomaly.reason;
    out.items.push_back(std::move(row.json));
  }
  return out;
}

std::int64_t countPendingDispatch(Database& db) {
  return db.scalar("SELECT COUNT(*) FROM orders WHERE status = 'PENDING_ASSIGNMENT'").value_or(0);
}

std::int64_t countProgressRisks(Database& db, std::int64_t nowMs) {
  return static_cast<std::int64_t>(anomalies(db, MonitorFilter{}, nowMs).size());
}

std::vector<ExportRow> exportRows(Database& db, const ListFilter& filter, std::int64_t limit) {
  const auto where = listWhere(filter);
  auto st = db.prepare(std::string(R"sql(
SELECT o.order_no, o.title, g.name AS game_name,
  COALESCE(st.name, p.name, '标准服务') AS service_name, o.order_type,
  COALESCE((SELECT label FROM dictionary_items di WHERE di.code = 'ORDER_STATUS'
            AND di.value = o.status), o.status) AS status_label,
  ow.business_no AS owner_no, ow.nickname AS owner_name,
  (SELECT nickname || ' (' || business_no || ')' FROM service_providers
     WHERE id = f.designated_provider_id) AS designated_provider,
  (SELECT nickname || ' (' || business_no || ')' FROM service_providers
     WHERE id = o.service_provider_id) AS assigned_provider,
  o.amount_minor, o.progress_percent, COALESCE(o.deadline_at, f.service_deadline_at) AS deadline_at,
  o.created_at, o.updated_at
)sql") + kFrom + where.sql() +
                       " ORDER BY o.created_at DESC, o.id DESC LIMIT ?");
  // One row more than allowed tells a cut-off export from a complete one.
  st.bindValues(where.values({limit + 1}));
  std::vector<ExportRow> rows;
  while (st.next()) {
    if (static_cast<std::int64_t>(rows.size()) == limit) {
      throw unprocessable("ORDER_EXPORT_TOO_LARGE",
                          "导出结果超过 " + std::to_string(limit) + " 条，请缩小筛选范围后重试",
                          Json{{"limit", limit}});
    }
    ExportRow r;
    r.orderNo = st.text("order_no");
    r.title = st.text("title");
    r.gameName = st.text("game_name");
    r.serviceName = st.text("service_name");
    r.orderType = st.text("order_type") == "CUSTOM" ? "自定义订单" : "标准订单";
    r.status = st.text("status_label");
    r.ownerNo = st.text("owner_no");
    r.ownerName = st.text("owner_name");
    r.designatedProvider = st.optText("designated_provider").value_or("");
    r.assignedProvider = st.optText("assigned_provider").value_or("");
    r.amountMinor = st.integer("amount_minor");
    r.progressPercent = st.integer("progress_percent");
    r.deadlineMs = st.optInteger("deadline_at");
    r.createdMs = st.integer("created_at");
    r.updatedMs = st.integer("updated_at");
    rows.push_back(std::move(r));
  }
  return rows;
}

PageOf serviceProviderOptions(Database& db, const PageRequest& page) {
  PageOf out;
  out.total = db.scalar("SELECT COUNT(*) FROM service_providers").value_or(0);
  auto st = db.prepare(R"sql(
SELECT sp.id, sp.work_status, sp.account_status,
  (SELECT COUNT(*) FROM orders o WHERE o.service_provider_id = sp.id
     AND o.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW')) AS active_order_count
FROM service_providers sp ORDER BY sp.business_no LIMIT ? OFFSET ?
)sql");
  st.bindAll(page.pageSize, page.offset());
  ProviderRefs providers(db);
  while (st.next()) {
    Json item = providers.ref(st.integer("id"));
    item["workStatus"] = st.text("work_status");
    item["accountStatus"] = st.text("account_status");
    item["activeOrderCount"] = st.integer("active_order_count");
    item["availableForBooking"] =
        st.text("work_status") == "AVAILABLE" && st.text("account_status") == "ACTIVE";
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace krov::devapi::orders
