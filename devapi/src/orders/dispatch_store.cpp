/*
 * Carries out the dispatch commands against SQLite. Assignment, reassignment and added
 * collaborators go out as invitations that store what should happen, and only the provider's
 * answer applies them or ends them. Each admin command loads the order through Command, checks the
 * operator's version and the order's allowed actions, and writes participants, status changes and
 * assignment history. It then records the admin's duties, audits, and answers with orderOutcome.
 * Share lists are checked against the order's participation rows and then written onto them.
 * Progress correction, on-behalf reports, their evidence uploads, the provider's answers,
 * invitation expiry and bench seeding work on the same tables.
 */
#include "orders/dispatch_store.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/duty_store.h"
#include "orders/order_rows.h"
#include "orders/order_store.h"
#include "payments/commission_store.h"
#include "system/audit.h"

namespace krov::devapi::orders {
namespace {

// Order fields the dispatch commands need. assignedId is the current lead provider; designatedId
// comes from order_facts and is absent when there is no facts row or no designated provider.
struct DispatchOrder {
  std::int64_t id = 0;
  std::string documentId, orderNo, status;
  std::int64_t version = 0, progress = 0;
  std::optional<std::int64_t> assignedId, designatedId;
};

// Looks up the order by public document id, and the LEFT JOIN keeps orders without a facts row. An
// unknown id returns nothing, so each caller chooses its own failure.
std::optional<DispatchOrder> findDispatchOrder(Database& db, const std::string& documentId) {
  auto st = db.prepare(
      "SELECT o.id, o.document_id, o.order_no, o.status, o.version, o.progress_percent, "
      "o.service_provider_id, f.designated_provider_id FROM orders o "
      "LEFT JOIN order_facts f ON f.order_id = o.id WHERE o.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return DispatchOrder{st.integer("id"),
                       st.text("document_id"),
                       st.text("order_no"),
                       st.text("status"),
                       st.integer("version"),
                       st.integer("progress_percent"),
                       st.optInteger("service_provider_id"),
                       st.optInteger("designated_provider_id")};
}

// Builds the same action state the order lists use, so the action allowed on screen is the one
// allowed here.
ActionState stateOf(Database& db, const DispatchOrder& order) {
  ProviderRefs providers(db);
  return actionStateOf(db, summaryById(db, order.id, providers));
}

// Loads the order, checks the version the operator read and that the order allows `action`.
DispatchOrder beginOrderCommand(Command& command, std::int64_t expectedVersion,
                                const char* action) {
  auto order = command.load(findDispatchOrder);
  // The version check comes before the action check, so an operator working from a stale read gets
  // a version conflict rather than a refusal based on a state they never saw.
  command.expectVersion(expectedVersion, order.version);
  command.require(actionRefusal(stateOf(command.db(), order), action));
  return order;
}

// Resolves a provider's document id to its row id. An unknown id is a 422, since the order itself
// exists.
std::int64_t providerId(Database& db, const std::string& documentId) {
  const auto id = db.scalar("SELECT id FROM service_providers WHERE document_id = ?", documentId);
  if (!id) {
    throw unprocessable("SERVICE_PROVIDER_NOT_FOUND", "打手不存在",
                        Json{{"serviceProviderId", documentId}});
  }
  return *id;
}

// Returns an empty string for an unknown row id.
std::string providerDocumentId(Database& db, std::int64_t id) {
  auto st = db.prepare("SELECT document_id FROM service_providers WHERE id = ?");
  st.bindAll(id);
  return st.next() ? st.text("document_id") : std::string();
}

// Returns nothing when the order row is gone.
std::optional<std::string> orderStatus(Database& db, std::int64_t orderId) {
  auto st = db.prepare("SELECT status FROM orders WHERE id = ?");
  st.bindAll(orderId);
  return st.next() ? std::optional(st.text("status")) : std::nullopt;
}

// An unset provider is looked up as id 0. Both that and a missing row fall back to the generic
// provider label.
std::string providerName(Database& db, std::optional<std::int64_t> provider) {
  auto st = db.prepare("SELECT nickname FROM service_providers WHERE id = ?");
  st.bindAll(provider.value_or(0));
  return st.next() ? st.text("nickname") : std::string("打手");
}

// One query yields every CandidateState field, with ?1 the order and ?2 the provider. Active
// orders are those waiting to start, in progress or in platform review. serves covers an ACTIVE
// participation or being the order's lead; declined and invited look at this order's REJECTED and
// PENDING invitations.
CandidateState candidateState(Database& db, std::int64_t orderId, std::int64_t provider) {
  auto st = db.prepare(R"sql(
SELECT sp.account_status, sp.work_status,
  (SELECT COUNT(*) FROM orders a WHERE a.service_provider_id = sp.id
     AND a.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW')) AS active_order_count,
  (EXISTS (SELECT 1 FROM order_participants p WHERE p.order_id = ?1 AND p.provider_id = sp.id
     AND p.status = 'ACTIVE')
   OR EXISTS (SELECT 1 FROM orders o WHERE o.id = ?1 AND o.service_provider_id = sp.id))
     AS serves,
  EXISTS (SELECT 1 FROM order_invitations i WHERE i.order_id = ?1 AND i.provider_id = sp.id
     AND i.status = 'REJECTED') AS declined,
  EXISTS (SELECT 1 FROM order_invitations i WHERE i.order_id = ?1 AND i.provider_id = sp.id
     AND i.status = 'PENDING') AS invited
FROM service_providers sp WHERE sp.id = ?2
)sql");
  st.bindAll(orderId, provider);
  // An unknown provider gets the all-false default, which isCandidate refuses because the account
  // is not active.
  if (!st.next()) return {};
  return CandidateState{st.text("account_status") == "ACTIVE",
                        st.text("work_status") == "AVAILABLE",
                        st.integer("serves") != 0,
                        st.integer("declined") != 0,
                        st.integer("invited") != 0,
                        st.integer("active_order_count")};
}

// Rechecks at command time what the candidate list showed, so a provider who became busy, paused
// or invited in the meantime is refused.
void requireCandidate(Database& db, std::int64_t orderId, std::int64_t provider) {
  if (!isCandidate(candidateState(db, orderId, provider))) {
    throw unprocessable("SERVICE_PROVIDER_NOT_CANDIDATE", "目标打手当前不在可派单候选列表中");
  }
}

void recordStatus(Database& db, std::int64_t orderId, const std::string& from,
                  const std::string& to, std::int64_t nowMs, const std::string& reason,
                  const std::string& actor) {
  // No row is written for a non-change, so the status history lists only real transitions.
  if (from == to) return;
  // The sequence is computed in the same insert as one more than the order's highest, starting at
  // 1. An order with changes 1..3 gets 4.
  db.run(
      "INSERT INTO order_status_changes (order_id, sequence, from_status, to_status, occurred_at, "
      "reason, actor_name) VALUES (?, (SELECT COALESCE(MAX(sequence), 0) + 1 FROM "
      "order_status_changes WHERE order_id = ?), ?, ?, ?, ?, ?)",
      orderId, orderId, from, to, nowMs, reason, actor);
}

// One row of the assignment history. from and to are provider row ids, left empty where the action
// has none; ownerRequestId is the owner request's row id.
struct HistoryEntry {
  const char* action;
  std::int64_t progress = 0;
  std::optional<std::int64_t> from, to;
  std::string reason;
  std::optional<std::int64_t> newDeadlineMs, linkedChangeRequestId, ownerRequestId;
};

// Uses the same per-order sequence numbering as recordStatus.
void recordHistory(Database& db, std::int64_t orderId, const HistoryEntry& e, std::int64_t nowMs) {
  db.run(
      "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, applied_at, "
      "from_provider_id, to_provider_id, reason, new_deadline_at, linked_change_request_id, "
      "owner_request_id) VALUES (?, (SELECT COALESCE(MAX(sequence), 0) + 1 FROM "
      "order_assignments WHERE order_id = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      orderId, orderId, std::string(e.action), e.progress, nowMs, e.from, e.to, e.reason,
      e.newDeadlineMs, e.linkedChangeRequestId, e.ownerRequestId);
}

// Marks the order changed: a new version, so every screen that read the old one re-reads.
void touchOrder(Database& db, std::int64_t orderId, std::int64_t nowMs) {
  db.run("UPDATE orders SET version = version + 1, updated_at = ? WHERE id = ?", nowMs, orderId);
}

// A participation together with its provider's public id; lead marks the main provider.
struct ParticipantRow {
  std::int64_t providerId = 0;
  std::string providerDocumentId, status;
  bool lead = false;
};

// Returns every participation of the order in any status: the lead first, then by join time and
// row id.
std::vector<ParticipantRow> participantsOf(Database& db, std::int64_t orderId) {
  std::vector<ParticipantRow> rows;
  auto st = db.prepare(
      "SELECT p.provider_id, sp.document_id, p.status, p.is_lead FROM order_participants p "
      "JOIN service_providers sp ON sp.id = p.provider_id WHERE p.order_id = ? "
      "ORDER BY p.is_lead DESC, p.joined_at, p.id");
  st.bindAll(orderId);
  while (st.next()) {
    rows.push_back(ParticipantRow{st.integer("provider_id"), st.text("document_id"),
                                  st.text("status"), st.integer("is_lead") != 0});
  }
  return rows;
}

// The participant set that share lists are compared with. It is built from all rows participantsOf
// returns, whatever their status.
std::set<std::string> participantIds(Database& db, std::int64_t orderId) {
  std::set<std::string> ids;
  for (const auto& p : participantsOf(db, orderId)) ids.insert(p.providerDocumentId);
  return ids;
}

// The form stored in invitation payloads and audit entries; sharesFrom reads it back.
Json sharesJson(const std::vector<Share>& shares) {
  Json out = Json::array();
  for (const auto& s : shares) {
    out.push_back({{"serviceProviderId", s.serviceProviderId},
                   {"rateBps", s.rateBps},
                   {"afterSaleCountEnabled", s.afterSaleCountEnabled}});
  }
  return out;
}

// A tolerant reader: a non-array gives an empty list. Missing keys default to an empty id, rate 0
// and after-sales counting on.
std::vector<Share> sharesFrom(const Json& json) {
  std::vector<Share> shares;
  if (!json.is_array()) return shares;
  for (const auto& s : json) {
    shares.push_back(Share{s.value("serviceProviderId", ""), s.value("rateBps", std::int64_t{0}),
                           s.value("afterSaleCountEnabled", true)});
  }
  return shares;
}

// Adds an ACTIVE participation with a fresh document id. In this file, type is INITIAL,
// REPLACEMENT or COLLABORATOR.
void insertParticipant(Database& db, std::int64_t orderId, std::int64_t provider, bool lead,
                       const char* type, std::int64_t rateBps, bool afterSale, std::int64_t nowMs) {
  // The participation keeps the provider's commission rate of this moment.
  const auto commission = payments::effectiveCommission(db, provider);
  db.run(
      "INSERT INTO order_participants (document_id, order_id, provider_id, is_lead, status, "
      "participation_type, joined_at, collaboration_rate_bps, onboarding_rate_bps, plan_name, "
      "after_sale_count_enabled) VALUES (?, ?, ?, ?, 'ACTIVE', ?, ?, ?, ?, ?, ?)",
      newDocumentId(), orderId, provider, lead, std::string(type), nowMs, rateBps,
      commission.rateBps, commission.planName, afterSale);
}

// Writes each listed provider's rate and after-sales counting on its participation.
void applyShares(Database& db, std::int64_t orderId, const std::vector<Share>& shares) {
  // Matches rows by the provider's public id among the order's participations. An id with no row
  // changes nothing.
  for (const auto& s : shares) {
    db.run(
        "UPDATE order_participants SET collaboration_rate_bps = ?, after_sale_count_enabled = ? "
        "WHERE order_id = ? AND provider_id = (SELECT id FROM service_providers "
        "WHERE document_id = ?)",
        s.rateBps, s.afterSaleCountEnabled, orderId, s.serviceProviderId);
  }
}

// The newest PENDING invitation in response form, or JSON null when none is open.
Json invitationJson(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT i.document_id, i.version, i.invitation_type, i.status, i.expires_at, "
      "sp.document_id AS provider_document_id FROM order_invitations i "
      "JOIN service_providers sp ON sp.id = i.provider_id WHERE i.order_id = ? "
      "AND i.status = 'PENDING' ORDER BY i.created_at DESC LIMIT 1");
  st.bindAll(orderId);
  if (!st.next()) return nullptr;
  return {{"documentId", st.text("document_id")},
          {"version", st.integer("version")},
          {"invitationType", st.text("invitation_type")},
          {"status", st.text("status")},
          {"targetServiceProviderId", st.text("provider_document_id")},
          {"expiresAt", isoFromMs(st.integer("expires_at"))}};
}

// The common reply of the commands: the order's id, status and version after the change, plus its
// open invitation. The client sends that version with its next command.
Json orderOutcome(Database& db, std::int64_t orderId) {
  auto st = db.prepare("SELECT document_id, status, version FROM orders WHERE id = ?");
  st.bindAll(orderId);
  st.next();
  return {{"orderId", st.text("document_id")},
          {"status", st.text("status")},
          {"version", st.integer("version")},
          {"pendingServiceProviderInvitation", invitationJson(db, orderId)}};
}

// Every invitation expires kInvitationTtlMs after creation. The payload holds what acceptance will
// apply.
void openInvitation(Database& db, std::int64_t orderId, std::int64_t provider, const char* type,
                    const Json& payload, std::int64_t nowMs) {
  db.run(
      "INSERT INTO order_invitations (document_id, order_id, provider_id, invitation_type, "
      "status, created_at, expires_at, payload) VALUES (?, ?, ?, ?, 'PENDING', ?, ?, ?)",
      newDocumentId(), orderId, provider, std::string(type), nowMs, nowMs + kInvitationTtlMs,
      payload.dump());
}

// An open invitation with its parsed payload. id 0 marks the placeholder cancelInvitation builds
// for an invitation that has ended.
struct OpenInvitation {
  std::int64_t id = 0, providerId = 0, version = 0;
  std::string documentId, type;
  Json payload;
};

// Takes the newest PENDING invitation if several exist. A payload that fails to parse is read as
// an empty object instead of throwing, and acceptance then finds no shares or reason in it.
std::optional<OpenInvitation> openInvitationOf(Database& db, std::int64_t orderId) {
  auto st = db.prepare(
      "SELECT id, document_id, provider_id, invitation_type, version, payload "
      "FROM order_invitations WHERE order_id = ? AND status = 'PENDING' "
      "ORDER BY created_at DESC LIMIT 1");
  st.bindAll(orderId);
  if (!st.next()) return std::nullopt;
  auto payload = Json::parse(st.text("payload"), nullptr, false);
  return OpenInvitation{
      st.integer("id"),           st.integer("provider_id"),
      st.integer("version"),      st.text("document_id"),
      st.text("invitation_type"), payload.is_discarded() ? Json::object() : payload};
}

// Ends an open invitation without effect; an unanswered first dispatch waits for dispatch again.
void endInvitation(Database& db, const OpenInvitation& inv, std::int64_t orderId,
                   const char* status, std::int64_t nowMs, const std::string& reason,
                   const std::string& actor) {
  // Any ending bumps the invitation's version, so a client holding the old version gets a
  // conflict.
  db.run(
      "UPDATE order_invitations SET status = ?, responded_at = ?, version = version + 1 "
      "WHERE id = ?",
      std::string(status), nowMs, inv.id);
  // Reassign and add-provider endings leave the order's status as it was. An ASSIGN ending changes
  // it only while the order still waits for acceptance.
  if (inv.type == "ASSIGN") {
    const auto from = orderStatus(db, orderId).value_or("");
    if (from == "PENDING_SERVICE_PROVIDER_ACCEPTANCE") {
      db.run("UPDATE orders SET status = 'PENDING_ASSIGNMENT' WHERE id = ?", orderId);
      recordStatus(db, orderId, from, "PENDING_ASSIGNMENT", nowMs, reason, actor);
    }
  }
  // The order's version moves too, since its pending invitation changed.
  touchOrder(db, orderId, nowMs);
}

// Accepting applies what the invitation holds.
void applyInvitation(Database& db, const OpenInvitation& inv, std::int64_t orderId,
                     std::int64_t nowMs) {
  // Status, progress and the previous lead are read before any update, so the history and the
  // status change record the state before acceptance.
  auto st =
      db.prepare("SELECT status, progress_percent, service_provider_id FROM orders WHERE id = ?");
  st.bindAll(orderId);
  st.next();
  const auto status = st.text("status");
  const auto progress = st.integer("progress_percent");
  const auto previousLead = st.optInteger("service_provider_id");
  const auto reason = inv.payload.value("reason", std::string());
  const auto shares = sharesFrom(inv.payload.value("shares", Json::array()));
  // A provider absent from the stored shares gets rate 0 with after-sales counting off.
  const auto rateOf = [&](std::int64_t provider) {
    const auto id = providerDocumentId(db, provider);
    for (const auto& s : shares) {
      if (s.serviceProviderId == id) return s;
    }
    return Share{id, 0, false};
  };

  // First dispatch: the provider becomes lead with the whole kRateBase share, and the order waits
  // to start.
  if (inv.type == "ASSIGN") {
    db.run("UPDATE orders SET status = 'WAITING_START', service_provider_id = ? WHERE id = ?",
           inv.providerId, orderId);
    insertParticipant(db, orderId, inv.providerId, true, "INITIAL", kRateBase, true, nowMs);
    recordStatus(db, orderId, status, "WAITING_START", nowMs, "打手已接受派单邀请", "打手");
  } else if (inv.type == "REASSIGN") {
    // The current active lead is demoted to REPLACED before the new lead row is inserted.
    db.run(
        "UPDATE order_participants SET status = 'REPLACED', is_lead = 0, left_at = ? "
        "WHERE order_id = ? AND is_lead = 1 AND status = 'ACTIVE'",
        nowMs, orderId);
    const auto target = rateOf(inv.providerId);
    insertParticipant(db, orderId, inv.providerId, true, "REPLACEMENT", target.rateBps,
                      target.afterSaleCountEnabled, nowMs);
    // Writes the stored rates onto every listed participant, including the row just inserted.
    applyShares(db, orderId, shares);
    db.run("UPDATE orders SET service_provider_id = ? WHERE id = ?", inv.providerId, orderId);
    // The new deadline applies only when it is stored as an integer; otherwise COALESCE keeps the
    // existing service deadline.
    const auto deadline =
        inv.payload.contains("newDeadlineMs") && inv.payload["newDeadlineMs"].is_number_integer()
            ? std::optional(inv.payload["newDeadlineMs"].get<std::int64_t>())
            : std::nullopt;
    db.run(
        "UPDATE order_facts SET provider_changed = 1, service_deadline_at = "
        "COALESCE(?, service_deadline_at) WHERE order_id = ?",
        deadline, orderId);
    std::optional<std::int64_t> ownerRequest;
    // The owner request's row id was stored at invitation time. Once applied_at is set here,
    // inviteProvider refuses that request for any later reassignment.
    if (inv.payload.contains("ownerRequestId") && inv.payload["ownerRequestId"].is_number()) {
      ownerRequest = inv.payload["ownerRequestId"].get<std::int64_t>();
      db.run(
          "UPDATE owner_reassignment_requests SET applied_at = ?, version = version + 1 "
          "WHERE id = ?",
          nowMs, *ownerRequest);
    }
    recordHistory(db, orderId,
                  HistoryEntry{"REASSIGN", progress, previousLead, inv.providerId, reason, deadline,
                               std::nullopt, ownerRequest},
                  nowMs);
  } else {
    // Add-provider: the newcomer joins as a non-lead collaborator, and the order becomes MULTI.
    const auto target = rateOf(inv.providerId);
    insertParticipant(db, orderId, inv.providerId, false, "COLLABORATOR", target.rateBps,
                      target.afterSaleCountEnabled, nowMs);
    applyShares(db, orderId, shares);
    db.run("UPDATE orders SET fulfillment_mode = 'MULTI' WHERE id = ?", orderId);
    recordHistory(db, orderId,
                  HistoryEntry{"ADD_SERVICE_PROVIDER", progress, std::nullopt, inv.providerId,
                               reason, std::nullopt, std::nullopt, std::nullopt},
                  nowMs);
  }
  // The invitation is closed only after its effects are written.
  db.run(
      "UPDATE order_invitations SET status = 'ACCEPTED', responded_at = ?, version = version + 1 "
      "WHERE id = ?",
      nowMs, inv.id);
  touchOrder(db, orderId, nowMs);
}

// Who dispatched an order or set its shares may not arbitrate it later.
void recordDuties(const CommandScope& scope, std::int64_t orderId,
                  std::initializer_list<AdminDuty> duties) {
  // A scope with actorId 0 records nothing; otherwise each listed duty is recorded for the actor
  // at the scope's time.
  if (scope.actorId == 0) return;
  for (auto duty : duties) recordAdminDuty(scope.db, orderId, scope.actorId, duty, scope.nowMs);
}

void auditOrder(Command& command, const char* action, const std::string& orderNo,
                const std::string& reason, Json after) {
  // Order audit entry with no before image. The summary is the order number and the reason, and
  // `after` carries the change.
  command.audit(
      AuditEntry{"ORDER", action, "order", "", orderNo + "：" + reason, nullptr, std::move(after)});
}

// Reassign and add-provider: an invitation that holds the complete shares.
Json inviteProvider(const CommandScope& scope, const ReassignInput& input, bool reassign) {
  Command command(scope, kOrderRecords, input.orderId);
  const auto order = beginOrderCommand(command, input.expectedVersion,
                                       reassign ? "REASSIGN" : "ADD_SERVICE_PROVIDER");
  auto& db = command.db();
  const auto target = providerId(db, input.serviceProviderId);
  requireCandidate(db, order.id, target);
  // The expected set is the order's participants plus the target, with at least 2 entries. For
  // example, lead A adding B needs exactly {A, B} with rates summing to kRateBase.
  auto expected = participantIds(db, order.id);
  expected.insert(input.serviceProviderId);
  command.require(shareListRefusal(input.shares, expected, 2));

  Json payload = {{"reason", input.reason},
                  {"shares", sharesJson(input.shares)},
                  {"requestedByName", scope.actorName}};
  // The deadline and the owner request are kept only for reassignment; add-provider ignores them.
  if (reassign) {
    if (input.newDeadlineMs) payload["newDeadlineMs"] = *input.newDeadlineMs;
    if (input.ownerRequestId) {
      // The owner request must belong to this order, be APPROVED and be neither applied nor
      // withdrawn. Its row id, not its document id, goes into the payload for applyInvitation.
      auto st = db.prepare(
          "SELECT id, order_id, status, applied_at, withdrawn_at FROM owner_reassignment_requests "
          "WHERE document_id = ?");
      st.bindAll(*input.ownerRequestId);
      if (!st.next() || st.integer("order_id") != order.id || st.text("status") != "APPROVED" ||
          st.optInteger("applied_at") || st.optInteger("withdrawn_at")) {
        throw unprocessable("OWNER_REASSIGNMENT_REQUEST_NOT_USABLE",
                            "老板改派请求不属于该订单或当前不可执行");
      }
      payload["ownerRequestId"] = st.integer("id");
    }
  }
  // Nothing is applied to participants yet. The order keeps its status, and only updated_at
  // changes until the provider answers.
  openInvitation(db, order.id, target, reassign ? "REASSIGN" : "ADD_SERVICE_PROVIDER", payload,
                 scope.nowMs);
  command.update("updated_at = ?", scope.nowMs);
  // Both duties are recorded at invitation time, so they stay on the order even if the invitation
  // later ends unanswered or declined.
  recordDuties(scope, order.id, {AdminDuty::Dispatch, AdminDuty::Shares});
  auditOrder(command, reassign ? "ORDER_REASSIGNMENT_INVITED" : "ORDER_COLLABORATOR_INVITED",
             order.orderNo, input.reason,
             Json{{"serviceProviderId", input.serviceProviderId},
                  {"collaborationShares", sharesJson(input.shares)}});
  return orderOutcome(db, order.id);
}

}  // namespace

Json serviceProviderCandidates(Database& db, const std::string& orderId) {
  const auto id = db.scalar("SELECT id FROM orders WHERE document_id = ?", orderId);
  // An unknown order is a 404 here, since the order is the subject of the list.
  if (!id) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  // The SQL mirrors isCandidate: active and available accounts that are neither an active
  // participant nor the lead, and have no pending or rejected invitation on this order. IS NOT is
  // used because an order with no lead yields NULL, and a plain != against NULL would filter out
  // every row.
  auto st = db.prepare(R"sql(
SELECT sp.id, sp.account_status, sp.work_status,
  (SELECT COUNT(*) FROM orders a WHERE a.service_provider_id = sp.id
     AND a.status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW')) AS active_order_count
FROM service_providers sp WHERE sp.account_status = 'ACTIVE' AND sp.work_status = 'AVAILABLE'
  AND sp.id NOT IN (SELECT p.provider_id FROM order_participants p WHERE p.order_id = ?1
    AND p.status = 'ACTIVE' AND p.provider_id IS NOT NULL)
  AND sp.id NOT IN (SELECT i.provider_id FROM order_invitations i WHERE i.order_id = ?1
    AND i.status IN ('PENDING', 'REJECTED'))
  AND sp.id IS NOT (SELECT o.service_provider_id FROM orders o WHERE o.id = ?1)
ORDER BY sp.business_no
)sql");
  st.bindAll(*id);
  std::vector<std::pair<std::int64_t, std::int64_t>> found;
  while (st.next()) {
    const auto count = st.integer("active_order_count");
    // The load cap is applied after the query: a provider with kMaxActiveOrders active orders is
    // left out, while one with one fewer is listed.
    if (count < kMaxActiveOrders) found.emplace_back(st.integer("id"), count);
  }
  // References for all listed ids are prefetched at once before the items are built.
  ProviderRefs providers(db);
  std::vector<std::int64_t> ids;
  for (const auto& f : found) ids.push_back(f.first);
  providers.prefetch(ids);
  Json items = Json::array();
  for (const auto& [provider, count] : found) {
    auto ref = providers.ref(provider);
    // averageRating is present in every item, and is null when the reference lacks it.
    if (!ref.contains("averageRating")) ref["averageRating"] = nullptr;
    items.push_back({{"serviceProvider", std::move(ref)}, {"activeOrderCount", count}});
  }
  return items;
}

Json assignOrder(const CommandScope& scope, const AssignInput& input) {
  Command command(scope, kOrderRecords, input.orderId);
  const auto order = beginOrderCommand(command, input.expectedVersion, "ASSIGN");
  auto& db = command.db();
  const auto target = providerId(db, input.serviceProviderId);
  requireCandidate(db, order.id, target);
  // The change request must be for this order, propose this very provider and be usable now. Its
  // row id goes into the history.
  std::optional<std::int64_t> linked;
  if (input.linkedChangeRequestId) {
    auto st = db.prepare(
        "SELECT id, order_id, status, proposed_provider_id, forced_at, expires_at "
        "FROM provider_change_requests WHERE document_id = ?");
    st.bindAll(*input.linkedChangeRequestId);
    if (!st.next() || st.integer("order_id") != order.id ||
        st.integer("proposed_provider_id") != target ||
        !changeApprovalUsable(st.text("status"), st.optInteger("forced_at").has_value(),
                              st.integer("expires_at"), scope.nowMs)) {
      throw unprocessable("SERVICE_PROVIDER_CHANGE_REQUEST_NOT_USABLE",
                          "所选更换申请与当前订单或目标打手不匹配");
    }
    linked = st.integer("id");
  }
  // Unlike reassignment, history is written now: ASSIGN with the target, and the order moves to
  // pending acceptance until the provider answers.
  openInvitation(db, order.id, target, "ASSIGN",
                 Json{{"reason", input.reason}, {"requestedByName", scope.actorName}}, scope.nowMs);
  recordHistory(db, order.id,
                HistoryEntry{"ASSIGN", order.progress, std::nullopt, target, input.reason,
                             std::nullopt, linked, std::nullopt},
                scope.nowMs);
  command.update("status = 'PENDING_SERVICE_PROVIDER_ACCEPTANCE', updated_at = ?", scope.nowMs);
  recordStatus(db, order.id, order.status, "PENDING_SERVICE_PROVIDER_ACCEPTANCE", scope.nowMs,
               input.reason, scope.actorName);
  recordDuties(scope, order.id, {AdminDuty::Dispatch});
  auditOrder(
      command, "ORDER_ASSIGNED", order.orderNo, input.reason,
      Json{{"serviceProviderId", input.serviceProviderId},
           {"linkedServiceProviderChangeRequestId",
            input.linkedChangeRequestId ? Json(*input.linkedChangeRequestId) : Json(nullptr)}});
  return orderOutcome(db, order.id);
}

Json reassignOrder(const CommandScope& scope, const ReassignInput& input) {
  return inviteProvider(scope, input, true);
}

Json addServiceProvider(const CommandScope& scope, const ReassignInput& input) {
  return inviteProvider(scope, input, false);
}

Json updateCollaborationShares(const CommandScope& scope, const SharesInput& input) {
  Command command(scope, kOrderRecords, input.orderId);
  const auto order =
      beginOrderCommand(command, input.expectedVersion, "UPDATE_COLLABORATION_SHARES");
  auto& db = command.db();
  // Only rates change. The list must cover exactly the order's participant set, with at least one
  // entry.
  command.require(shareListRefusal(input.shares, participantIds(db, order.id), 1));
  applyShares(db, order.id, input.shares);
  recordHistory(db, order.id,
                HistoryEntry{"UPDATE_COLLABORATION_SHARES", order.progress, std::nullopt,
                             std::nullopt, input.reason, std::nullopt, std::nullopt, std::nullopt},
                scope.nowMs);
  command.update("updated_at = ?", scope.nowMs);
  recordDuties(scope, order.id, {AdminDuty::Shares});
  auditOrder(command, "ORDER_COLLABORATION_SHARES_UPDATED", order.orderNo, input.reason,
             Json{{"collaborationShares", sharesJson(input.shares)}});
  return orderOutcome(db, order.id);
}

Json removeServiceProvider(const CommandScope& scope, const SharesInput& input,
                           const std::string& serviceProviderId) {
  Command command(scope, kOrderRecords, input.orderId);
  const auto order = beginOrderCommand(command, input.expectedVersion, "REMOVE_SERVICE_PROVIDER");
  auto& db = command.db();
  const auto participants = participantsOf(db, order.id);
  // Only an ACTIVE non-lead participant can be removed; a lead or an inactive row gives
  // SERVICE_PROVIDER_NOT_REMOVABLE.
  const auto removed = std::find_if(participants.begin(), participants.end(), [&](const auto& p) {
    return p.providerDocumentId == serviceProviderId && p.status == "ACTIVE" && !p.lead;
  });
  if (removed == participants.end()) {
    throw unprocessable("SERVICE_PROVIDER_NOT_REMOVABLE", "只能移除当前履约中的非主协作打手");
  }
  // The share list is checked against the participant set as it stands before the removal, so it
  // names the provider being removed as well.
  command.require(shareListRefusal(input.shares, participantIds(db, order.id), 1));
  applyShares(db, order.id, input.shares);
  db.run(
      "UPDATE order_participants SET status = 'REMOVED', left_at = ? "
      "WHERE order_id = ? AND provider_id = ? AND status = 'ACTIVE'",
      scope.nowMs, order.id, removed->providerId);
  // Counted after the removal. With one active participant left, the order returns to SINGLE; a
  // lead plus two collaborators minus one leaves 2, and the mode stays as it was.
  const auto stillActive = db.scalar(
      "SELECT COUNT(*) FROM order_participants WHERE order_id = ? AND status = 'ACTIVE'", order.id);
  recordHistory(db, order.id,
                HistoryEntry{"REMOVE_SERVICE_PROVIDER", order.progress, removed->providerId,
                             std::nullopt, input.reason, std::nullopt, std::nullopt, std::nullopt},
                scope.nowMs);
  command.update(stillActive.value_or(0) <= 1 ? "fulfillment_mode = 'SINGLE', updated_at = ?"
                                              : "updated_at = ?",
                 scope.nowMs);
  recordDuties(scope, order.id, {AdminDuty::Dispatch, AdminDuty::Shares});
  auditOrder(command, "ORDER_COLLABORATOR_REMOVED", order.orderNo, input.reason,
             Json{{"serviceProviderId", serviceProviderId},
                  {"collaborationShares", sharesJson(input.shares)}});
  return orderOutcome(db, order.id);
}

Json correctProgress(const CommandScope& scope, const ProgressInput& input) {
  Command command(scope, kOrderRecords, input.orderId);
  // A correction may set any percent from 0 to 100, lower than now too, with no evidence. It
  // leaves last_progress_at unchanged.
  const auto order = beginOrderCommand(command, input.expectedVersion, "CORRECT_PROGRESS");
  auto& db = command.db();
  db.run(
      "INSERT INTO order_progress_records (order_id, previous_percent, percent, actor_name, "
      "record_type, description, submitted_at) VALUES (?, ?, ?, ?, 'CORRECTION', ?, ?)",
      order.id, order.progress, input.percent, scope.actorName, input.description, scope.nowMs);
  command.update("progress_percent = ?, updated_at = ?", input.percent, scope.nowMs);
  auditOrder(command, "ORDER_PROGRESS_CORRECTED", order.orderNo, input.reason,
             Json{{"previousPercent", order.progress}, {"percent", input.percent}});
  return orderOutcome(db, order.id);
}

Json reportProgressOnBehalf(const CommandScope& scope, const ProgressInput& input) {
  Command command(scope, kOrderRecords, input.orderId);
  const auto order = beginOrderCommand(command, input.expectedVersion, "REPORT_PROGRESS_ON_BEHALF");
  auto& db = command.db();
  struct FileRow {
    std::int64_t id;
    std::string mediaType;
  };
  std::vector<FileRow> files;
  std::vector<EvidenceFile> evidence;
  std::set<std::string> seen;
  // Each id must be a new ORDER_PROGRESS upload of this order with no link yet. A repeated id
  // fails before its query is stepped.
  for (const auto& fileId : input.fileIds) {
    auto st = db.prepare(
        "SELECT f.id, f.media_type FROM business_files f WHERE f.document_id = ? "
        "AND f.order_id = ? AND f.purpose = 'ORDER_PROGRESS' AND NOT EXISTS "
        "(SELECT 1 FROM order_file_links l WHERE l.file_id = f.id)");
    st.bindAll(fileId, order.id);
    if (!seen.insert(fileId).second || !st.next()) {
      throw unprocessable("PROGRESS_EVIDENCE_FILE_INVALID",
                          "进度凭证须为本订单新上传且尚未使用的文件", Json{{"fileId", fileId}});
    }
    files.push_back(FileRow{st.integer("id"), st.text("media_type")});
    evidence.push_back(EvidenceFile{st.text("media_type")});
  }
  // The percent and evidence rules run only after every file has resolved to its media type.
  command.require(progressReportRefusal(order.progress, input.percent, evidence));
  db.run(
      "INSERT INTO order_progress_records (order_id, previous_percent, percent, actor_name, "
      "record_type, description, submitted_at) VALUES (?, ?, ?, ?, 'ON_BEHALF', ?, ?)",
      order.id, order.progress, input.percent, scope.actorName, input.description, scope.nowMs);
  // The new record's id becomes the owner of the file links.
  const auto recordId = db.lastInsertId();
  int position = 0;
  // Links keep the request's order as sort_order from 0. Images become PROGRESS_IMAGE and videos
  // PROGRESS_ATTACHMENT, and the link makes each file unusable for a later report.
  for (const auto& f : files) {
    db.run(
        "INSERT INTO order_file_links (file_id, owner_kind, owner_id, sort_order) "
        "VALUES (?, ?, ?, ?)",
        f.id, std::string(f.mediaType == "IMAGE" ? "PROGRESS_IMAGE" : "PROGRESS_ATTACHMENT"),
        recordId, static_cast<std::int64_t>(position++));
  }
  db.run("UPDATE order_facts SET last_progress_at = ? WHERE order_id = ?", scope.nowMs, order.id);
  command.update("progress_percent = ?, updated_at = ?", input.percent, scope.nowMs);
  auditOrder(command, "ORDER_PROGRESS_REPORTED_ON_BEHALF", order.orderNo, input.reason,
             Json{{"previousPercent", order.progress},
                  {"percent", input.percent},
                  {"attachmentFileIds", input.fileIds}});
  return orderOutcome(db, order.id);
}

namespace {
// Invitation table descriptor, keyed by document_id, used by cancelInvitation's Command.
const VersionedTable kInvitations{"order_invitations",
                                  "document_id",
                                  "invitationId",
                                  "SERVICE_PROVIDER_INVITATION_NOT_FOUND",
                                  "待确认邀请不存在",
                                  "SERVICE_PROVIDER_INVITATION_VERSION_CONFLICT",
                                  "待确认邀请已变化，请刷新后重试"};
}  // namespace

// Writes only history and admin duties for a collaboration request; participants are not changed
// here. Progress reads as 0 if the order row is missing.
void recordApprovedCollaboration(const CommandScope& scope, std::int64_t orderId,
                                 const std::string& requestType,
                                 std::optional<std::int64_t> providerId,
                                 const std::string& reason) {
  auto& db = scope.db;
  auto st = db.prepare("SELECT progress_percent FROM orders WHERE id = ?");
  st.bindAll(orderId);
  const auto progress = st.next() ? st.integer("progress_percent") : 0;
  const bool add = requestType == "ADD_COLLABORATOR";
  const bool remove = requestType == "REMOVE_COLLABORATOR";
  // ADD_COLLABORATOR records ADD_SERVICE_PROVIDER with the provider as `to`, and
  // REMOVE_COLLABORATOR records it as `from`. Any other type records a share update with neither.
  const char* action = add      ? "ADD_SERVICE_PROVIDER"
                       : remove ? "REMOVE_SERVICE_PROVIDER"
                                : "UPDATE_COLLABORATION_SHARES";
  recordHistory(db, orderId,
                HistoryEntry{action, progress, remove ? providerId : std::nullopt,
                             add ? providerId : std::nullopt, reason, std::nullopt, std::nullopt,
                             std::nullopt},
                scope.nowMs);
  if (add || remove) {
    recordDuties(scope, orderId, {AdminDuty::Dispatch, AdminDuty::Shares});
  } else {
    recordDuties(scope, orderId, {AdminDuty::Shares});
  }
}

Json cancelInvitation(const CommandScope& scope, const std::string& orderId,
                      const std::string& invitationId, const std::string& reason,
                      std::int64_t expectedVersion) {
  auto& db = scope.db;
  // The order must be found first, because the invitation lookup is scoped to it.
  const auto order = findDispatchOrder(db, orderId);
  if (!order) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  Command command(scope, kInvitations, invitationId);
  // The loader returns the open invitation when the id matches it. An ended invitation of this
  // order comes back as a placeholder with id 0 and its current version; an id of another order,
  // or an unknown one, gives nothing.
  const auto invitation = command.load([&](Database& d, const std::string& key) {
    auto open = openInvitationOf(d, order->id);
    if (open && open->documentId == key) return open;
    // Another order's, or one that ended: not an invitation of this order to cancel.
    const auto exists =
        d.scalar("SELECT version FROM order_invitations WHERE document_id = ? AND order_id = ?",
                 key, order->id);
    if (!exists) return std::optional<OpenInvitation>();
    return std::optional(OpenInvitation{0, 0, *exists, key, "", Json::object()});
  });
  // The version is checked before the closed check. A stale version on an ended invitation is
  // therefore a conflict, and a current one gets 422 CLOSED.
  command.expectVersion(expectedVersion, invitation.version);
  if (invitation.id == 0) {
    throw unprocessable("SERVICE_PROVIDER_INVITATION_CLOSED", "该邀请已结束，无法取消");
  }
  command.require(actionRefusal(stateOf(db, *order), "CANCEL_SERVICE_PROVIDER_INVITATION"));
  endInvitation(db, invitation, order->id, "CANCELLED", scope.nowMs, reason, scope.actorName);
  command.audit(AuditEntry{
      "ORDER", "SERVICE_PROVIDER_INVITATION_CANCELLED", "service-provider-invitation", invitationId,
      order->orderNo + "：" + reason, Json{{"status", "PENDING"}}, Json{{"status", "CANCELLED"}}});
  return orderOutcome(db, order->id);
}

Json storeProgressMedia(const CommandScope& scope, const ProgressUpload& upload) {
  auto& db = scope.db;
  const auto order = findDispatchOrder(db, upload.orderId);
  if (!order) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  // Uploads are refused unless the order allows an on-behalf report now, so evidence is only
  // stored for orders that could use it.
  if (auto refusal = actionRefusal(stateOf(db, *order), "REPORT_PROGRESS_ON_BEHALF")) {
    throw *refusal;
  }
  const bool video = upload.mimeType.rfind("video/", 0) == 0;
  // The file number is PG- followed by the first eight characters of two fresh UUIDs, upper-cased.
  auto fileNo = "PG-" + newUuid().substr(0, 8) + newUuid().substr(0, 8);
  std::transform(fileNo.begin(), fileNo.end(), fileNo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto documentId = newDocumentId();
  const auto size = static_cast<std::int64_t>(upload.content.size());
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, status, purpose, content, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, 'CONFIRMED', 'ORDER_PROGRESS', ?, ?)",
      documentId, fileNo, order->id, std::string(video ? "VIDEO" : "IMAGE"), upload.mimeType, size,
      std::string(upload.content), scope.nowMs);
  // Audited with recordAudit directly; the summary is the order number and the uploaded file name.
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"ORDER", "ORDER_PROGRESS_MEDIA_UPLOADED", "business-file", documentId,
                         order->orderNo + "：" + upload.filename, nullptr, nullptr},
              scope.requestId, scope.nowMs);
  // sizeBytes is sent as a string.
  return {{"documentId", documentId},
          {"fileNo", fileNo},
          {"mediaType", video ? "VIDEO" : "IMAGE"},
          {"mimeType", upload.mimeType},
          {"sizeBytes", std::to_string(size)},
          {"purpose", "ORDER_PROGRESS"},
          {"status", "CONFIRMED"},
          {"orderId", order->documentId}};
}

