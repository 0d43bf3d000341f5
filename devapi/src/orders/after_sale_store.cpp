/*
 * Stores after-sales cases in the database and runs their commands. A case is read together with
 * its order and owner into a CaseRow that carries the API JSON; list, detail and every command
 * return that shape. Admin commands (accept, add record, decide, approve) load the case through
 * Command with kAfterSaleCases, check the state rules from after_sale_rules and the expected
 * version, update the case, then write a record, copy the summary into order_facts and audit. A
 * refund is previewed first, and decideCase recomputes the plan and insists on the previewed hash.
 * Above kSecondApprovalThresholdMinor the plan waits for a different admin in approveRefund, and
 * otherwise it is booked at once. Owners open cases and parties add evidence without the version
 * check, and seedDemoCases fills demo data.
 */
#include "orders/after_sale_store.h"

#include <algorithm>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/completion_store.h"
#include "orders/order_rows.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// One hour in milliseconds, used only to space out demo timestamps.
constexpr std::int64_t kHour = 3600LL * 1000;

// This is the shared SELECT for one case, and callers append their own WHERE. o.id is aliased to
// order_row_id so that it does not collide with c.id.
constexpr const char* kCaseColumns = R"sql(
SELECT c.id, c.document_id, c.case_no, c.status, c.issue_type, c.description,
  c.assigned_admin_name, c.opened_at, c.accepted_at, c.version, c.resolution_type, c.liability,
  c.order_status_before, o.id AS order_row_id, o.document_id AS order_document_id, o.order_no,
  ow.nickname AS owner_name
FROM after_sale_cases c
JOIN orders o ON o.id = c.order_id
JOIN owners ow ON ow.id = o.owner_id
)sql";

// orderId is the order's row id and is used for joins and updates. orderDocumentId is the public
// id that appears in the JSON.
struct CaseRow {
  std::int64_t id = 0, orderId = 0, version = 0;
  std::string documentId, caseNo, status, orderDocumentId, orderNo, orderStatusBefore;
  std::optional<std::string> issueType, assignedName, resolutionType;
  // This holds the prebuilt API representation. Commands return a fresh caseDetail instead of this
  // snapshot, which was taken before their writes.
  Json json;
};

CaseRow readCase(const Statement& st) {
  CaseRow row;
  row.id = st.integer("id");
  row.orderId = st.integer("order_row_id");
  row.version = st.integer("version");
  row.documentId = st.text("document_id");
  row.caseNo = st.text("case_no");
  row.status = st.text("status");
  row.orderDocumentId = st.text("order_document_id");
  row.orderNo = st.text("order_no");
  row.orderStatusBefore = st.text("order_status_before");
  row.issueType = st.optText("issue_type");
  row.assignedName = st.optText("assigned_admin_name");
  row.resolutionType = st.optText("resolution_type");
  // Millisecond timestamps become ISO strings, and nullable columns go through textJson and
  // timeJson.
  row.json = {{"documentId", row.documentId},
              {"caseNo", row.caseNo},
              {"version", row.version},
              {"orderId", row.orderDocumentId},
              {"orderNo", row.orderNo},
              {"status", row.status},
              {"issueType", textJson(row.issueType)},
              {"assignedAdminNameSnapshot", textJson(row.assignedName)},
              {"openedAt", isoFromMs(st.integer("opened_at"))},
              {"acceptedAt", timeJson(st.optInteger("accepted_at"))},
              {"description", textJson(st.optText("description"))},
              {"resolutionType", textJson(row.resolutionType)},
              {"liability", textJson(st.optText("liability"))},
              {"owner", {{"displayName", st.text("owner_name")}}}};
  return row;
}

// Returns nullopt when no case has that document id. It serves both as the Command loader and for
// direct lookups.
std::optional<CaseRow> findCase(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kCaseColumns) + " WHERE c.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return readCase(st);
}

// Plans are listed newest first by row id, and amounts are given as strings.
Json refundPlansOf(Database& db, std::int64_t caseId) {
  Json plans = Json::array();
  auto st = db.prepare(
      "SELECT plan_hash, status, refund_amount_minor, resolution_type FROM "
      "after_sale_refund_plans WHERE case_id = ? ORDER BY id DESC");
  st.bindAll(caseId);
  while (st.next()) {
    plans.push_back({{"planHash", st.text("plan_hash")},
                     {"status", st.text("status")},
                     {"resolutionType", st.text("resolution_type")},
                     {"refundAmountMinor", std::to_string(st.integer("refund_amount_minor"))}});
  }
  return plans;
}

