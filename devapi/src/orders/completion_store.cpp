/*
 * Serves the completion check of orders. A provider's submission moves an order from IN_PROGRESS
 * to PLATFORM_REVIEW. The operator's first check sends it on to PENDING_OWNER_ACCEPTANCE or back.
 * The owner then accepts or disputes, and a dispute goes to arbitration; an unanswered acceptance
 * is completed once its deadline passes. Each command runs through a Command on kOrderRecords
 * keyed by the order's document id. It loads the order, applies the refusals in a fixed order,
 * then updates the order, the submission, the order_facts JSON (platform_review, owner_acceptance,
 * acceptance_deadline_at) and the status history. The demo seeding expects the demo orders and
 * their first submissions to exist already.
 */
#include "orders/completion_store.h"

#include <map>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/completion_rules.h"
#include "orders/duty_store.h"
#include "orders/order_rows.h"
#include "orders/seed_media.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// One hour in milliseconds, used to space the demo timestamps.
constexpr std::int64_t kHour = 3600LL * 1000;

// The queue's shared columns and joins. pendingCompletions appends its WHERE and paging, and the
// count query repeats the same joins so that filters on o and g work there too.
constexpr const char* kQueueColumns = R"sql(
SELECT cs.id, cs.document_id, cs.submission_no, cs.attempt_no, cs.status, cs.description,
  cs.submitted_at, o.document_id AS order_document_id, o.order_no, o.version AS order_version,
  o.service_provider_id, g.document_id AS game_document_id, g.name AS game_name
FROM order_completion_submissions cs
JOIN orders o ON o.id = cs.order_id
JOIN games g ON g.id = o.game_id
)sql";

// Builds the bind list for an IN clause, e.g. n = 3 gives "?,?,?". n = 0 gives an empty string,
// which is why evidenceOf returns before preparing.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
  return out;
}

// The evidence of a page of submissions, read at once.
std::map<std::int64_t, Json> evidenceOf(Database& db, const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, Json> out;
  // Every requested id gets an empty array first, so submissions without files map to [] and
  // callers can index by any id they passed.
  for (auto id : ids) out[id] = Json::array();
  if (ids.empty()) return out;
  auto st = db.prepare(
      "SELECT l.owner_id, bf.document_id, bf.file_no, bf.media_type, bf.mime_type, "
      "bf.size_bytes, bf.width, bf.height, bf.status, bf.purpose FROM order_file_links l "
      "JOIN business_files bf ON bf.id = l.file_id WHERE l.owner_kind = 'COMPLETION' AND "
      "l.owner_id IN (" +
      placeholders(ids.size()) + ") ORDER BY l.owner_id, l.sort_order, bf.id");
  // The ids are bound in the same order as the placeholders.
  std::vector<SqlValue> values(ids.begin(), ids.end());
  st.bindValues(values);
  while (st.next()) {
    // Rows arrive sorted by owner and sort_order, so each array keeps the link order. sizeBytes
    // goes out as a string, and width or height is null where the column is null.
    out[st.integer("owner_id")].push_back(
        {{"documentId", st.text("document_id")},
         {"fileNo", st.text("file_no")},
         {"mediaType", st.text("media_type")},
         {"mimeType", st.text("mime_type")},
         {"sizeBytes", std::to_string(st.integer("size_bytes"))},
         {"width", st.optInteger("width") ? Json(*st.optInteger("width")) : Json(nullptr)},
         {"height", st.optInteger("height") ? Json(*st.optInteger("height")) : Json(nullptr)},
         {"status", st.text("status")},
         {"purpose", st.text("purpose")}});
  }
  return out;
}

struct OrderRef {
  std::int64_t id = 0;
  std::string documentId, orderNo, status;
  std::int64_t version = 0;
};

// Loader for command.load, which looks the order up by its public document id.
std::optional<OrderRef> findOrderRef(Database& db, const std::string& documentId) {
  auto st = db.prepare(
      "SELECT id, document_id, order_no, status, version FROM orders WHERE "
      "document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return OrderRef{st.integer("id"), st.text("document_id"), st.text("order_no"), st.text("status"),
                  st.integer("version")};
}

struct LatestSubmission {
  std::int64_t id = 0;
  std::string documentId, status;
  std::int64_t attemptNo = 0, submittedAt = 0;
};