// The provider's answer: no version check, and it acts on the newest pending invitation. Declining
// ends it as REJECTED, which also keeps the provider off this order's candidate list.
Json answerInvitation(const CommandScope& scope, const std::string& orderId, bool accept) {
  auto& db = scope.db;
  const auto order = findDispatchOrder(db, orderId);
  if (!order) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  const auto invitation = openInvitationOf(db, order->id);
  if (!invitation) {
    throw unprocessable("SERVICE_PROVIDER_INVITATION_CLOSED", "当前订单没有待确认的邀请");
  }
  if (accept) {
    applyInvitation(db, *invitation, order->id, scope.nowMs);
  } else {
    endInvitation(db, *invitation, order->id, "REJECTED", scope.nowMs, "打手拒绝了邀请", "打手");
  }
  return orderOutcome(db, order->id);
}

Json providerReportsProgress(const CommandScope& scope, const std::string& orderId,
                             std::int64_t percent, const std::string& description) {
  auto& db = scope.db;
  const auto order = findDispatchOrder(db, orderId);
  if (!order) throw notFound("ORDER_NOT_FOUND", "订单不存在或已被删除");
  // Only orders waiting to start or in progress take a report, and the percent is stored as given.
  if (order->status != "WAITING_START" && order->status != "IN_PROGRESS") {
    throw unprocessable("ORDER_ACTION_NOT_ALLOWED", "当前订单状态不支持上报进度");
  }
  const auto actor = providerName(db, order->assignedId);
  db.run(
      "INSERT INTO order_progress_records (order_id, previous_percent, percent, actor_name, "
      "record_type, description, submitted_at) VALUES (?, ?, ?, ?, 'REPORT', ?, ?)",
      order->id, order->progress, percent, actor, description, scope.nowMs);
  db.run("UPDATE order_facts SET last_progress_at = ? WHERE order_id = ?", scope.nowMs, order->id);
  db.run("UPDATE orders SET progress_percent = ? WHERE id = ?", percent, order->id);
  // The first report starts the service and records that transition.
  if (order->status == "WAITING_START") {
    db.run("UPDATE orders SET status = 'IN_PROGRESS' WHERE id = ?", order->id);
    recordStatus(db, order->id, order->status, "IN_PROGRESS", scope.nowMs, "打手开始服务", actor);
  }
  touchOrder(db, order->id, scope.nowMs);
  return orderOutcome(db, order->id);
}