// The order's after-sales summary follows its case.
void mirrorSummary(Database& db, std::int64_t caseId) {
  // This runs after each write that changes a case. The summary renames assigned_admin_name to
  // assignedOperatorName.
  auto st = db.prepare(
      "SELECT order_id, status, case_no, issue_type, assigned_admin_name, resolution_type "
      "FROM after_sale_cases WHERE id = ?");
  st.bindAll(caseId);
  if (!st.next()) return;
  Json summary = {{"status", st.text("status")},
                  {"caseNo", st.text("case_no")},
                  {"issueType", textJson(st.optText("issue_type"))},
                  {"assignedOperatorName", textJson(st.optText("assigned_admin_name"))},
                  {"resolutionType", textJson(st.optText("resolution_type"))}};
  const auto orderId = st.integer("order_id");
  // The INSERT OR IGNORE makes sure the order_facts row exists; without it, the UPDATE would touch
  // nothing for an order that has no facts row yet.
  db.run("INSERT OR IGNORE INTO order_facts (order_id) VALUES (?)", orderId);
  db.run("UPDATE order_facts SET after_sale_summary = ? WHERE order_id = ?", summary.dump(),
         orderId);
}

// The previous status is read first so the status history records both ends. refundMinor is added
// to refunded_minor and defaults to 0 for moves that are not refunds, and each move raises the
// order's version.
void moveOrder(Database& db, std::int64_t orderId, const std::string& to, std::int64_t nowMs,
               const std::string& reason, const std::optional<std::string>& actor,
               std::int64_t refundMinor = 0) {
  auto st = db.prepare("SELECT status FROM orders WHERE id = ?");
  st.bindAll(orderId);
  st.next();
  const auto from = st.text("status");
  db.run(
      "UPDATE orders SET status = ?, refunded_minor = refunded_minor + ?, version = version + 1, "
      "updated_at = ? WHERE id = ?",
      to, refundMinor, nowMs, orderId);
  recordStatusChange(db, orderId, from, to, nowMs, reason, actor);
}

// The record is inserted first, then one link per file, with sort_order 0, 1, 2 and so on in the
// order the ids are given.
void insertRecord(Database& db, std::int64_t caseId, const std::string& type,
                  const std::string& visibility, const std::string& actor,
                  const std::string& content, std::int64_t nowMs,
                  const std::vector<std::int64_t>& fileIds = {}) {
  db.run(
      "INSERT INTO after_sale_records (document_id, case_id, record_type, visibility, actor_name, "
      "content, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      newDocumentId(), caseId, type, visibility, actor, content, nowMs);
  // The id has to be read straight after the insert, because the link rows below refer to it.
  const auto recordId = db.lastInsertId();
  std::int64_t position = 0;
  for (auto fileId : fileIds) {
    db.run(
        "INSERT INTO order_file_links (file_id, owner_kind, owner_id, sort_order) "
        "VALUES (?, 'AFTER_SALE_RECORD', ?, ?)",
        fileId, recordId, position++);
  }
}

// Every provider who ever served the order (assigned, participant, either side of a dispatch).
std::vector<std::string> servedBy(Database& db, std::int64_t orderId) {
  // ?1 is bound once and reused in every branch. The union covers participants, both sides of each
  // reassignment and the current provider. A NULL provider id from any branch matches no row, and
  // DISTINCT with ORDER BY gives each business number once, sorted.
  auto st = db.prepare(R"sql(
SELECT DISTINCT business_no FROM service_providers WHERE id IN (
  SELECT provider_id FROM order_participants WHERE order_id = ?1
  UNION SELECT from_provider_id FROM order_assignments WHERE order_id = ?1
  UNION SELECT to_provider_id FROM order_assignments WHERE order_id = ?1
  UNION SELECT service_provider_id FROM orders WHERE id = ?1) ORDER BY business_no
)sql");
  st.bindAll(orderId);
  std::vector<std::string> out;
  while (st.next()) out.push_back(st.text("business_no"));
  return out;
}

// Returns nullopt when the order has no facts row or no designated provider, since the inner join
// drops the row in either case.
std::optional<std::string> designatedOf(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT sp.business_no FROM order_facts f JOIN service_providers sp ON sp.id = "
      "f.designated_provider_id WHERE f.order_id = ?");
  st.bindAll(orderId);
  return st.next() ? std::optional(st.text("business_no")) : std::nullopt;
}

