/*
 * Serves the order read endpoints from SQLite. Query strings are parsed into ListFilter,
 * PendingFilter or MonitorFilter, then bound into SQL assembled from shared FROM and WHERE
 * fragments. The results come back as JSON pages, a full order detail, export rows or provider
 * options. Each summary row is read by readSummary with a ProviderRefs cache scoped to the
 * request; its availableActions are added in a second pass, after all rows are collected. Anomaly
 * queues are judged in memory by detectAnomaly, then sorted and paged by hand. The queries join
 * tables created by ensureSchema, so it has to have run first.
 */
#include "orders/order_store.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/body_fields.h"
#include "orders/order_rules.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// Missing and blank values both count as unset. A value over the limit, measured with
// codePointCount after trimming, fails with VALIDATION_ERROR naming the field.
std::optional<std::string> textParam(const Request& request, const char* name,
                                     std::size_t maxLength = 100) {
  auto value = request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  if (codePointCount(trimmed) > maxLength) {
    throw badRequest("VALIDATION_ERROR", "查询条件过长", Json{{"field", name}});
  }
  return trimmed;
}

// Times share the text reader with a 40-character cap. A value that is present but unparseable is
// rejected rather than ignored, so a mistyped bound never widens a search.
std::optional<std::int64_t> timeParam(const Request& request, const char* name) {
  auto text = textParam(request, name, 40);
  if (!text) return std::nullopt;
  auto ms = msFromIso(*text);
  if (!ms) throw badRequest("VALIDATION_ERROR", "时间格式不正确", Json{{"field", name}});
  return ms;
}

// Rejects only when both ends are given. Equal bounds pass: both created_at comparisons are
// inclusive, so from == to selects orders created in exactly that millisecond.
void checkRange(const std::optional<std::int64_t>& from, const std::optional<std::int64_t>& to) {
  if (from && to && *from > *to) {
    throw badRequest("VALIDATION_ERROR", "开始时间不能晚于结束时间");
  }
}

// LIKE pattern for a contains search; the user's % and _ match only themselves.
std::string containsPattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    // The backslash is escaped as well because the queries declare ESCAPE '\'. For example,
    // "50%_off" becomes "%50\%\_off%".
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// Games and owners are inner joins, so an order lacking either drops out of every query built on
// this fragment. Packages, facts and service types are optional. The service type is taken from
// the facts first and falls back to the package: facts naming type 7 with a package naming type 3
// gives type 7.
constexpr const char* kFrom = R"sql(
FROM orders o
JOIN games g ON g.id = o.game_id
JOIN owners ow ON ow.id = o.owner_id
LEFT JOIN packages p ON p.id = o.package_id
LEFT JOIN order_facts f ON f.order_id = o.id
LEFT JOIN service_types st ON st.id = COALESCE(f.service_type_id, p.service_type_id)
)sql";

// readSummary reads these columns by position, so adding or reordering a column means changing the
// indexes there too. cost_rate_bps falls back to 2000 and provider_changed to 0 when no facts row
// exists, matching the table defaults.
constexpr const char* kSummaryColumns = R"sql(
SELECT o.id, o.document_id, o.order_no, o.title, o.order_type, o.fulfillment_mode, o.status,
  o.amount_minor, o.progress_percent, o.deadline_at, o.updated_at, g.name, st.name, p.name,
  ow.business_no, ow.nickname, f.designated_provider_id, o.service_provider_id,
  f.service_deadline_at, COALESCE(f.provider_changed, 0), o.version, o.created_at,
  o.paid_minor, o.refunded_minor, COALESCE(f.cost_rate_bps, 2000), f.last_progress_at,
  g.document_id, st.document_id
)sql";

// A missing time becomes JSON null rather than an omitted key, so every summary field is always
// present.
Json timeJson(const std::optional<std::int64_t>& ms) {
  return ms ? Json(isoFromMs(*ms)) : Json(nullptr);
}

Json textJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Provider references, read once per request.
class ProviderRefs {
 public:
  explicit ProviderRefs(Database& db) : db_(db) {}
  // Returns JSON null for no id and for an id with no provider row. The completed count covers
  // both COMPLETED and PARTIALLY_REFUNDED orders. averageRating is added only when a ratings row
  // exists, so the key can be absent.
  Json ref(const std::optional<std::int64_t>& id) {
    if (!id) return nullptr;
    auto it = cache_.find(*id);
    if (it != cache_.end()) return it->second;
    auto st = db_.prepare(
        "SELECT sp.document_id, sp.nickname, sp.business_no, sp.level, "
        "(SELECT COUNT(*) FROM orders c WHERE c.service_provider_id = sp.id AND c.status IN "
        "('COMPLETED', 'PARTIALLY_REFUNDED')), r.average_rating "
        "FROM service_providers sp LEFT JOIN order_provider_ratings r ON r.provider_id = sp.id "
        "WHERE sp.id = ?");
    st.bindAll(*id);
    Json value = nullptr;
    if (st.next()) {
      value = {{"documentId", st.text(0)},
               {"displayName", st.text(1)},
               {"serviceProviderNo", st.text(2)},
               {"avatarUrl", nullptr},
               {"level", st.text(3)},
               {"completedOrderCount", st.integer(4)}};
      if (auto rating = st.optText(5)) value["averageRating"] = *rating;
    }
    // Misses are cached as null too, so an unknown id is queried at most once per ProviderRefs.
    cache_.emplace(*id, value);
    return value;
  }

