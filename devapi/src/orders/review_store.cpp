/*
 * Stores reviews and their appeals in SQLite and runs the operator commands, the owner's and
 * provider's actions and the demo seeding on them. Reads go through two joined SELECTs whose rows
 * become JSON, and each row's provider is attached afterwards in one batched lookup. Operator
 * commands share one shape: load the row through a Command, check the version the operator read,
 * ask the pure rules for a refusal, update, reload and write an audit entry with before and after.
 * Each command that changes a review's status, rating or text then recomputes the provider's
 * average over visible reviews.
 */
#include "orders/review_store.h"

#include <cstdio>
#include <vector>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/body_fields.h"
#include "orders/order_rows.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// Each table names its public id column, the id's field name, and the codes and messages for a
// missing row and a stale version. A stale appeal is worded as another operator having already
// decided it.
const VersionedTable kReviews{"reviews",
                              "document_id",
                              "reviewId",
                              "REVIEW_NOT_FOUND",
                              "评价不存在",
                              "ORDER_VERSION_CONFLICT",
                              "评价版本已变化，请刷新后重试"};
const VersionedTable kAppeals{"review_appeals",
                              "document_id",
                              "appealId",
                              "REVIEW_APPEAL_NOT_FOUND",
                              "评价申诉不存在",
                              "ORDER_VERSION_CONFLICT",
                              "申诉已被其他管理员处理，请刷新后重试"};

// Inner joins on orders and owners mean every returned review has its order number and owner. The
// provider is left out here and attached later by rowsWithProviders. Callers append a WHERE clause
// after this text.
constexpr const char* kReviewColumns = R"sql(
SELECT r.id, r.document_id, r.provider_id, r.is_anonymous, r.rating, r.content, r.status,
  r.submitted_at, r.updated_at, r.version, o.document_id AS order_document_id, o.order_no,
  ow.document_id AS owner_document_id, ow.nickname AS owner_nickname, ow.business_no AS owner_no
FROM reviews r JOIN orders o ON o.id = r.order_id JOIN owners ow ON ow.id = r.owner_id
)sql";

// Each appeal row carries its review's current status and rating beside the snapshots taken at
// filing. A list can therefore show both what was appealed and what the review is now.
constexpr const char* kAppealColumns = R"sql(
SELECT a.id, a.document_id, a.appeal_no, a.appeal_index, a.provider_id, a.status,
  a.expected_action, a.reason, a.original_rating_snapshot, a.original_content_snapshot,
  a.suggested_rating, a.suggested_content, a.applied_action, a.resolved_rating,
  a.resolved_content, a.decision_reason, a.decided_by_name, a.decided_at, a.submitted_at,
  a.version, r.document_id AS review_document_id, r.status AS review_status,
  r.rating AS review_rating, o.document_id AS order_document_id, o.order_no
FROM review_appeals a JOIN reviews r ON r.id = a.review_id JOIN orders o ON o.id = r.order_id
)sql";

// Providers are matched by number through their ids, so the provider indexes serve the filter.
constexpr const char* kProviderByNo =
    "IN (SELECT id FROM service_providers WHERE business_no = ? COLLATE NOCASE)";