// refundable is paid minus already refunded. For example, paid 20000 with 5000 refunded leaves
// 15000, so a partial amount of 15000 passes and 15001 is refused. Only partial refunds check the
// amount and the rates; a full refund only needs something left to refund.
RefundPlan planFor(Database& db, const CaseRow& c, const RefundParams& p) {
  const bool full = p.resolutionType == "FULL_REFUND";
  auto amounts = db.prepare("SELECT paid_minor, refunded_minor FROM orders WHERE id = ?");
  amounts.bindAll(c.orderId);
  amounts.next();
  const auto refundable = amounts.integer("paid_minor") - amounts.integer("refunded_minor");
  if (!full) {
    const auto amount = p.approvedRefundAmountMinor.value_or(0);
    if (amount <= 0 || amount > refundable) {
      throw unprocessable("AFTER_SALE_REFUND_AMOUNT_INVALID", "退款金额须大于 0 且不超过可退金额",
                          Json{{"refundableMinor", std::to_string(refundable)}});
    }
    if (auto refusal =
            ratesRefusal(p.rates, servedBy(db, c.orderId), designatedOf(db, c.orderId))) {
      throw *refusal;
    }
  } else if (refundable <= 0) {
    throw unprocessable("AFTER_SALE_REFUND_AMOUNT_INVALID", "订单没有可退金额");
  }
  RefundPlanInput input;
  input.caseId = c.documentId;
  input.caseVersion = c.version;
  input.resolutionType = p.resolutionType;
  input.refundableMinor = refundable;
  // A full refund drops amount, post action and rates, so its hash does not depend on those
  // request fields.
  input.approvedRefundAmountMinor = full ? std::nullopt : p.approvedRefundAmountMinor;
  input.postRefundAction = full ? std::nullopt : p.postRefundAction;
  input.rates = full ? std::vector<ProviderRate>{} : p.rates;
  // The pool and the per-provider shares come from the order's settlement preview. Without a
  // preview object the pool stays 0, there are no shares, and the pool after is 0.
  const auto order = orderDetail(db, c.orderDocumentId, Viewer{false});
  const auto& preview = order["settlementPreview"];
  if (preview.is_object()) {
    input.poolBeforeMinor =
        std::stoll(preview["estimatedServiceProviderSettlementTotalMinor"].get<std::string>());
    for (const auto& a : preview["allocations"]) {
      // An allocation with no provider object is skipped. Its amount still counts in the pool
      // total, but no rate can reverse it.
      if (!a["serviceProvider"].is_object()) continue;
      input.shares.push_back({a["serviceProvider"]["serviceProviderNo"].get<std::string>(),
                              std::stoll(a["estimatedSettlementAmountMinor"].get<std::string>())});
    }
  }
  return computeRefundPlan(input);
}

// The refund takes effect: the order is refunded, the plan booked, the case resolved.
void bookRefund(Database& db, const CaseRow& c, std::int64_t planId, std::int64_t amountMinor,
                bool full, std::int64_t nowMs, const std::string& actor) {
  // The plan is marked BOOKED before the order moves. The move adds amountMinor to refunded_minor,
  // and a full refund sets REFUNDED rather than PARTIALLY_REFUNDED.
  db.run("UPDATE after_sale_refund_plans SET status = 'BOOKED' WHERE id = ?", planId);
  moveOrder(db, c.orderId, full ? "REFUNDED" : "PARTIALLY_REFUNDED", nowMs,
            "售后退款已入账（" + c.caseNo + "）", actor, amountMinor);
}

}  // namespace

// Gives Command the table, its document-id column, the request field name, and the not-found and
// version-conflict codes and messages it uses for cases.
const VersionedTable kAfterSaleCases{"after_sale_cases",
                                     "document_id",
                                     "caseId",
                                     "AFTER_SALE_NOT_FOUND",
                                     "售后工单不存在",
                                     "AFTER_SALE_VERSION_CONFLICT",
                                     "售后工单已被更新，请刷新后重试"};

CaseFilter parseCaseFilter(const Request& request) {
  CaseFilter f;
  f.keyword = textParam(request, "keyword", 64);
  f.status = textParam(request, "status", 64);
  // An unknown status is refused with 400 here instead of just returning an empty list.
  if (f.status && !isAfterSaleStatus(*f.status)) {
    throw badRequest("VALIDATION_ERROR", "售后状态不正确", Json{{"field", "status"}});
  }
  f.issueType = textParam(request, "issueType", 64);
  return f;
}