 private:
  Database& db_;
  // Lives only as long as its ProviderRefs. Each entry point below creates a fresh one, so
  // provider changes between requests are always seen.
  std::map<std::int64_t, Json> cache_;
};

// Holds the client JSON together with the raw values later steps need. Status and assignedId feed
// action rules, version and createdMs feed the detail, and the money fields and cost rate feed the
// settlement preview.
struct SummaryRow {
  std::int64_t id = 0;
  Json json;
  std::string status;
  std::optional<std::int64_t> deadlineMs, serviceDeadlineMs, lastProgressMs;
  std::int64_t version = 0, createdMs = 0, updatedMs = 0, amountMinor = 0, paidMinor = 0,
               refundedMinor = 0, costRateBps = 0;
  std::optional<std::int64_t> assignedId, designatedId;
};

// Maps a kSummaryColumns row by index. Provider references are resolved here, so passing the same
// ProviderRefs for every row lets repeated providers reuse one lookup. The owner nickname fills
// both nickname and displayName. The amount is sent as a decimal string.
SummaryRow readSummary(Statement& st, ProviderRefs& providers) {
  SummaryRow row;
  row.id = st.integer(0);
  row.status = st.text(6);
  row.deadlineMs = st.optInteger(9);
  row.updatedMs = st.integer(10);
  row.designatedId = st.optInteger(16);
  row.assignedId = st.optInteger(17);
  row.serviceDeadlineMs = st.optInteger(18);
  row.version = st.integer(20);
  row.createdMs = st.integer(21);
  row.amountMinor = st.integer(7);
  row.paidMinor = st.integer(22);
  row.refundedMinor = st.integer(23);
  row.costRateBps = st.integer(24);
  row.lastProgressMs = st.optInteger(25);
  row.json = {{"documentId", st.text(1)},
              {"orderNo", st.text(2)},
              {"title", st.text(3)},
              {"gameId", st.text(26)},
              {"gameName", st.text(11)},
              {"serviceTypeId", textJson(st.optText(27))},
              {"serviceTypeName", textJson(st.optText(12))},
              {"packageName", textJson(st.optText(13))},
              {"orderType", st.text(4)},
              {"fulfillmentMode", st.text(5)},
              {"owner",
               {{"ownerNo", st.text(14)},
                {"nickname", st.text(15)},
                {"displayName", st.text(15)},
                {"avatarUrl", nullptr}}},
              {"status", row.status},
              {"hasServiceProviderChanged", st.integer(19) != 0},
              {"progressPercent", st.integer(8)},
              {"designatedServiceProvider", providers.ref(row.designatedId)},
              {"assignedServiceProvider", providers.ref(row.assignedId)},
              {"orderAmountMinor", std::to_string(row.amountMinor)},
              {"deadlineAt", timeJson(row.deadlineMs)},
              {"serviceDeadlineAt", timeJson(row.serviceDeadlineMs)},
              {"updatedAt", isoFromMs(row.updatedMs)}};
  return row;
}

// The per-order facts, beyond the summary row, that the action rules take as input.
struct OrderState {
  int activeParticipants = 0;
  bool pendingInvitation = false;
  bool completionPendingReview = false;
};

// Runs three queries per order. With no rows, each scalar falls back to 0, giving zero
// participants and false flags. Only the newest completion submission counts (latest submitted_at,
// ties broken by id), so an older PENDING_REVIEW followed by a newer submission with another
// status reads as not pending.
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
  s.completionPendingReview =
      db.scalar(
            "SELECT status = 'PENDING_REVIEW' FROM order_completion_submissions "
            "WHERE order_id = ? ORDER BY submitted_at DESC, id DESC LIMIT 1",
            orderId)
          .value_or(0) != 0;
  return s;
}

// Costs three queries per row. The list functions therefore collect every row first and only then
// call this for each one.
Json actionsFor(Database& db, const SummaryRow& row) {
  const auto s = orderState(db, row.id);
  ActionState state{row.status, row.assignedId.has_value(), s.activeParticipants,
                    s.pendingInvitation, s.completionPendingReview};
  return availableActions(state);
}

// Every clause is disabled by a NULL parameter. ?1 matches the keyword pattern against order
// number or title, ?2 against order number only; both are contains-patterns. Owner and provider
// numbers compare case-insensitively. The provider clause matches when that provider is assigned,
// designated, or a participant of any status. The created range is inclusive at both ends.
constexpr const char* kListWhere = R"sql(
WHERE (?1 IS NULL OR o.order_no LIKE ?1 ESCAPE '\' OR o.title LIKE ?1 ESCAPE '\')
  AND (?2 IS NULL OR o.order_no LIKE ?2 ESCAPE '\')
  AND (?3 IS NULL OR ow.business_no = ?3 COLLATE NOCASE)
  AND (?4 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.business_no = ?4 COLLATE NOCASE AND (sp.id = o.service_provider_id
          OR sp.id = f.designated_provider_id
          OR sp.id IN (SELECT op.provider_id FROM order_participants op WHERE op.order_id = o.id))))
  AND (?5 IS NULL OR g.document_id = ?5)
  AND (?6 IS NULL OR st.document_id = ?6)
  AND (?7 IS NULL OR o.order_type = ?7)
  AND (?8 IS NULL OR o.status = ?8)
  AND (?9 IS NULL OR o.created_at >= ?9)
  AND (?10 IS NULL OR o.created_at <= ?10)
)sql";