// Absent integers become JSON null, so nullable columns keep their key in the output.
Json intJson(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// serviceProvider is a null placeholder that rowsWithProviders overwrites. availableActions comes
// from reviewActions, so the list's flags follow the same rules the commands enforce.
Json reviewJson(const Statement& row) {
  const auto status = row.text("status");
  const auto orderNo = row.text("order_no");
  const auto orderId = row.text("order_document_id");
  return {{"documentId", row.text("document_id")},
          {"orderId", orderId},
          {"orderNo", orderNo},
          {"order", {{"documentId", orderId}, {"orderNo", orderNo}}},
          {"serviceProvider", nullptr},
          {"owner",
           {{"documentId", row.text("owner_document_id")},
            {"nickname", row.text("owner_nickname")},
            {"ownerNo", row.text("owner_no")}}},
          {"isAnonymous", row.flag("is_anonymous")},
          {"rating", row.integer("rating")},
          {"content", row.text("content")},
          {"status", status},
          {"submittedAt", isoFromMs(row.integer("submitted_at"))},
          {"updatedAt", isoFromMs(row.integer("updated_at"))},
          {"version", row.integer("version")},
          {"availableActions", reviewActions(status)}};
}

Json appealJson(const Statement& row) {
  const auto status = row.text("status");
  return {{"documentId", row.text("document_id")},
          {"appealNo", row.text("appeal_no")},
          {"appealIndex", row.integer("appeal_index")},
          {"version", row.integer("version")},
          {"status", status},
          {"review",
           {{"documentId", row.text("review_document_id")},
            {"status", row.text("review_status")},
            {"rating", row.integer("review_rating")},
            {"order",
             {{"documentId", row.text("order_document_id")}, {"orderNo", row.text("order_no")}}}}},
          {"serviceProvider", nullptr},
          {"expectedAction", textJson(row.optText("expected_action"))},
          {"reason", row.text("reason")},
          {"originalRatingSnapshot", row.integer("original_rating_snapshot")},
          {"originalContentSnapshot", row.text("original_content_snapshot")},
          {"suggestedRating", intJson(row.optInteger("suggested_rating"))},
          {"suggestedContent", textJson(row.optText("suggested_content"))},
          {"appliedAction", textJson(row.optText("applied_action"))},
          {"resolvedRating", intJson(row.optInteger("resolved_rating"))},
          {"resolvedContent", textJson(row.optText("resolved_content"))},
          {"decisionReason", textJson(row.optText("decision_reason"))},
          {"decidedByNameSnapshot", textJson(row.optText("decided_by_name"))},
          {"decidedAt", timeJson(row.optInteger("decided_at"))},
          {"submittedAt", isoFromMs(row.integer("submitted_at"))},
          {"availableActions", appealActions(status)}};
}

// The rows of a statement as `toJson` reads them, each with its provider; the providers of all
// rows are read in one query.
template <typename ToJson>
Json rowsWithProviders(Database& db, Statement& st, ToJson toJson) {
  // Rows are gathered in full, each paired with its provider id, before any provider is looked up.
  // The statement therefore finishes stepping before ProviderRefs touches the database.
  std::vector<std::pair<Json, std::optional<std::int64_t>>> rows;
  std::vector<std::int64_t> providerIds;
  while (st.next()) {
    const auto providerId = st.optInteger("provider_id");
    if (providerId) providerIds.push_back(*providerId);
    rows.emplace_back(toJson(st), providerId);
  }
  ProviderRefs providers(db);
  providers.prefetch(providerIds);
  Json items = Json::array();
  for (auto& [json, providerId] : rows) {
    json["serviceProvider"] = providers.ref(providerId);
    items.push_back(std::move(json));
  }
  return items;
}

// Returns the first matching row, or nullopt when none matched. It uses the same reader as the
// lists, so a single review and a list item have the same shape.
std::optional<Json> findReview(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kReviewColumns) + " WHERE r.document_id = ?");
  st.bindAll(documentId);
  auto rows = rowsWithProviders(db, st, reviewJson);
  return rows.empty() ? std::nullopt : std::optional(std::move(rows[0]));
}

std::optional<Json> findAppeal(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kAppealColumns) + " WHERE a.document_id = ?");
  st.bindAll(documentId);
  auto rows = rowsWithProviders(db, st, appealJson);
  return rows.empty() ? std::nullopt : std::optional(std::move(rows[0]));
}

// The public rating of a provider is the average of their visible reviews; without one the
// provider has no rating.
void refreshProviderRating(Database& db, std::optional<std::int64_t> providerId) {
  // A review without a provider has no rating to refresh.
  if (!providerId) return;
  // Only VISIBLE reviews count, so hiding, deleting or changing a rating needs this call
  // afterwards for the stored average to stay right. COALESCE makes the sum 0 when nothing
  // matches.
  auto st = db.prepare(
      "SELECT COUNT(*) AS n, COALESCE(SUM(rating), 0) AS total FROM reviews "
      "WHERE provider_id = ? AND status = 'VISIBLE'");
  st.bindAll(*providerId);
  st.next();
  const auto n = st.integer("n");
  const auto total = st.integer("total");
  // With no visible review left, the rating row is removed rather than set to zero, so the
  // provider shows no rating at all.
  if (n == 0) {
    db.run("DELETE FROM order_provider_ratings WHERE provider_id = ?", *providerId);
    return;
  }
  // The average is stored as text with two decimals: visible ratings 5, 4 and 4 give 13 / 3,
  // written as 4.33. The upsert replaces any existing row for the provider.
  char rating[16];
  std::snprintf(rating, sizeof rating, "%.2f", static_cast<double>(total) / static_cast<double>(n));
  db.run(
      "INSERT INTO order_provider_ratings (provider_id, average_rating) VALUES (?, ?) "
      "ON CONFLICT(provider_id) DO UPDATE SET average_rating = excluded.average_rating",
      *providerId, std::string(rating));
}

