/*
 * Test-control endpoints that let a test or the demo drive the service from the same machine.
 * Every handler defined here calls requireLoopback before anything else. Each then reads its JSON
 * body through BodyFields and either works the app's shared services (clock, keyring, realtime
 * hub, mail outbox, read-only store access) or performs one order step as the owner or a provider
 * through the orders module. kRoutes gives each operation's id, method and path, and
 * addScenarioRoutes puts them into the operation table. registerScenarioHandlers binds the same
 * ids to handlers under public access, so the two lists pair up by id and the loopback check is
 * what confines these handlers.
 */
#include "scenario/handlers.h"

#include <algorithm>

#include "accounts/admin_accounts.h"
#include "accounts/passwords.h"
#include "accounts/permissions.h"
#include "app.h"
#include "communication/test_control.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "orders/after_sale_store.h"
#include "orders/completion_store.h"
#include "orders/dispatch_store.h"
#include "orders/quote_store.h"
#include "orders/request_store.h"
#include "orders/review_store.h"
#include "store/read_only.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

// One test-control operation. `id` is both the operation's name and the key its handler is
// registered under in registerScenarioHandlers; `path` may hold {name} segments that handlers read
// with ctx.param.
struct ScenarioRoute {
  const char* id;
  const char* method;
  const char* path;
};

// Each id here has a matching d.add in registerScenarioHandlers, so a new scenario needs an entry
// in both lists.
constexpr ScenarioRoute kRoutes[] = {
    {"dev_get_mail_outbox", "GET", "/dev/v1/mail-outbox"},
    {"dev_post_clock_advance", "POST", "/dev/v1/clock/advance"},
    {"dev_post_encryption_rotate_key", "POST", "/dev/v1/encryption/rotate-key"},
    {"dev_post_realtime_frames", "POST", "/dev/v1/realtime/frames"},
    {"dev_post_realtime_drop", "POST", "/dev/v1/realtime/drop"},
    {"dev_post_notifications", "POST", "/dev/v1/notifications"},
    {"dev_post_admin_invitations", "POST", "/dev/v1/admin-invitations"},
    {"dev_post_role_assignments", "POST", "/dev/v1/role-assignments"},
    {"dev_post_admins", "POST", "/dev/v1/admins"},
    {"dev_post_store_rows", "POST", "/dev/v1/store/rows"},
    {"dev_post_order_quote_confirmation", "POST", "/dev/v1/orders/{orderId}/quote-confirmation"},
    {"dev_post_order_payment", "POST", "/dev/v1/orders/{orderId}/payment"},
    {"dev_post_order_review", "POST", "/dev/v1/orders/{orderId}/review"},
    {"dev_post_review_appeal", "POST", "/dev/v1/reviews/{reviewId}/appeals"},
    {"dev_post_order_completion", "POST", "/dev/v1/orders/{orderId}/completion"},
    {"dev_post_order_owner_acceptance", "POST", "/dev/v1/orders/{orderId}/owner-acceptance"},
    {"dev_post_order_after_sale", "POST", "/dev/v1/orders/{orderId}/after-sales"},
    {"dev_post_after_sale_evidence", "POST", "/dev/v1/after-sales/{caseId}/evidence"},
    {"dev_post_order_invitation_answer", "POST", "/dev/v1/orders/{orderId}/invitation-answer"},
    {"dev_post_order_provider_progress", "POST", "/dev/v1/orders/{orderId}/provider-progress"},
    {"dev_post_owner_reassignment_request", "POST",
     "/dev/v1/orders/{orderId}/owner-reassignment-requests"},
    {"dev_post_owner_reassignment_withdraw", "POST",
     "/dev/v1/owner-reassignment-requests/{requestId}/withdraw"},
    {"dev_post_change_request_owner_response", "POST",
     "/dev/v1/service-provider-change-requests/{requestId}/owner-response"},
    {"dev_post_collaboration_request", "POST", "/dev/v1/orders/{orderId}/collaboration-requests"},
    {"dev_post_collaboration_invitee_response", "POST",
     "/dev/v1/service-provider-collaboration-requests/{requestId}/invitee-response"},
    {"dev_post_collaboration_cancel", "POST",
     "/dev/v1/service-provider-collaboration-requests/{requestId}/cancel"},
    {"dev_post_communication_party_message", "POST",
     "/dev/v1/communication/conversations/{conversationId}/party-messages"},
    {"dev_post_communication_support_conversation", "POST",
     "/dev/v1/communication/support-conversations"},
    {"dev_post_communication_settings", "POST", "/dev/v1/communication/settings"},
};

