// One order in full, and the audited reveal of a sensitive order form value.
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/order_rows.h"
#include "orders/order_store.h"
#include "orders/quote_store.h"
#include "orders/review_store.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// Turns stored JSON text into a value. A null column, or text that fails to parse, gives null
// instead of an error.
Json parsedOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto value = Json::parse(*text, nullptr, false);
  return value.is_discarded() ? Json(nullptr) : value;
}

}  // namespace

Json orderDetail(Database& db, const std::string& documentId, const Viewer& viewer) {
  // Callers address orders by document_id; the internal id found here is used in every later
  // query.
  const auto id = db.scalar("SELECT id FROM orders WHERE document_id = ?", documentId);
  if (!id) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  // One ProviderRefs is shared by the summary, assignment history, participants and invitation.
  ProviderRefs providers(db);
  auto row = summaryById(db, *id, providers);
  Json d = std::move(row.json);
  // availableActions is computed from the summary row before the detail sections are added.
  d["availableActions"] = actionsFor(db, row);
  d["version"] = row.version;
  d["createdAt"] = isoFromMs(row.createdMs);

  auto facts = db.prepare(
      "SELECT owner_expected_at, target_result, requirement_description, platform_review, "
      "owner_acceptance, after_sale_summary FROM order_facts WHERE order_id = ?");
  facts.bindAll(*id);
  // A missing order_facts row sets the requirement fields and the three stored JSON documents to
  // null instead of failing.
  const bool hasFacts = facts.next();
  d["requirement"] = {
      {"ownerExpectedAt",
       hasFacts ? timeJson(facts.optInteger("owner_expected_at")) : Json(nullptr)},
      {"targetResult", hasFacts ? textJson(facts.optText("target_result")) : Json(nullptr)},
      {"description",
       hasFacts ? textJson(facts.optText("requirement_description")) : Json(nullptr)}};
  d["platformReview"] = hasFacts ? parsedOrNull(facts.optText("platform_review")) : Json(nullptr);
  d["ownerAcceptance"] = hasFacts ? parsedOrNull(facts.optText("owner_acceptance")) : Json(nullptr);
  d["afterSaleSummary"] =
      hasFacts ? parsedOrNull(facts.optText("after_sale_summary")) : Json(nullptr);

  {
    Json latest = nullptr;
    // Newest record first, with id breaking ties in submitted_at, so exactly one record is picked.
    // No record leaves latestRecord null.
    auto st = db.prepare(
        "SELECT id, previous_percent, percent, actor_name, record_type, description, "
        "submitted_at FROM order_progress_records WHERE order_id = ? "
        "ORDER BY submitted_at DESC, id DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      const auto recordId = st.integer("id");
      latest = {{"previousPercent", st.integer("previous_percent")},
                {"percent", st.integer("percent")},
                {"actorName", textJson(st.optText("actor_name"))},
                {"recordType", st.text("record_type")},
                {"description", textJson(st.optText("description"))},
                {"submittedAt", isoFromMs(st.integer("submitted_at"))},
                {"images", filesOf(db, "PROGRESS_IMAGE", recordId)},
                {"attachments", filesOf(db, "PROGRESS_ATTACHMENT", recordId)}};
    }
    // currentPercent is taken from the summary's progressPercent, not from the latest record.
    d["progressSummary"] = {{"currentPercent", d["progressPercent"]}, {"latestRecord", latest}};
  }

  {
    Json values = Json::array();
    auto st = db.prepare(
        "SELECT id, document_id, label, field_key, field_type, sensitive, value "
        "FROM order_service_values WHERE order_id = ? ORDER BY sort_order, id");
    st.bindAll(*id);
    while (st.next()) {
      // Sensitive values are never returned here. They get a masked form and a null value, and
      // canReveal also needs the viewer's right. Non-sensitive values come back plain, with a null
      // maskedValue.
      const bool sensitive = st.integer("sensitive") != 0;
      // A null stored value is treated as an empty string before masking or output.
      const auto value = st.optText("value").value_or("");
      // Files are fetched only for IMAGE fields; every other type gets an empty array.
      Json v = {{"documentId", st.text("document_id")},
                {"label", st.text("label")},
                {"fieldKey", st.text("field_key")},
                {"fieldType", st.text("field_type")},
                {"sensitive", sensitive},
                {"canReveal", sensitive && viewer.canReadSensitive},
                {"maskedValue", sensitive ? Json(maskValue(value)) : Json(nullptr)},
                {"value", sensitive ? Json(nullptr) : Json(value)},
                {"files", st.text("field_type") == "IMAGE"
                              ? filesOf(db, "SERVICE_VALUE", st.integer("id"))
                              : Json::array()}};
      values.push_back(std::move(v));
    }
    d["serviceValues"] = std::move(values);
  }

  {
    Json history = Json::array();
    // Assignment history, like the status timeline below, lists the highest sequence first.
    auto st = db.prepare(
        "SELECT sequence, action, progress_at_action, applied_at, from_provider_id, "
        "to_provider_id, reason, new_deadline_at FROM order_assignments WHERE order_id = ? "
        "ORDER BY sequence DESC");
    st.bindAll(*id);
    while (st.next()) {
      history.push_back({{"sequence", st.integer("sequence")},
                         {"action", st.text("action")},
                         {"progressAtAction", st.integer("progress_at_action")},
                         {"appliedAt", isoFromMs(st.integer("applied_at"))},
                         {"fromServiceProvider", providers.ref(st.optInteger("from_provider_id"))},
                         {"toServiceProvider", providers.ref(st.optInteger("to_provider_id"))},
                         {"reason", textJson(st.optText("reason"))},
                         {"newDeadlineAt", timeJson(st.optInteger("new_deadline_at"))}});
    }
    d["assignmentHistory"] = std::move(history);
  }

  {
    Json submission = nullptr;
    // Only the most recent submission is returned, with its version for later commands and its
    // evidence files.
    auto st = db.prepare(
        "SELECT id, document_id, submission_no, status, description, submitted_at, version "
        "FROM order_completion_submissions WHERE order_id = ? "
        "ORDER BY submitted_at DESC, id DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      submission = {{"documentId", st.text("document_id")},
                    {"submissionNo", st.text("submission_no")},
                    {"status", st.text("status")},
                    {"description", textJson(st.optText("description"))},
                    {"submittedAt", isoFromMs(st.integer("submitted_at"))},
                    {"version", st.integer("version")},
                    {"evidence", filesOf(db, "COMPLETION", st.integer("id"))}};
    }
    d["latestCompletionSubmission"] = std::move(submission);
  }

  {
    Json notes = Json::array();
    // Notes are listed newest first, with id breaking ties, each with its attachments.
    auto st = db.prepare(
        "SELECT id, document_id, note_type, actor_name, content, created_at FROM order_notes "
        "WHERE order_id = ? ORDER BY created_at DESC, id DESC");
    st.bindAll(*id);
    while (st.next()) {
      notes.push_back({{"documentId", st.text("document_id")},
                       {"noteType", st.text("note_type")},
                       {"actorName", textJson(st.optText("actor_name"))},
                       {"content", st.text("content")},
                       {"createdAt", isoFromMs(st.integer("created_at"))},
                       {"attachments", filesOf(db, "NOTE", st.integer("id"))}});
    }
    d["businessNotes"] = std::move(notes);
  }

  {
    Json participants = Json::array();
    // The settlement input starts from the order's amounts and cost rate; each participant row in
    // the loop appends one allocation.
    SettlementInput settlement{
        row.amountMinor, row.paidMinor, row.refundedMinor, row.costRateBps, {}};
    // The lead participant comes first, then by join time and id.
    auto st = db.prepare(
        "SELECT document_id, provider_id, is_lead, status, participation_type, joined_at, "
        "left_at, collaboration_rate_bps, onboarding_rate_bps, plan_name, "
        "after_sale_count_enabled FROM order_participants WHERE order_id = ? "
        "ORDER BY is_lead DESC, joined_at, id");
    st.bindAll(*id);
    while (st.next()) {
      auto provider = providers.ref(st.optInteger("provider_id"));
      participants.push_back({{"serviceProvider", provider},
                              {"isLead", st.integer("is_lead") != 0},
                              {"status", st.text("status")},
                              {"participationType", st.text("participation_type")},
                              {"joinedAt", isoFromMs(st.integer("joined_at"))},
                              {"leftAt", timeJson(st.optInteger("left_at"))}});
      // The same provider reference goes into both the participant entry and its allocation.
      settlement.allocations.push_back(
          AllocationInput{st.text("document_id"), provider, st.text("plan_name"),
                          st.integer("collaboration_rate_bps"), st.integer("onboarding_rate_bps"),
                          st.text("participation_type"), st.text("status"),
                          st.integer("after_sale_count_enabled") != 0});
    }
    d["serviceProviderParticipants"] = std::move(participants);
    // With no participants the preview is null, and settlementPreview is never called on empty
    // allocations.
    d["settlementPreview"] =
        settlement.allocations.empty() ? Json(nullptr) : settlementPreview(settlement);
  }

  {
    Json timeline = Json::array();
    auto st = db.prepare(
        "SELECT sequence, from_status, to_status, occurred_at, reason, actor_name "
        "FROM order_status_changes WHERE order_id = ? ORDER BY sequence DESC");
    st.bindAll(*id);
    while (st.next()) {
      timeline.push_back({{"sequence", st.integer("sequence")},
                          {"fromStatus", textJson(st.optText("from_status"))},
                          {"toStatus", st.text("to_status")},
                          {"occurredAt", isoFromMs(st.integer("occurred_at"))},
                          {"reason", textJson(st.optText("reason"))},
                          {"actorName", textJson(st.optText("actor_name"))}});
    }
    d["statusTimeline"] = std::move(timeline);
  }

  {
    Json invitation = nullptr;
    // Only the newest PENDING invitation is shown; older pending ones are left out.
    auto st = db.prepare(
        "SELECT document_id, provider_id, invitation_type, status, created_at, expires_at, "
        "version FROM order_invitations WHERE order_id = ? AND status = 'PENDING' "
        "ORDER BY created_at DESC LIMIT 1");
    st.bindAll(*id);
    if (st.next()) {
      invitation = {{"documentId", st.text("document_id")},
                    {"version", st.integer("version")},
                    {"invitationType", st.text("invitation_type")},
                    {"status", st.text("status")},
                    {"targetServiceProvider", providers.ref(st.integer("provider_id"))},
                    {"requestedAt", isoFromMs(st.integer("created_at"))},
                    {"expiresAt", isoFromMs(st.integer("expires_at"))}};
    }
    d["pendingServiceProviderInvitation"] = std::move(invitation);
  }
  // quoteSummary and orderReview fill their parts from their own stores by internal id.
  d["quoteSummary"] = quoteSummary(db, *id);
  d["review"] = orderReview(db, *id);
  return d;
}

