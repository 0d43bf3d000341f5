/*
 * Serves the super-admin console for administrator accounts: listing, inviting, profile and status
 * edits, role replacement, invitation reissue and revocation, and password reset. Every row is
 * read through kAccountSelect, which derives the status (PENDING, EXPIRED, ACTIVE, DISABLED) from
 * the password hash, the active and blocked flags and the open invitation tokens at a given clock.
 * Each change to an existing account goes through beginAccountCommand, which loads the row, parses
 * the reason and checks expectedUpdatedAt before anything is written. Writes then bump updated_at
 * with kTouch, re-read the row, record an audit entry, and defer socket closing and permission
 * events until commit.
 */
#include "accounts/admin_accounts.h"

#include <algorithm>
#include <regex>
#include <set>

#include "accounts/admin_account_rules.h"
#include "accounts/passwords.h"
#include "accounts/permissions.h"
#include "accounts/rbac.h"
#include "accounts/role_rules.h"
#include "accounts/role_store.h"
#include "accounts/sessions.h"
#include "app.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/envelope.h"
#include "store/where.h"

namespace krov::devapi {

std::int64_t adminInvitationTtlDays(Database& db) {
  // Fixed when the invitation is issued; a later change of the setting leaves it alone.
  const auto configured =
      configuration::configurationInteger(db, "SECURITY_ACCOUNT", "adminInvitationTtlDays");
  // Any value outside 1..30 falls back to the default, so a configured 45 gives 7 days.
  if (configured >= 1 && configured <= 30) return configured;
  return kDefaultInvitationTtlDays;
}

IssuedInvitation issueInvitation(Database& db, std::int64_t userId, std::int64_t nowMs) {
  // Marking every unused invitation token as used first leaves the new token as the account's only
  // unused one.
  db.run(
      "UPDATE one_time_tokens SET used_at = ? WHERE user_id = ? AND purpose = 'INVITATION' "
      "AND used_at IS NULL",
      nowMs, userId);
  // Expiry is in milliseconds: the default 7 days adds 7 × 86,400,000 = 604,800,000 ms to now.
  // Only the SHA-256 hex of the token is stored; the raw token goes back to the caller.
  IssuedInvitation issued{newSecret(32), nowMs + adminInvitationTtlDays(db) * 24 * 3600 * 1000};
  db.run(
      "INSERT INTO one_time_tokens (token_hash, purpose, user_id, expires_at) "
      "VALUES (?, 'INVITATION', ?, ?)",
      sha256Hex(issued.token), userId, issued.expiresAtMs);
  return issued;
}

namespace {

const Access kSuperAdminOnly{true, {}, false, true};

const VersionedTable kAdminUsers{"admin_users",
                                 "id",
                                 "adminUserId",
                                 "ADMIN_USER_NOT_FOUND",
                                 "管理员不存在",
                                 "ADMIN_USER_VERSION_CONFLICT",
                                 "管理员账号已被其他管理员修改，请刷新后重试"};

const std::regex kEmail(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");

// The account row with its state as of `?1` (now).
constexpr const char* kAccountSelect = R"sql(
SELECT * FROM (
  SELECT u.id, u.document_id, u.email, u.firstname, u.lastname, u.is_active, u.blocked,
    u.version, u.created_at, u.updated_at,
    (u.password_hash IS NOT NULL) AS registered,
    CASE
      WHEN u.password_hash IS NOT NULL THEN
        CASE WHEN u.is_active = 1 AND u.blocked = 0 THEN 'ACTIVE' ELSE 'DISABLED' END
      WHEN EXISTS (SELECT 1 FROM one_time_tokens t WHERE t.user_id = u.id
        AND t.purpose = 'INVITATION' AND t.used_at IS NULL AND t.expires_at > ?1) THEN 'PENDING'
      ELSE 'EXPIRED'
    END AS status,
    (SELECT MAX(t.expires_at) FROM one_time_tokens t WHERE t.user_id = u.id
      AND t.purpose = 'INVITATION' AND t.used_at IS NULL) AS invitation_expires_at
  FROM admin_users u
) a)sql";

// Roles come back ordered by id so the same set always gives the same array, which replaceRoles
// relies on when it compares before and after.
Json accountRoles(Database& db, std::int64_t userId) {
  Json roles = Json::array();
  auto st = db.prepare(
      "SELECT r.id, r.name, r.code FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
      "WHERE ur.user_id = ? ORDER BY r.id");
  st.bindAll(userId);
  while (st.next()) {
    roles.push_back(
        Json{{"id", st.integer("id")}, {"name", st.text("name")}, {"code", st.text("code")}});
  }
  return roles;
}

// isActive is true only when active and not blocked, matching ACTIVE in kAccountSelect;
// invitationExpiresAt turns null once registered even if an unused token row remains.
Json accountJson(Database& db, const Statement& row) {
  const bool registered = row.flag("registered");
  const auto expires = row.optInteger("invitation_expires_at");
  return Json{
      {"id", row.integer("id")},
      {"documentId", row.text("document_id")},
      {"email", row.text("email")},
      {"firstname", orNull(row.optText("firstname"))},
      {"lastname", orNull(row.optText("lastname"))},
      {"status", row.text("status")},
      {"isActive", row.flag("is_active") && !row.flag("blocked")},
      {"registrationCompleted", registered},
      {"roles", accountRoles(db, row.integer("id"))},
      {"invitationExpiresAt", !registered && expires ? Json(isoFromMs(*expires)) : Json(nullptr)},
      {"version", row.integer("version")},
      {"createdAt", isoFromMs(row.integer("created_at"))},
      {"updatedAt", isoFromMs(row.integer("updated_at"))}};
}

auto accountReader(std::int64_t nowMs) {
  // The wrapping SELECT * FROM (...) a is what lets a.id and a.status be filtered; ?1 pins the
  // derived status to the caller's clock and ?2 is the id.
  return [nowMs](Database& db, const std::string& id) -> std::optional<Json> {
    auto st = db.prepare(std::string(kAccountSelect) + " WHERE a.id = ?2");
    st.bindAll(nowMs, id);
    if (!st.next()) return std::nullopt;
    return accountJson(db, st);
  };
}

Result listAccounts(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  const auto now = ctx.app.clock().nowMs();
  SqlWhere where;
  if (auto search = ctx.request.queryValue("search"); search && !trim(*search).empty()) {
    // The last pattern also matches names typed without a space, since firstname and lastname are
    // joined with nothing between them and a missing part counts as empty.
    const auto like = "%" + trim(*search) + "%";
    where.add(
        "a.email LIKE ? OR a.firstname LIKE ? OR a.lastname LIKE ? OR "
        "(COALESCE(a.firstname, '') || COALESCE(a.lastname, '')) LIKE ?",
        {like, like, like, like});
  }
  if (auto status = ctx.request.queryValue("status"); status && !status->empty()) {
    where.add("a.status = ?", {*status});
  }
  if (auto role = ctx.request.queryValue("roleId"); role && !role->empty()) {
    where.add("EXISTS (SELECT 1 FROM user_roles ur WHERE ur.user_id = a.id AND ur.role_id = ?)",
              {*role});
  }
  // The count wraps the same filtered select so the total counts derived statuses exactly as the
  // page does.
  auto count = ctx.db.prepare("SELECT COUNT(*) AS total FROM (" + std::string(kAccountSelect) +
                              where.sql() + ")");
  // ?1 is the clock the states are computed at; the filters' values follow it.
  count.bindValues({now});
  count.bindValues(where.values(), 2);
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = ctx.db.prepare(std::string(kAccountSelect) + where.sql() +
                           " ORDER BY a.created_at DESC, a.id DESC LIMIT ? OFFSET ?");
  st.bindValues({now});
  st.bindValues(where.values({page.pageSize, page.offset()}), 2);
  Json items = Json::array();
  while (st.next()) items.push_back(accountJson(ctx.db, st));
  return Result::of(std::move(items), pageMeta(page, total));
}

std::string requireEmail(const BodyFields& f) {
  auto email = trim(f.requiredString("email", 254));
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (!std::regex_match(email, kEmail)) {
    throw badRequest("VALIDATION_ERROR", "请填写有效的管理员邮箱", Json{{"field", "email"}});
  }
  return email;
}

std::optional<std::string> optionalName(const BodyFields& f, const char* name) {
  auto value = f.optionalString(name, 400);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  // Length is counted in code points after trimming, so 50 Chinese characters pass although they
  // take 150 bytes; a blank value passes the length check and becomes nullopt.
  if (codePointCount(trimmed) > 50) {
    throw badRequest("VALIDATION_ERROR", "姓名与补充名称最多 50 个字", Json{{"field", name}});
  }
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string requiredName(const BodyFields& f) {
  auto name = optionalName(f, "firstname");
  if (!name) throw badRequest("VALIDATION_ERROR", "请填写管理员姓名", Json{{"field", "firstname"}});
  return *name;
}

void requireFreeEmail(Database& db, const std::string& email, std::int64_t exceptId) {
  // Callers pass their own id to exclude themselves; invite passes 0.
  if (db.scalar("SELECT id FROM admin_users WHERE email = ? AND id <> ?", email, exceptId)) {
    throw unprocessable("ADMIN_USER_EMAIL_EXISTS", "该邮箱已被其他管理员使用",
                        Json{{"field", "email"}});
  }
}

// The chosen roles, each existing, and their union free of conflicting duties.
std::vector<std::int64_t> requireRoles(Database& db, const BodyFields& f) {
  // A null or missing roleIds yields an empty list and lands on the "choose at least one" error.
  const auto ids = stringListOrNumbers(f, "roleIds");
  if (ids.empty()) {
    throw badRequest("VALIDATION_ERROR", "请至少选择一个岗位", Json{{"field", "roleIds"}});
  }
  std::set<std::string> keys;
  std::vector<std::int64_t> roleIds;
  for (const auto& id : ids) {
    const auto roleId = db.scalar("SELECT id FROM roles WHERE id = ?", id);
    if (!roleId)
      throw unprocessable("ADMIN_ROLE_NOT_FOUND", "岗位不存在：" + id, Json{{"roleId", id}});
    // Repeated ids, such as ["3", 3], are kept once and their keys are not gathered twice.
    if (std::find(roleIds.begin(), roleIds.end(), *roleId) != roleIds.end()) continue;
    roleIds.push_back(*roleId);
    for (const auto& key : storedRoleKeys(db, *roleId)) keys.insert(key);
  }
  // Duty conflicts are judged on the union of keys, so two roles that pass alone can still be
  // refused together.
  if (auto refusal = dutyConflict(keys)) throw *refusal;
  return roleIds;
}

Json issueJson(const IssuedInvitation& issued, Json account) {
  return Json{{"registrationToken", issued.token},
              {"invitationExpiresAt", isoFromMs(issued.expiresAtMs)},
              {"account", std::move(account)}};
}

Json profileSummary(const Json& account) {
  return Json{{"email", account["email"]},
              {"firstname", account["firstname"]},
              {"lastname", account["lastname"]},
              {"status", account["status"]},
              {"roles", account["roles"]}};
}

Result invite(Context& ctx) {
  // Inputs are checked in order reason, names, email, roles, free email, so the first failing
  // field decides the error returned.
  BodyFields f(ctx.body, {"email", "firstname", "lastname", "roleIds", "reason"});
  auto& db = ctx.db;
  const auto reason = requireReason(f);
  const auto firstname = requiredName(f);
  const auto lastname = optionalName(f, "lastname");
  const auto email = requireEmail(f);
  const auto roleIds = requireRoles(db, f);
  requireFreeEmail(db, email, 0);
  const auto now = ctx.app.clock().nowMs();
  // The row starts with is_active 0 and no password hash, so once the token below exists it
  // derives as PENDING.
  db.run(
      "INSERT INTO admin_users (document_id, email, firstname, lastname, is_active, created_at, "
      "updated_at) VALUES (?,?,?,?,0,?,?)",
      newDocumentId(), email, firstname, lastname, now, now);
  const auto userId = db.lastInsertId();
  for (const auto roleId : roleIds) {
    db.run("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)", userId, roleId);
  }
  const auto issued = issueInvitation(db, userId, now);
  // The dereference relies on the row inserted just above in this same request.
  auto account = *accountReader(now)(db, std::to_string(userId));
  // The audit records the profile and expiry but never the registration token.
  recordAudit(
      db, ctx.user(),
      AuditEntry{"ACCOUNT", "ADMIN_INVITED", "admin-user", std::to_string(userId), reason, nullptr,
                 Json{{"account", profileSummary(account)},
                      {"invitationExpiresAt", isoFromMs(issued.expiresAtMs)}}},
      ctx.requestId, now);
  return Result::of(issueJson(issued, std::move(account)));
}

// Active super administrators other than `userId`.
std::int64_t otherActiveSuperAdmins(Database& db, std::int64_t userId) {
  // DISTINCT keeps an account counted once even if it holds the super-admin role code through
  // several rows.
  return db
      .scalar(
          "SELECT COUNT(DISTINCT u.id) FROM admin_users u JOIN user_roles ur ON ur.user_id = u.id "
          "JOIN roles r ON r.id = ur.role_id WHERE r.code = ? AND u.id <> ? AND u.is_active = 1 "
          "AND u.blocked = 0 AND u.password_hash IS NOT NULL",
          kSuperAdminRoleCode, userId)
      .value_or(0);
}

void requireAnotherSuperAdmin(Database& db, std::int64_t userId) {
  // Only a super admin can be the last one, so for other accounts this check never refuses.
  if (isSuperAdmin(db, userId) && otherActiveSuperAdmins(db, userId) == 0) {
    throw conflict("ADMIN_LAST_SUPER_ADMIN", "系统至少需要保留一个启用的超级管理员");
  }
}

// Ends the account's sessions now and its open sockets once the write has committed.
void endSessions(Context& ctx, Command& command, std::int64_t userId) {
  // Sessions are revoked inside the write, while sockets close only after commit, so a rolled-back
  // change leaves live connections open.
  revokeUserSessions(ctx.db, userId, command.scope().nowMs);
  auto& hub = ctx.app.hub();
  command.afterCommit([&hub, userId] { hub.closeUser(userId); });
}

struct AccountCommand {
  Command command;
  Json before;
  std::string reason;
};

// The row is loaded at now before the expectedUpdatedAt check, so the state every refusal rule
// sees is the one whose updatedAt and version were just matched.
AccountCommand beginAccountCommand(Context& ctx, const BodyFields& f) {
  const auto now = ctx.app.clock().nowMs();
  Command command(ctx.commandScope(), kAdminUsers, ctx.param("adminUserId"));
  auto reason = command.reason(f, 5, 3000);
  auto before = command.load(accountReader(now));
  command.expectUpdatedAt(f.requiredString("expectedUpdatedAt", 64), before["updatedAt"],
                          before["version"].get<std::int64_t>());
  return {std::move(command), std::move(before), std::move(reason)};
}

// updated_at always moves forward: with updated_at 1000 and now 1000 it becomes 1001, so two
// writes in one millisecond still change the value expectedUpdatedAt is checked against.
constexpr const char* kTouch = "updated_at = MAX(?, updated_at + 1)";

Result updateAccount(Context& ctx) {
  BodyFields f(ctx.body,
               {"email", "firstname", "lastname", "isActive", "expectedUpdatedAt", "reason"});
  auto [command, before, reason] = beginAccountCommand(ctx, f);
  const auto userId = before["id"].get<std::int64_t>();
  const auto now = command.scope().nowMs;
  if (f.has("isActive")) {
    // A status change and a profile edit can't share one request, which keeps each audit entry to
    // one kind of change.
    if (f.has("email") || f.has("firstname") || f.has("lastname")) {
      throw badRequest("VALIDATION_ERROR", "状态变更与资料修改需分别提交");
    }
    const bool active = f.requiredBool("isActive");
    const bool self = userId == ctx.user().userId;
    command.require(accountActionRefusal(active ? AccountAction::Enable : AccountAction::Disable,
                                         before["status"], before["registrationCompleted"], self));
    // Only disabling can remove the last active super admin; enabling needs no such check.
    if (!active) requireAnotherSuperAdmin(ctx.db, userId);
    command.update(std::string("is_active = ?, ") + kTouch, active ? 1 : 0, now);
    if (!active) endSessions(ctx, command, userId);
  } else {
    // The profile is replaced whole: an omitted lastname clears it, and firstname and email must
    // be sent every time.
    const auto firstname = requiredName(f);
    const auto lastname = optionalName(f, "lastname");
    const auto email = requireEmail(f);
    requireFreeEmail(ctx.db, email, userId);
    command.update(std::string("email = ?, firstname = ?, lastname = ?, ") + kTouch, email,
                   firstname, lastname, now);
  }
  auto after = command.load(accountReader(now));
  command.audit(AuditEntry{"ACCOUNT", f.has("isActive") ? "ADMIN_STATUS_CHANGED" : "ADMIN_UPDATED",
                           "admin-user", "", reason, profileSummary(before),
                           profileSummary(after)});
  return Result::of(std::move(after));
}

Result replaceRoles(Context& ctx) {
  BodyFields f(ctx.body, {"roleIds", "expectedUpdatedAt", "reason"});
  auto [command, before, reason] = beginAccountCommand(ctx, f);
  const auto userId = before["id"].get<std::int64_t>();
  const auto now = command.scope().nowMs;
  const auto roleIds = requireRoles(ctx.db, f);
  const auto superRole = ctx.db.scalar("SELECT id FROM roles WHERE code = ?", kSuperAdminRoleCode);
  // superRole is empty when no role carries the super-admin code, and then keepsSuper is false.
  const bool keepsSuper =
      superRole && std::find(roleIds.begin(), roleIds.end(), *superRole) != roleIds.end();
  // Only an ACTIVE account counts toward the active super admins, so removing the role from a
  // disabled or pending one never leaves the system without one.
  if (!keepsSuper && before["status"] == "ACTIVE") requireAnotherSuperAdmin(ctx.db, userId);
  command.update(kTouch, now);
  // Permission codes are captured before the role rows change, for the comparison after they are
  // rewritten.
  const auto beforeCodes = permissionCodes(ctx.db, userId);
  ctx.db.run("DELETE FROM user_roles WHERE user_id = ?", userId);
  for (const auto roleId : roleIds) {
    ctx.db.run("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)", userId, roleId);
  }
  auto after = command.load(accountReader(now));
  command.audit(AuditEntry{"ACCOUNT", "ADMIN_ROLES_REPLACED", "admin-user", "", reason,
                           Json{{"roles", before["roles"]}}, Json{{"roles", after["roles"]}}});
  // Sending the same roles again changes neither the role array nor the codes, so no event is
  // published; the audit entry is still written.
  if (before["roles"] != after["roles"] || beforeCodes != permissionCodes(ctx.db, userId)) {
    auto& hub = ctx.app.hub();
    const auto occurredAt = isoFromMs(now);
    const auto requestId = ctx.requestId;
    command.afterCommit([&hub, userId, occurredAt, requestId] {
      publishPermissionsChanged(hub, userId, "ROLE_ASSIGNMENT_CHANGED", occurredAt, requestId);
    });
  }
  return Result::of(std::move(after));
}

Result reissueInvitation(Context& ctx) {
  BodyFields f(ctx.body, {"expectedUpdatedAt", "reason"});
  auto [command, before, reason] = beginAccountCommand(ctx, f);
  const auto userId = before["id"].get<std::int64_t>();
  const auto now = command.scope().nowMs;
  // Reissue is refused only for registered accounts, so both PENDING and EXPIRED accounts get a
  // fresh token, which voids any older one.
  command.require(accountActionRefusal(AccountAction::Reissue, before["status"],
                                       before["registrationCompleted"], false));
  command.update(kTouch, now);
  const auto issued = issueInvitation(ctx.db, userId, now);
  auto after = command.load(accountReader(now));
  command.audit(AuditEntry{
      "ACCOUNT", "ADMIN_INVITATION_REISSUED", "admin-user", "", reason,
      Json{{"status", before["status"]}, {"invitationExpiresAt", before["invitationExpiresAt"]}},
      Json{{"status", after["status"]}, {"invitationExpiresAt", after["invitationExpiresAt"]}}});
  return Result::of(issueJson(issued, std::move(after)));
}

Result revokeInvitation(Context& ctx) {
  BodyFields f(ctx.body, {"expectedUpdatedAt", "reason"});
  auto [command, before, reason] = beginAccountCommand(ctx, f);
  const auto userId = before["id"].get<std::int64_t>();
  const auto now = command.scope().nowMs;
  command.require(accountActionRefusal(AccountAction::Revoke, before["status"],
                                       before["registrationCompleted"], false));
  command.update(kTouch, now);
  // With its tokens marked used the account derives as EXPIRED, and its invitationExpiresAt turns
  // null because no unused token is left.
  ctx.db.run(
      "UPDATE one_time_tokens SET used_at = ? WHERE user_id = ? AND purpose = 'INVITATION' "
      "AND used_at IS NULL",
      now, userId);
  auto after = command.load(accountReader(now));
  command.audit(AuditEntry{"ACCOUNT", "ADMIN_INVITATION_REVOKED", "admin-user", "", reason,
                           Json{{"status", before["status"]}}, Json{{"status", after["status"]}}});
  return Result::of(std::move(after));
}

Result resetPassword(Context& ctx) {
  BodyFields f(ctx.body, {"password", "expectedUpdatedAt", "reason"});
  auto [command, before, reason] = beginAccountCommand(ctx, f);
  const auto userId = before["id"].get<std::int64_t>();
  const auto now = command.scope().nowMs;
  command.require(accountActionRefusal(AccountAction::ResetPassword, before["status"],
                                       before["registrationCompleted"], false));
  // The 400-byte read cap is looser than the policy's 72 bytes, so a 100-byte password reaches
  // adminPasswordProblem and gets the policy error.
  const auto password = f.requiredString("password", 400);
  if (auto problem = adminPasswordProblem(password)) throw *problem;
  command.update(std::string("password_hash = ?, ") + kTouch, hashPassword(password), now);
  // Resetting the password ends the account's sessions now and closes its sockets after commit.
  endSessions(ctx, command, userId);
  auto after = command.load(accountReader(now));
  // The audit records that sessions were revoked but nothing about the password.
  command.audit(AuditEntry{"ACCOUNT", "ADMIN_PASSWORD_RESET", "admin-user", "", reason, nullptr,
                           Json{{"sessionsRevoked", true}}});
  return Result::of(std::move(after));
}

}  // namespace

// Accepts an array of strings or integers and returns them all as strings, so [3, "4"] gives {"3",
// "4"}; null gives an empty list.
std::vector<std::string> stringListOrNumbers(const BodyFields& f, const char* name) {
  const auto& raw = f.raw(name);
  std::vector<std::string> out;
  if (raw.is_null()) return out;
  // More than 100 entries, a non-array, or any entry that is neither a string nor an integer fails
  // the whole field.
  if (!raw.is_array() || raw.size() > 100) {
    throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 无效",
                     Json{{"field", name}});
  }
  for (const auto& v : raw) {
    if (v.is_string()) {
      out.push_back(v.get<std::string>());
    } else if (v.is_number_integer()) {
      out.push_back(std::to_string(v.get<std::int64_t>()));
    } else {
      throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 无效",
                       Json{{"field", name}});
    }
  }
  return out;
}

void registerAdminAccountHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("rbacGetAdminAccounts", {kSuperAdminOnly, listAccounts});
  // Both handlers that return a raw registration token are registered with Handler::secret.
  d.add("rbacCreateAdminAccount", Handler::secret(kSuperAdminOnly, invite));
  d.add("rbacUpdateAdminAccount", {kSuperAdminOnly, updateAccount});
  d.add("rbacReplaceAdminUserRoles", {kSuperAdminOnly, replaceRoles});
  d.add("rbacIssueAdminInvitation", Handler::secret(kSuperAdminOnly, reissueInvitation));
  d.add("rbacRevokeAdminInvitation", {kSuperAdminOnly, revokeInvitation});
  d.add("rbacResetAdminPassword", {kSuperAdminOnly, resetPassword});
}

}  // namespace krov::devapi