std::int64_t userByEmail(Database& db, const std::string& email) {
  const auto id = db.scalar("SELECT id FROM admin_users WHERE email = ?", trim(email));
  if (!id) throw notFound("ADMIN_USER_NOT_FOUND", "管理员不存在", Json{{"email", email}});
  return *id;
}

// Lists what invite and any other writer put into mail_outbox, oldest first, tokens included, so a
// test can read a registration token without a mail server; created_at is stored in milliseconds
// and sent back as ISO text.
Result mailOutbox(Context& ctx) {
  requireLoopback(ctx);
  const auto recipient = ctx.request.queryValue("recipient");
  Json items = Json::array();
  // ?1 is used twice but bound once: when the bound value is NULL the IS NULL test passes for
  // every row and all mail comes back, otherwise only that recipient's.
  auto st = ctx.db.prepare(
      "SELECT recipient, kind, subject, token, created_at FROM mail_outbox "
      "WHERE (?1 IS NULL OR recipient = ?1) ORDER BY id");
  st.bindAll(recipient);
  while (st.next()) {
    items.push_back(Json{{"recipient", st.text("recipient")},
                         {"kind", st.text("kind")},
                         {"subject", st.text("subject")},
                         {"token", st.text("token")},
                         {"createdAt", isoFromMs(st.integer("created_at"))}});
  }
  return Result::of(std::move(items));
}

// Moves the app clock forward and then passes the new time to four sweeps of the orders module, in
// the order quotes, acceptances, invitations, requests. The reply reads the clock again, so it
// shows the moved time.
Result advanceClock(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"seconds"});
  // Bounds are 1 second to 400 days (400 × 24 × 3600 = 34,560,000 s); the LL keeps the product in
  // 64 bits. The clock takes milliseconds, so 90 seconds becomes 90,000.
  const auto seconds = f.requiredInteger("seconds", 1, 400LL * 24 * 3600);
  ctx.app.clock().advance(seconds * 1000);
  // Each sweep reads nowMs after the advance, so it judges deadlines against the moved clock, not
  // the one before it.
  orders::expireDueQuotes(ctx.db, ctx.app.clock().nowMs());
  orders::confirmDueAcceptances(ctx.db, ctx.app.clock().nowMs());
  orders::expireDueInvitations(ctx.db, ctx.app.clock().nowMs());
  orders::expireDueRequests(ctx.db, ctx.app.clock().nowMs());
  return Result::of(Json{{"now", isoFromMs(ctx.app.clock().nowMs())}});
}

// The kid is read after rotate, so the reply names the key now in use.
Result rotateKey(Context& ctx) {
  requireLoopback(ctx);
  ctx.app.keyring().rotate();
  return Result::of(Json{{"kid", ctx.app.keyring().kid()}});
}

// Hands raw frame text of up to 1 << 20 = 1,048,576 characters to hub().sendToUser for one admin,
// and echoes whatever count that call returns.
Result pushFrame(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"email", "frame"});
  // The admin is resolved before the frame is read, so an unknown email answers 404 before the
  // frame is looked at.
  const auto userId = userByEmail(ctx.db, f.requiredString("email", 254));
  const auto frame = f.requiredString("frame", 1 << 20);
  return Result::of(Json{{"delivered", ctx.app.hub().sendToUser(userId, frame)}});
}

// The count is taken before dropAll, so the reply says how many connections there were.
Result dropSockets(Context& ctx) {
  requireLoopback(ctx);
  const auto n = ctx.app.hub().connectionCount();
  ctx.app.hub().dropAll();
  return Result::of(Json{{"dropped", n}});
}