// The list filter for counting without the product and owner tables, used while their
// filters (?3, ?5, ?6) are unset; the numbered slots stay so the same values bind.
constexpr const char* kCountFrom = " FROM orders o LEFT JOIN order_facts f ON f.order_id = o.id ";
// Must stay in step with kListWhere for the clauses it keeps, or totals will not match the listed
// pages. It references only o, f and the provider subquery, which is why kCountFrom still joins
// order_facts.
constexpr const char* kCountWhere = R"sql(
WHERE (?1 IS NULL OR o.order_no LIKE ?1 ESCAPE '\' OR o.title LIKE ?1 ESCAPE '\')
  AND (?2 IS NULL OR o.order_no LIKE ?2 ESCAPE '\')
  AND (?4 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.business_no = ?4 COLLATE NOCASE AND (sp.id = o.service_provider_id
          OR sp.id = f.designated_provider_id
          OR sp.id IN (SELECT op.provider_id FROM order_participants op WHERE op.order_id = o.id))))
  AND (?7 IS NULL OR o.order_type = ?7)
  AND (?8 IS NULL OR o.status = ?8)
  AND (?9 IS NULL OR o.created_at >= ?9)
  AND (?10 IS NULL OR o.created_at <= ?10)
)sql";

// An unset filter stays NULL, so its clause stays disabled.
std::optional<std::string> pattern(const std::optional<std::string>& text) {
  return text ? std::optional(containsPattern(*text)) : std::nullopt;
}

// Binds the ten filter values to ?1 through ?10 by position, so this order must match the numbered
// slots. Extra values continue from ?11: listOrders passes page size and offset as ?11 and ?12,
// and exportRows passes limit + 1 as ?11.
template <typename... Extra>
Statement& bindList(Statement& st, const ListFilter& f, const Extra&... extra) {
  return st.bindAll(pattern(f.keyword), pattern(f.orderNo), f.ownerNo, f.serviceProviderNo,
                    f.gameId, f.serviceTypeId, f.orderType, f.status, f.fromMs, f.toMs, extra...);
}

// Numbered from 1 on its own, so it needs its own bind list. ?1 is designatedOnly bound as a
// boolean: false (0) admits every pending order, while true also requires a designated provider.
constexpr const char* kPendingWhere = R"sql(
WHERE o.status = 'PENDING_ASSIGNMENT'
  AND (?1 = 0 OR f.designated_provider_id IS NOT NULL)
  AND (?2 IS NULL OR g.document_id = ?2)
  AND (?3 IS NULL OR st.document_id = ?3)
  AND (?4 IS NULL OR o.created_at >= ?4)
  AND (?5 IS NULL OR o.created_at <= ?5)
)sql";

// Throws notFound when the id yields no row, including when an inner join on games or owners drops
// it.
SummaryRow summaryById(Database& db, std::int64_t id, ProviderRefs& providers) {
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + " WHERE o.id = ?");
  st.bindAll(id);
  if (!st.next()) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  return readSummary(st, providers);
}

// deadline is the effective deadline, or 0 when there is none; it is used only for sorting.
struct Candidate {
  std::int64_t id;
  Anomaly anomaly;
  std::int64_t deadline;
};

// OVERDUE ranks first, DEADLINE_WARNING second, any other type last.
int anomalyRank(const std::string& type) {
  return type == "OVERDUE" ? 0 : type == "DEADLINE_WARNING" ? 1 : 2;
}

// Scans every order in the three working statuses. Each gets an effective deadline (service
// deadline from facts, else the order deadline) and a last-activity time (last progress, else
// latest assignment, else creation); detectAnomaly judges each one. Unlike the list filter, the
// provider clause counts only the assigned provider and ACTIVE participants, not the designated
// one. An unknown gameId makes the subquery NULL, so nothing matches. Cost grows with the number
// of working orders, not the page size.
std::vector<Candidate> anomalies(Database& db, const MonitorFilter& f, std::int64_t nowMs) {
  auto st = db.prepare(std::string(R"sql(
SELECT o.id, o.status, COALESCE(f.service_deadline_at, o.deadline_at),
  COALESCE(f.last_progress_at,
           (SELECT MAX(a.applied_at) FROM order_assignments a WHERE a.order_id = o.id),
           o.created_at)
)sql") + kCountFrom + R"sql(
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
    AnomalyState state{st.text(1), st.optInteger(2), st.optInteger(3)};
    auto found = detectAnomaly(state, nowMs);
    // A type filter skips orders whose detected anomaly is of another type; they are never
    // reclassified.
    if (!found || (f.anomaly && found->type != *f.anomaly)) continue;
    out.push_back(Candidate{st.integer(0), std::move(*found), st.optInteger(2).value_or(0)});
  }
  // Sorts by rank, then earliest deadline, then id. Orders without a deadline carry 0 and come
  // first within their rank. Example: OVERDUE at 100, OVERDUE at 50 and DEADLINE_WARNING at 10
  // sort as 50, 100, then 10.
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    const auto ra = anomalyRank(a.anomaly.type);
    const auto rb = anomalyRank(b.anomaly.type);
    if (ra != rb) return ra < rb;
    if (a.deadline != b.deadline) return a.deadline < b.deadline;
    return a.id < b.id;
  });
  return out;
}