// The newest submission by submitted_at, with ties broken by the higher id. It decides whether a
// reviewed submission is still the current one and which attempt arbitration checks for evidence.
std::optional<LatestSubmission> latestSubmission(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT id, document_id, status, attempt_no, submitted_at FROM order_completion_submissions "
      "WHERE order_id = ? ORDER BY submitted_at DESC, id DESC LIMIT 1");
  st.bindAll(orderId);
  if (!st.next()) return std::nullopt;
  return LatestSubmission{st.integer("id"), st.text("document_id"), st.text("status"),
                          st.integer("attempt_no"), st.integer("submitted_at")};
}

std::int64_t evidenceCount(Database& db, std::int64_t submissionId) {
  return db
      .scalar(
          "SELECT COUNT(*) FROM order_file_links WHERE owner_kind = 'COMPLETION' AND owner_id = ?",
          submissionId)
      .value_or(0);
}

// Reads the order back after the update, so callers get the new status and version. It is called
// only with ids of orders just loaded in the same command.
Json orderState(Database& db, std::int64_t orderId) {
  auto st = db.prepare("SELECT document_id, order_no, status, version FROM orders WHERE id = ?");
  st.bindAll(orderId);
  st.next();
  return {{"documentId", st.text("document_id")},
          {"orderNo", st.text("order_no")},
          {"status", st.text("status")},
          {"version", st.integer("version")}};
}

// The assignments fragment must hold exactly three placeholders, bound in order to first, second
// and deadline; callers pass empty optionals for the columns they clear.
void setFacts(Database& db, std::int64_t orderId, const char* assignments,
              const std::optional<std::string>& first, const std::optional<std::string>& second,
              const std::optional<std::int64_t>& deadline) {
  // Makes sure the facts row exists, so the following UPDATE always has a row to change.
  db.run("INSERT OR IGNORE INTO order_facts (order_id) VALUES (?)", orderId);
  db.run(std::string("UPDATE order_facts SET ") + assignments + " WHERE order_id = ?", first,
         second, deadline, orderId);
}

// Completes an order waiting for the owner, recording where the acceptance came from.
void completeAcceptance(Database& db, std::int64_t orderId, const std::string& fromStatus,
                        const std::string& source, std::int64_t nowMs, const std::string& reason,
                        const std::optional<std::string>& actorName) {
  // Bumps the version directly, so both the owner's confirmation and the automatic confirmation
  // share this path.
  db.run(
      "UPDATE orders SET status = 'COMPLETED', version = version + 1, updated_at = ? "
      "WHERE id = ?",
      nowMs, orderId);
  // The deadline is read before it is cleared, so the acceptance record can still show it.
  const auto deadline =
      db.scalar("SELECT acceptance_deadline_at FROM order_facts WHERE order_id = ?", orderId);
  // For example, with a deadline present the result is {source, acceptedAt, deadlineAt}; without
  // one it is only source and acceptedAt.
  Json acceptance = {{"source", source}, {"acceptedAt", isoFromMs(nowMs)}};
  if (deadline) acceptance["deadlineAt"] = isoFromMs(*deadline);
  db.run(
      "UPDATE order_facts SET owner_acceptance = ?, acceptance_deadline_at = NULL "
      "WHERE order_id = ?",
      acceptance.dump(), orderId);
  recordStatusChange(db, orderId, fromStatus, "COMPLETED", nowMs, reason, actorName);
}

}  // namespace

CompletionQueueFilter parseCompletionQueueFilter(const Request& request) {
  CompletionQueueFilter f;
  f.serviceProviderNo = textParam(request, "serviceProviderNo", 40);
  f.gameId = textParam(request, "gameId", 64);
  f.fromMs = timeParam(request, "from");
  f.toMs = timeParam(request, "to");
  // Checks the from/to pair together once both are parsed.
  checkRange(f.fromMs, f.toMs);
  return f;
}