// Creates a personal notification for one admin from the body's fields. Title (up to 120) and
// summary (up to 500) are checked here; their return values are unused, as the calls serve only as
// checks.
Result notify(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"email", "title", "summary", "category", "priority", "eventType",
                          "resourceType", "resourceBusinessNo", "resourceDocumentId"});
  // A copy, so removing email leaves ctx.body intact for BodyFields and for the lookup below.
  auto fields = ctx.body;
  fields.erase("email");
  f.requiredString("title", 120);
  f.requiredString("summary", 500);
  const auto userId = userByEmail(ctx.db, f.requiredString("email", 254));
  return Result::of(createPersonalNotification(ctx, userId, fields));
}

// Creates an inactive admin (is_active 0, no username or password), optionally links a role by
// code, issues an invitation token and records it as an INVITATION mail in mail_outbox as well as
// in the reply. An email already present fails at the table's UNIQUE NOCASE constraint.
Result invite(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"email", "firstname", "lastname", "roleCode"});
  auto& db = ctx.db;
  const auto email = trim(f.requiredString("email", 254));
  const auto now = ctx.app.clock().nowMs();
  db.run(
      "INSERT INTO admin_users (document_id, email, firstname, lastname, is_active, created_at, "
      "updated_at) VALUES (?,?,?,?,0,?,?)",
      newDocumentId(), email, f.optionalString("firstname", 100), f.optionalString("lastname", 100),
      now, now);
  const auto userId = db.lastInsertId();
  // The role is linked by INSERT … SELECT over roles, so an unknown code inserts no row, run
  // returns 0 and the request answers 404 ROLE_NOT_FOUND.
  if (auto role = f.optionalString("roleCode", 100)) {
    if (db.run("INSERT INTO user_roles (user_id, role_id) SELECT ?, id FROM roles WHERE code = ?",
               userId, *role) == 0) {
      throw notFound("ROLE_NOT_FOUND", "角色不存在");
    }
  }
  // The same token goes into the outbox row and the response, so a test can use either.
  const auto token = issueInvitation(db, userId, now).token;
  db.run(
      "INSERT INTO mail_outbox (recipient, kind, subject, token, created_at) "
      "VALUES (?, 'INVITATION', ?, ?, ?)",
      email, "加入岚澈电竞管理后台", token, now);
  return Result::of(Json{{"email", email}, {"registrationToken", token}});
}

// assigned true adds the role with INSERT OR IGNORE, false deletes it; either way run returns 0
// when nothing changed. For example, assigning a role the admin already holds gives changed false
// and delivered 0, and no frame is published.
Result assignRole(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"email", "roleCode", "assigned"});
  auto& db = ctx.db;
  const auto userId = userByEmail(db, f.requiredString("email", 254));
  const auto roleId =
      db.scalar("SELECT id FROM roles WHERE code = ?", f.requiredString("roleCode", 100));
  if (!roleId) throw notFound("ROLE_NOT_FOUND", "角色不存在");
  const bool assigned = f.requiredBool("assigned");
  const auto changed =
      assigned
          ? db.run("INSERT OR IGNORE INTO user_roles (user_id, role_id) VALUES (?, ?)", userId,
                   *roleId)
          : db.run("DELETE FROM user_roles WHERE user_id = ? AND role_id = ?", userId, *roleId);
  std::size_t delivered = 0;
  // Only a real change publishes ROLE_ASSIGNMENT_CHANGED through the hub; delivered is the count
  // publishPermissionsChanged returns.
  if (changed > 0) {
    delivered = publishPermissionsChanged(ctx.app.hub(), userId, "ROLE_ASSIGNMENT_CHANGED",
                                          isoFromMs(ctx.app.clock().nowMs()), ctx.requestId);
  }
  // Permissions are read back after the change, in both branches, so the reply shows what the
  // admin holds now.
  const auto codes = permissionCodes(db, userId);
  return Result::of(Json{{"changed", changed > 0},
                         {"delivered", delivered},
                         {"permissions", std::vector<std::string>(codes.begin(), codes.end())}});
}