// Yields nullopt both for an unknown review and for one whose provider_id is null; either way
// refreshProviderRating does nothing.
std::optional<std::int64_t> providerOfReview(Database& db, const std::string& documentId) {
  auto st = db.prepare("SELECT provider_id FROM reviews WHERE document_id = ?");
  st.bindAll(documentId);
  return st.next() ? st.optInteger("provider_id") : std::nullopt;
}

// Moderation audits record only status, rating and version; deleteReview adds the content to its
// before-image.
Json moderationAudit(const Json& review) {
  return Json{
      {"status", review["status"]}, {"rating", review["rating"]}, {"version", review["version"]}};
}

// Order fields the review commands need. version is the order's own and is what resetReviewPeriod
// checks against.
struct ReviewOrder {
  std::int64_t id = 0;
  std::string documentId, orderNo, status;
  std::int64_t version = 0;
  std::optional<std::int64_t> providerId, deadlineMs;
  std::int64_t ownerId = 0;
  bool reviewed = false;
};

// A LEFT JOIN on order_facts lets an order without facts still load, with no deadline. reviewed
// uses EXISTS over reviews in every status, so even a deleted review still blocks a reset or a
// second review.
std::optional<ReviewOrder> findReviewOrder(Database& db, const std::string& documentId) {
  auto st = db.prepare(
      "SELECT o.id, o.document_id, o.order_no, o.status, o.version, o.service_provider_id, "
      "o.owner_id, f.review_deadline_at, "
      "EXISTS (SELECT 1 FROM reviews r WHERE r.order_id = o.id) AS reviewed "
      "FROM orders o LEFT JOIN order_facts f ON f.order_id = o.id WHERE o.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return ReviewOrder{st.integer("id"),
                     st.text("document_id"),
                     st.text("order_no"),
                     st.text("status"),
                     st.integer("version"),
                     st.optInteger("service_provider_id"),
                     st.optInteger("review_deadline_at"),
                     st.integer("owner_id"),
                     st.flag("reviewed")};
}

// Upserts the deadline: the first reset or seed creates the order_facts row and later ones
// overwrite only review_deadline_at.
void setReviewDeadline(Database& db, std::int64_t orderId, std::int64_t deadlineMs) {
  db.run(
      "INSERT INTO order_facts (order_id, review_deadline_at) VALUES (?, ?) "
      "ON CONFLICT(order_id) DO UPDATE SET review_deadline_at = excluded.review_deadline_at",
      orderId, deadlineMs);
}

// Appeal numbers are RA, the order number and an index of at least two digits. Order number X with
// index 3 gives RAX-03, while an index of 100 prints all three digits.
std::string appealNoFor(const std::string& orderNo, std::int64_t index) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%02lld", static_cast<long long>(index));
  return "RA" + orderNo + suffix;
}

// appeal is a reference, so the ProviderAppeal must outlive the NewAppeal. Both callers build it
// for a single insertAppeal call.
struct NewAppeal {
  std::int64_t reviewId = 0;
  std::optional<std::int64_t> providerId;
  std::string orderNo;
  std::int64_t originalRating = 0;
  std::string originalContent;
  const ProviderAppeal& appeal;
  std::int64_t submittedAt = 0;
};

std::int64_t insertAppeal(Database& db, const NewAppeal& a) {
  // The index counts appeals per review. The first gets 0 plus 1, and a second appeal on the same
  // review gets 2, so its number ends in -02. value_or(1) covers a scalar that yields no value.
  const auto index =
      db.scalar("SELECT COALESCE(MAX(appeal_index), 0) + 1 FROM review_appeals WHERE review_id = ?",
                a.reviewId)
          .value_or(1);
  // Each appeal starts PENDING with the review's current rating and text copied in as snapshots,
  // so later changes to the review leave them as filed.
  db.run(
      "INSERT INTO review_appeals (document_id, appeal_no, appeal_index, review_id, provider_id, "
      "status, expected_action, reason, original_rating_snapshot, original_content_snapshot, "
      "suggested_rating, suggested_content, submitted_at) "
      "VALUES (?, ?, ?, ?, ?, 'PENDING', ?, ?, ?, ?, ?, ?, ?)",
      newDocumentId(), appealNoFor(a.orderNo, index), index, a.reviewId, a.providerId,
      a.appeal.expectedAction, a.appeal.reason, a.originalRating, a.originalContent,
      a.appeal.suggestedRating, a.appeal.suggestedContent, a.submittedAt);
  return db.lastInsertId();
}