PageOf pendingCompletions(Database& db, const CompletionQueueFilter& filter,
                          const PageRequest& page) {
  // The queue only ever shows submissions still pending review; every other filter narrows it
  // further.
  SqlWhere where;
  where.add("cs.status = 'PENDING_REVIEW'");
  // The provider is matched by business number, ignoring case, through a subquery, so orders
  // without a provider never match.
  if (filter.serviceProviderNo) {
    where.add(
        "o.service_provider_id IN (SELECT id FROM service_providers WHERE business_no = ? "
        "COLLATE NOCASE)",
        {*filter.serviceProviderNo});
  }
  if (filter.gameId) where.add("g.document_id = ?", {*filter.gameId});
  if (filter.fromMs) where.add("cs.submitted_at >= ?", {*filter.fromMs});
  if (filter.toMs) where.add("cs.submitted_at <= ?", {*filter.toMs});

  PageOf out;
  // The total uses the same filter without paging, so it counts every match, not just one page.
  auto count = db.prepare(
      "SELECT COUNT(*) AS total FROM order_completion_submissions cs JOIN orders o ON o.id = "
      "cs.order_id JOIN games g ON g.id = o.game_id" +
      where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;

  auto st = db.prepare(std::string(kQueueColumns) + where.sql() +
                       " ORDER BY cs.submitted_at, cs.id LIMIT ? OFFSET ?");
  // The filter values come first, then the limit and the offset, matching the placeholder order of
  // the query.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  ProviderRefs providers(db);
  std::vector<Json> rows;
  std::vector<std::int64_t> ids, providerIds;
  while (st.next()) {
    ids.push_back(st.integer("id"));
    const auto provider = st.optInteger("service_provider_id");
    if (provider) providerIds.push_back(*provider);
    rows.push_back(
        {{"documentId", st.text("document_id")},
         {"submissionNo", st.text("submission_no")},
         {"attemptNo", st.integer("attempt_no")},
         {"status", st.text("status")},
         {"description", textJson(st.optText("description"))},
         {"submittedAt", isoFromMs(st.integer("submitted_at"))},
         {"orderId", st.text("order_document_id")},
         {"orderNo", st.text("order_no")},
         {"orderVersion", st.integer("order_version")},
         {"game", {{"documentId", st.text("game_document_id")}, {"name", st.text("game_name")}}},
         {"serviceProviderId", provider ? Json(*provider) : Json(nullptr)}});
  }
  // Provider ids are gathered during the row loop and fetched as one batch before the rows are
  // finished.
  providers.prefetch(providerIds);
  auto evidence = evidenceOf(db, ids);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    // The provider id was kept on the row only for this step. It is replaced by a serviceProvider
    // object, or by null when the order has no provider or no reference is found.
    const auto provider = row["serviceProviderId"];
    row.erase("serviceProviderId");
    const auto ref =
        provider.is_null() ? Json(nullptr) : providers.ref(provider.get<std::int64_t>());
    row["serviceProvider"] = ref.is_null() ? Json(nullptr)
                                           : Json{{"documentId", ref["documentId"]},
                                                  {"displayName", ref["displayName"]},
                                                  {"serviceProviderNo", ref["serviceProviderNo"]}};
    // rows[i] and ids[i] were pushed in the same loop, so the index pairs each row with its own
    // evidence.
    row["evidence"] = std::move(evidence[ids[i]]);
    out.items.push_back(std::move(row));
  }
  return out;
}

std::int64_t countPendingCompletions(Database& db) {
  // Reuses the queue query with no filter and a one-row page; only the total is used.
  return pendingCompletions(db, {}, PageRequest{1, 1}).total;
}