// An active admin who can sign in at once, holding a role of their own with exactly the given
// permission codes (so a test can stand in for an operator with a narrow set of rights).
Result createAdmin(Context& ctx) {
  // The password policy, the permission codes and the email are all checked before the first
  // insert, so a refused request writes nothing.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"email", "password", "permissionCodes"});
  const auto email = trim(f.requiredString("email", 254));
  const auto password = f.requiredString("password", 200);
  // passwordProblem returns a message only when the password breaks the policy; that message
  // becomes the 400's text.
  if (auto problem = passwordProblem(password)) {
    throw badRequest("PASSWORD_POLICY_VIOLATION", *problem, Json{{"field", "password"}});
  }
  // permissionCodes must be a non-empty array of non-empty strings: [] and ["a", ""] are both
  // refused.
  const auto& codes = f.raw("permissionCodes");
  if (!codes.is_array() || codes.empty() ||
      !std::all_of(codes.begin(), codes.end(),
                   [](const Json& c) { return c.is_string() && !c.get<std::string>().empty(); })) {
    throw badRequest("VALIDATION_ERROR", "permissionCodes 须为非空的权限代码数组",
                     Json{{"field", "permissionCodes"}});
  }
  auto& db = ctx.db;
  // The email column is COLLATE NOCASE, so an address differing only in ASCII letter case counts
  // as existing and answers 409.
  if (db.scalar("SELECT id FROM admin_users WHERE email = ?", email)) {
    throw ApiFailure(409, "ADMIN_USER_EXISTS", "管理员已存在", Json{{"email", email}});
  }
  const auto now = ctx.app.clock().nowMs();
  // The username is the email and the names are fixed test values; is_active and blocked are left
  // to the column defaults, 1 and 0.
  db.run(
      "INSERT INTO admin_users (document_id, email, firstname, lastname, username, "
      "password_hash, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?)",
      newDocumentId(), email, "测试", "账号", email, hashPassword(password), now, now);
  const auto userId = db.lastInsertId();
  // A fresh document id in the role code makes each admin's role its own, even when two calls ask
  // for the same codes.
  const auto roleCode = "test-" + newDocumentId();
  db.run(
      "INSERT INTO roles (document_id, code, name, description, created_at, updated_at) "
      "VALUES (?,?,?,?,?,?)",
      newDocumentId(), roleCode, "测试角色 " + email, "", now, now);
  const auto roleId = db.lastInsertId();
  // The primary key (role_id, code) with OR IGNORE collapses repeats, so ["x", "x"] stores one
  // row.
  for (const auto& code : codes) {
    db.run("INSERT OR IGNORE INTO role_permissions (role_id, code) VALUES (?, ?)", roleId,
           code.get<std::string>());
  }
  db.run("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)", userId, roleId);
  // The reply lists what permissionCodes reads back for the new admin, not the input echoed.
  const auto granted = permissionCodes(db, userId);
  return Result::of(
      Json{{"email", email},
           {"roleCode", roleCode},
           {"permissions", std::vector<std::string>(granted.begin(), granted.end())}});
}

// What a test reads from the store, on a connection that can only read.
Result storeRows(Context& ctx) {
  // Runs the test's SQL (up to 20,000 characters) through readOnlyRows on the store file; params
  // default to an empty array, so SQL with placeholders and no params is refused there. A
  // SqliteError becomes a 400 with SQLite's message appended; other exceptions pass through
  // unchanged.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"sql", "params"});
  const auto sql = f.requiredString("sql", 20000);
  try {
    return Result::of(
        readOnlyRows(ctx.app.storePath(), sql, f.has("params") ? f.raw("params") : Json::array()));
  } catch (const SqliteError& e) {
    throw badRequest("STORE_QUERY_INVALID", std::string("查询无效：") + e.what());
  }
}

