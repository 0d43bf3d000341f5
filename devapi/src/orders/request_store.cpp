/*
 * Stores, lists and changes three kinds of order requests: owner reassignment requests,
 * designated-provider change requests and collaboration requests. Each list parses a filter into a
 * SqlWhere and hands it to pageOf, which counts the matching rows, fetches one page newest first
 * and renders each row with that kind's JSON builder. Operator commands run through a Command
 * bound to a VersionedTable: load the row, compare the expected version, check the status, update,
 * audit, then reload. The owner, provider and invitee actions instead issue one conditional UPDATE
 * and treat anything but one changed row as a wrong status. expireDueRequests ends overdue pending
 * requests, and seedDemoRequests fills demo rows once inside a transaction.
 */
#include "orders/request_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/dispatch_store.h"
#include "orders/order_rows.h"
#include "orders/seed_media.h"
#include "payments/commission_store.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// These status lists exist only to validate each queue's status filter. Writes use the literals
// directly.
constexpr std::array kOwnerStatuses = {"PENDING", "APPROVED", "REJECTED", "WITHDRAWN"};
constexpr std::array kChangeStatuses = {"PENDING_OWNER", "APPROVED", "REJECTED", "EXPIRED"};
constexpr std::array kCollaborationStatuses = {"PENDING_INVITEE_RESPONSE",
                                               "PENDING_ADMIN_REVIEW",
                                               "APPLIED",
                                               "REJECTED",
                                               "TIMED_OUT",
                                               "CANCELLED"};
// Validates the requestType filter, which only the collaboration queue has.
constexpr std::array kCollaborationTypes = {"ADD_COLLABORATOR", "REMOVE_COLLABORATOR",
                                            "ADJUST_SHARES"};

// ALL is handled like an absent parameter and yields no filter. Any other value must be one of
// codes, or the request fails with VALIDATION_ERROR naming the parameter. For example, status=ALL
// gives nullopt, and status=APPLIED on the owner queue throws.
template <typename Codes>
std::optional<std::string> choiceParam(const Request& request, const char* name,
                                       const Codes& codes) {
  auto value = textParam(request, name, 64);
  if (value == "ALL") value.reset();
  if (value && std::find(codes.begin(), codes.end(), *value) == codes.end()) {
    throw badRequest("VALIDATION_ERROR", std::string(name) + " 的取值不正确",
                     Json{{"field", name}});
  }
  return value;
}

// These are the filter fields shared by all three queues. checkRange validates from and to
// together before the caller adds its kind-specific fields.
RequestFilter commonFilter(const Request& request) {
  RequestFilter f;
  f.orderId = textParam(request, "orderId", 64);
  f.fromMs = timeParam(request, "from");
  f.toMs = timeParam(request, "to");
  checkRange(f.fromMs, f.toMs);
  return f;
}

// Builds prefix, then the year, month and day from the ISO text of nowMs, then a five-digit count
// of all rows in the table plus one. For example, prefix SC, a time whose ISO text begins
// YYYY-MM-DD and 41 existing rows give SCYYYYMMDD00042. The counter covers the whole table, so it
// does not restart each day.
std::string sequenceNo(Database& db, const char* table, const char* prefix, std::int64_t nowMs) {
  const auto next = db.scalar(std::string("SELECT COUNT(*) + 1 FROM ") + table).value_or(1);
  const auto iso = isoFromMs(nowMs);  // 2026-12-16T…
  char number[48];
  std::snprintf(number, sizeof number, "%s%s%s%s%05lld", prefix, iso.substr(0, 4).c_str(),
                iso.substr(5, 2).c_str(), iso.substr(8, 2).c_str(), static_cast<long long>(next));
  return number;
}

// Maps an order documentId to its row id. The result is empty when no order matches.
std::optional<std::int64_t> orderRowId(Database& db, const std::string& documentId) {
  return db.scalar("SELECT id FROM orders WHERE document_id = ?", documentId);
}

// Resolves a provider documentId to its row id. Callers that take one from input rely on this
// throwing SERVICE_PROVIDER_NOT_FOUND, which carries the given documentId.
std::int64_t requireProvider(Database& db, const std::string& documentId) {
  const auto id = db.scalar("SELECT id FROM service_providers WHERE document_id = ?", documentId);
  if (!id) {
    throw unprocessable("SERVICE_PROVIDER_NOT_FOUND", "打手不存在",
                        Json{{"serviceProviderId", documentId}});
  }
  return *id;
}

// Reads the aliased columns from kOrderColumns, so every query rendered through this must select
// kOrderColumns.
Json orderRef(const Statement& row) {
  return {{"documentId", row.text("order_document_id")},
          {"orderNo", row.text("order_no")},
          {"title", row.text("order_title")},
          {"status", row.text("order_status")}};
}

// The aliases keep the order's documentId, title and status from clashing with the request's own
// columns of the same names.
constexpr const char* kOrderColumns =
    "o.document_id AS order_document_id, o.order_no, o.title AS order_title, "
    "o.status AS order_status";