// Looks up the submission by document id, then runs the command on its order: state check, version
// check, evidence check, then order status, submission row, facts, history, duty and audit.
Json reviewCompletion(const CommandScope& scope, const CompletionReview& review) {
  auto& db = scope.db;
  auto found = db.prepare(
      "SELECT cs.id, cs.order_id, cs.status, cs.attempt_no, cs.submitted_at, "
      "o.document_id AS order_document_id FROM order_completion_submissions cs "
      "JOIN orders o ON o.id = cs.order_id WHERE cs.document_id = ?");
  found.bindAll(review.submissionId);
  if (!found.next()) {
    throw notFound("COMPLETION_SUBMISSION_NOT_FOUND", "完工申请不存在",
                   Json{{"submissionId", review.submissionId}});
  }
  const auto submissionId = found.integer("id");
  const auto submissionStatus = found.text("status");
  const auto attemptNo = found.integer("attempt_no");
  const auto submittedAt = found.integer("submitted_at");
  const auto orderDocumentId = found.text("order_document_id");

  // The command is keyed by the order, not by the submission, so its version and lock are the
  // order's.
  Command command(scope, kOrderRecords, orderDocumentId);
  const auto order = command.load(findOrderRef);
  const auto latest = latestSubmission(db, order.id);
  // latestOfOrder is true only when this submission is the order's newest, so reviewing an earlier
  // attempt is refused as stale.
  command.require(
      reviewRefusal({submissionStatus, latest && latest->id == submissionId, order.status}));
  // The state is checked before the version, so a moved order reports a stale submission rather
  // than a version mismatch. Missing evidence is checked only after both pass.
  command.expectVersion(review.expectedVersion, order.version);
  command.require(evidenceRefusal(evidenceCount(db, submissionId)));

  const auto now = scope.nowMs;
  // Approval hands the order to the owner. Rejection returns it to IN_PROGRESS, where
  // submitRefusal lets the provider submit again.
  const std::string to = review.approve ? "PENDING_OWNER_ACCEPTANCE" : "IN_PROGRESS";
  command.update("status = ?, updated_at = ?", to, now);
  // Exactly one of review_note and rejection_reason receives the text; the other is written empty
  // for this decision.
  db.run(
      "UPDATE order_completion_submissions SET status = ?, review_note = ?, rejection_reason = ?, "
      "reviewed_at = ?, reviewed_by_name = ?, version = version + 1 WHERE id = ?",
      std::string(review.approve ? "APPROVED" : "REJECTED"),
      review.approve ? review.text : std::nullopt, review.approve ? std::nullopt : review.text, now,
      scope.actorName, submissionId);

  Json platformReview = {{"status", review.approve ? "APPROVED" : "REJECTED"},
                         {"attemptNo", attemptNo},
                         {"submittedAt", isoFromMs(submittedAt)},
                         {"reviewedAt", isoFromMs(now)},
                         {"reviewerName", scope.actorName}};
  if (review.approve) {
    platformReview["acceptedAt"] = isoFromMs(now);
    platformReview["reviewNote"] = review.text ? Json(*review.text) : Json(nullptr);
    // The owner's window starts at approval; confirmDueAcceptances completes the order once now
    // reaches this deadline.
    const auto deadline = now + kOwnerAcceptanceWindowMs;
    setFacts(db, order.id, "platform_review = ?, owner_acceptance = ?, acceptance_deadline_at = ?",
             platformReview.dump(), Json{{"deadlineAt", isoFromMs(deadline)}}.dump(), deadline);
  } else {
    platformReview["rejectionReason"] = review.text ? Json(*review.text) : Json(nullptr);
    // A rejection clears any owner acceptance and deadline, so no earlier timer can complete the
    // order.
    setFacts(db, order.id, "platform_review = ?, owner_acceptance = ?, acceptance_deadline_at = ?",
             platformReview.dump(), std::nullopt, std::nullopt);
  }
  // Without operator text, the history gets a fixed reason for approval or rejection.
  recordStatusChange(
      db, order.id, order.status, to, now,
      review.approve ? review.text.value_or("平台初验通过") : review.text.value_or("平台初验驳回"),
      scope.actorName);
  // arbitrate passes this actor's duties on the order to dutyConflict, so this record is what that
  // check sees later.
  recordAdminDuty(db, order.id, scope.actorId, AdminDuty::FirstCheck, now);
  command.audit(AuditEntry{"ORDER", review.approve ? "COMPLETION_APPROVED" : "COMPLETION_REJECTED",
                           "order", "", review.text.value_or(""),
                           Json{{"status", order.status}, {"version", order.version}},
                           Json{{"status", to}, {"submissionId", review.submissionId}}});
  return Json{{"submission",
               {{"documentId", review.submissionId},
                {"status", review.approve ? "APPROVED" : "REJECTED"},
                {"attemptNo", attemptNo}}},
              {"order", orderState(db, order.id)}};
}