// The owner acts without an admin session.
CommandScope ownerScope(Context& ctx) {
  // Both scopes carry the request's database, afterCommit list, request id and current clock time;
  // they differ only in the name string.
  return CommandScope{ctx.db, ctx.afterCommit, 0, "老板", ctx.requestId, ctx.app.clock().nowMs()};
}

// A provider acts without an admin session.
CommandScope providerScope(Context& ctx) {
  return CommandScope{ctx.db, ctx.afterCommit, 0, "打手", ctx.requestId, ctx.app.clock().nowMs()};
}

// The owner accepts the order's active quote (the order then waits for payment).
Result ownerConfirmQuote(Context& ctx) {
  requireLoopback(ctx);
  // ctx.param("orderId") is the {orderId} segment of the route path.
  return Result::of(orders::ownerConfirmQuote(ownerScope(ctx), ctx.param("orderId")));
}

// The owner pays an order waiting for payment (it then waits for dispatch).
Result ownerPayOrder(Context& ctx) {
  requireLoopback(ctx);
  return Result::of(orders::ownerPayOrder(ownerScope(ctx), ctx.param("orderId")));
}

// The owner reviews a finished order within its review period.
Result ownerPostReview(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"rating", "content", "isAnonymous"});
  // The rating bounds match the CHECK on reviews.rating (1 to 5); content is trimmed and defaults
  // to empty, isAnonymous to false.
  const orders::OwnerReview review{f.requiredInteger("rating", 1, 5),
                                   trim(f.optionalString("content", 2000).value_or("")),
                                   f.optionalBool("isAnonymous", false)};
  return Result::of(orders::ownerPostReview(ownerScope(ctx), ctx.param("orderId"), review));
}

// The review's provider appeals against it.
Result providerFileAppeal(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"expectedAction", "reason", "suggestedRating", "suggestedContent"});
  // suggestedRating starts empty and is filled below only when the body has it; expectedAction is
  // checked against isAppealAction only when given.
  orders::ProviderAppeal appeal{f.optionalString("expectedAction", 32),
                                requireReason(f, "reason", 1, 3000), std::nullopt,
                                f.optionalString("suggestedContent", 2000)};
  if (appeal.expectedAction && !orders::isAppealAction(*appeal.expectedAction)) {
    throw badRequest("VALIDATION_ERROR", "申诉诉求不正确", Json{{"field", "expectedAction"}});
  }
  if (f.has("suggestedRating")) appeal.suggestedRating = f.requiredInteger("suggestedRating", 1, 5);
  return Result::of(orders::providerFileAppeal(ownerScope(ctx), ctx.param("reviewId"), appeal));
}

// The provider declares the order finished, with an image and a video unless told otherwise.
Result providerCompletion(Context& ctx) {
  // The image and video flags default to true and the description to empty; the scope is built
  // inline with the same values providerScope would give.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"description", "withImage", "withVideo"});
  orders::ProviderCompletion completion{f.optionalString("description", 2000).value_or(""),
                                        f.optionalBool("withImage", true),
                                        f.optionalBool("withVideo", true)};
  CommandScope scope{ctx.db, ctx.afterCommit, 0, "打手", ctx.requestId, ctx.app.clock().nowMs()};
  return Result::of(orders::providerSubmitCompletion(scope, ctx.param("orderId"), completion));
}

// The owner accepts the delivered order or disputes it (the reason goes to the timeline).
Result ownerAcceptance(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"decision", "reason"});
  // decision must be exactly ACCEPT or DISPUTE. A reason of 1 to 3000 characters is required only
  // for DISPUTE; for ACCEPT it is optional and defaults to empty.
  const auto decision = f.requiredString("decision", 16);
  if (decision != "ACCEPT" && decision != "DISPUTE") {
    throw badRequest("VALIDATION_ERROR", "decision 只能是 ACCEPT 或 DISPUTE");
  }
  const auto reason = decision == "DISPUTE" ? requireReason(f, "reason", 1, 3000)
                                            : f.optionalString("reason", 3000).value_or("");
  return Result::of(orders::ownerAnswerAcceptance(ownerScope(ctx), ctx.param("orderId"),
                                                  decision == "ACCEPT", reason));
}