// Returns files linked through order_file_links to an owner named by a kind string plus id, such
// as "NOTE" with a note id. They are ordered by the link's sort_order, then file id. sizeBytes is
// sent as a string; width and height are null when unset.
Json filesOf(Database& db, const std::string& ownerKind, std::int64_t ownerId) {
  auto st = db.prepare(R"sql(
SELECT bf.document_id, bf.file_no, bf.media_type, bf.mime_type, bf.size_bytes, bf.width,
  bf.height, bf.status, bf.purpose
FROM order_file_links l JOIN business_files bf ON bf.id = l.file_id
WHERE l.owner_kind = ? AND l.owner_id = ? ORDER BY l.sort_order, bf.id
)sql");
  st.bindAll(ownerKind, ownerId);
  Json files = Json::array();
  while (st.next()) {
    Json file = {{"documentId", st.text(0)},
                 {"fileNo", st.text(1)},
                 {"mediaType", st.text(2)},
                 {"mimeType", st.text(3)},
                 {"sizeBytes", std::to_string(st.integer(4))},
                 {"status", st.text(7)},
                 {"purpose", st.text(8)}};
    file["width"] = st.optInteger(5) ? Json(*st.optInteger(5)) : Json(nullptr);
    file["height"] = st.optInteger(6) ? Json(*st.optInteger(6)) : Json(nullptr);
    files.push_back(std::move(file));
  }
  return files;
}

// Uses the non-throwing parse, so stored text that is not valid JSON becomes null instead of
// failing the request.
Json parsedOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto value = Json::parse(*text, nullptr, false);
  return value.is_discarded() ? Json(nullptr) : value;
}

}  // namespace