// Runs only on an order in ACCEPTANCE_ARBITRATION. Completion records an ARBITRATION acceptance,
// while rework clears the acceptance so the next submission starts over.
Json arbitrate(const CommandScope& scope, const Arbitration& a) {
  auto& db = scope.db;
  Command command(scope, kOrderRecords, a.orderId);
  const auto order = command.load(findOrderRef);
  // A moved order is reported as such, not as a mere version change.
  command.require(arbitrationRefusal(order.status));
  command.expectVersion(a.expectedVersion, order.version);
  // The actor's earlier duties on this order, such as a first check recorded above, can refuse the
  // arbitration.
  command.require(dutyConflict(adminDutiesOnOrder(db, order.id, scope.actorId), "执行验收仲裁"));
  const auto latest = latestSubmission(db, order.id);
  // Only the newest submission's evidence counts. An order with no submission counts as zero and
  // is refused with 422.
  command.require(evidenceRefusal(latest ? evidenceCount(db, latest->id) : 0));

  const auto now = scope.nowMs;
  const std::string to = a.complete ? "COMPLETED" : "IN_PROGRESS";
  command.update("status = ?, updated_at = ?", to, now);
  // The facts row may not exist yet, so it is created first.
  db.run("INSERT OR IGNORE INTO order_facts (order_id) VALUES (?)", order.id);
  // Completion records the arbitration as the acceptance; rework starts the acceptance over.
  db.run(
      "UPDATE order_facts SET owner_acceptance = ?, acceptance_deadline_at = NULL "
      "WHERE order_id = ?",
      a.complete
          ? std::optional(Json{{"source", "ARBITRATION"}, {"acceptedAt", isoFromMs(now)}}.dump())
          : std::nullopt,
      order.id);
  recordStatusChange(db, order.id, order.status, to, now, a.reason, scope.actorName);
  command.audit(AuditEntry{
      "ORDER", a.complete ? "ARBITRATION_COMPLETED" : "ARBITRATION_REWORK", "order", "", a.reason,
      Json{{"status", order.status}, {"version", order.version}}, Json{{"status", to}}});
  return Json{{"order", orderState(db, order.id)}};
}

// Deadlines are inclusive, since an order due exactly at nowMs is confirmed. Orders without a
// deadline never match. The ids are collected and the statement closed before any update runs.
void confirmDueAcceptances(Database& db, std::int64_t nowMs) {
  std::vector<std::int64_t> due;
  {
    auto st = db.prepare(
        "SELECT o.id FROM orders o JOIN order_facts f ON f.order_id = o.id "
        "WHERE o.status = 'PENDING_OWNER_ACCEPTANCE' AND f.acceptance_deadline_at <= ?");
    st.bindAll(nowMs);
    while (st.next()) due.push_back(st.integer("id"));
  }
  for (auto id : due) {
    completeAcceptance(db, id, "PENDING_OWNER_ACCEPTANCE", "AUTO_CONFIRMED", nowMs,
                       "验收期限已到，系统自动验收", std::nullopt);
  }
}

// Stores one generated demo file and returns its row id. For images, variant 5 gives width 480 +
// 40 × 1 = 520, height 300 + 20 × 2 = 340 and makePng's third argument 5. Videos always use the
// fixed clip and its size.
std::int64_t storeDemoFile(Database& db, std::int64_t orderId, const std::string& purpose,
                           bool video, int variant, std::int64_t nowMs) {
  std::string bytes, mime;
  int width = 0, height = 0;
  if (video) {
    bytes = std::string(progressClipWebm());
    mime = "video/webm";
    width = kProgressClipWidth;
    height = kProgressClipHeight;
  } else {
    width = 480 + 40 * (variant % 4);
    height = 300 + 20 * (variant % 3);
    bytes = makePng(width, height, variant % 12);
    mime = "image/png";
  }
  const auto documentId = newDocumentId();
  // The file number is BF followed by the first 12 characters of the new document id.
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, width, height, purpose, content, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, "BF" + documentId.substr(0, 12), orderId, std::string(video ? "VIDEO" : "IMAGE"),
      mime, static_cast<std::int64_t>(bytes.size()), static_cast<std::int64_t>(width),
      static_cast<std::int64_t>(height), purpose, bytes, nowMs);
  return db.lastInsertId();
}