// status is passed in so the seed can create HIDDEN and DELETED reviews directly; updated_at
// starts equal to submitted_at.
std::int64_t insertReview(Database& db, const ReviewOrder& order, const OwnerReview& review,
                          const char* status, std::int64_t submittedAt) {
  db.run(
      "INSERT INTO reviews (document_id, order_id, provider_id, owner_id, is_anonymous, rating, "
      "content, status, submitted_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      newDocumentId(), order.id, order.providerId, order.ownerId, review.anonymous, review.rating,
      review.content, std::string(status), submittedAt, submittedAt);
  return db.lastInsertId();
}

}  // namespace

ReviewFilter parseReviewFilter(const Request& request) {
  ReviewFilter f;
  f.serviceProviderNo = textParam(request, "serviceProviderNo", 32);
  // rating must be one digit from 1 to 5. textParam admits up to two characters, so 10 is read but
  // refused here with a 400, while 3 becomes the integer 3.
  if (auto rating = textParam(request, "rating", 2)) {
    if (rating->size() != 1 || (*rating)[0] < '1' || (*rating)[0] > '5') {
      throw badRequest("VALIDATION_ERROR", "星级须为 1 到 5", Json{{"field", "rating"}});
    }
    f.rating = (*rating)[0] - '0';
  }
  f.status = textParam(request, "status", 16);
  // ALL means no status filter; any other value outside VISIBLE, HIDDEN and DELETED is a 400.
  if (f.status == "ALL") f.status.reset();
  if (f.status && *f.status != "VISIBLE" && *f.status != "HIDDEN" && *f.status != "DELETED") {
    throw badRequest("VALIDATION_ERROR", "评价状态不正确", Json{{"field", "status"}});
  }
  // from and to bound submitted_at inclusively in listReviews, and checkRange checks them as a
  // pair.
  f.fromMs = timeParam(request, "from");
  f.toMs = timeParam(request, "to");
  checkRange(f.fromMs, f.toMs);
  return f;
}

// Appeals filter by provider number and status only; there is no time range.
AppealFilter parseAppealFilter(const Request& request) {
  AppealFilter f;
  f.serviceProviderNo = textParam(request, "serviceProviderNo", 32);
  f.status = textParam(request, "status", 16);
  if (f.status == "ALL") f.status.reset();
  if (f.status && *f.status != "PENDING" && *f.status != "UPHELD" && *f.status != "REJECTED") {
    throw badRequest("VALIDATION_ERROR", "申诉状态不正确", Json{{"field", "status"}});
  }
  return f;
}