// The invited provider accepts (the change takes effect) or declines the open invitation.
Result answerInvitation(Context& ctx) {
  requireLoopback(ctx);
  // accept is required, and its value alone chooses between accepting and declining.
  BodyFields f(ctx.body, {"accept"});
  return Result::of(
      orders::answerInvitation(providerScope(ctx), ctx.param("orderId"), f.requiredBool("accept")));
}

// The serving provider reports progress (the order's version moves on).
Result providerProgress(Context& ctx) {
  requireLoopback(ctx);
  // percent is bounded 0 to 100; an absent description gets a fixed default text.
  BodyFields f(ctx.body, {"percent", "description"});
  return Result::of(orders::providerReportsProgress(
      providerScope(ctx), ctx.param("orderId"), f.requiredInteger("percent", 0, 100),
      f.optionalString("description", 3000).value_or("打手上报进度")));
}

// The owner asks for another provider, optionally naming one.
Result ownerReassignmentRequest(Context& ctx) {
  requireLoopback(ctx);
  // The preferred provider is optional (up to 64 characters); the reason is required, 1 to 3000
  // characters.
  BodyFields f(ctx.body, {"preferredServiceProviderId", "reason"});
  return Result::of(orders::ownerCreatesReassignmentRequest(
      ownerScope(ctx), ctx.param("orderId"), f.optionalString("preferredServiceProviderId", 64),
      requireReason(f, "reason", 1, 3000)));
}

Result ownerReassignmentWithdraw(Context& ctx) {
  // Acts on the {requestId} path segment; the reason is required, 1 to 3000 characters.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"reason"});
  return Result::of(orders::ownerWithdrawsReassignmentRequest(
      ownerScope(ctx), ctx.param("requestId"), requireReason(f, "reason", 1, 3000)));
}

// The owner approves or rejects an operator's designated-provider change request.
Result changeRequestOwnerResponse(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"decision", "note"});
  // decision must be exactly APPROVE or REJECT; when note is absent, its default text follows the
  // decision.
  const auto decision = f.requiredString("decision", 16);
  if (decision != "APPROVE" && decision != "REJECT") {
    throw badRequest("VALIDATION_ERROR", "decision 只能是 APPROVE 或 REJECT");
  }
  return Result::of(orders::ownerAnswersChangeRequest(
      ownerScope(ctx), ctx.param("requestId"), decision == "APPROVE",
      f.optionalString("note", 3000).value_or(decision == "APPROVE" ? "同意更换" : "不同意更换")));
}

// The order's lead asks to add or remove a collaborator or to change the shares.
Result collaborationRequest(Context& ctx) {
  requireLoopback(ctx);
  // requestType is passed to the orders module unchecked here; the trailing {} leaves the
  // request's last member empty.
  BodyFields f(ctx.body, {"requestType", "targetServiceProviderId", "reason"});
  return Result::of(orders::providerCreatesCollaborationRequest(
      providerScope(ctx),
      orders::NewCollaborationRequest{ctx.param("orderId"),
                                      f.requiredString("requestType", 32),
                                      requireReason(f, "reason", 1, 3000),
                                      f.optionalString("targetServiceProviderId", 64),
                                      {}}));
}

Result collaborationInviteeResponse(Context& ctx) {
  // agree is required; the invitee's answer is taken from it directly.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"agree"});
  return Result::of(orders::inviteeAnswersCollaborationRequest(
      providerScope(ctx), ctx.param("requestId"), f.requiredBool("agree")));
}

Result collaborationCancel(Context& ctx) {
  // Takes no body; the request to cancel comes only from the {requestId} path segment.
  requireLoopback(ctx);
  return Result::of(
      orders::requesterCancelsCollaborationRequest(providerScope(ctx), ctx.param("requestId")));
}