// Runs a page query whose rows `toJson` turns into items.
template <typename ToJson>
PageOf pageOf(Database& db, const std::string& from, const SqlWhere& where,
              const std::string& columns, const PageRequest& page, ToJson toJson) {
  PageOf out;
  // The count uses the same FROM and WHERE as the page query, so total counts every filtered row,
  // not only the rows on this page.
  auto count = db.prepare("SELECT COUNT(*) AS total " + from + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // The id sorts rows that share a requested_at timestamp, which keeps consecutive pages from
  // repeating or skipping rows.
  auto st = db.prepare("SELECT " + columns + " " + from + where.sql() +
                       " ORDER BY r.requested_at DESC, r.id DESC LIMIT ? OFFSET ?");
  // The limit and offset come after the filter values, matching the order of the placeholders in
  // the SQL.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  // One ProviderRefs is created per page and passed to every row's builder.
  ProviderRefs providers(db);
  while (st.next()) out.items.push_back(toJson(st, providers));
  return out;
}

// Each present field adds one condition, and an absent field adds none, so an empty filter matches
// every request. orderId is matched against the order's documentId, not the request's.
void addCommonWhere(SqlWhere& where, const RequestFilter& f) {
  if (f.orderId) where.add("o.document_id = ?", {*f.orderId});
  if (f.status) where.add("r.status = ?", {*f.status});
  if (f.fromMs) where.add("r.requested_at >= ?", {*f.fromMs});
  if (f.toMs) where.add("r.requested_at <= ?", {*f.toMs});
}

// ---- owner reassignment requests

constexpr const char* kOwnerFrom =
    "FROM owner_reassignment_requests r JOIN orders o ON o.id = r.order_id "
    "JOIN owners ow ON ow.id = o.owner_id";
// Adds the owner's business number and nickname from the owners join to the request and order
// columns.
const std::string kOwnerColumns = std::string(
                                      "r.id, r.document_id, r.request_no, r.version, "
                                      "r.current_provider_id, r.preferred_provider_id, r.reason, "
                                      "r.status, r.decision_reason, r.withdraw_reason, "
                                      "r.responded_by_name, r.requested_at, r.responded_at, "
                                      "r.applied_at, r.withdrawn_at, ow.business_no AS owner_no, "
                                      "ow.nickname AS owner_nickname, ") +
                                  kOrderColumns;

// displayName is filled from the nickname as well. The provider ids are optional, and a missing
// one is passed on to providers.ref as empty.
Json ownerRequestJson(const Statement& r, ProviderRefs& providers) {
  return {{"documentId", r.text("document_id")},
          {"requestNo", r.text("request_no")},
          {"version", r.integer("version")},
          {"order", orderRef(r)},
          {"owner",
           {{"ownerNo", r.text("owner_no")},
            {"nickname", r.text("owner_nickname")},
            {"displayName", r.text("owner_nickname")}}},
          {"currentServiceProvider", providers.ref(r.optInteger("current_provider_id"))},
          {"preferredServiceProvider", providers.ref(r.optInteger("preferred_provider_id"))},
          {"reason", r.text("reason")},
          {"status", r.text("status")},
          {"decisionReason", textJson(r.optText("decision_reason"))},
          {"withdrawReason", textJson(r.optText("withdraw_reason"))},
          {"respondedByNameSnapshot", textJson(r.optText("responded_by_name"))},
          {"requestedAt", isoFromMs(r.integer("requested_at"))},
          {"respondedAt", timeJson(r.optInteger("responded_at"))},
          {"appliedAt", timeJson(r.optInteger("applied_at"))},
          {"withdrawnAt", timeJson(r.optInteger("withdrawn_at"))}};
}

// Returns nullopt when no request has this documentId. Command.load and the owner actions use it
// for their reads.
std::optional<Json> findOwnerRequest(Database& db, const std::string& documentId) {
  auto st = db.prepare("SELECT " + kOwnerColumns + " " + kOwnerFrom + " WHERE r.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  ProviderRefs providers(db);
  return ownerRequestJson(st, providers);
}

// Binds owner reassignment requests to Command, with the not-found and version-conflict codes
// reported for this table.
const VersionedTable kOwnerRequests{"owner_reassignment_requests",
                                    "document_id",
                                    "requestId",
                                    "OWNER_REASSIGNMENT_REQUEST_NOT_FOUND",
                                    "老板改派请求不存在",
                                    "OWNER_REASSIGNMENT_REQUEST_VERSION_CONFLICT",
                                    "改派请求已被处理或更新，请刷新后重试"};

// ---- designated-provider change requests

constexpr const char* kChangeFrom =
    "FROM provider_change_requests r JOIN orders o ON o.id = r.order_id";
// expires_at is read as a plain integer by changeRequestJson, so every inserted change request
// must set it.
const std::string kChangeColumns =
    std::string(
        "r.id, r.document_id, r.request_no, r.version, r.original_provider_id, "
        "r.proposed_provider_id, r.reason, r.status, r.requested_by_name, r.requested_at, "
        "r.expires_at, r.proposed_deadline_at, r.response_note, r.responded_at, r.forced_reason, "
        "r.forced_by_name, r.forced_at, ") +
    kOrderColumns;

// The order appears twice: as a bare documentId in orderId and as the full reference in order.
Json changeRequestJson(const Statement& r, ProviderRefs& providers) {
  return {
      {"documentId", r.text("document_id")},
      {"requestNo", r.text("request_no")},
      {"version", r.integer("version")},
      {"orderId", r.text("order_document_id")},
      {"order", orderRef(r)},
      {"originalDesignatedServiceProvider", providers.ref(r.optInteger("original_provider_id"))},
      {"proposedServiceProvider", providers.ref(r.optInteger("proposed_provider_id"))},
      {"reason", r.text("reason")},
      {"status", r.text("status")},
      {"requestedByName", textJson(r.optText("requested_by_name"))},
      {"requestedAt", isoFromMs(r.integer("requested_at"))},
      {"expiresAt", isoFromMs(r.integer("expires_at"))},
      {"proposedDeadlineAt", timeJson(r.optInteger("proposed_deadline_at"))},
      {"responseNote", textJson(r.optText("response_note"))},
      {"respondedAt", timeJson(r.optInteger("responded_at"))},
      {"forcedReason", textJson(r.optText("forced_reason"))},
      {"forcedByName", textJson(r.optText("forced_by_name"))},
      {"forcedAt", timeJson(r.optInteger("forced_at"))}};
}

std::optional<Json> findChangeRequest(Database& db, const std::string& documentId) {
  auto st = db.prepare("SELECT " + kChangeColumns + " " + kChangeFrom + " WHERE r.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  ProviderRefs providers(db);
  return changeRequestJson(st, providers);
}

const VersionedTable kChangeRequests{"provider_change_requests",
                                     "document_id",
                                     "requestId",
                                     "SERVICE_PROVIDER_CHANGE_REQUEST_NOT_FOUND",
                                     "指定打手更换申请不存在",
                                     "SERVICE_PROVIDER_CHANGE_REQUEST_VERSION_CONFLICT",
                                     "更换申请已被处理或更新，请刷新后重试"};

// ---- collaboration requests

constexpr const char* kCollaborationFrom =
    "FROM collaboration_requests r JOIN orders o ON o.id = r.order_id";
// o.id is also selected as order_row_id, because a decision needs the order's row id and not only
// its documentId.
const std::string kCollaborationColumns =
    std::string(
        "r.id, r.document_id, r.request_no, r.version, r.request_type, r.status, "
        "r.requester_provider_id, r.target_provider_id, r.reason, r.shares, r.requested_at, "
        "r.expires_at, r.invitee_responded_at, r.reviewed_at, r.resolution_source, "
        "r.reviewed_by_name, r.resolution_reason, o.id AS order_row_id, ") +
    kOrderColumns;

// Parses with exceptions disabled, so stored text that is not a JSON array yields an empty list
// instead of throwing. A missing key in an element defaults to an empty id, a rate of 0, or true
// for afterSaleCountEnabled.
std::vector<Share> storedShares(const std::string& text) {
  std::vector<Share> shares;
  const auto json = Json::parse(text, nullptr, false);
  if (!json.is_array()) return shares;
  for (const auto& s : json) {
    shares.push_back(Share{s.value("serviceProviderId", ""), s.value("rateBps", std::int64_t{0}),
                           s.value("afterSaleCountEnabled", true)});
  }
  return shares;
}

// Writes the same three keys that storedShares reads, so shares survive a round trip through the
// shares column.
Json storedSharesJson(const std::vector<Share>& shares) {
  Json out = Json::array();
  for (const auto& s : shares) {
    out.push_back({{"serviceProviderId", s.serviceProviderId},
                   {"rateBps", s.rateBps},
                   {"afterSaleCountEnabled", s.afterSaleCountEnabled}});
  }
  return out;
}

// Renders each stored share with its provider and an allocationStatus. The target of a
// REMOVE_COLLABORATOR request shows REMOVED, the target of an ADD_COLLABORATOR request shows
// PENDING, and everyone else shows ACTIVE. A share whose documentId matches no provider gets a
// null serviceProvider.
Json collaborationJson(Database& db, const Statement& r, ProviderRefs& providers,
                       bool withAttachments) {
  const auto type = r.text("request_type");
  const auto target = providers.ref(r.optInteger("target_provider_id"));
  Json shares = Json::array();
  for (const auto& s : storedShares(r.text("shares"))) {
    // This runs one lookup query per share.
    const auto id =
        db.scalar("SELECT id FROM service_providers WHERE document_id = ?", s.serviceProviderId);
    const bool removed = type == "REMOVE_COLLABORATOR" && target.is_object() &&
                         target.value("documentId", "") == s.serviceProviderId;
    const bool added = type == "ADD_COLLABORATOR" && target.is_object() &&
                       target.value("documentId", "") == s.serviceProviderId;
    shares.push_back({{"serviceProviderId", s.serviceProviderId},
                      {"serviceProvider", id ? providers.ref(*id) : Json(nullptr)},
                      {"rateBps", s.rateBps},
                      {"allocationStatus", removed ? "REMOVED"
                                           : added ? "PENDING"
                                                   : "ACTIVE"}});
  }
  Json out = {{"documentId", r.text("document_id")},
              {"requestNo", r.text("request_no")},
              {"version", r.integer("version")},
              {"order", orderRef(r)},
              {"requestType", type},
              {"status", r.text("status")},
              {"requesterServiceProvider", providers.ref(r.optInteger("requester_provider_id"))},
              {"targetServiceProvider", target},
              {"reason", r.text("reason")},
              {"collaborationShares", std::move(shares)},
              {"requestedAt", isoFromMs(r.integer("requested_at"))},
              {"expiresAt", isoFromMs(r.integer("expires_at"))},
              {"inviteeRespondedAt", timeJson(r.optInteger("invitee_responded_at"))},
              {"reviewedAt", timeJson(r.optInteger("reviewed_at"))},
              {"resolutionSource", textJson(r.optText("resolution_source"))},
              {"reviewedByName", textJson(r.optText("reviewed_by_name"))},
              {"resolutionReason", textJson(r.optText("resolution_reason"))}};
  // Attachments are loaded only for single-request reads. The list passes false, which avoids a
  // file query for every row.
  if (withAttachments) out["attachments"] = filesOf(db, "COLLABORATION_REQUEST", r.integer("id"));
  return out;
}

// Holds the raw fields a decision needs beside the rendered JSON, so the command does not have to
// parse its own output.
struct CollaborationRow {
  std::int64_t id = 0, orderId = 0, version = 0;
  std::string type, status;
  std::optional<std::int64_t> requester, target;
  std::vector<Share> shares;
  Json json;
};

std::optional<CollaborationRow> findCollaboration(Database& db, const std::string& documentId) {
  auto st = db.prepare("SELECT " + kCollaborationColumns + " " + kCollaborationFrom +
                       " WHERE r.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  ProviderRefs providers(db);
  // The initialisers follow the field order. json starts as null and is filled from the same
  // statement just below.
  CollaborationRow row{st.integer("id"),
                       st.integer("order_row_id"),
                       st.integer("version"),
                       st.text("request_type"),
                       st.text("status"),
                       st.optInteger("requester_provider_id"),
                       st.optInteger("target_provider_id"),
                       storedShares(st.text("shares")),
                       nullptr};
  row.json = collaborationJson(db, st, providers, true);
  return row;
}

const VersionedTable kCollaborations{"collaboration_requests",
                                     "document_id",
                                     "requestId",
                                     "COLLABORATION_REQUEST_NOT_FOUND",
                                     "协作打手申请不存在",
                                     "COLLABORATION_REQUEST_VERSION_CONFLICT",
                                     "协作申请状态或版本已变化，请刷新后重试"};

// Participants of an order by provider documentId.
struct TeamMember {
  std::int64_t providerId = 0;
  std::string documentId, status;
  bool lead = false;
};
// Returns every participant of the order, whatever its status, ordered by participant row id.
std::vector<TeamMember> teamOf(Database& db, std::int64_t orderId) {
  std::vector<TeamMember> team;
  auto st = db.prepare(
      "SELECT p.provider_id, sp.document_id, p.status, p.is_lead FROM order_participants p "
      "JOIN service_providers sp ON sp.id = p.provider_id WHERE p.order_id = ? ORDER BY p.id");
  st.bindAll(orderId);
  while (st.next()) {
    team.push_back(TeamMember{st.integer("provider_id"), st.text("document_id"), st.text("status"),
                              st.integer("is_lead") != 0});
  }
  return team;
}

// Raises the order's version, so an expected order version read before a request changed the order
// no longer matches.
void touchOrder(Database& db, std::int64_t orderId, std::int64_t nowMs) {
  db.run("UPDATE orders SET version = version + 1, updated_at = ? WHERE id = ?", nowMs, orderId);
}

// Returns an empty string when no provider has this id.
std::string providerDocumentId(Database& db, std::int64_t id) {
  auto st = db.prepare("SELECT document_id FROM service_providers WHERE id = ?");
  st.bindAll(id);
  return st.next() ? st.text("document_id") : std::string();
}

}  // namespace

// Each parse function adds its own status codes to the shared filter.
RequestFilter parseOwnerRequestFilter(const Request& request) {
  auto f = commonFilter(request);
  f.status = choiceParam(request, "status", kOwnerStatuses);
  return f;
}

RequestFilter parseChangeRequestFilter(const Request& request) {
  auto f = commonFilter(request);
  f.status = choiceParam(request, "status", kChangeStatuses);
  return f;
}

// Only collaboration requests can also be filtered by requestType.
RequestFilter parseCollaborationFilter(const Request& request) {
  auto f = commonFilter(request);
  f.status = choiceParam(request, "status", kCollaborationStatuses);
  f.requestType = choiceParam(request, "requestType", kCollaborationTypes);
  return f;
}

PageOf listOwnerRequests(Database& db, const RequestFilter& filter, const PageRequest& page) {
  SqlWhere where;
  addCommonWhere(where, filter);
  return pageOf(db, kOwnerFrom, where, kOwnerColumns, page,
                [](const Statement& st, ProviderRefs& p) { return ownerRequestJson(st, p); });
}

PageOf listChangeRequests(Database& db, const RequestFilter& filter, const PageRequest& page) {
  SqlWhere where;
  addCommonWhere(where, filter);
  return pageOf(db, kChangeFrom, where, kChangeColumns, page,
                [](const Statement& st, ProviderRefs& p) { return changeRequestJson(st, p); });
}

PageOf listCollaborationRequests(Database& db, const RequestFilter& filter,
                                 const PageRequest& page) {
  SqlWhere where;
  addCommonWhere(where, filter);
  if (filter.requestType) where.add("r.request_type = ?", {*filter.requestType});
  return pageOf(
      db, kCollaborationFrom, where, kCollaborationColumns, page,
      [&db](const Statement& st, ProviderRefs& p) { return collaborationJson(db, st, p, false); });
}

// Unlike the find functions, this throws notFound when the documentId matches nothing.
Json changeRequestById(Database& db, const std::string& documentId) {
  auto found = findChangeRequest(db, documentId);
  if (!found) throw notFound("SERVICE_PROVIDER_CHANGE_REQUEST_NOT_FOUND", "指定打手更换申请不存在");
  return *found;
}

Json collaborationRequestById(Database& db, const std::string& documentId) {
  auto found = findCollaboration(db, documentId);
  if (!found) throw notFound("COLLABORATION_REQUEST_NOT_FOUND", "协作打手申请不存在");
  return found->json;
}

// The version is checked before the status, so a stale version is reported as a version mismatch
// even when the request is also decided. Approving only records the decision on the request row;
// this function changes no order or participant row.
Json decideOwnerRequest(const CommandScope& scope, const std::string& requestId,
                        std::int64_t expectedVersion, bool approve, const std::string& reason) {
  Command command(scope, kOwnerRequests, requestId);
  const auto before = command.load(findOwnerRequest);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  if (before["status"] != "PENDING") {
    throw unprocessable("OWNER_REASSIGNMENT_REQUEST_STATUS_INVALID",
                        "该改派请求已处理，不能再次审核");
  }
  const std::string status = approve ? "APPROVED" : "REJECTED";
  command.update("status = ?, decision_reason = ?, responded_by_name = ?, responded_at = ?", status,
                 reason, scope.actorName, scope.nowMs);
  // Reloads after the update so the answer reflects the stored row, including any column changed
  // by the update.
  auto after = command.load(findOwnerRequest);
  command.audit(AuditEntry{"ORDER",
                           approve ? "OWNER_REASSIGNMENT_APPROVED" : "OWNER_REASSIGNMENT_REJECTED",
                           "owner-reassignment-request", "", reason, Json{{"status", "PENDING"}},
                           Json{{"status", status}}});
  return after;
}

// The Command is keyed on the order record, not on a request, so expectedOrderVersion is compared
// with the order's version.
Json createChangeRequest(const CommandScope& scope, const NewChangeRequest& input) {
  Command command(scope, kOrderRecords, input.orderId);
  struct Row {
    std::int64_t id, version;
    std::string status, orderNo;
    std::optional<std::int64_t> designated;
  };
  // The LEFT JOIN keeps orders that have no facts row, and for those designated comes back empty.
  const auto order = command.load([](Database& db, const std::string& key) {
    auto st = db.prepare(
        "SELECT o.id, o.version, o.status, o.order_no, f.designated_provider_id FROM orders o "
        "LEFT JOIN order_facts f ON f.order_id = o.id WHERE o.document_id = ?");
    st.bindAll(key);
    return st.next()
               ? std::optional(Row{st.integer("id"), st.integer("version"), st.text("status"),
                                   st.text("order_no"), st.optInteger("designated_provider_id")})
               : std::nullopt;
  });
  command.expectVersion(input.expectedOrderVersion, order.version);
  auto& db = command.db();
  if (!order.designated) {
    throw unprocessable("ORDER_NOT_DESIGNATED", "该订单没有老板指定打手，不能发起指定打手更换申请");
  }
  // A change request can be raised only while the order is pending assignment, waiting to start,
  // or in progress.
  if (order.status != "PENDING_ASSIGNMENT" && order.status != "WAITING_START" &&
      order.status != "IN_PROGRESS") {
    throw unprocessable("ORDER_STATUS_INVALID", "当前订单状态不支持发起指定打手更换申请");
  }
  // An unknown provider fails here before the candidate check.
  const auto proposed = requireProvider(db, input.proposedServiceProviderId);
  bool candidate = false;
  // The proposed provider must appear among the order's current candidates and must differ from
  // the designated provider. Either failure gives SERVICE_PROVIDER_NOT_CANDIDATE.
  for (const auto& c : serviceProviderCandidates(db, input.orderId)) {
    if (c["serviceProvider"]["documentId"] == input.proposedServiceProviderId) candidate = true;
  }
  if (!candidate || proposed == *order.designated) {
    throw unprocessable("SERVICE_PROVIDER_NOT_CANDIDATE", "所选打手当前不符合该订单承接条件");
  }
  const auto requestNo = sequenceNo(db, "provider_change_requests", "SC", scope.nowMs);
  const auto documentId = newDocumentId();
  // A new request starts at PENDING_OWNER and expires kChangeRequestTtlMs after now, at which
  // point expireDueRequests can move it to EXPIRED.
  db.run(
      "INSERT INTO provider_change_requests (document_id, request_no, order_id, "
      "original_provider_id, proposed_provider_id, reason, status, requested_by_name, "
      "requested_at, expires_at, proposed_deadline_at) "
      "VALUES (?, ?, ?, ?, ?, ?, 'PENDING_OWNER', ?, ?, ?, ?)",
      documentId, requestNo, order.id, order.designated, proposed, input.reason, scope.actorName,
      scope.nowMs, scope.nowMs + kChangeRequestTtlMs, input.proposedDeadlineMs);
  // Raising the order version means any other command holding the old order version fails its
  // check.
  touchOrder(db, order.id, scope.nowMs);
  command.audit(AuditEntry{"ORDER", "SERVICE_PROVIDER_CHANGE_REQUESTED", "order", "",
                           order.orderNo + "：" + input.reason, nullptr,
                           Json{{"requestNo", requestNo},
                                {"proposedServiceProviderId", input.proposedServiceProviderId}}});
  return changeRequestById(db, documentId);
}

// Forcing accepts an EXPIRED request as well as a pending one. It fills only the forced columns,
// leaving response_note and responded_at empty.
Json forceChangeRequest(const CommandScope& scope, const std::string& requestId,
                        std::int64_t expectedVersion, bool approve, const std::string& reason) {
  Command command(scope, kChangeRequests, requestId);
  const auto before = command.load(findChangeRequest);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  const auto status = before["status"].get<std::string>();
  if (status != "PENDING_OWNER" && status != "EXPIRED") {
    throw unprocessable("SERVICE_PROVIDER_CHANGE_REQUEST_STATUS_INVALID",
                        "只有待老板确认或已过期的更换申请可以强制处理");
  }
  const std::string to = approve ? "APPROVED" : "REJECTED";
  command.update("status = ?, forced_reason = ?, forced_by_name = ?, forced_at = ?", to, reason,
                 scope.actorName, scope.nowMs);
  // The audit records the actual previous status, which may be EXPIRED, rather than a fixed one.
  command.audit(AuditEntry{
      "ORDER",
      approve ? "SERVICE_PROVIDER_CHANGE_FORCE_APPROVED" : "SERVICE_PROVIDER_CHANGE_FORCE_REJECTED",
      "service-provider-change-request", "", reason, Json{{"status", status}},
      Json{{"status", to}}});
  return command.load(findChangeRequest);
}

Json decideCollaborationRequest(const CommandScope& scope, const std::string& requestId,
                                std::int64_t expectedVersion, bool approve,
                                const std::optional<std::string>& reason) {
  Command command(scope, kCollaborations, requestId);
  const auto row = command.load(findCollaboration);
  command.expectVersion(expectedVersion, row.version);
  // A request that is not awaiting admin review is reported as a conflict, not as an invalid
  // status, because its state moved on from what the operator saw.
  if (row.status != "PENDING_ADMIN_REVIEW") {
    throw conflict("COLLABORATION_REQUEST_STATUS_CHANGED", "协作申请状态或版本已变化，请刷新后重试",
                   Json{{"status", row.status}});
  }
  auto& db = command.db();
  if (approve) {
    // The shares are checked against the documentIds of every participant, whatever their status,
    // plus the ADD target, which is not yet a participant.
    const auto team = teamOf(db, row.orderId);
    std::set<std::string> expected;
    for (const auto& m : team) expected.insert(m.documentId);
    const auto targetId = row.target ? providerDocumentId(db, *row.target) : std::string();
    if (row.type == "ADD_COLLABORATOR") expected.insert(targetId);
    command.require(shareListRefusal(row.shares, expected, 1));
    if (row.type == "ADD_COLLABORATOR") {
      // The new collaborator takes the rate of its own share, or 0 if the request has no share for
      // it.
      std::int64_t rate = 0;
      for (const auto& s : row.shares) {
        if (s.serviceProviderId == targetId) rate = s.rateBps;
      }
      // The commission rate and plan name in force now are copied onto the participant row.
      const auto commission = payments::effectiveCommission(db, *row.target);
      db.run(
          "INSERT INTO order_participants (document_id, order_id, provider_id, is_lead, status, "
          "participation_type, joined_at, collaboration_rate_bps, onboarding_rate_bps, plan_name, "
          "after_sale_count_enabled) VALUES (?, ?, ?, 0, 'ACTIVE', 'COLLABORATOR', ?, ?, ?, ?, 0)",
          newDocumentId(), row.orderId, *row.target, scope.nowMs, rate, commission.rateBps,
          commission.planName);
      // Once a collaborator joins, the order is switched to multi-provider fulfilment.
      db.run("UPDATE orders SET fulfillment_mode = 'MULTI' WHERE id = ?", row.orderId);
    } else if (row.type == "REMOVE_COLLABORATOR" && row.target) {
      // Removal touches only an active, non-lead participant, so a lead or an already removed
      // member is left as it is.
      db.run(
          "UPDATE order_participants SET status = 'REMOVED', left_at = ? WHERE order_id = ? "
          "AND provider_id = ? AND status = 'ACTIVE' AND is_lead = 0",
          scope.nowMs, row.orderId, *row.target);
    }
    // Every share's rate is written back to the participant row of its provider. This also sets
    // the removed collaborator to its rate, which is 0 for shares built by
    // providerCreatesCollaborationRequest.
    for (const auto& s : row.shares) {
      db.run(
          "UPDATE order_participants SET collaboration_rate_bps = ? WHERE order_id = ? AND "
          "provider_id = (SELECT id FROM service_providers WHERE document_id = ?)",
          s.rateBps, row.orderId, s.serviceProviderId);
    }
    touchOrder(db, row.orderId, scope.nowMs);
    recordApprovedCollaboration(scope, row.orderId, row.type, row.target,
                                reason.value_or(std::string()));
  } else if (!reason) {
    throw badRequest("VALIDATION_ERROR", "驳回原因至少填写 5 个字", Json{{"field", "reason"}});
  }
  // This runs after the participant changes, so an approval whose share check fails leaves the
  // request in review.
  command.update(
      "status = ?, reviewed_at = ?, resolution_source = 'ADMIN', reviewed_by_name = ?, "
      "resolution_reason = ?",
      std::string(approve ? "APPLIED" : "REJECTED"), scope.nowMs, scope.actorName, reason);
  command.audit(AuditEntry{
      "ORDER", approve ? "COLLABORATION_REQUEST_APPLIED" : "COLLABORATION_REQUEST_REJECTED",
      "collaboration-request", "", reason, Json{{"status", "PENDING_ADMIN_REVIEW"}},
      Json{{"status", approve ? "APPLIED" : "REJECTED"}}});
  return command.load(findCollaboration).json;
}

// The owner's own action skips the version check. It reads the assigned provider from
// orders.service_provider_id and refuses an order with none.
Json ownerCreatesReassignmentRequest(const CommandScope& scope, const std::string& orderId,
                                     const std::optional<std::string>& preferredProviderId,
                                     const std::string& reason) {
  auto& db = scope.db;
  auto st = db.prepare("SELECT id, status, service_provider_id FROM orders WHERE document_id = ?");
  st.bindAll(orderId);
  if (!st.next()) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  const auto id = st.integer("id");
  const auto current = st.optInteger("service_provider_id");
  if (!current) throw unprocessable("ORDER_NOT_ASSIGNED", "订单尚未分派打手，不能申请改派");
  std::optional<std::int64_t> preferred;
  if (preferredProviderId) preferred = requireProvider(db, *preferredProviderId);
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO owner_reassignment_requests (document_id, request_no, order_id, "
      "current_provider_id, preferred_provider_id, reason, status, requested_at) "
      "VALUES (?, ?, ?, ?, ?, ?, 'PENDING', ?)",
      documentId, sequenceNo(db, "owner_reassignment_requests", "RR", scope.nowMs), id, current,
      preferred, reason, scope.nowMs);
  return *findOwnerRequest(db, documentId);
}

Json ownerWithdrawsReassignmentRequest(const CommandScope& scope, const std::string& requestId,
                                       const std::string& reason) {
  auto& db = scope.db;
  // Withdrawal is allowed from PENDING, or from APPROVED before applied_at is set. The UPDATE
  // raises the version itself, and the one-row count is the whole status check.
  if (db.run("UPDATE owner_reassignment_requests SET status = 'WITHDRAWN', withdraw_reason = ?, "
             "withdrawn_at = ?, version = version + 1 WHERE document_id = ? "
             "AND status IN ('PENDING', 'APPROVED') AND applied_at IS NULL",
             reason, scope.nowMs, requestId) != 1) {
    throw unprocessable("OWNER_REASSIGNMENT_REQUEST_STATUS_INVALID", "该改派请求已结束，不能撤回");
  }
  return *findOwnerRequest(db, requestId);
}

Json ownerAnswersChangeRequest(const CommandScope& scope, const std::string& requestId,
                               bool approve, const std::string& note) {
  auto& db = scope.db;
  // Only a PENDING_OWNER request can be answered. An expired one changes no rows, so the call
  // throws.
  if (db.run("UPDATE provider_change_requests SET status = ?, response_note = ?, responded_at = ?, "
             "version = version + 1 WHERE document_id = ? AND status = 'PENDING_OWNER'",
             std::string(approve ? "APPROVED" : "REJECTED"), note, scope.nowMs, requestId) != 1) {
    throw unprocessable("SERVICE_PROVIDER_CHANGE_REQUEST_STATUS_INVALID",
                        "该更换申请已不在待老板确认状态");
  }
  return changeRequestById(db, requestId);
}

// The requester is always the order's active lead participant. An order without one is refused as
// not assigned.
Json providerCreatesCollaborationRequest(const CommandScope& scope,
                                         const NewCollaborationRequest& input) {
  auto& db = scope.db;
  const auto orderId = orderRowId(db, input.orderId);
  if (!orderId) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  const auto team = teamOf(db, *orderId);
  const auto lead = std::find_if(
      team.begin(), team.end(), [](const TeamMember& m) { return m.lead && m.status == "ACTIVE"; });
  if (lead == team.end()) throw unprocessable("ORDER_NOT_ASSIGNED", "订单没有履约中的主打手");
  std::optional<std::int64_t> target;
  std::string targetId;
  if (input.targetServiceProviderId) {
    target = requireProvider(db, *input.targetServiceProviderId);
    targetId = *input.targetServiceProviderId;
  }
  const bool add = input.requestType == "ADD_COLLABORATOR";
  const bool remove = input.requestType == "REMOVE_COLLABORATOR";
  if ((add || remove) && !target) {
    throw badRequest("VALIDATION_ERROR", "新增或移除协作打手须指定目标打手");
  }
  // The type is checked after the target has been resolved, so an unknown target fails with
  // SERVICE_PROVIDER_NOT_FOUND before a bad type is reported.
  if (!add && !remove && input.requestType != "ADJUST_SHARES") {
    throw badRequest("VALIDATION_ERROR", "申请类型不正确", Json{{"field", "requestType"}});
  }
  auto shares = input.shares;
  if (shares.empty()) {
    // The lead keeps what the others do not take: 30% for a new collaborator, a removed
    // collaborator's part, an even split when adjusting.
    std::vector<TeamMember> active;
    for (const auto& m : team) {
      if (m.status == "ACTIVE") active.push_back(m);
    }
    // Each non-lead active member gets kRateBase divided by the active count, plus one for an
    // addition. For example, a lead and two collaborators adding a third give each existing
    // collaborator kRateBase/4. The new one gets 3000, and the lead keeps kRateBase minus
    // 2*(kRateBase/4) minus 3000. The lead counts as active, so the divisor is at least one.
    const std::int64_t each = kRateBase / static_cast<std::int64_t>(active.size() + (add ? 1 : 0));
    std::int64_t given = 0;
    for (const auto& m : active) {
      if (m.lead) continue;
      // The member being removed gets 0, but it still counts in the divisor above, so the lead
      // absorbs its part.
      const auto rate = remove && m.documentId == targetId ? 0 : each;
      shares.push_back(Share{m.documentId, rate, true});
      given += rate;
    }
    if (add) {
      shares.push_back(Share{targetId, 3000, false});
      given += 3000;
    }
    // The lead's share is placed first and takes whatever the others were not given.
    shares.insert(shares.begin(), Share{lead->documentId, kRateBase - given, true});
    for (const auto& m : team) {
      // Inactive participants are listed with 0 so that the share list covers the whole team.
      if (m.status != "ACTIVE") shares.push_back(Share{m.documentId, 0, false});
    }
  }
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO collaboration_requests (document_id, request_no, order_id, request_type, "
      "status, requester_provider_id, target_provider_id, reason, shares, requested_at, "
      "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, sequenceNo(db, "collaboration_requests", "CR", scope.nowMs), *orderId,
      input.requestType, std::string(target ? "PENDING_INVITEE_RESPONSE" : "PENDING_ADMIN_REVIEW"),
      lead->providerId, target, input.reason, storedSharesJson(shares).dump(), scope.nowMs,
      scope.nowMs + kCollaborationTtlMs);
  return collaborationRequestById(db, documentId);
}

Json inviteeAnswersCollaborationRequest(const CommandScope& scope, const std::string& requestId,
                                        bool agree) {
  auto& db = scope.db;
  // Agreeing passes the request on to admin review. Declining ends it as REJECTED, with INVITEE as
  // the resolution source.
  const auto changed =
      agree
          ? db.run(
                "UPDATE collaboration_requests SET status = 'PENDING_ADMIN_REVIEW', "
                "invitee_responded_at = ?, version = version + 1 WHERE document_id = ? "
                "AND status = 'PENDING_INVITEE_RESPONSE'",
                scope.nowMs, requestId)
          : db.run(
                "UPDATE collaboration_requests SET status = 'REJECTED', invitee_responded_at = ?, "
                "resolution_source = 'INVITEE', resolution_reason = '受邀打手拒绝协作', "
                "version = version + 1 WHERE document_id = ? "
                "AND status = 'PENDING_INVITEE_RESPONSE'",
                scope.nowMs, requestId);
  if (changed != 1) {
    throw unprocessable("COLLABORATION_REQUEST_STATUS_INVALID", "该协作申请不在待受邀人响应状态");
  }
  return collaborationRequestById(db, requestId);
}

Json requesterCancelsCollaborationRequest(const CommandScope& scope, const std::string& requestId) {
  auto& db = scope.db;
  // The requester can cancel only while the invitee or the admin has yet to respond. The cancel
  // time is stored in reviewed_at.
  if (db.run("UPDATE collaboration_requests SET status = 'CANCELLED', resolution_source = "
             "'REQUESTER', reviewed_at = ?, version = version + 1 WHERE document_id = ? AND status "
             "IN ('PENDING_INVITEE_RESPONSE', 'PENDING_ADMIN_REVIEW')",
             scope.nowMs, requestId) != 1) {
    throw unprocessable("COLLABORATION_REQUEST_STATUS_INVALID", "该协作申请已结束，不能取消");
  }
  return collaborationRequestById(db, requestId);
}

// The bound is inclusive, so a request whose expires_at equals nowMs already expires. Only pending
// statuses move, and each moved row's version goes up.
void expireDueRequests(Database& db, std::int64_t nowMs) {
  db.run(
      "UPDATE provider_change_requests SET status = 'EXPIRED', version = version + 1 "
      "WHERE status = 'PENDING_OWNER' AND expires_at <= ?",
      nowMs);
  db.run(
      "UPDATE collaboration_requests SET status = 'TIMED_OUT', resolution_source = 'SYSTEM', "
      "reviewed_at = ?, version = version + 1 WHERE status IN ('PENDING_INVITEE_RESPONSE', "
      "'PENDING_ADMIN_REVIEW') AND expires_at <= ?",
      nowMs, nowMs);
}

void seedDemoRequests(Database& db, std::int64_t nowMs) {
  // Seeding runs only while no owner reassignment request exists and some order exists, so a
  // second call adds nothing.
  if (db.scalar("SELECT COUNT(*) FROM owner_reassignment_requests").value_or(0) > 0) return;
  if (db.scalar("SELECT COUNT(*) FROM orders").value_or(0) == 0) return;
  constexpr std::int64_t kHour = 3600LL * 1000;
  Transaction tx(db);
  // Collects the id column of any query. It is used for the provider list as well as for order
  // lists.
  const auto ordersIn = [&](const char* sql) {
    std::vector<std::int64_t> ids;
    auto st = db.prepare(sql);
    while (st.next()) ids.push_back(st.integer("id"));
    return ids;
  };
  const auto providerIds = ordersIn(
      "SELECT id FROM service_providers WHERE account_status = 'ACTIVE' AND work_status = "
      "'AVAILABLE' ORDER BY business_no");
  // With fewer than four available providers the function returns before any insert and never
  // reaches the commit.
  if (providerIds.size() < 4) return;

  // Owner requests: on orders served by one provider, in each status the console shows.
  const auto served = ordersIn(
      "SELECT o.id FROM orders o WHERE o.status IN ('WAITING_START', 'IN_PROGRESS', 'COMPLETED') "
      "AND o.service_provider_id IS NOT NULL ORDER BY o.status DESC, o.id DESC");
  struct OwnerSeed {
    const char* status;
    const char* reason;
    int hoursAgo;
  };
  constexpr std::array kOwnerSeeds = {
      OwnerSeed{"PENDING", "打手沟通态度差，希望更换打手", 2},
      OwnerSeed{"APPROVED", "打手连续两天没有上线，申请改派", 6},
      OwnerSeed{"REJECTED", "想换一个段位更高的打手", 30},
      OwnerSeed{"PENDING", "打手连跪三把，想换人", 1},
  };
  // The loop stops at whichever is shorter, the seed list or the served orders. The orders are
  // sorted by status descending, then newest first.
  for (std::size_t i = 0; i < kOwnerSeeds.size() && i < served.size(); ++i) {
    const auto& seed = kOwnerSeeds[i];
    const auto orderId = served[i];
    auto st = db.prepare("SELECT service_provider_id FROM orders WHERE id = ?");
    st.bindAll(orderId);
    st.next();
    const auto current = st.integer("service_provider_id");
    std::optional<std::int64_t> preferred;
    for (auto p : providerIds) {
      // The fourth seed (i == 3) never gets a preferred provider, so one pending request has none.
      if (p != current && i != 3) {
        preferred = p;
        break;
      }
    }
    // Decided seeds are answered one hour after they were requested.
    const auto at = nowMs - seed.hoursAgo * kHour;
    const bool decided = std::string(seed.status) != "PENDING";
    db.run(
        "INSERT INTO owner_reassignment_requests (document_id, request_no, order_id, "
        "current_provider_id, preferred_provider_id, reason, status, decision_reason, "
        "responded_by_name, requested_at, responded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), sequenceNo(db, "owner_reassignment_requests", "RR", at), orderId, current,
        preferred, std::string(seed.reason), std::string(seed.status),
        decided ? std::optional<std::string>(std::string(seed.status) == "APPROVED"
                                                 ? "核实打手确实长时间未上线，同意改派"
                                                 : "打手段位满足要求，暂不改派")
                : std::nullopt,
        decided ? std::optional<std::string>("调度员小林") : std::nullopt, at,
        decided ? std::optional(at + kHour) : std::nullopt);
  }

  // A provider who declined an order waiting for dispatch: bookable, yet no candidate of it.
  const auto free = ordersIn(
      "SELECT o.id FROM orders o LEFT JOIN order_facts f ON f.order_id = o.id WHERE o.status = "
      "'PENDING_ASSIGNMENT' AND f.designated_provider_id IS NULL ORDER BY o.id");
  // A rejected ASSIGN invitation from the first available provider is placed on the first
  // undesignated order waiting for dispatch.
  if (!free.empty()) {
    db.run(
        "INSERT INTO order_invitations (document_id, order_id, provider_id, invitation_type, "
        "status, created_at, expires_at, responded_at) VALUES (?, ?, ?, 'ASSIGN', 'REJECTED', ?, "
        "?, ?)",
        newDocumentId(), free.front(), providerIds.front(), nowMs - 20 * kHour, nowMs + 4 * kHour,
        nowMs - 18 * kHour);
  }

  // Change requests: orders waiting for dispatch that the owner locked to a provider.
  const auto designated = ordersIn(
      "SELECT o.id FROM orders o JOIN order_facts f ON f.order_id = o.id WHERE o.status = "
      "'PENDING_ASSIGNMENT' AND f.designated_provider_id IS NOT NULL ORDER BY o.id");
  struct ChangeSeed {
    const char* status;
    int requestedHoursAgo, expiresInHours;
    bool forced;
    const char* reason;
  };
  constexpr std::array kChangeSeeds = {
      ChangeSeed{"APPROVED", 3, 21, false, "老板指定的打手本周请假，建议更换"},
      ChangeSeed{"PENDING_OWNER", 2, 22, false, "指定打手已满单，建议老板改选"},
      ChangeSeed{"EXPIRED", 30, -6, false, "指定打手暂停接单，老板未及时回复"},
      ChangeSeed{"APPROVED", 40, -16, false, "指定打手段位不足，老板已同意更换"},
      ChangeSeed{"APPROVED", 50, -26, true, "老板电话确认同意更换，客服代为处理"},
      ChangeSeed{"REJECTED", 20, 4, false, "指定打手时间冲突"},
  };
  // The six seeds cycle over the designated orders. With none, the loop does not run.
  for (std::size_t i = 0; i < kChangeSeeds.size() && !designated.empty(); ++i) {
    const auto& seed = kChangeSeeds[i];
    const auto orderId = designated[i % designated.size()];
    auto st = db.prepare("SELECT designated_provider_id FROM order_facts WHERE order_id = ?");
    st.bindAll(orderId);
    st.next();
    const auto original = st.integer("designated_provider_id");
    // Each request of one order proposes another provider, so one proposal has one approval.
    std::vector<std::int64_t> others;
    for (auto p : providerIds) {
      if (p != original) others.push_back(p);
    }
    // Dividing by the number of orders gives each repeat on the same order the next provider. For
    // example, with two orders, seeds 0, 2 and 4 on the first order propose others[0], others[1]
    // and others[2].
    const auto proposed = others[(i / designated.size()) % others.size()];
    const auto at = nowMs - seed.requestedHoursAgo * kHour;
    const std::string status = seed.status;
    // A forced seed keeps its status but carries a forced note instead of an owner response. An
    // EXPIRED or pending seed carries neither.
    const bool answered = status == "APPROVED" || status == "REJECTED";
    db.run(
        "INSERT INTO provider_change_requests (document_id, request_no, order_id, "
        "original_provider_id, proposed_provider_id, reason, status, requested_by_name, "
        "requested_at, expires_at, response_note, responded_at, forced_reason, forced_by_name, "
        "forced_at) VALUES (?, ?, ?, ?, ?, ?, ?, '调度员小林', ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), sequenceNo(db, "provider_change_requests", "SC", at), orderId, original,
        proposed, std::string(seed.reason), status, at, nowMs + seed.expiresInHours * kHour,
        answered && !seed.forced
            ? std::optional<std::string>(status == "APPROVED" ? "同意更换" : "还是想等原打手")
            : std::nullopt,
        answered && !seed.forced ? std::optional(at + kHour) : std::nullopt,
        seed.forced ? std::optional<std::string>("老板电话同意，超时后客服代为确认") : std::nullopt,
        seed.forced ? std::optional<std::string>("客服主管阿宁") : std::nullopt,
        seed.forced ? std::optional(at + 2 * kHour) : std::nullopt);
  }

  // Collaboration requests: on orders in progress, each status once.
  const auto working = ordersIn(
      "SELECT o.id FROM orders o WHERE o.status IN ('IN_PROGRESS', 'WAITING_START') AND "
      "o.service_provider_id IS NOT NULL ORDER BY o.id DESC");
  struct CollaborationSeed {
    const char* type;
    const char* status;
    const char* source;
    const char* reason;
    int hoursAgo;
  };
  constexpr std::array kCollaborationSeeds = {
      CollaborationSeed{"ADD_COLLABORATOR", "PENDING_ADMIN_REVIEW", nullptr,
                        "老板要求加快进度，邀请队友一起打", 3},
      CollaborationSeed{"ADJUST_SHARES", "PENDING_ADMIN_REVIEW", nullptr,
                        "协作打手承担了更多对局，调整比例", 4},
      CollaborationSeed{"ADD_COLLABORATOR", "PENDING_INVITEE_RESPONSE", nullptr,
                        "需要一名辅助位协作", 1},
      CollaborationSeed{"ADD_COLLABORATOR", "APPLIED", "ADMIN", "双排上分需要队友", 30},
      CollaborationSeed{"ADD_COLLABORATOR", "REJECTED", "ADMIN", "想找朋友一起打", 26},
      CollaborationSeed{"ADD_COLLABORATOR", "TIMED_OUT", "SYSTEM", "邀请队友协作", 60},
      CollaborationSeed{"ADJUST_SHARES", "CANCELLED", "REQUESTER", "重新分配比例", 50},
  };
  // Seeds cycle over the in-progress or waiting orders, newest first.
  for (std::size_t i = 0; i < kCollaborationSeeds.size() && !working.empty(); ++i) {
    const auto& seed = kCollaborationSeeds[i];
    const auto orderId = working[i % working.size()];
    auto st = db.prepare("SELECT service_provider_id FROM orders WHERE id = ?");
    st.bindAll(orderId);
    st.next();
    const auto lead = st.integer("service_provider_id");
    const bool add = std::string(seed.type) == "ADD_COLLABORATOR";
    std::optional<std::int64_t> target;
    if (add) {
      // The search starts at offset i, so different seeds try different providers first. If every
      // provider is the lead or already on the team, the addition gets no target.
      for (std::size_t k = 0; k < providerIds.size(); ++k) {
        const auto p = providerIds[(i + k) % providerIds.size()];
        const bool inTeam = db.scalar(
                                  "SELECT COUNT(*) FROM order_participants WHERE order_id = ? AND "
                                  "provider_id = ?",
                                  orderId, p)
                                .value_or(0) > 0;
        if (p != lead && !inTeam) {
          target = p;
          break;
        }
      }
    }
    std::vector<Share> shares;
    for (const auto& m : teamOf(db, orderId)) {
      // afterSaleCountEnabled is used here only as a marker for the lead until the rates are set.
      shares.push_back(Share{m.documentId, 0, m.lead});
    }
    if (target) shares.push_back(Share{providerDocumentId(db, *target), 0, false});
    // The lead keeps 70% (or all but the others' parts), the rest shares 30%.
    const auto others = static_cast<std::int64_t>(shares.size()) - 1;
    std::int64_t given = 0;
    for (auto& s : shares) {
      if (s.afterSaleCountEnabled || others == 0) continue;
      s.rateBps = 3000 / others;
      given += s.rateBps;
    }
    for (auto& s : shares) {
      if (s.afterSaleCountEnabled) s.rateBps = kRateBase - given;
    }
    const auto at = nowMs - seed.hoursAgo * kHour;
    const std::string status = seed.status;
    // invitee_responded_at is set only for seeds with a target that are past the invitee stage.
    const bool answered = status != "PENDING_INVITEE_RESPONSE" && target;
    // A seed with a resolution source is the ended kind and gets reviewed_at and
    // resolution_source. Only ADMIN resolutions get a reviewer name.
    const bool ended = seed.source != nullptr;
    db.run(
        "INSERT INTO collaboration_requests (document_id, request_no, order_id, request_type, "
        "status, requester_provider_id, target_provider_id, reason, shares, requested_at, "
        "expires_at, invitee_responded_at, reviewed_at, resolution_source, reviewed_by_name, "
        "resolution_reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), sequenceNo(db, "collaboration_requests", "CR", at), orderId,
        std::string(seed.type), status, lead, target, std::string(seed.reason),
        storedSharesJson(shares).dump(), at, at + kCollaborationTtlMs,
        answered ? std::optional(at + kHour) : std::nullopt,
        ended ? std::optional(at + 2 * kHour) : std::nullopt,
        ended ? std::optional<std::string>(seed.source) : std::nullopt,
        ended && std::string(seed.source) == "ADMIN" ? std::optional<std::string>("调度员小林")
                                                     : std::nullopt,
        status == "REJECTED" ? std::optional<std::string>("该订单无需协作打手") : std::nullopt);
    // This must be read before the file insert below, which replaces the last insert id.
    const auto requestId = db.lastInsertId();
    // Only the first two seeds, both awaiting admin review, get an attached image.
    if (i < 2) {
      // A screenshot the requester attached.
      const auto png = makePng(64, 40, static_cast<int>(i));
      db.run(
          "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
          "size_bytes, width, height, purpose, content, created_at) "
          "VALUES (?, ?, ?, 'IMAGE', 'image/png', ?, 64, 40, 'COLLABORATION_ATTACHMENT', ?, ?)",
          newDocumentId(), "CA-" + sequenceNo(db, "business_files", "F", at), orderId,
          static_cast<std::int64_t>(png.size()), png, at);
      // The link ties the just-inserted file to the collaboration request row, which is what
      // filesOf reads.
      db.run(
          "INSERT INTO order_file_links (file_id, owner_kind, owner_id, sort_order) "
          "VALUES (?, 'COLLABORATION_REQUEST', ?, 0)",
          db.lastInsertId(), requestId);
    }
  }
  // All seeded rows become visible together, and only if every earlier step succeeded.
  tx.commit();
}

}  // namespace krov::devapi::orders