// Command's description of the orders table: the document-id column, plus the code and message for
// a missing order (ORDER_NOT_FOUND) and for a version mismatch (ORDER_VERSION_CONFLICT).
const VersionedTable kOrderRecords{"orders",
                                   "document_id",
                                   "",
                                   "ORDER_NOT_FOUND",
                                   "订单不存在或已被删除",
                                   "ORDER_VERSION_CONFLICT",
                                   "订单已被更新，请刷新后重试"};

std::string revealServiceValue(const CommandScope& scope, const RevealRequest& r) {
  struct OrderVersion {
    std::int64_t id, version;
  };
  Command command(scope, kOrderRecords, r.orderId);
  const auto order = command.load([](Database& db, const std::string& documentId) {
    auto st = db.prepare("SELECT id, version FROM orders WHERE document_id = ?");
    st.bindAll(documentId);
    return st.next() ? std::optional(OrderVersion{st.integer("id"), st.integer("version")})
                     : std::nullopt;
  });
  // The caller's expectedVersion is checked against the stored version before any value is read.
  command.expectVersion(r.expectedVersion, order.version);
  const auto orderId = order.id;
  auto& db = command.db();
  auto value = db.prepare(
      "SELECT sensitive, value, label FROM order_service_values "
      "WHERE document_id = ? AND order_id = ?");
  // Matching on both value id and order id means a value belonging to another order is reported as
  // not found.
  value.bindAll(r.valueId, orderId);
  if (!value.next()) throw notFound("ORDER_SERVICE_VALUE_NOT_FOUND", "订单资料字段不存在");
  // Non-sensitive values are refused with 400, because the detail already returns them in plain.
  if (value.integer("sensitive") == 0) {
    throw badRequest("ORDER_SERVICE_VALUE_NOT_SENSITIVE", "该字段不是敏感资料，无需申请查看");
  }
  // A null stored value is returned as an empty string.
  auto plain = value.optText("value").value_or("");
  // The label is read only for the audit detail, which joins it to the reason.
  const auto label = value.text("label");
  // The audit keeps who, which field and why; never the value itself.
  command.audit(AuditEntry{"ORDER", "ORDER_SENSITIVE_VALUE_REVEALED", "order-service-value",
                           r.orderId + "/" + r.valueId, label + "：" + r.reason, nullptr, nullptr});
  return plain;
}

}  // namespace krov::devapi::orders