namespace {

// Inserts the order's next completion submission (attempt n+1) with its evidence.
std::int64_t insertSubmission(Database& db, std::int64_t orderId, const std::string& orderNo,
                              const ProviderCompletion& c, std::int64_t nowMs) {
  // The attempt is the count of existing submissions plus one, e.g. 1 for a first submission and 2
  // after one rejected attempt.
  const auto attempt =
      db.scalar("SELECT COUNT(*) + 1 FROM order_completion_submissions WHERE order_id = ?", orderId)
          .value_or(1);
  // Drops the first two characters of the order number, so an order number AB123 on attempt 2
  // gives CS123-2.
  const auto submissionNo = "CS" + orderNo.substr(2) + "-" + std::to_string(attempt);
  db.run(
      "INSERT INTO order_completion_submissions (document_id, order_id, submission_no, status, "
      "description, submitted_at, attempt_no) VALUES (?, ?, ?, 'PENDING_REVIEW', ?, ?, ?)",
      newDocumentId(), orderId, submissionNo,
      c.description.empty() ? std::nullopt : std::optional(c.description), nowMs, attempt);
  const auto submissionId = db.lastInsertId();
  // Each link takes the next position, so the image, when present, comes before the video.
  int position = 0;
  const auto link = [&](std::int64_t fileId) {
    db.run(
        "INSERT INTO order_file_links (file_id, owner_kind, owner_id, sort_order) "
        "VALUES (?, 'COMPLETION', ?, ?)",
        fileId, submissionId, static_cast<std::int64_t>(position++));
  };
  if (c.withImage) {
    // Varying the variant by order and attempt gives a resubmission a different image from its
    // first attempt.
    link(storeDemoFile(db, orderId, "COMPLETION_EVIDENCE", false,
                       static_cast<int>(orderId + attempt), nowMs));
  }
  if (c.withVideo) {
    link(storeDemoFile(db, orderId, "COMPLETION_EVIDENCE", true, 0, nowMs));
  }
  return submissionId;
}

}  // namespace

// The provider side sends no version, so the loaded version is passed as both the expected and the
// current one.
Json providerSubmitCompletion(const CommandScope& scope, const std::string& orderId,
                              const ProviderCompletion& completion) {
  auto& db = scope.db;
  Command command(scope, kOrderRecords, orderId);
  const auto order = command.load(findOrderRef);
  command.require(submitRefusal(order.status));
  command.expectVersion(order.version, order.version);
  command.update("status = 'PLATFORM_REVIEW', progress_percent = 100, updated_at = ?", scope.nowMs);
  insertSubmission(db, order.id, order.orderNo, completion, scope.nowMs);
  // Read back after the insert to get the new submission's attempt number and document id for the
  // facts and the reply.
  const auto latest = latestSubmission(db, order.id);
  // A new submission resets the review record to pending and clears any acceptance and deadline
  // from an earlier attempt.
  setFacts(db, order.id, "platform_review = ?, owner_acceptance = ?, acceptance_deadline_at = ?",
           Json{{"status", "PENDING_REVIEW"},
                {"attemptNo", latest->attemptNo},
                {"submittedAt", isoFromMs(scope.nowMs)}}
               .dump(),
           std::nullopt, std::nullopt);
  recordStatusChange(db, order.id, order.status, "PLATFORM_REVIEW", scope.nowMs, "打手提交完工申请",
                     scope.actorName);
  return Json{{"submissionId", latest->documentId},
              {"attemptNo", latest->attemptNo},
              {"order", orderState(db, order.id)}};
}

// Acceptance completes the order through the shared path. A dispute moves it to arbitration and
// clears the deadline, so automatic confirmation cannot complete a disputed order.
Json ownerAnswerAcceptance(const CommandScope& scope, const std::string& orderId, bool accept,
                           const std::string& reason) {
  auto& db = scope.db;
  Command command(scope, kOrderRecords, orderId);
  const auto order = command.load(findOrderRef);
  command.require(ownerAnswerRefusal(order.status));
  command.expectVersion(order.version, order.version);
  if (accept) {
    completeAcceptance(db, order.id, order.status, "OWNER_CONFIRMED", scope.nowMs,
                       reason.empty() ? "老板确认验收" : reason, scope.actorName);
  } else {
    command.update("status = 'ACCEPTANCE_ARBITRATION', updated_at = ?", scope.nowMs);
    db.run("UPDATE order_facts SET acceptance_deadline_at = NULL WHERE order_id = ?", order.id);
    recordStatusChange(db, order.id, order.status, "ACCEPTANCE_ARBITRATION", scope.nowMs, reason,
                       scope.actorName);
  }
  return Json{{"order", orderState(db, order.id)}};
}