PageOf listCases(Database& db, const CaseFilter& filter, const PageRequest& page) {
  SqlWhere where;
  // This is a case-insensitive substring match on either the case number or the order number, so
  // the keyword is bound twice.
  if (filter.keyword) {
    where.add("instr(upper(c.case_no), upper(?)) > 0 OR instr(upper(o.order_no), upper(?)) > 0",
              {*filter.keyword, *filter.keyword});
  }
  if (filter.status) where.add("c.status = ?", {*filter.status});
  if (filter.issueType) where.add("c.issue_type = ?", {*filter.issueType});
  PageOf out;
  // The count joins only orders, because every filter refers to c or o alone.
  auto count = db.prepare(
      "SELECT COUNT(*) AS total FROM after_sale_cases c JOIN orders o ON o.id = c.order_id" +
      where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  auto st = db.prepare(std::string(kCaseColumns) + where.sql() +
                       " ORDER BY c.opened_at DESC, c.id DESC LIMIT ? OFFSET ?");
  // The filter values are bound first, then pageSize and offset, in the order their placeholders
  // appear.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) out.items.push_back(readCase(st).json);
  return out;
}

Json caseDetail(Database& db, const std::string& caseId) {
  auto found = findCase(db, caseId);
  if (!found) throw notFound("AFTER_SALE_NOT_FOUND", "售后工单不存在", Json{{"caseId", caseId}});
  auto json = found->json;
  Json records = Json::array();
  // Records come in chronological order with id as the tiebreak, and each one carries its own
  // attachments.
  auto st = db.prepare(
      "SELECT id, document_id, record_type, visibility, actor_name, content, created_at FROM "
      "after_sale_records WHERE case_id = ? ORDER BY created_at, id");
  st.bindAll(found->id);
  while (st.next()) {
    records.push_back({{"documentId", st.text("document_id")},
                       {"recordType", st.text("record_type")},
                       {"visibility", st.text("visibility")},
                       {"actorName", textJson(st.optText("actor_name"))},
                       {"createdAt", isoFromMs(st.integer("created_at"))},
                       {"content", st.text("content")},
                       {"attachments", filesOf(db, "AFTER_SALE_RECORD", st.integer("id"))}});
  }
  json["records"] = std::move(records);
  json["refundPlans"] = refundPlansOf(db, found->id);
  return json;
}

std::int64_t countActiveCases(Database& db) {
  // This counts every case whose status is not one of the three final ones.
  return db
      .scalar(
          "SELECT COUNT(*) FROM after_sale_cases WHERE status NOT IN ('RESOLVED', 'REJECTED', "
          "'CLOSED')")
      .value_or(0);
}

Json acceptCase(const CommandScope& scope, const std::string& caseId, const AcceptInput& in) {
  auto& db = scope.db;
  Command command(scope, kAfterSaleCases, caseId);
  const auto c = command.load(findCase);
  // The state check comes before the version check, so a case that is already accepted reports the
  // state conflict even when the version is stale.
  command.require(acceptRefusal(c.status));
  command.expectVersion(in.expectedVersion, c.version);
  // The assignee id arrives as a string and is compared with the actor's numeric id as text, so an
  // admin can only accept a case for themselves.
  if (in.assignedAdminId != std::to_string(scope.actorId)) {
    throw unprocessable("AFTER_SALE_ASSIGNEE_INVALID", "只能由当前客服账号受理并负责该售后工单");
  }
  command.update(
      "status = 'ACCEPTED', assigned_admin_id = ?, assigned_admin_name = ?, accepted_at = ?, "
      "updated_at = ?",
      scope.actorId, scope.actorName, scope.nowMs, scope.nowMs);
  if (!in.note.empty()) {
    insertRecord(db, c.id, "ADMIN_NOTE", in.noteVisibility, scope.actorName, in.note, scope.nowMs);
  }
  // The summary is copied after the update so that it reads the new status and assignee.
  mirrorSummary(db, c.id);
  command.audit(AuditEntry{"AFTER_SALE", "AFTER_SALE_ACCEPTED", "after-sale", "", in.note,
                           Json{{"status", c.status}}, Json{{"status", "ACCEPTED"}}});
  return caseDetail(db, caseId);
}

Json addCaseRecord(const CommandScope& scope, const std::string& caseId, const RecordInput& in) {
  auto& db = scope.db;
  Command command(scope, kAfterSaleCases, caseId);
  const auto c = command.load(findCase);
  command.require(recordRefusal(c.status));
  command.expectVersion(in.expectedVersion, c.version);
  // At most 9 attachments are allowed. Each one must be a business file of this same order and is
  // resolved to its row id before anything is written, so a bad id leaves the case untouched.
  if (in.attachmentFileIds.size() > 9) {
    throw unprocessable("AFTER_SALE_ATTACHMENT_INVALID", "附件最多 9 个");
  }
  std::vector<std::int64_t> fileIds;
  for (const auto& id : in.attachmentFileIds) {
    const auto fileId = db.scalar(
        "SELECT id FROM business_files WHERE document_id = ? AND order_id = ?", id, c.orderId);
    if (!fileId) {
      throw unprocessable("AFTER_SALE_ATTACHMENT_INVALID", "附件不是该售后订单的业务文件",
                          Json{{"fileId", id}});
    }
    fileIds.push_back(*fileId);
  }
  command.update("status = ?, updated_at = ?", in.nextStatus, scope.nowMs);
  insertRecord(db, c.id, in.recordType, in.visibility, scope.actorName, in.content, scope.nowMs,
               fileIds);
  mirrorSummary(db, c.id);
  command.audit(AuditEntry{"AFTER_SALE", "AFTER_SALE_RECORD_ADDED", "after-sale", "", in.content,
                           Json{{"status", c.status}}, Json{{"status", in.nextStatus}}});
  return caseDetail(db, caseId);
}

// This is read-only and goes without Command. It applies the same state and version checks as
// decideCase, so the hash it returns is the one a decision on that version must reproduce.
Json previewRefund(Database& db, const std::string& caseId, const RefundParams& p) {
  const auto c = findCase(db, caseId);
  if (!c) throw notFound("AFTER_SALE_NOT_FOUND", "售后工单不存在", Json{{"caseId", caseId}});
  if (auto refusal = decisionRefusal(c->status)) throw *refusal;
  if (p.expectedVersion != c->version) {
    throw conflict("AFTER_SALE_VERSION_CONFLICT", "售后工单已被更新，请刷新后重试",
                   Json{{"currentVersion", c->version}});
  }
  const auto plan = planFor(db, *c, p);
  return Json{{"orderNo", c->orderNo},
              {"refundAmountMinor", std::to_string(plan.refundAmountMinor)},
              {"settlementPoolBeforeMinor", std::to_string(plan.poolBeforeMinor)},
              {"settlementPoolAfterMinor", std::to_string(plan.poolAfterMinor)},
              {"planHash", plan.planHash}};
}

Json decideCase(const CommandScope& scope, const std::string& caseId, const DecisionInput& in) {
  auto& db = scope.db;
  Command command(scope, kAfterSaleCases, caseId);
  const auto c = command.load(findCase);
  command.require(decisionRefusal(c.status));
  command.expectVersion(in.expectedVersion, c.version);
  const auto now = scope.nowMs;
  std::string to;
  // Without a refund, CONTINUE_SERVICE resolves the case and puts the order back in progress. Any
  // other resolution rejects the case and restores the order status saved when the case was
  // opened.
  if (!in.refund) {
    const bool continueService = in.resolutionType == "CONTINUE_SERVICE";
    to = continueService ? "RESOLVED" : "REJECTED";
    moveOrder(db, c.orderId, continueService ? "IN_PROGRESS" : c.orderStatusBefore, now,
              in.resolutionNote, scope.actorName);
  } else {
    // The plan is recomputed from current data. A change in the pool, refundable amount, rates or
    // case version since the preview alters the hash and is refused.
    const auto plan = planFor(db, c, *in.refund);
    if (plan.planHash != in.previewPlanHash) {
      throw unprocessable("AFTER_SALE_PLAN_HASH_MISMATCH",
                          "退款方案与预演不一致，请重新生成退款预演");
    }
    // Only amounts strictly above the threshold wait: 10000 fen books at once, while 10001 goes to
    // PENDING_APPROVAL and the case to AWAITING_SECOND_APPROVAL.
    const bool high = plan.refundAmountMinor > kSecondApprovalThresholdMinor;
    Json rates = Json::array();
    // The rates are stored as they arrived in the request, without sorting.
    for (const auto& r : in.refund->rates) {
      rates.push_back({{"serviceProviderNo", r.serviceProviderNo}, {"rateBps", r.rateBps}});
    }
    db.run(
        "INSERT INTO after_sale_refund_plans (document_id, case_id, plan_hash, status, "
        "resolution_type, refund_amount_minor, post_action, rates, liability, note, "
        "decided_by_admin_id, pool_before_minor, pool_after_minor, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), c.id, plan.planHash, std::string(high ? "PENDING_APPROVAL" : "APPROVED"),
        in.resolutionType, plan.refundAmountMinor, in.refund->postRefundAction, rates.dump(),
        in.liability, in.resolutionNote, scope.actorId, plan.poolBeforeMinor, plan.poolAfterMinor,
        now);
    const auto planId = db.lastInsertId();
    if (high) {
      to = "AWAITING_SECOND_APPROVAL";
    } else {
      // A plan below the threshold is inserted as APPROVED, and bookRefund marks it BOOKED
      // straight away.
      to = "RESOLVED";
      bookRefund(db, c, planId, plan.refundAmountMinor, in.resolutionType == "FULL_REFUND", now,
                 scope.actorName);
    }
  }
  // The case update comes after the plan and order writes, and sets the status chosen in the
  // branch above.
  command.update(
      "status = ?, resolution_type = ?, liability = ?, resolution_note = ?, "
      "updated_at = ?",
      to, in.resolutionType, in.liability, in.resolutionNote, now);
  mirrorSummary(db, c.id);
  command.audit(AuditEntry{"AFTER_SALE", "AFTER_SALE_DECIDED", "after-sale", "", in.resolutionNote,
                           Json{{"status", c.status}},
                           Json{{"status", to}, {"resolutionType", in.resolutionType}}});
  return caseDetail(db, caseId);
}

Json approveRefund(const CommandScope& scope, const std::string& caseId, const ApprovalInput& in) {
  auto& db = scope.db;
  Command command(scope, kAfterSaleCases, caseId);
  const auto c = command.load(findCase);
  // Only the newest pending plan is considered, and awaiting is false when none exists.
  auto plan = db.prepare(
      "SELECT id, plan_hash, refund_amount_minor, resolution_type, decided_by_admin_id FROM "
      "after_sale_refund_plans WHERE case_id = ? AND status = 'PENDING_APPROVAL' "
      "ORDER BY id DESC LIMIT 1");
  plan.bindAll(c.id);
  const bool awaiting = plan.next();
  // The refusal is checked before any plan column is read, so the reads below run only once a
  // pending plan was found.
  command.require(approvalRefusal(c.status, awaiting));
  command.expectVersion(in.expectedVersion, c.version);
  // The admin who decided may not review: a match gives 403. A NULL decider never equals the
  // actor.
  if (plan.optInteger("decided_by_admin_id") == scope.actorId) {
    throw ApiFailure(403, "ADMIN_DUTY_CONFLICT", "您已作出该退款决策，不能再复核同一退款方案");
  }
  if (plan.text("plan_hash") != in.planHash) {
    throw unprocessable("AFTER_SALE_PLAN_HASH_MISMATCH", "planHash 与待复核的退款方案不一致");
  }
  const auto planId = plan.integer("id");
  const auto amount = plan.integer("refund_amount_minor");
  const bool full = plan.text("resolution_type") == "FULL_REFUND";
  std::string to;
  if (in.approve) {
    to = "RESOLVED";
    bookRefund(db, c, planId, amount, full, scope.nowMs, scope.actorName);
  } else {
    // A rejected plan sends the case back to INVESTIGATING, which decisionRefusal accepts, so a
    // new decision can be made.
    to = "INVESTIGATING";
    db.run("UPDATE after_sale_refund_plans SET status = 'REJECTED' WHERE id = ?", planId);
  }
  command.update("status = ?, updated_at = ?", to, scope.nowMs);
  mirrorSummary(db, c.id);
  command.audit(AuditEntry{"AFTER_SALE",
                           in.approve ? "AFTER_SALE_REFUND_APPROVED" : "AFTER_SALE_REFUND_REJECTED",
                           "after-sale", "", in.reason, Json{{"status", c.status}},
                           Json{{"status", to}, {"planHash", in.planHash}}});
  return caseDetail(db, caseId);
}

namespace {

std::int64_t insertCase(Database& db, std::int64_t orderId, const std::string& orderStatus,
                        const std::string& issueType, const std::string& description,
                        std::int64_t openedAt) {
  // The case number is the count of cases plus one, offset by 70000000. For example, with 5 cases
  // the next is AS70000006.
  const auto seq = db.scalar("SELECT COUNT(*) + 1 FROM after_sale_cases").value_or(1);
  char caseNo[32];
  std::snprintf(caseNo, sizeof caseNo, "AS%08lld", static_cast<long long>(70000000 + seq));
  // Every new case starts as SUBMITTED with updated_at equal to opened_at. order_status_before
  // keeps the order's status for restoring it if the case is rejected.
  db.run(
      "INSERT INTO after_sale_cases (document_id, case_no, order_id, status, issue_type, "
      "description, order_status_before, opened_at, updated_at) "
      "VALUES (?, ?, ?, 'SUBMITTED', ?, ?, ?, ?, ?)",
      newDocumentId(), std::string(caseNo), orderId, issueType, description, orderStatus, openedAt,
      openedAt);
  return db.lastInsertId();
}

}  // namespace

Json ownerOpenCase(const CommandScope& scope, const std::string& orderId,
                   const std::string& issueType, const std::string& description) {
  auto& db = scope.db;
  auto st = db.prepare("SELECT id, status FROM orders WHERE document_id = ?");
  st.bindAll(orderId);
  if (!st.next()) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  const auto id = st.integer("id");
  const auto status = st.text("status");
  // Only one case that is not final may exist per order; a second one gets 409.
  if (db.scalar("SELECT COUNT(*) FROM after_sale_cases WHERE order_id = ? AND status NOT IN "
                "('RESOLVED', 'REJECTED', 'CLOSED')",
                id)
          .value_or(0) > 0) {
    throw conflict("AFTER_SALE_ALREADY_OPEN", "该订单已有进行中的售后工单");
  }
  const auto caseId = insertCase(db, id, status, issueType, description, scope.nowMs);
  moveOrder(db, id, "AFTER_SALE_PROCESSING", scope.nowMs, "老板发起售后：" + description,
            scope.actorName);
  mirrorSummary(db, caseId);
  // insertCase returns the row id, and caseDetail needs the document id, so it is read back here.
  auto doc = db.prepare("SELECT document_id FROM after_sale_cases WHERE id = ?");
  doc.bindAll(caseId);
  doc.next();
  return caseDetail(db, doc.text("document_id"));
}

Json partyAddEvidence(const CommandScope& scope, const std::string& caseId, bool owner,
                      const std::string& content) {
  auto& db = scope.db;
  const auto c = findCase(db, caseId);
  if (!c) throw notFound("AFTER_SALE_NOT_FOUND", "售后工单不存在");
  // Parties skip Command and the version check, so only the final-status rule applies.
  if (auto refusal = recordRefusal(c->status)) throw *refusal;
  const auto file = storeDemoFile(db, c->orderId, "AFTER_SALE_EVIDENCE", false,
                                  static_cast<int>(c->id), scope.nowMs);
  insertRecord(db, c->id, owner ? "OWNER_EVIDENCE" : "SERVICE_PROVIDER_EVIDENCE", "ALL_PARTIES",
               owner ? "老板" : "打手", content, scope.nowMs, {file});
  // The version is raised directly, so an admin's expected version or previewed plan from before
  // this evidence becomes stale.
  db.run("UPDATE after_sale_cases SET version = version + 1, updated_at = ? WHERE id = ?",
         scope.nowMs, c->id);
  return caseDetail(db, caseId);
}

// Each pick takes the Nth order (by id) in a given order status and gives it a case in the listed
// case status, skipping picks with no such order. Statuses are written directly, past the command
// rules.
void seedDemoCases(Database& db, std::int64_t nowMs) {
  struct Pick {
    const char* orderStatus;
    int offset;
    const char* caseStatus;
    const char* issueType;
  };
  const Pick picks[] = {
      {"AFTER_SALE_PROCESSING", 0, "SUBMITTED", "DELIVERY_MISMATCH"},
      {"AFTER_SALE_PROCESSING", 1, "ACCEPTED", "ACCOUNT_SECURITY"},
      {"AFTER_SALE_PROCESSING", 2, "AWAITING_OWNER_EVIDENCE", "PROGRESS_DISPUTE"},
      {"AFTER_SALE_PROCESSING", 3, "INVESTIGATING", "OVERDUE"},
      {"REFUND_PENDING", 0, "AWAITING_SERVICE_PROVIDER_EVIDENCE", "SERVICE_ATTITUDE"},
      {"REFUND_PENDING", 1, "DECIDED", "OTHER"},
      {"REFUND_PENDING", 2, "AWAITING_SECOND_APPROVAL", "DELIVERY_MISMATCH"},
      {"REFUND_PENDING", 3, "AWAITING_EXTERNAL_REFUND", "DELIVERY_MISMATCH"},
      {"PARTIALLY_REFUNDED", 0, "RESOLVED", "PROGRESS_DISPUTE"},
      {"REFUNDED", 0, "RESOLVED", "DELIVERY_MISMATCH"},
      {"COMPLETED", 2, "REJECTED", "SERVICE_ATTITUDE"},
      {"COMPLETED", 3, "CLOSED", ""},
  };
  const auto support = db.scalar("SELECT id FROM admin_users WHERE email = 'support@krov.local'");
  const auto finance = db.scalar("SELECT id FROM admin_users WHERE email = 'finance@krov.local'");
  int n = 0;
  for (const auto& p : picks) {
    auto st = db.prepare("SELECT id FROM orders WHERE status = ? ORDER BY id LIMIT 1 OFFSET ?");
    st.bindAll(std::string(p.orderStatus), static_cast<std::int64_t>(p.offset));
    if (!st.next()) continue;
    const auto orderId = st.integer("id");
    // n counts only the cases actually created, so they open an hour apart starting 30 hours
    // before nowMs.
    const auto openedAt = nowMs - (30 - n) * kHour;
    ++n;
    const std::string status = p.caseStatus;
    // Every case of the demo was opened on a completed order.
    const auto caseId =
        insertCase(db, orderId, "COMPLETED", p.issueType,
                   "老板反馈：实际段位与约定目标不符，要求平台核实处理。", openedAt);
    // An empty issue type in a pick is stored as NULL after the insert.
    if (!*p.issueType) db.run("UPDATE after_sale_cases SET issue_type = NULL WHERE id = ?", caseId);
    // Every case past SUBMITTED gets an assignee, an acceptance time an hour after opening, and an
    // acceptance note.
    if (status != "SUBMITTED") {
      db.run(
          "UPDATE after_sale_cases SET status = ?, assigned_admin_id = ?, assigned_admin_name = "
          "'客服小周', accepted_at = ? WHERE id = ?",
          status, support, openedAt + kHour, caseId);
      insertRecord(db, caseId, "ADMIN_NOTE", "ALL_PARTIES", "客服小周",
                   "已受理，正在联系双方核实对局记录。", openedAt + kHour);
    }
    if (status == "AWAITING_OWNER_EVIDENCE") {
      insertRecord(db, caseId, "REQUEST_OWNER_EVIDENCE", "OWNER_ADMIN", "客服小周",
                   "请老板补充当前段位截图。", openedAt + 2 * kHour);
    }
    if (status == "AWAITING_SERVICE_PROVIDER_EVIDENCE") {
      insertRecord(db, caseId, "REQUEST_SERVICE_PROVIDER_EVIDENCE", "SERVICE_PROVIDER_ADMIN",
                   "客服小周", "请打手补充完整对局录屏。", openedAt + 2 * kHour);
    }
    if (status == "INVESTIGATING") {
      const auto file = storeDemoFile(db, orderId, "AFTER_SALE_EVIDENCE", false, n, openedAt);
      insertRecord(db, caseId, "OWNER_EVIDENCE", "ALL_PARTIES", "老板",
                   "补充段位截图，显示仍为钻石段位。", openedAt + 3 * kHour, {file});
      insertRecord(db, caseId, "STATUS_CHANGE", "ADMIN_ONLY", "客服小周", "转入调查。",
                   openedAt + 4 * kHour);
    }
    // These statuses get a partial-refund plan for a quarter of the paid amount, rounded down by
    // integer division (paid 10001 gives 2500). The plan is pending for the approval stage and
    // BOOKED otherwise. Its hash comes from a seed string rather than computeRefundPlan. The
    // order's refunded_minor is not changed.
    const bool refunded = status == "AWAITING_SECOND_APPROVAL" ||
                          status == "AWAITING_EXTERNAL_REFUND" || status == "RESOLVED";
    if (refunded) {
      auto amounts = db.prepare("SELECT paid_minor, order_no FROM orders WHERE id = ?");
      amounts.bindAll(orderId);
      amounts.next();
      const auto amount = amounts.integer("paid_minor") / 4;
      const auto hash = sha256Hex("seed|" + std::to_string(caseId) + "|" + std::to_string(amount));
      db.run(
          "INSERT INTO after_sale_refund_plans (document_id, case_id, plan_hash, status, "
          "resolution_type, refund_amount_minor, post_action, rates, liability, note, "
          "decided_by_admin_id, pool_before_minor, pool_after_minor, created_at) VALUES (?, ?, "
          "?, ?, 'PARTIAL_REFUND', ?, 'SETTLE_REMAINING', '[]', 'SERVICE_PROVIDER', ?, ?, 0, 0, ?)",
          newDocumentId(), caseId, hash,
          std::string(status == "AWAITING_SECOND_APPROVAL" ? "PENDING_APPROVAL" : "BOOKED"), amount,
          std::string("打手未达成约定段位，部分退款"), finance, openedAt + 5 * kHour);
      db.run(
          "UPDATE after_sale_cases SET resolution_type = 'PARTIAL_REFUND', liability = "
          "'SERVICE_PROVIDER' WHERE id = ?",
          caseId);
    }
    mirrorSummary(db, caseId);
  }
}

}  // namespace krov::devapi::orders
