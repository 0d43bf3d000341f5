// Order lists and queues: the workbench list, the dispatch queue, the anomaly queue, their
// home counts, the export rows and the provider choices.
#include <algorithm>
#include <mutex>
#include <unordered_map>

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

// A keyword as one FTS5 phrase: quoted, its quotes doubled, so AND, OR, NEAR, *, ^ and
// column names in it are matched as text, never read as query syntax.
std::string ftsPhrase(const std::string& keyword) {
  std::string out = "\"";
  for (char c : keyword) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The trigram index finds keywords of three characters or more; shorter ones are matched
// with LIKE. The LIKE stays beside the index as the rule, so both find exactly what it finds
// (the index also folds the case of letters beyond ASCII, LIKE does not).
void addKeyword(SqlWhere& where, const std::string& keyword) {
  const auto pattern = containsPattern(keyword);
  if (codePointCount(keyword) >= 3) {
    where.add(R"sql(o.id IN (SELECT rowid FROM orders_search WHERE orders_search MATCH ?)
  AND (o.order_no LIKE ? ESCAPE '\' OR o.title LIKE ? ESCAPE '\'))sql",
              {ftsPhrase(keyword), pattern, pattern});
  } else {
    where.add(R"sql(o.order_no LIKE ? ESCAPE '\' OR o.title LIKE ? ESCAPE '\')sql",
              {pattern, pattern});
  }
}

// The list filters that are set, as conditions on the order row itself wherever an index of
// orders can serve them (owner and game through their ids).
SqlWhere listWhere(const ListFilter& f) {
  SqlWhere where;
  if (f.keyword) addKeyword(where, *f.keyword);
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

// Exact totals of the lists, kept until the next change to anything their filters read:
// triggers move the store's list generation on with every such change, and a total is kept
// against the generation it was counted at when that generation is the same before and after
// the count (no change came between). Only read-only connections keep totals, so none comes
// from a write that could still roll back; a reader of an older snapshot counts for itself.
class TotalCache {
 public:
  std::int64_t total(Database& db, const std::string& sql, const std::vector<SqlValue>& values) {
    if (db.scalar("PRAGMA query_only").value_or(0) != 1) return count(db, sql, values);
    const auto before = generationOf(db);
    if (!before) return count(db, sql, values);
    const auto key = keyOf(sql, values);
    {
      std::lock_guard lock(mutex_);
      if (before->first != token_ || before->second > generation_) {
        token_ = before->first;
        generation_ = before->second;
        totals_.clear();
      }
      if (before->second == generation_) {
        if (auto it = totals_.find(key); it != totals_.end()) return it->second;
      }
    }
    const auto counted = count(db, sql, values);
    if (generationOf(db) != before) return counted;
    std::lock_guard lock(mutex_);
    if (before->first == token_ && before->second == generation_) {
      if (totals_.size() >= kMaxTotals) totals_.clear();
      totals_.emplace(key, counted);
    }
    return counted;
  }

 private:
  static constexpr std::size_t kMaxTotals = 4096;

  // The store's token (totals of another store are never taken) and its list generation.
  static std::optional<std::pair<std::string, std::int64_t>> generationOf(Database& db) {
    auto st = db.prepare("SELECT store_token, generation FROM order_list_generation");
    if (!st.next()) return std::nullopt;
    return std::pair(st.text("store_token"), st.integer("generation"));
  }

  static std::int64_t count(Database& db, const std::string& sql,
                            const std::vector<SqlValue>& values) {
    auto st = db.prepare(sql);
    st.bindValues(values);
    return st.next() ? st.integer("total") : 0;
  }

  // The SQL and each value with its type and length, so no two queries share a key.
  static std::string keyOf(const std::string& sql, const std::vector<SqlValue>& values) {
    std::string key = sql;
    for (const auto& value : values) {
      if (std::holds_alternative<std::nullptr_t>(value)) {
        key += "|n";
      } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
        key += "|i" + std::to_string(*n);
      } else {
        const auto& text = std::get<std::string>(value);
        key += "|s" + std::to_string(text.size()) + ":" + text;
      }
    }
    return key;
  }

  std::mutex mutex_;
  std::string token_;
  std::int64_t generation_ = -1;
  std::unordered_map<std::string, std::int64_t> totals_;
};

TotalCache& totals() {
  static TotalCache cache;
  return cache;
}

// Counting reads the facts only for the filters that name them; without any filter SQLite
// counts the table directly.
std::int64_t countWhere(Database& db, const SqlWhere& where, bool needsFacts) {
  return totals().total(db,
                        std::string("SELECT COUNT(*) AS total") +
                            (needsFacts ? kOrdersWithFacts : kOrdersOnly) + where.sql(),
                        where.values());
}

// A page in two steps: the ids from the index that serves the filter and the order (only
// they are skipped over for a later page), then the rows of those ids alone.
Json pageWhere(Database& db, const SqlWhere& where, bool needsFacts, const char* orderBy,
               const PageRequest& page) {
  auto st = db.prepare(std::string("SELECT o.id") + (needsFacts ? kOrdersWithFacts : kOrdersOnly) +
                       where.sql() + orderBy + " LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  std::vector<std::int64_t> ids;
  while (st.next()) ids.push_back(st.integer("id"));
  return pageItems(db, ids);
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

// The anomaly kinds in queue order, each as ranges of the partial index over the watched
// statuses (effective deadline, then id) with the bounds of detectAnomaly: overdue from the
// deadline on, warned within a day before it, silent for twelve hours otherwise (platform
// review is only ever overdue). Silent orders without a deadline come before those with one,
// as the queue orders them, and each is its own range, so no count scans the overdue ones.
struct AnomalyKind {
  const char* type;
  void (*condition)(SqlWhere& where, std::int64_t nowMs);
};
constexpr AnomalyKind kAnomalyKinds[] = {
    {"OVERDUE", [](SqlWhere& where,
                   std::int64_t nowMs) { where.add("o.effective_deadline_at <= ?", {nowMs}); }},
    {"DEADLINE_WARNING",
     [](SqlWhere& where, std::int64_t nowMs) {
       where.add(
           "o.status <> 'PLATFORM_REVIEW' AND o.effective_deadline_at > ? "
           "AND o.effective_deadline_at <= ?",
           {nowMs, nowMs + kDeadlineWarningMs});
     }},
    {"NO_PROGRESS",
     [](SqlWhere& where, std::int64_t nowMs) {
       where.add(
           "o.status <> 'PLATFORM_REVIEW' AND o.effective_deadline_at IS NULL "
           "AND o.last_activity_at <= ?",
           {nowMs - kNoProgressMs});
     }},
    {"NO_PROGRESS",
     [](SqlWhere& where, std::int64_t nowMs) {
       where.add(
           "o.status <> 'PLATFORM_REVIEW' AND o.effective_deadline_at > ? "
           "AND o.last_activity_at <= ?",
           {nowMs + kDeadlineWarningMs, nowMs - kNoProgressMs});
     }},
};

// The watched orders of one kind under the monitor's filters; the status condition is the
// partial index's own, so the planner can use it.
SqlWhere monitoredWhere(const MonitorFilter& f, const AnomalyKind& kind, std::int64_t nowMs) {
  SqlWhere where;
  where.add("o.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW')");
  kind.condition(where, nowMs);
  if (f.serviceProviderNo) {
    where.add(R"sql(EXISTS (SELECT 1 FROM service_providers sp
  WHERE sp.business_no = ? COLLATE NOCASE AND (sp.id = o.service_provider_id
    OR sp.id IN (SELECT op.provider_id FROM order_participants op
                 WHERE op.order_id = o.id AND op.status = 'ACTIVE'))))sql",
              {*f.serviceProviderNo});
  }
  if (f.gameId) {
    where.add("o.game_id = (SELECT id FROM games WHERE document_id = ?)", {*f.gameId});
  }
  return where;
}

std::vector<const AnomalyKind*> kindsOf(const MonitorFilter& f) {
  std::vector<const AnomalyKind*> kinds;
  for (const auto& kind : kAnomalyKinds) {
    if (!f.anomaly || *f.anomaly == kind.type) kinds.push_back(&kind);
  }
  return kinds;
}

std::int64_t countAnomalies(Database& db, const SqlWhere& where) {
  auto st = db.prepare("SELECT COUNT(*) AS total FROM orders o" + where.sql());
  st.bindValues(where.values());
  return st.next() ? st.integer("total") : 0;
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
  const bool needsFacts = filter.serviceProviderNo || filter.serviceTypeId;
  PageOf out;
  out.total = countWhere(db, where, needsFacts);
  out.items = pageWhere(db, where, needsFacts, " ORDER BY o.created_at DESC, o.id DESC", page);
  return out;
}

PageOf pendingDispatch(Database& db, const PendingFilter& f, const PageRequest& page) {
  const auto where = pendingWhere(f);
  const bool needsFacts = f.designatedOnly || f.serviceTypeId;
  PageOf out;
  out.total = countWhere(db, where, needsFacts);
  out.items = pageWhere(db, where, needsFacts, " ORDER BY o.created_at ASC, o.id ASC", page);
  return out;
}

PageOf anomalyQueue(Database& db, const MonitorFilter& filter, const PageRequest& page,
                    std::int64_t nowMs) {
  // Each kind's count, then the page's ids taken kind by kind in queue order.
  struct Found {
    std::int64_t id;
    AnomalyState state;
  };
  std::vector<Found> found;
  PageOf out;
  auto skip = page.offset();
  auto wanted = page.pageSize;
  for (const auto* kind : kindsOf(filter)) {
    const auto where = monitoredWhere(filter, *kind, nowMs);
    const auto count = countAnomalies(db, where);
    out.total += count;
    if (skip >= count) {
      skip -= count;
      continue;
    }
    if (wanted <= 0) continue;
    auto st = db.prepare(
        "SELECT o.id, o.status, o.effective_deadline_at, o.last_activity_at FROM orders o" +
        where.sql() + " ORDER BY o.effective_deadline_at, o.id LIMIT ? OFFSET ?");
    st.bindValues(where.values({wanted, skip}));
    while (st.next()) {
      found.push_back(Found{st.integer("id"),
                            AnomalyState{st.text("status"), st.optInteger("effective_deadline_at"),
                                         st.optInteger("last_activity_at")}});
      --wanted;
    }
    skip = 0;
  }
  std::vector<std::int64_t> ids;
  ids.reserve(found.size());
  for (const auto& f : found) ids.push_back(f.id);
  out.items = pageItems(db, ids);
  // Reasons only for the rows shown.
  for (std::size_t i = 0; i < found.size() && i < out.items.size(); ++i) {
    const auto anomaly = detectAnomaly(found[i].state, nowMs);
    out.items[i]["anomalyType"] = anomaly ? Json(anomaly->type) : Json(nullptr);
    out.items[i]["anomalyReason"] = anomaly ? Json(anomaly->reason) : Json(nullptr);
  }
  return out;
}

std::int64_t countPendingDispatch(Database& db) {
  return db.scalar("SELECT COUNT(*) FROM orders WHERE status = 'PENDING_ASSIGNMENT'").value_or(0);
}

std::int64_t countProgressRisks(Database& db, std::int64_t nowMs) {
  std::int64_t total = 0;
  for (const auto& kind : kAnomalyKinds) {
    total += countAnomalies(db, monitoredWhere(MonitorFilter{}, kind, nowMs));
  }
  return total;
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