// Idempotent, since every table and index is created only when missing. All order side tables
// cascade-delete with their order. order_file_links has no foreign key on owner_id, because
// owner_kind decides which table the id belongs to.
void ensureSchema(Database& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS order_facts (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id) ON DELETE CASCADE,
  designated_provider_id INTEGER REFERENCES service_providers(id),
  service_type_id INTEGER REFERENCES service_types(id),
  service_deadline_at INTEGER,
  provider_changed INTEGER NOT NULL DEFAULT 0,
  last_progress_at INTEGER,
  cost_rate_bps INTEGER NOT NULL DEFAULT 2000,
  owner_expected_at INTEGER,
  target_result TEXT,
  requirement_description TEXT,
  platform_review TEXT,
  owner_acceptance TEXT,
  after_sale_summary TEXT
);
CREATE INDEX IF NOT EXISTS order_facts_designated ON order_facts(designated_provider_id);
CREATE INDEX IF NOT EXISTS orders_created ON orders(created_at, id);
CREATE INDEX IF NOT EXISTS orders_provider_status ON orders(service_provider_id, status);
CREATE INDEX IF NOT EXISTS orders_owner ON orders(owner_id);
CREATE INDEX IF NOT EXISTS orders_provider ON orders(service_provider_id);
CREATE TABLE IF NOT EXISTS order_provider_ratings (
  provider_id INTEGER PRIMARY KEY REFERENCES service_providers(id) ON DELETE CASCADE,
  average_rating TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS order_participants (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  provider_id INTEGER REFERENCES service_providers(id),
  is_lead INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL,
  participation_type TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  left_at INTEGER,
  collaboration_rate_bps INTEGER NOT NULL,
  onboarding_rate_bps INTEGER NOT NULL,
  plan_name TEXT NOT NULL,
  after_sale_count_enabled INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS order_participants_order ON order_participants(order_id);
CREATE TABLE IF NOT EXISTS order_invitations (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  provider_id INTEGER NOT NULL REFERENCES service_providers(id),
  invitation_type TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS order_progress_records (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  previous_percent INTEGER NOT NULL,
  percent INTEGER NOT NULL,
  actor_name TEXT,
  record_type TEXT NOT NULL,
  description TEXT,
  submitted_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_progress_order ON order_progress_records(order_id);
CREATE TABLE IF NOT EXISTS order_completion_submissions (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  submission_no TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  description TEXT,
  submitted_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS order_completion_order ON order_completion_submissions(order_id);
CREATE TABLE IF NOT EXISTS order_status_changes (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  from_status TEXT,
  to_status TEXT NOT NULL,
  occurred_at INTEGER NOT NULL,
  reason TEXT,
  actor_name TEXT
);
CREATE INDEX IF NOT EXISTS order_status_changes_order ON order_status_changes(order_id);
CREATE TABLE IF NOT EXISTS order_assignments (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  action TEXT NOT NULL,
  progress_at_action INTEGER NOT NULL,
  applied_at INTEGER NOT NULL,
  from_provider_id INTEGER REFERENCES service_providers(id),
  to_provider_id INTEGER REFERENCES service_providers(id),
  reason TEXT,
  new_deadline_at INTEGER
);
CREATE INDEX IF NOT EXISTS order_assignments_order ON order_assignments(order_id);
CREATE TABLE IF NOT EXISTS order_notes (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  note_type TEXT NOT NULL,
  actor_name TEXT,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_notes_order ON order_notes(order_id);
CREATE TABLE IF NOT EXISTS order_service_values (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  field_key TEXT NOT NULL,
  field_type TEXT NOT NULL,
  sensitive INTEGER NOT NULL DEFAULT 0,
  value TEXT,
  sort_order INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_service_values_order ON order_service_values(order_id);
CREATE TABLE IF NOT EXISTS business_files (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  file_no TEXT NOT NULL UNIQUE,
  order_id INTEGER REFERENCES orders(id) ON DELETE CASCADE,
  media_type TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  status TEXT NOT NULL DEFAULT 'CONFIRMED',
  purpose TEXT NOT NULL,
  content BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS order_file_links (
  file_id INTEGER NOT NULL REFERENCES business_files(id) ON DELETE CASCADE,
  owner_kind TEXT NOT NULL,
  owner_id INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner_kind, owner_id, file_id)
);
)sql");
  // Invitations are answered and cancelled against their own version.
  if (db.scalar(
            "SELECT COUNT(*) FROM pragma_table_info('order_invitations') WHERE name = 'version'")
          .value_or(0) == 0) {
    // A table created without the column gains it with default 1, so existing invitations start at
    // version 1.
    db.exec("ALTER TABLE order_invitations ADD COLUMN version INTEGER NOT NULL DEFAULT 1");
  }
}

// Each field has its own length cap. "ALL" for orderType or status means no filter. orderType must
// be STANDARD or CUSTOM, and status must pass isOrderStatus. Any invalid field throws before a
// query runs.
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

// designatedOnly must be exactly "true" or "false" when present; when absent, the PendingFilter
// default stands. Game and service-type ids are only length-checked, so an unknown id simply
// matches nothing.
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

// Accepts NO_PROGRESS, DEADLINE_WARNING or OVERDUE; "ALL" clears the filter. The type itself is
// applied after detection in anomalies, not in SQL.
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
  PageOf out;
  {
    // Counting needs the other tables only for the filters that name them.
    const bool light = !filter.ownerNo && !filter.gameId && !filter.serviceTypeId;
    // The light count is used only when owner, game and service-type filters are all unset. A
    // keyword-only search counts over orders and order_facts alone, while setting gameId switches
    // back to the full joins.
    auto st = db.prepare(std::string("SELECT COUNT(*)") + (light ? kCountFrom : kFrom) +
                         (light ? kCountWhere : kListWhere));
    bindList(st, filter);
    out.total = st.next() ? st.integer(0) : 0;
  }
  ProviderRefs providers(db);
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + kListWhere +
                       " ORDER BY o.created_at DESC, o.id DESC LIMIT ?11 OFFSET ?12");
  bindList(st, filter, page.pageSize, page.offset());
  std::vector<SummaryRow> rows;
  while (st.next()) rows.push_back(readSummary(st, providers));
  for (auto& row : rows) {
    // Runs after the statement above is fully drained, adding the per-row action queries.
    row.json["availableActions"] = actionsFor(db, row);
    out.items.push_back(std::move(row.json));
  }
  return out;
}

PageOf pendingDispatch(Database& db, const PendingFilter& f, const PageRequest& page) {
  PageOf out;
  {
    // Always counts with the full joins. The page below uses the same WHERE and bind values, so
    // total and items agree.
    auto st = db.prepare(std::string("SELECT COUNT(*)") + kFrom + kPendingWhere);
    st.bindAll(f.designatedOnly, f.gameId, f.serviceTypeId, f.fromMs, f.toMs);
    out.total = st.next() ? st.integer(0) : 0;
  }
  ProviderRefs providers(db);
  auto st = db.prepare(std::string(kSummaryColumns) + kFrom + kPendingWhere +
                       " ORDER BY o.created_at ASC, o.id ASC LIMIT ?6 OFFSET ?7");
  st.bindAll(f.designatedOnly, f.gameId, f.serviceTypeId, f.fromMs, f.toMs, page.pageSize,
             page.offset());
  std::vector<SummaryRow> rows;
  while (st.next()) rows.push_back(readSummary(st, providers));
  for (auto& row : rows) {
    row.json["availableActions"] = actionsFor(db, row);
    out.items.push_back(std::move(row.json));
  }
  return out;
}

PageOf anomalyQueue(Database& db, const MonitorFilter& filter, const PageRequest& page,
                    std::int64_t nowMs) {
  const auto found = anomalies(db, filter, nowMs);
  PageOf out;
  out.total = static_cast<std::int64_t>(found.size());
  ProviderRefs providers(db);
  // Both ends are clamped to the total, so an offset past the end yields empty items with total
  // intact. Example: total 45, page size 20, offset 40 gives begin 40, end 45, five items.
  const auto begin = std::min<std::int64_t>(page.offset(), out.total);
  const auto end = std::min<std::int64_t>(begin + page.pageSize, out.total);
  for (auto i = begin; i < end; ++i) {
    const auto& c = found[static_cast<std::size_t>(i)];
    // Each paged candidate is reloaded by id to build the same summary JSON as the other lists,
    // then tagged with its anomaly type and reason.
    auto row = summaryById(db, c.id, providers);
    row.json["availableActions"] = actionsFor(db, row);
    row.json["anomalyType"] = c.anomaly.type;
    row.json["anomalyReason"] = c.anomaly.reason;
    out.items.push_back(std::move(row.json));
  }
  return out;
}

std::int64_t countPendingDispatch(Database& db) {
  // A plain count by status, with no filters and none of the list joins.
  return db.scalar("SELECT COUNT(*) FROM orders WHERE status = 'PENDING_ASSIGNMENT'").value_or(0);
}

std::int64_t countProgressRisks(Database& db, std::int64_t nowMs) {
  // Runs the full anomaly scan with an empty filter, so it equals anomalyQueue's unfiltered total.
  return static_cast<std::int64_t>(anomalies(db, MonitorFilter{}, nowMs).size());
}

// Looks the order up by public document id, then builds the summary and adds each section from its
// own query. version and createdAt appear only in the detail. One ProviderRefs serves every
// section, so a provider named in several places is fetched once.
Json orderDetail(Database& db, const std::string& documentId, const Viewer& viewer) {
  const auto id = db.scalar("SELECT id FROM orders WHERE document_id = ?", documentId);
  if (!id) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  ProviderRefs providers(db);
  auto row = summaryById(db, *id, providers);
  Json d = std::move(row.json);
  d["availableActions"] = actionsFor(db, row);
  d["version"] = row.version;
  d["createdAt"] = isoFromMs(row.createdMs);

  auto facts = db.prepare(
      "SELECT owner_expected_at, target_result, requirement_description, platform_review, "
      "owner_acceptance, after_sale_summary FROM order_facts WHERE order_id = ?");
  facts.bindAll(*id);
  // An order without a facts row still loads, with null requirement, review, acceptance and
  // after-sale fields.
  const bool hasFacts = facts.next();
  d["requirement"] = {{"ownerExpectedAt", hasFacts ? timeJson(facts.optInteger(0)) : Json(nullptr)},
                      {"targetResult", hasFacts ? textJson(facts.optText(1)) : Json(nullptr)},
                      {"description", hasFacts ? textJson(facts.optText(2)) : Json(nullptr)}};
  // These three columns hold JSON text and are returned as parsed objects.
  d["platformReview"] = hasFacts ? parsedOrNull(facts.optText(3)) : Json(nullptr);
  d["ownerAcceptance"] = hasFacts ? parsedOrNull(facts.optText(4)) : Json(nullptr);
  d["afterSaleSummary"] = hasFacts ? parsedOrNull(facts.optText(5)) : Json(nullptr);

  {
    // Only the newest progress record is shown, with files linked under PROGRESS_IMAGE and
    // PROGRESS_ATTACHMENT for that record id.
    Json latest = nullptr;
    auto st = db.prepare(
        "SELECT id, previous_percent, percent, actor_name, record_type, description, "
        "submitted_at FROM order_progress_records WHERE order_id = ? "
        "ORDER BY submitted_at DESC, id DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      const auto recordId = st.integer(0);
      latest = {{"previousPercent", st.integer(1)},
                {"percent", st.integer(2)},
                {"actorName", textJson(st.optText(3))},
                {"recordType", st.text(4)},
                {"description", textJson(st.optText(5))},
                {"submittedAt", isoFromMs(st.integer(6))},
                {"images", filesOf(db, "PROGRESS_IMAGE", recordId)},
                {"attachments", filesOf(db, "PROGRESS_ATTACHMENT", recordId)}};
    }
    // currentPercent copies the order's own progressPercent, not the latest record's percent.
    d["progressSummary"] = {{"currentPercent", d["progressPercent"]}, {"latestRecord", latest}};
  }

  {
    Json values = Json::array();
    auto st = db.prepare(
        "SELECT id, document_id, label, field_key, field_type, sensitive, value "
        "FROM order_service_values WHERE order_id = ? ORDER BY sort_order, id");
    st.bindAll(*id);
    while (st.next()) {
      // A sensitive value is never sent in clear: value is null and only maskValue's output
      // appears. canReveal also requires the viewer's canReadSensitive. A NULL value is masked as
      // the empty string. Files are loaded only for IMAGE fields.
      const bool sensitive = st.integer(5) != 0;
      const auto value = st.optText(6).value_or("");
      Json v = {{"documentId", st.text(1)},
                {"label", st.text(2)},
                {"fieldKey", st.text(3)},
                {"fieldType", st.text(4)},
                {"sensitive", sensitive},
                {"canReveal", sensitive && viewer.canReadSensitive},
                {"maskedValue", sensitive ? Json(maskValue(value)) : Json(nullptr)},
                {"value", sensitive ? Json(nullptr) : Json(value)},
                {"files", st.text(4) == "IMAGE" ? filesOf(db, "SERVICE_VALUE", st.integer(0))
                                                : Json::array()}};
      values.push_back(std::move(v));
    }
    d["serviceValues"] = std::move(values);
  }

  {
    Json history = Json::array();
    // Newest assignment first by sequence. Provider ids may be NULL on either side and then give
    // null references.
    auto st = db.prepare(
        "SELECT sequence, action, progress_at_action, applied_at, from_provider_id, "
        "to_provider_id, reason, new_deadline_at FROM order_assignments WHERE order_id = ? "
        "ORDER BY sequence DESC");
    st.bindAll(*id);
    while (st.next()) {
      history.push_back({{"sequence", st.integer(0)},
                         {"action", st.text(1)},
                         {"progressAtAction", st.integer(2)},
                         {"appliedAt", isoFromMs(st.integer(3))},
                         {"fromServiceProvider", providers.ref(st.optInteger(4))},
                         {"toServiceProvider", providers.ref(st.optInteger(5))},
                         {"reason", textJson(st.optText(6))},
                         {"newDeadlineAt", timeJson(st.optInteger(7))}});
    }
    d["assignmentHistory"] = std::move(history);
  }

  {
    Json submission = nullptr;
    // Uses the same newest-first ordering as orderState, so this submission is the one the action
    // rules judged.
    auto st = db.prepare(
        "SELECT id, document_id, submission_no, status, description, submitted_at, version "
        "FROM order_completion_submissions WHERE order_id = ? "
        "ORDER BY submitted_at DESC, id DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      submission = {{"documentId", st.text(1)},
                    {"submissionNo", st.text(2)},
                    {"status", st.text(3)},
                    {"description", textJson(st.optText(4))},
                    {"submittedAt", isoFromMs(st.integer(5))},
                    {"version", st.integer(6)},
                    {"evidence", filesOf(db, "COMPLETION", st.integer(0))}};
    }
    d["latestCompletionSubmission"] = std::move(submission);
  }

  {
    Json notes = Json::array();
    auto st = db.prepare(
        "SELECT id, document_id, note_type, actor_name, content, created_at FROM order_notes "
        "WHERE order_id = ? ORDER BY created_at DESC, id DESC");
    st.bindAll(*id);
    while (st.next()) {
      notes.push_back({{"documentId", st.text(1)},
                       {"noteType", st.text(2)},
                       {"actorName", textJson(st.optText(3))},
                       {"content", st.text(4)},
                       {"createdAt", isoFromMs(st.integer(5))},
                       {"attachments", filesOf(db, "NOTE", st.integer(0))}});
    }
    d["businessNotes"] = std::move(notes);
  }

  {
    Json participants = Json::array();
    // Each participant adds one allocation whatever its status; status and participation type are
    // passed along for settlementPreview to weigh. With no participants, the preview is null.
    SettlementInput settlement{
        row.amountMinor, row.paidMinor, row.refundedMinor, row.costRateBps, {}};
    auto st = db.prepare(
        "SELECT document_id, provider_id, is_lead, status, participation_type, joined_at, "
        "left_at, collaboration_rate_bps, onboarding_rate_bps, plan_name, "
        "after_sale_count_enabled FROM order_participants WHERE order_id = ? "
        "ORDER BY is_lead DESC, joined_at, id");
    st.bindAll(*id);
    while (st.next()) {
      // The reference can be null when provider_id is NULL.
      auto provider = providers.ref(st.optInteger(1));
      participants.push_back({{"serviceProvider", provider},
                              {"isLead", st.integer(2) != 0},
                              {"status", st.text(3)},
                              {"participationType", st.text(4)},
                              {"joinedAt", isoFromMs(st.integer(5))},
                              {"leftAt", timeJson(st.optInteger(6))}});
      settlement.allocations.push_back(AllocationInput{st.text(0), provider, st.text(9),
                                                       st.integer(7), st.integer(8), st.text(4),
                                                       st.text(3), st.integer(10) != 0});
    }
    d["serviceProviderParticipants"] = std::move(participants);
    d["settlementPreview"] =
        settlement.allocations.empty() ? Json(nullptr) : settlementPreview(settlement);
  }

  {
    Json timeline = Json::array();
    // The status timeline is returned newest first by sequence.
    auto st = db.prepare(
        "SELECT sequence, from_status, to_status, occurred_at, reason, actor_name "
        "FROM order_status_changes WHERE order_id = ? ORDER BY sequence DESC");
    st.bindAll(*id);
    while (st.next()) {
      timeline.push_back({{"sequence", st.integer(0)},
                          {"fromStatus", textJson(st.optText(1))},
                          {"toStatus", st.text(2)},
                          {"occurredAt", isoFromMs(st.integer(3))},
                          {"reason", textJson(st.optText(4))},
                          {"actorName", textJson(st.optText(5))}});
    }
    d["statusTimeline"] = std::move(timeline);
  }

  {
    Json invitation = nullptr;
    // Only the newest PENDING invitation is shown. provider_id is NOT NULL in the schema, so it is
    // read as a plain integer.
    auto st = db.prepare(
        "SELECT document_id, provider_id, invitation_type, status, created_at, expires_at, "
        "version FROM order_invitations WHERE order_id = ? AND status = 'PENDING' "
        "ORDER BY created_at DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      invitation = {{"documentId", st.text(0)},
                    {"version", st.integer(6)},
                    {"invitationType", st.text(2)},
                    {"status", st.text(3)},
                    {"targetServiceProvider", providers.ref(st.integer(1))},
                    {"requestedAt", isoFromMs(st.integer(4))},
                    {"expiresAt", isoFromMs(st.integer(5))}};
    }
    d["pendingServiceProviderInvitation"] = std::move(invitation);
  }
  // These two sections are always null in this store.
  d["quoteSummary"] = nullptr;
  d["review"] = nullptr;
  return d;
}

// The order is found by document id, and its version must equal expectedVersion, else a conflict
// carries currentVersion. The value must belong to that order and be marked sensitive. The audit
// entry is written before the plain text is returned; it names order and value ids and carries the
// label with the reason.
std::string revealServiceValue(Database& db, const RevealRequest& r) {
  auto order = db.prepare("SELECT id, version FROM orders WHERE document_id = ?");
  order.bindAll(r.orderId);
  if (!order.next()) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  const auto orderId = order.integer(0);
  const auto version = order.integer(1);
  if (version != r.expectedVersion) {
    throw conflict("ORDER_VERSION_CONFLICT", "订单已被更新，请刷新后重试",
                   Json{{"currentVersion", version}});
  }
  auto value = db.prepare(
      "SELECT sensitive, value, label FROM order_service_values "
      "WHERE document_id = ? AND order_id = ?");
  value.bindAll(r.valueId, orderId);
  if (!value.next()) throw notFound("ORDER_SERVICE_VALUE_NOT_FOUND", "订单资料字段不存在");
  if (value.integer(0) == 0) {
    throw badRequest("ORDER_SERVICE_VALUE_NOT_SENSITIVE", "该字段不是敏感资料，无需申请查看");
  }
  // A NULL stored value is returned as the empty string.
  auto plain = value.optText(1).value_or("");
  const auto label = value.text(2);
  // The audit keeps who, which field and why; never the value itself.
  recordAudit(db, r.actorId, r.actorName,
              AuditEntry{"ORDER", "ORDER_SENSITIVE_VALUE_REVEALED", "order-service-value",
                         r.orderId + "/" + r.valueId, label + "：" + r.reason, nullptr, nullptr},
              r.requestId, r.nowMs);
  return plain;
}

// Applies the same filters and newest-first order as listOrders. The service name falls back to
// the package name, then a fixed default label. The status label comes from dictionary_items when
// present. Providers are rendered as "nickname (business_no)". Here the order deadline takes
// precedence over the service deadline.
std::vector<ExportRow> exportRows(Database& db, const ListFilter& filter, std::int64_t limit) {
  auto st = db.prepare(std::string(R"sql(
SELECT o.order_no, o.title, g.name, COALESCE(st.name, p.name, '标准服务'), o.order_type,
  COALESCE((SELECT label FROM dictionary_items di WHERE di.code = 'ORDER_STATUS'
            AND di.value = o.status), o.status),
  ow.business_no, ow.nickname,
  (SELECT nickname || ' (' || business_no || ')' FROM service_providers
     WHERE id = f.designated_provider_id),
  (SELECT nickname || ' (' || business_no || ')' FROM service_providers
     WHERE id = o.service_provider_id),
  o.amount_minor, o.progress_percent, COALESCE(o.deadline_at, f.service_deadline_at),
  o.created_at, o.updated_at
)sql") + kFrom + kListWhere +
                       " ORDER BY o.created_at DESC, o.id DESC LIMIT ?11");
  // One row more than allowed tells a cut-off export from a complete one.
  bindList(st, filter, limit + 1);
  std::vector<ExportRow> rows;
  while (st.next()) {
    // Example with limit 1000: the query asks for 1001 rows. Exactly 1000 matches export normally,
    // while a 1001st row arrives with 1000 already kept and throws.
    if (static_cast<std::int64_t>(rows.size()) == limit) {
      throw unprocessable("ORDER_EXPORT_TOO_LARGE",
                          "导出结果超过 " + std::to_string(limit) + " 条，请缩小筛选范围后重试",
                          Json{{"limit", limit}});
    }
    ExportRow r;
    r.orderNo = st.text(0);
    r.title = st.text(1);
    r.gameName = st.text(2);
    r.serviceName = st.text(3);
    // Any type other than CUSTOM gets the standard-order label.
    r.orderType = st.text(4) == "CUSTOM" ? "自定义订单" : "标准订单";
    r.status = st.text(5);
    r.ownerNo = st.text(6);
    r.ownerName = st.text(7);
    r.designatedProvider = st.optText(8).value_or("");
    r.assignedProvider = st.optText(9).value_or("");
    r.amountMinor = st.integer(10);
    r.progressPercent = st.integer(11);
    r.deadlineMs = st.optInteger(12);
    r.createdMs = st.integer(13);
    r.updatedMs = st.integer(14);
    rows.push_back(std::move(r));
  }
  return rows;
}

// Lists every provider paged by business number, and total counts all providers. activeOrderCount
// counts only orders assigned to the provider in the three working statuses. availableForBooking
// needs work_status AVAILABLE and account_status ACTIVE together.
PageOf serviceProviderOptions(Database& db, const PageRequest& page) {
  PageOf out;
  out.total = db.scalar("SELECT COUNT(*) FROM service_providers").value_or(0);
  auto st = db.prepare(R"sql(
SELECT sp.id, sp.work_status, sp.account_status,
  (SELECT COUNT(*) FROM orders o WHERE o.service_provider_id = sp.id
     AND o.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW'))
FROM service_providers sp ORDER BY sp.business_no LIMIT ? OFFSET ?
)sql");
  st.bindAll(page.pageSize, page.offset());
  ProviderRefs providers(db);
  while (st.next()) {
    Json item = providers.ref(st.integer(0));
    item["workStatus"] = st.text(1);
    item["accountStatus"] = st.text(2);
    item["activeOrderCount"] = st.integer(3);
    item["availableForBooking"] = st.text(1) == "AVAILABLE" && st.text(2) == "ACTIVE";
    out.items.push_back(std::move(item));
  }
  return out;
}

// The content column is selected only on request, so metadata lookups skip reading it. Without
// content, the field is an empty string; a missing document id gives nullopt.
std::optional<StoredFile> findFile(Database& db, const std::string& documentId, bool withContent) {
  auto st =
      db.prepare(std::string("SELECT document_id, file_no, mime_type") +
                 (withContent ? ", content" : "") + " FROM business_files WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  StoredFile file{st.text(0), st.text(1), st.text(2), withContent ? st.text(3) : std::string()};
  return file;
}

}  // namespace krov::devapi::orders