void seedDemoCompletions(Database& db, std::int64_t nowMs) {
  // The owners' acceptance deadlines of the demo orders, as their acceptance records say.
  {
    auto st = db.prepare(
        "SELECT f.order_id, f.owner_acceptance FROM order_facts f JOIN orders o ON o.id = "
        "f.order_id WHERE o.status = 'PENDING_OWNER_ACCEPTANCE'");
    std::vector<std::pair<std::int64_t, std::int64_t>> deadlines;
    while (st.next()) {
      // Parsing without exceptions means a missing or broken record yields a non-object, and that
      // order is skipped.
      const auto acceptance =
          Json::parse(st.optText("owner_acceptance").value_or("{}"), nullptr, false);
      if (acceptance.is_object() && acceptance.contains("deadlineAt")) {
        if (auto ms = msFromIso(acceptance["deadlineAt"].get<std::string>())) {
          deadlines.emplace_back(st.integer("order_id"), *ms);
        }
      }
    }
    // The deadlines are written only after the read loop has finished.
    for (const auto& [orderId, deadline] : deadlines) {
      db.run("UPDATE order_facts SET acceptance_deadline_at = ? WHERE order_id = ?", deadline,
             orderId);
    }
  }
  // Disputed orders carry the owner's objection as the reason of their last step.
  db.run(
      "UPDATE order_status_changes SET reason = ?, actor_name = '老板' WHERE to_status = "
      "'ACCEPTANCE_ARBITRATION' AND order_id IN (SELECT id FROM orders WHERE status = "
      "'ACCEPTANCE_ARBITRATION')",
      std::string("老板认为实际段位未达到约定目标，申请平台仲裁"));
  // Among the orders in platform review, in id order, indexes 1, 5, 9 and so on become
  // resubmissions and indexes 2, 6, 10 and so on lose their evidence; the rest stay as they are.
  std::vector<std::pair<std::int64_t, std::string>> orders;
  {
    auto st =
        db.prepare("SELECT id, order_no FROM orders WHERE status = 'PLATFORM_REVIEW' ORDER BY id");
    while (st.next()) orders.emplace_back(st.integer("id"), st.text("order_no"));
  }
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const auto [orderId, orderNo] = orders[i];
    if (i % 4 == 1) {
      // A resubmission: the first attempt was sent back, the second waits.
      auto first = latestSubmission(db, orderId);
      if (!first) continue;
      // Rejected five hours ago and resubmitted two hours ago, so the history runs rejection
      // first, then resubmission.
      const auto rejectedAt = nowMs - 5 * kHour;
      const auto resubmittedAt = nowMs - 2 * kHour;
      const std::string reason = "缺少关键结算数据凭证，请补充截图";
      db.run(
          "UPDATE order_completion_submissions SET status = 'REJECTED', rejection_reason = ?, "
          "reviewed_at = ?, reviewed_by_name = '客服小周' WHERE id = ?",
          reason, rejectedAt, first->id);
      recordStatusChange(db, orderId, "PLATFORM_REVIEW", "IN_PROGRESS", rejectedAt, reason,
                         std::string("客服小周"));
      // insertSubmission counts the rejected first attempt, so this becomes attempt 2, with both
      // an image and a video.
      insertSubmission(db, orderId, orderNo,
                       {"已补充结算截图与完整对局录屏，请再次核验。", true, true}, resubmittedAt);
      recordStatusChange(db, orderId, "IN_PROGRESS", "PLATFORM_REVIEW", resubmittedAt,
                         "打手提交完工申请", std::nullopt);
      db.run("UPDATE orders SET updated_at = ? WHERE id = ?", resubmittedAt, orderId);
    } else if (i % 4 == 2) {
      // A submission without evidence: it cannot pass the first check.
      auto first = latestSubmission(db, orderId);
      if (!first) continue;
      // Only the links are removed, so the files stay, but evidenceCount now returns 0 and the
      // first check refuses with 422.
      db.run("DELETE FROM order_file_links WHERE owner_kind = 'COMPLETION' AND owner_id = ?",
             first->id);
    }
  }
}

}  // namespace krov::devapi::orders