// Order ids are collected and the statement scope closed before any update, so no rows change
// under an open query. Each such order's newest pending invitation is then ended as EXPIRED.
void expireDueInvitations(Database& db, std::int64_t nowMs) {
  std::vector<std::int64_t> orders;
  {
    auto st = db.prepare(
        "SELECT DISTINCT order_id FROM order_invitations WHERE status = 'PENDING' "
        "AND expires_at <= ?");
    st.bindAll(nowMs);
    while (st.next()) orders.push_back(st.integer("order_id"));
  }
  for (auto orderId : orders) {
    if (auto open = openInvitationOf(db, orderId)) {
      endInvitation(db, *open, orderId, "EXPIRED", nowMs, "打手未在时限内响应邀请", "系统");
    }
  }
}

// Tops service_providers up to the count in KROV_DEVAPI_BENCH_PROVIDERS. Unset or empty does
// nothing; anything other than a whole number from 1 to 200000 throws.
void seedBenchProvidersFromEnvironment(Database& db, std::int64_t nowMs) {
  const char* text = std::getenv("KROV_DEVAPI_BENCH_PROVIDERS");
  if (!text || !*text) return;
  char* end = nullptr;
  const long long wanted = std::strtoll(text, &end, 10);
  if (*end != '\0' || wanted <= 0 || wanted > 200'000) {
    throw std::invalid_argument("KROV_DEVAPI_BENCH_PROVIDERS must be a count from 1 to 200000");
  }
  // Existing rows count toward the target. With 3 existing and 10 wanted, n runs 3..9 and 7 rows
  // are inserted, with n = 4 and n = 9 PAUSED.
  const auto existing = db.scalar("SELECT COUNT(*) FROM service_providers").value_or(0);
  // All inserts go through one transaction, committed at the end.
  Transaction tx(db);
  for (auto n = existing; n < wanted; ++n) {
    db.run(
        "INSERT INTO service_providers (document_id, business_no, nickname, phone, level, "
        "work_status, created_at) VALUES (?, ?, ?, ?, 'SILVER', ?, ?)",
        newDocumentId(), "D" + std::to_string(900000 + n), "压测打手" + std::to_string(n + 1),
        "137" + std::to_string(10000000 + n), std::string(n % 5 == 4 ? "PAUSED" : "AVAILABLE"),
        nowMs);
  }
  tx.commit();
}

// True when the file is linked as an attachment of any collaboration request.
bool isCollaborationAttachment(Database& db, const std::string& fileId) {
  return db.scalar(
               "SELECT COUNT(*) FROM order_file_links l JOIN business_files f ON f.id = "
               "l.file_id WHERE f.document_id = ? AND l.owner_kind = 'COLLABORATION_REQUEST'",
               fileId)
             .value_or(0) > 0;
}

}  // namespace krov::devapi::orders