// The owner opens an after-sales case on the order.
Result ownerOpenCase(Context& ctx) {
  // Both fields are optional: issueType defaults to DELIVERY_MISMATCH and description to a fixed
  // text.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"issueType", "description"});
  return Result::of(orders::ownerOpenCase(
      ownerScope(ctx), ctx.param("orderId"),
      f.optionalString("issueType", 64).value_or("DELIVERY_MISMATCH"),
      f.optionalString("description", 2000).value_or("老板对交付结果不满意，申请售后")));
}

// The owner or the provider adds evidence (a picture and a note) to an open case.
Result partyEvidence(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"party", "content"});
  // party must be exactly OWNER or SERVICE_PROVIDER; the orders call receives true for OWNER.
  // Content defaults to a fixed text.
  const auto party = f.requiredString("party", 32);
  if (party != "OWNER" && party != "SERVICE_PROVIDER") {
    throw badRequest("VALIDATION_ERROR", "party 只能是 OWNER 或 SERVICE_PROVIDER");
  }
  return Result::of(
      orders::partyAddEvidence(ownerScope(ctx), ctx.param("caseId"), party == "OWNER",
                               f.optionalString("content", 2000).value_or("补充证据")));
}

}  // namespace

void requireLoopback(const Context& ctx) {
  const auto& a = ctx.request.remoteAddress;
  if (a != "127.0.0.1" && a != "::1" && a.rfind("127.", 0) != 0) {
    throw ApiFailure(403, "TEST_CONTROL_LOOPBACK_ONLY", "测试控制接口仅允许本机访问");
  }
}

void addScenarioRoutes(OperationTable& table) {
  // Each route's id fills the first two fields of its Operation; the false and "devapi" are the
  // same for every route.
  for (const auto& r : kRoutes) table.add(Operation{r.id, r.id, r.method, r.path, false, "devapi"});
}

// Every binding here uses public access; the handlers defined in this file rely on their own
// requireLoopback call, while the last three come from the communication module.
void registerScenarioHandlers(App& app) {
  auto& d = app.dispatcher();
  const auto open = Access::publicAccess();
  d.add("dev_get_mail_outbox", {open, mailOutbox});
  d.add("dev_post_clock_advance", {open, advanceClock});
  d.add("dev_post_encryption_rotate_key", {open, rotateKey});
  d.add("dev_post_realtime_frames", {open, pushFrame});
  d.add("dev_post_realtime_drop", {open, dropSockets});
  d.add("dev_post_notifications", {open, notify});
  d.add("dev_post_admin_invitations", {open, invite});
  d.add("dev_post_role_assignments", {open, assignRole});
  d.add("dev_post_admins", {open, createAdmin});
  d.add("dev_post_store_rows", {open, storeRows});
  d.add("dev_post_order_quote_confirmation", {open, ownerConfirmQuote});
  d.add("dev_post_order_payment", {open, ownerPayOrder});
  d.add("dev_post_order_review", {open, ownerPostReview});
  d.add("dev_post_review_appeal", {open, providerFileAppeal});
  d.add("dev_post_order_completion", {open, providerCompletion});
  d.add("dev_post_order_owner_acceptance", {open, ownerAcceptance});
  d.add("dev_post_order_after_sale", {open, ownerOpenCase});
  d.add("dev_post_after_sale_evidence", {open, partyEvidence});
  d.add("dev_post_order_invitation_answer", {open, answerInvitation});
  d.add("dev_post_order_provider_progress", {open, providerProgress});
  d.add("dev_post_owner_reassignment_request", {open, ownerReassignmentRequest});
  d.add("dev_post_owner_reassignment_withdraw", {open, ownerReassignmentWithdraw});
  d.add("dev_post_change_request_owner_response", {open, changeRequestOwnerResponse});
  d.add("dev_post_collaboration_request", {open, collaborationRequest});
  d.add("dev_post_collaboration_invitee_response", {open, collaborationInviteeResponse});
  d.add("dev_post_collaboration_cancel", {open, collaborationCancel});
  d.add("dev_post_communication_party_message", {open, communication::partyMessage});
  d.add("dev_post_communication_support_conversation", {open, communication::supportConversation});
  d.add("dev_post_communication_settings", {open, communication::changeSettings});
}

}  // namespace krov::devapi