PageOf listReviews(Database& db, const ReviewFilter& f, const PageRequest& page) {
  // Each filter adds its condition and values to one SqlWhere, so the count and the page query
  // apply the same conditions.
  SqlWhere where;
  if (f.serviceProviderNo) {
    where.add(std::string("r.provider_id ") + kProviderByNo, {*f.serviceProviderNo});
  }
  if (f.rating) where.add("r.rating = ?", {*f.rating});
  if (f.status) where.add("r.status = ?", {*f.status});
  if (f.fromMs) where.add("r.submitted_at >= ?", {*f.fromMs});
  if (f.toMs) where.add("r.submitted_at <= ?", {*f.toMs});
  PageOf out;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM reviews r" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // Newest first, with id as tiebreak so reviews from the same millisecond keep a stable order
  // across pages. where.values appends page size and offset after the filter values, matching
  // LIMIT ? OFFSET ?.
  auto st = db.prepare(std::string(kReviewColumns) + where.sql() +
                       " ORDER BY r.submitted_at DESC, r.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  out.items = rowsWithProviders(db, st, reviewJson);
  return out;
}

PageOf listAppeals(Database& db, const AppealFilter& f, const PageRequest& page) {
  SqlWhere where;
  if (f.serviceProviderNo) {
    where.add(std::string("a.provider_id ") + kProviderByNo, {*f.serviceProviderNo});
  }
  if (f.status) where.add("a.status = ?", {*f.status});
  PageOf out;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM review_appeals a" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // Appeals run oldest first, so the longest-waiting appeal heads the first page.
  auto st = db.prepare(std::string(kAppealColumns) + where.sql() +
                       " ORDER BY a.submitted_at ASC, a.id ASC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  out.items = rowsWithProviders(db, st, appealJson);
  return out;
}

// Gives the order's review, or JSON null when it has none. Unlike reviewJson, the result carries
// no owner, provider or actions.
Json orderReview(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT document_id, rating, content, status, is_anonymous, submitted_at, version "
      "FROM reviews WHERE order_id = ?");
  st.bindAll(orderId);
  if (!st.next()) return nullptr;
  return Json{{"documentId", st.text("document_id")},
              {"rating", st.integer("rating")},
              {"content", st.text("content")},
              {"status", st.text("status")},
              {"isAnonymous", st.flag("is_anonymous")},
              {"submittedAt", isoFromMs(st.integer("submitted_at"))},
              {"version", st.integer("version")}};
}

Json changeReviewVisibility(const CommandScope& scope, const std::string& reviewId,
                            const std::string& to, std::int64_t expectedVersion,
                            const std::string& reason) {
  // The order of steps matters. The version is checked before the rule, and the status is written
  // before the rating refresh, which counts only VISIBLE reviews. The review is reloaded after
  // both, so the response and audit show the new state.
  Command command(scope, kReviews, reviewId);
  const auto before = command.load(findReview);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  command.require(visibilityRefusal(before["status"].get<std::string>(), to));
  command.update("status = ?, updated_at = ?", to, scope.nowMs);
  refreshProviderRating(command.db(), providerOfReview(command.db(), reviewId));
  auto after = command.load(findReview);
  // The audit action follows the target: HIDDEN gives REVIEW_HIDDEN, VISIBLE gives REVIEW_SHOWN.
  command.audit(AuditEntry{"REVIEW", to == "HIDDEN" ? "REVIEW_HIDDEN" : "REVIEW_SHOWN", "review",
                           "", reason, moderationAudit(before), moderationAudit(after)});
  return after;
}

Json deleteReview(const CommandScope& scope, const std::string& reviewId,
                  std::int64_t expectedVersion, const std::string& reason) {
  Command command(scope, kReviews, reviewId);
  const auto before = command.load(findReview);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  command.require(deletionRefusal(before["status"].get<std::string>()));
  // Deletion only changes the status. The row stays, and refreshProviderRating drops its rating
  // from the average.
  command.update("status = 'DELETED', updated_at = ?", scope.nowMs);
  refreshProviderRating(command.db(), providerOfReview(command.db(), reviewId));
  auto after = command.load(findReview);
  // The rating and the text stay in the row and in this record.
  command.audit(AuditEntry{"REVIEW", "REVIEW_DELETED", "review", "", reason,
                           Json{{"status", before["status"]},
                                {"rating", before["rating"]},
                                {"content", before["content"]},
                                {"version", before["version"]}},
                           moderationAudit(after)});
  return after;
}

Json resetReviewPeriod(const CommandScope& scope, const std::string& orderId,
                       std::int64_t expectedVersion, const std::string& reason) {
  // The command runs against the order table, so expectedVersion is the order's version. Only
  // updated_at is set on the order, while the deadline goes into order_facts.
  Command command(scope, kOrderRecords, orderId);
  const auto order = command.load(findReviewOrder);
  command.expectVersion(expectedVersion, order.version);
  command.require(reviewPeriodResetRefusal(order.status, order.reviewed));
  // The new deadline counts from now, not from the old deadline, and replaces it even when the old
  // one had not yet passed.
  const auto deadline = scope.nowMs + kReviewPeriodMs;
  command.update("updated_at = ?", scope.nowMs);
  setReviewDeadline(command.db(), order.id, deadline);
  // The before-image is null when the order had no deadline.
  command.audit(AuditEntry{"ORDER", "REVIEW_WINDOW_RESET", "order", "", reason,
                           Json{{"reviewDeadlineAt", timeJson(order.deadlineMs)}},
                           Json{{"reviewDeadlineAt", isoFromMs(deadline)}}});
  // Reports the read version plus one as the order's new version.
  return Json{{"orderId", orderId},
              {"reviewDeadlineAt", isoFromMs(deadline)},
              {"version", order.version + 1}};
}

Json decideAppeal(const CommandScope& scope, const std::string& appealId,
                  std::int64_t expectedVersion, const AppealDecision& decision,
                  const std::string& reason) {
  Command command(scope, kAppeals, appealId);
  // For an upheld appeal, the review is changed with direct SQL rather than through Command. Each
  // UPDATE therefore raises the review's version by hand, so a moderator holding the old review
  // version no longer matches.
  const auto before = command.load(findAppeal);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  command.require(appealDecisionRefusal(before["status"].get<std::string>(), decision));
  auto& db = command.db();
  const bool upheld = decision.decision == "UPHOLD";
  const auto reviewId = before["review"]["documentId"].get<std::string>();
  Json reviewBefore = nullptr, reviewAfter = nullptr;
  if (upheld) {
    const auto& action = *decision.appliedAction;
    // The appeal's join on reviews means its review exists, so findReview is dereferenced without
    // a check.
    reviewBefore = *findReview(db, reviewId);
    const auto reviewStatus = reviewBefore["status"].get<std::string>();
    // A deleted review may only be upheld with DELETE. Changing a deleted review's rating or text
    // is a 422 raised here, after the pure rule, since only the stored review status reveals it.
    if (reviewStatus == "DELETED" && action != "DELETE") {
      throw unprocessable("REVIEW_APPEAL_DECISION_INVALID", "评价已删除，不能修改评分或内容");
    }
    if (action == "DELETE") {
      // Upholding DELETE on an already deleted review matches no row, so its version and
      // updated_at stay put, yet the appeal is still marked UPHELD.
      db.run(
          "UPDATE reviews SET status = 'DELETED', updated_at = ?, version = version + 1 "
          "WHERE document_id = ? AND status <> 'DELETED'",
          scope.nowMs, reviewId);
    } else {
      // COALESCE keeps a column whose value is absent. MODIFY_RATING passes no content, so only
      // the rating changes, and MODIFY_CONTENT does the reverse.
      db.run(
          "UPDATE reviews SET rating = COALESCE(?, rating), content = COALESCE(?, content), "
          "updated_at = ?, version = version + 1 WHERE document_id = ?",
          decision.resolvedRating, decision.resolvedContent, scope.nowMs, reviewId);
    }
    // Refreshed after every upheld action; for a text-only change it recomputes the same average.
    refreshProviderRating(db, providerOfReview(db, reviewId));
    reviewAfter = *findReview(db, reviewId);
  }
  // Rejections store null for action, rating and text, which the rule already required to be
  // absent. The decider's name is copied in as a snapshot.
  command.update(
      "status = ?, applied_action = ?, resolved_rating = ?, resolved_content = ?, "
      "decision_reason = ?, decided_by_name = ?, decided_at = ?",
      std::string(upheld ? "UPHELD" : "REJECTED"), decision.appliedAction, decision.resolvedRating,
      decision.resolvedContent, reason, scope.actorName, scope.nowMs);
  auto after = command.load(findAppeal);
  // reviewBefore and reviewAfter stay null for a rejection, so the audit shows the review only
  // when it was changed.
  command.audit(AuditEntry{"REVIEW", upheld ? "REVIEW_APPEAL_UPHELD" : "REVIEW_APPEAL_REJECTED",
                           "review-appeal", "", reason,
                           Json{{"status", before["status"]}, {"review", reviewBefore}},
                           Json{{"status", after["status"]},
                                {"appliedAction", after["appliedAction"]},
                                {"review", reviewAfter}}});
  return after;
}

Json ownerPostReview(const CommandScope& scope, const std::string& orderId,
                     const OwnerReview& review) {
  // Loads through Command but checks no version; ownerReviewRefusal alone decides. The review is
  // VISIBLE at once, so the provider's rating is refreshed.
  Command command(scope, kOrderRecords, orderId);
  const auto order = command.load(findReviewOrder);
  command.require(ownerReviewRefusal(order.status, order.reviewed, order.deadlineMs, scope.nowMs));
  auto& db = command.db();
  const auto id = insertReview(db, order, review, "VISIBLE", scope.nowMs);
  refreshProviderRating(db, order.providerId);
  // lastInsertId gives the row id, so the document id is read back to load the review through the
  // same joined reader as the lists.
  auto st = db.prepare("SELECT document_id FROM reviews WHERE id = ?");
  st.bindAll(id);
  st.next();
  return *findReview(db, st.text("document_id"));
}

Json providerFileAppeal(const CommandScope& scope, const std::string& reviewId,
                        const ProviderAppeal& appeal) {
  auto& db = scope.db;
  // Filing reads the review directly rather than through Command, so no version is checked. An
  // unknown review is a 404, and the pending flag comes from the same query.
  auto st = db.prepare(
      "SELECT r.id, r.provider_id, r.rating, r.content, r.status, o.order_no, "
      "EXISTS (SELECT 1 FROM review_appeals a WHERE a.review_id = r.id "
      "AND a.status = 'PENDING') AS pending FROM reviews r JOIN orders o ON o.id = r.order_id "
      "WHERE r.document_id = ?");
  st.bindAll(reviewId);
  if (!st.next()) throw notFound("REVIEW_NOT_FOUND", "评价不存在");
  const auto review = st.integer("id");
  const auto providerId = st.optInteger("provider_id");
  const auto rating = st.integer("rating");
  const auto content = st.text("content");
  const auto orderNo = st.text("order_no");
  if (auto refusal = appealFilingRefusal(st.text("status"), st.flag("pending"))) throw *refusal;
  // The review's current rating and content become the appeal's snapshots.
  const auto id = insertAppeal(
      db, NewAppeal{review, providerId, orderNo, rating, content, appeal, scope.nowMs});
  auto found = db.prepare("SELECT document_id FROM review_appeals WHERE id = ?");
  found.bindAll(id);
  found.next();
  return *findAppeal(db, found.text("document_id"));
}

// Seeds demo reviews and appeals onto orders already seeded. Orders are taken in ascending id, so
// which stay unreviewed and which reviews get appeals is repeatable.
void seedDemoReviews(Database& db, std::int64_t nowMs) {
  constexpr std::int64_t kHour = 3600LL * 1000;
  std::vector<ReviewOrder> orders;
  {
    // Only orders that have reached completion or an after-sale or refund state are picked. All
    // document ids are read before findReviewOrder runs its own query for each.
    auto st = db.prepare(
        "SELECT document_id FROM orders WHERE order_no NOT LIKE 'KB%' AND status IN "
        "('COMPLETED', 'AFTER_SALE_PROCESSING', 'REFUND_PENDING', 'PARTIALLY_REFUNDED', "
        "'REFUNDED') ORDER BY id");
    std::vector<std::string> ids;
    while (st.next()) ids.push_back(st.text("document_id"));
    for (const auto& id : ids) orders.push_back(*findReviewOrder(db, id));
  }
  // The first two completed orders and the first partly refunded one stay unreviewed; the
  // second completed one's period has ended, so only a reset lets its owner review it.
  int completedSeen = 0, refundedSeen = 0;
  struct Seeded {
    std::int64_t id;
    ReviewOrder order;
    OwnerReview review;
  };
  std::vector<Seeded> seeded;
  static const char* const kTexts[] = {
      "打手很专业，沟通及时，准时上分。", "整体不错，就是开局有点慢。", "",
      "态度一般，过程中掉了两颗星。", "完全没有按约定时间完成，体验很差。"};
  for (const auto& order : orders) {
    // completedSeen++ compares the old count. The first COMPLETED order sees 0 and gets a deadline
    // five days ahead, and the second sees 1 and gets one that ended an hour ago. The third sees 2
    // and is reviewed.
    if (order.status == "COMPLETED" && completedSeen++ < 2) {
      setReviewDeadline(db, order.id, completedSeen == 1 ? nowMs + 5 * 24 * kHour : nowMs - kHour);
      continue;
    }
    if (order.status == "PARTIALLY_REFUNDED" && refundedSeen++ < 1) {
      setReviewDeadline(db, order.id, nowMs + 3 * 24 * kHour);
      continue;
    }
    // Reviews follow their position i: the rating 5 - i % 5 cycles 5, 4, 3, 2, 1, and i % 3 == 1
    // makes a review anonymous. i % 7 of 3 is HIDDEN and 6 is DELETED, and each review is five
    // hours older than the last, the first ten hours ago.
    const auto i = static_cast<std::int64_t>(seeded.size());
    const OwnerReview review{5 - i % 5, kTexts[i % 5], i % 3 == 1};
    const char* status = i % 7 == 3 ? "HIDDEN" : i % 7 == 6 ? "DELETED" : "VISIBLE";
    const auto submitted = nowMs - (i + 2) * 5 * kHour;
    const auto id = insertReview(db, order, review, status, submitted);
    seeded.push_back(Seeded{id, order, review});
  }
  // Appeals: several pending (one without a stated wish, one a second appeal), one upheld that
  // deleted its review, one upheld that changed the text, one rejected.
  struct AppealSeed {
    std::size_t review;
    std::optional<std::string> expected;
    const char* reason;
    std::optional<std::int64_t> suggestedRating;
    std::optional<std::string> suggestedContent;
    const char* decision;  // nullptr while pending
    const char* applied;
    std::optional<std::int64_t> resolvedRating;
    std::optional<std::string> resolvedContent;
  };
  // Entries name a review by its index in seeded, and entries beyond the seeded count are skipped.
  // Review 3 is appealed twice, so its later pending appeal gets index 2. Review 6 was seeded
  // DELETED, which matches the upheld DELETE without further change.
  const std::vector<AppealSeed> appeals = {
      {3, std::string("MODIFY_RATING"), "老板误操作打了低分，聊天记录可证。", 4, std::nullopt,
       "REJECT", nullptr, std::nullopt, std::nullopt},
      {6, std::string("DELETE"), "评价含有辱骂内容。", std::nullopt, std::nullopt, "UPHOLD",
       "DELETE", std::nullopt, std::nullopt},
      {7, std::string("MODIFY_CONTENT"), "评价文字与实际服务不符。", std::nullopt,
       std::string("整体不错。"), "UPHOLD", "MODIFY_CONTENT", std::nullopt,
       std::string("整体不错。")},
      {4, std::string("DELETE"), "老板恶意差评，已提交对局截图。", std::nullopt, std::nullopt,
       nullptr, nullptr, std::nullopt, std::nullopt},
      {2, std::string("MODIFY_RATING"), "服务已按约完成，评分与事实不符。", 4, std::nullopt,
       nullptr, nullptr, std::nullopt, std::nullopt},
      {8, std::string("MODIFY_BOTH"), "评分与文字均与对局记录不符。", 3,
       std::string("过程有波折，最终完成。"), nullptr, nullptr, std::nullopt, std::nullopt},
      {9, std::nullopt, "请平台核查该评价。", std::nullopt, std::nullopt, nullptr, nullptr,
       std::nullopt, std::nullopt},
      {3, std::string("MODIFY_RATING"), "补充了新的聊天记录，请再次核查。", 3, std::nullopt,
       nullptr, nullptr, std::nullopt, std::nullopt},
  };
  std::int64_t n = 0;
  for (const auto& a : appeals) {
    if (a.review >= seeded.size()) continue;
    const auto& target = seeded[a.review];
    const ProviderAppeal filed{a.expected, a.reason, a.suggestedRating, a.suggestedContent};
    // Submission times start 40 hours back and move 3 hours later per entry, and each decided
    // appeal is decided two hours after filing.
    const auto submitted = nowMs - (40 - 3 * n++) * kHour;
    const auto id =
        insertAppeal(db, NewAppeal{target.id, target.order.providerId, target.order.orderNo,
                                   target.review.rating, target.review.content, filed, submitted});
    if (!a.decision) continue;
    const bool upheld = std::string(a.decision) == "UPHOLD";
    db.run(
        "UPDATE review_appeals SET status = ?, applied_action = ?, resolved_rating = ?, "
        "resolved_content = ?, decision_reason = ?, decided_by_name = ?, decided_at = ?, "
        "version = version + 1 WHERE id = ?",
        std::string(upheld ? "UPHELD" : "REJECTED"),
        a.applied ? std::optional<std::string>(a.applied) : std::nullopt, a.resolvedRating,
        a.resolvedContent,
        std::string(upheld ? "核查属实，按申诉处理。" : "证据不足，维持原评价。"),
        std::string("客服 林晓"), submitted + 2 * kHour, id);
    // Only an upheld text change alters the review here, raising its version as decideAppeal does.
    if (upheld && a.resolvedContent) {
      db.run("UPDATE reviews SET content = ?, version = version + 1 WHERE id = ?",
             *a.resolvedContent, target.id);
    }
  }
}

}  // namespace krov::devapi::orders
