/*
 * Serves the public sign-in and account-recovery calls of the admin API and the signed-in user's
 * own record and permissions, then registers the other account handler groups. Login throttles
 * failures per email and per client address in login_attempts, and verifies against a decoy hash
 * for unknown emails. On success it opens a session through signedIn, which also sets the refresh
 * cookie. Invitation and password reset both redeem one_time_tokens looked up by SHA-256 hash,
 * update the user and the token, then sign in. The first administrator can register only while
 * admin_users is empty.
 */
#include "accounts/handlers.h"

#include <algorithm>
#include <regex>

#include "accounts/passwords.h"
#include "accounts/permissions.h"
#include "accounts/rbac.h"
#include "accounts/sessions.h"
#include "app.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"

namespace krov::devapi {
namespace {

constexpr int kAccountFailureLimit = 5;
constexpr int kAddressFailureLimit = 20;
// Failures are counted within a 15-minute window, and a reached limit locks the subject for the
// same span; reset tokens last one hour.
constexpr std::int64_t kFailureWindowMs = 15 * 60 * 1000;
constexpr std::int64_t kResetTokenTtlMs = 60 * 60 * 1000;

const std::regex kEmail(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");

std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string requireEmail(const BodyFields& f) {
  auto email = lowerAscii(trim(f.requiredString("email", 254)));
  if (!std::regex_match(email, kEmail)) {
    throw badRequest("VALIDATION_ERROR", "邮箱格式不正确", Json{{"field", "email"}});
  }
  return email;
}

std::string requireNewPassword(const BodyFields& f, const char* name) {
  auto password = f.requiredString(name, 200);
  if (auto problem = passwordProblem(password)) {
    throw badRequest("PASSWORD_POLICY_VIOLATION", *problem, Json{{"field", name}});
  }
  return password;
}

// Remaining lock time of a subject in ms, 0 when not locked.
std::int64_t lockRemaining(Database& db, const std::string& subject, std::int64_t now) {
  const auto until =
      db.scalar("SELECT locked_until FROM login_attempts WHERE subject = ?", subject);
  // An expired or zero locked_until counts as unlocked, which is why recordFailure can write 0
  // when below the limit.
  return until && *until > now ? *until - now : 0;
}

void recordFailure(Database& db, const std::string& subject, int limit, std::int64_t now) {
  std::int64_t failures = 0, windowStart = now;
  {
    auto st = db.prepare("SELECT failures, window_start FROM login_attempts WHERE subject = ?");
    st.bindAll(subject);
    // Counts continue only while the stored window is under 15 minutes old; otherwise failures
    // restart at 0 and the window at now, so a stale row adds nothing.
    if (st.next() && st.integer("window_start") + kFailureWindowMs > now) {
      failures = st.integer("failures");
      windowStart = st.integer("window_start");
    }
  }
  ++failures;
  // The failure that reaches the limit locks the subject for 15 minutes from now: with 4 account
  // failures in the window, the fifth locks until now plus 15 minutes. Below the limit,
  // locked_until is written as 0.
  const std::int64_t lockedUntil = failures >= limit ? now + kFailureWindowMs : 0;
  db.run(
      "INSERT INTO login_attempts (subject, failures, window_start, locked_until) VALUES (?,?,?,?) "
      "ON CONFLICT(subject) DO UPDATE SET failures = excluded.failures, "
      "window_start = excluded.window_start, locked_until = excluded.locked_until",
      subject, failures, windowStart, lockedUntil);
}

ApiFailure rateLimited(std::int64_t remainingMs) {
  // Rounds up to whole seconds with a floor of 1: 1500 ms remaining gives 2, and 1 ms gives 1.
  const auto seconds = std::max<std::int64_t>(1, (remainingMs + 999) / 1000);
  ApiFailure failure(429, "LOGIN_RATE_LIMITED", "登录失败次数过多，请稍后再试",
                     Json{{"retryAfterSeconds", seconds}});
  failure.withHeader("Retry-After", std::to_string(seconds));
  return failure;
}

Result signedIn(Context& ctx, std::int64_t userId, bool remember,
                const std::optional<std::string>& deviceId) {
  auto& db = ctx.db;
  const auto session = openSession(db, ctx.app.clock().nowMs(), userId, remember, deviceId);
  // The refresh token travels only in the cookie; the body carries the access token and the user
  // record.
  ctx.replyHeaders.emplace_back("Set-Cookie", refreshCookie(session));
  return Result::of(Json{{"token", session.accessToken}, {"user", adminUserJson(db, userId)}});
}

std::optional<std::string> deviceIdOf(const BodyFields& f) {
  auto id = f.optionalString("deviceId", 128);
  if (id) *id = trim(*id);
  return id;
}

Result login(Context& ctx) {
  BodyFields f(ctx.body, {"email", "password", "deviceId", "rememberMe"});
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  // Lowercased like requireEmail but without the format check, so a malformed email simply finds
  // no user.
  const auto email = lowerAscii(trim(f.requiredString("email", 254)));
  const auto password = f.requiredString("password", 200);
  const auto remember = f.optionalBool("rememberMe", false);
  const auto deviceId = deviceIdOf(f);

  const auto accountSubject = "account:" + email;
  const auto addressSubject = "address:" + ctx.request.remoteAddress;
  // The longer of the account and address locks sets the Retry-After, and either lock refuses the
  // attempt before any hashing.
  const auto locked =
      std::max(lockRemaining(db, accountSubject, now), lockRemaining(db, addressSubject, now));
  if (locked > 0) throw rateLimited(locked);

  std::optional<std::int64_t> userId;
  std::string hash;
  bool usable = false;
  {
    auto st =
        db.prepare("SELECT id, password_hash, is_active, blocked FROM admin_users WHERE email = ?");
    st.bindAll(email);
    if (st.next()) {
      userId = st.integer("id");
      hash = st.text("password_hash");
      usable = st.integer("is_active") == 1 && st.integer("blocked") == 0;
    }
  }
  // Unknown accounts cost the same hashing time as known ones. The hashing runs without the
  // server lock; a password changed meanwhile is caught by comparing the stored hash again.
  static const std::string kDecoyHash = hashPassword(newSecret(16));
  // The decoy hash is built once, on the first login call, from a random secret.
  const auto& against = userId ? hash : kDecoyHash;
  bool verified = ctx.unlocked([&] { return verifyPassword(against, password); });
  if (userId) {
    // Only a successful verification is rechecked; the query also catches an account deactivated
    // or blocked while the hashing ran.
    verified = verified && db.scalar(
                                 "SELECT 1 FROM admin_users WHERE id = ? AND password_hash = ? AND "
                                 "is_active = 1 AND blocked = 0",
                                 *userId, hash)
                               .has_value();
  }
  // An unknown email, an inactive or blocked account and a wrong password all record both failures
  // and give the same LOGIN_FAILED reply.
  if (!userId || !usable || !verified) {
    recordFailure(db, accountSubject, kAccountFailureLimit, now);
    recordFailure(db, addressSubject, kAddressFailureLimit, now);
    Result refused;
    refused.failure = ApiFailure(400, "LOGIN_FAILED", "账号或密码错误");
    return refused;
  }
  // Only the account counter is cleared on success; the address counter keeps counting toward its
  // limit of 20 until its window lapses.
  Transaction tx(db);
  db.run("DELETE FROM login_attempts WHERE subject = ?", accountSubject);
  auto result = signedIn(ctx, *userId, remember, deviceId);
  tx.commit();
  return result;
}

Result logout(Context& ctx) {
  BodyFields f(ctx.body, {"deviceId"});
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  // Both the bearer's session and the one behind the refresh cookie are revoked, and the cookie is
  // cleared even when neither exists.
  if (ctx.actor) revokeSession(db, ctx.actor->sessionId, now);
  if (auto cookie = ctx.request.cookie(kRefreshCookie)) {
    if (auto session = sessionOfRefreshToken(db, now, *cookie)) revokeSession(db, *session, now);
  }
  ctx.replyHeaders.emplace_back("Set-Cookie", clearedRefreshCookie());
  return Result::noContent();
}

Result accessToken(Context& ctx) {
  BodyFields f(ctx.body, {});
  const auto cookie = ctx.request.cookie(kRefreshCookie);
  if (!cookie || cookie->empty()) throw unauthorized();
  auto token = renewAccessToken(ctx.db, ctx.app.clock().nowMs(), *cookie);
  if (!token) throw unauthorized();
  return Result::of(Json{{"token", *token}});
}

// The user behind a live one-time token of the purpose, else nullopt.
std::optional<std::int64_t> oneTimeTokenUser(Database& db, const std::string& token,
                                             const char* purpose, std::int64_t now) {
  // Hashes the presented token and accepts it only for the given purpose, when not yet used and
  // not yet expired.
  return db.scalar(
      "SELECT user_id FROM one_time_tokens WHERE token_hash = ? AND purpose = ? "
      "AND used_at IS NULL AND expires_at > ?",
      sha256Hex(token), purpose, now);
}

ApiFailure invalidInvitation() {
  return badRequest("REGISTRATION_TOKEN_INVALID", "邀请链接无效或已过期");
}

Result registrationInfo(Context& ctx) {
  const auto token = trim(ctx.request.queryValue("registrationToken").value_or(""));
  // Tokens are trimmed, and over-long ones are refused before any lookup.
  if (token.empty() || token.size() > 512) throw invalidInvitation();
  auto& db = ctx.db;
  const auto userId = oneTimeTokenUser(db, token, "INVITATION", ctx.app.clock().nowMs());
  if (!userId) throw invalidInvitation();
  auto st = db.prepare("SELECT email, firstname, lastname FROM admin_users WHERE id = ?");
  st.bindAll(*userId);
  st.next();
  return Result::of(Json{{"email", st.text("email")},
                         {"firstname", orNull(st.optText("firstname"))},
                         {"lastname", orNull(st.optText("lastname"))}});
}

Result registerInvitation(Context& ctx) {
  BodyFields f(ctx.body, {"registrationToken", "userInfo", "deviceId", "rememberMe"});
  const auto token = trim(f.requiredString("registrationToken", 512));
  const auto& info = f.raw("userInfo");
  // A null userInfo becomes an empty object for BodyFields, and the object check then reports
  // userInfo itself as invalid.
  BodyFields user(info.is_null() ? Json::object() : info, {"firstname", "lastname", "password"});
  if (!info.is_object()) {
    throw badRequest("VALIDATION_ERROR", "参数 userInfo 无效", Json{{"field", "userInfo"}});
  }
  const auto firstname = trim(user.requiredString("firstname", 100));
  const auto lastname = user.optionalString("lastname", 100);
  const auto password = requireNewPassword(user, "password");
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto userId = oneTimeTokenUser(db, token, "INVITATION", now);
  if (!userId) throw invalidInvitation();
  db.run(
      "UPDATE admin_users SET firstname = ?, lastname = ?, password_hash = ?, is_active = 1, "
      "updated_at = ? WHERE id = ?",
      firstname, lastname ? std::optional(trim(*lastname)) : std::nullopt, hashPassword(password),
      now, *userId);
  // Marking the token used makes the invitation single-use; the update above activates the
  // account.
  db.run("UPDATE one_time_tokens SET used_at = ? WHERE token_hash = ?", now, sha256Hex(token));
  return signedIn(ctx, *userId, f.optionalBool("rememberMe", false), deviceIdOf(f));
}

Result registerFirstAdmin(Context& ctx) {
  BodyFields f(ctx.body, {"email", "firstname", "lastname", "password", "deviceId", "rememberMe"});
  const auto email = requireEmail(f);
  const auto firstname = trim(f.requiredString("firstname", 100));
  const auto lastname = f.optionalString("lastname", 100);
  const auto password = requireNewPassword(f, "password");
  auto& db = ctx.db;
  // Open only while admin_users has no rows at all; once any user exists, the call answers 403.
  if (db.scalar("SELECT COUNT(*) FROM admin_users").value_or(0) > 0) {
    throw ApiFailure(403, "ADMIN_ALREADY_REGISTERED", "系统已存在管理员，请直接登录");
  }
  const auto roleId = db.scalar("SELECT id FROM roles WHERE code = ?", kSuperAdminRoleCode);
  if (!roleId) throw std::runtime_error("super administrator role missing");
  const auto now = ctx.app.clock().nowMs();
  db.run(
      "INSERT INTO admin_users (document_id, email, firstname, lastname, username, password_hash, "
      "created_at, updated_at) VALUES (?,?,?,?,NULL,?,?,?)",
      newDocumentId(), email, firstname, lastname ? std::optional(trim(*lastname)) : std::nullopt,
      hashPassword(password), now, now);
  // The new row id links the user to the super administrator role.
  const auto userId = db.lastInsertId();
  db.run("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)", userId, *roleId);
  return signedIn(ctx, userId, f.optionalBool("rememberMe", false), deviceIdOf(f));
}

Result forgotPassword(Context& ctx) {
  BodyFields f(ctx.body, {"email"});
  const auto email = requireEmail(f);
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto userId = db.scalar(
      "SELECT id FROM admin_users WHERE email = ? AND is_active = 1 AND blocked = 0", email);
  // The same reply whether or not the account exists.
  if (userId) {
    // Only the hash goes into one_time_tokens; the raw token is placed in mail_outbox for the
    // reset mail and is valid for one hour.
    const auto token = newSecret(32);
    db.run(
        "INSERT INTO one_time_tokens (token_hash, purpose, user_id, expires_at) "
        "VALUES (?, 'RESET_PASSWORD', ?, ?)",
        sha256Hex(token), *userId, now + kResetTokenTtlMs);
    db.run(
        "INSERT INTO mail_outbox (recipient, kind, subject, token, created_at) "
        "VALUES (?, 'RESET_PASSWORD', ?, ?, ?)",
        email, "重置岚澈电竞管理后台密码", token, now);
  }
  return Result::noContent();
}

Result resetPassword(Context& ctx) {
  BodyFields f(ctx.body, {"resetPasswordToken", "password"});
  const auto token = trim(f.requiredString("resetPasswordToken", 512));
  const auto password = requireNewPassword(f, "password");
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto userId = oneTimeTokenUser(db, token, "RESET_PASSWORD", now);
  if (!userId) throw badRequest("RESET_TOKEN_INVALID", "重置链接无效或已过期");
  db.run("UPDATE admin_users SET password_hash = ?, updated_at = ? WHERE id = ?",
         hashPassword(password), now, *userId);
  db.run("UPDATE one_time_tokens SET used_at = ? WHERE token_hash = ?", now, sha256Hex(token));
  // Revocation comes before signedIn, so every older session ends while the new one survives.
  revokeUserSessions(db, *userId, now);
  return signedIn(ctx, *userId, false, std::nullopt);
}

Result me(Context& ctx) { return Result::of(adminUserJson(ctx.db, ctx.user().userId)); }

Result myPermissions(Context& ctx) {
  const auto& codes = ctx.user().permissions;
  // The permission codes are copied into an array in the order of the collection held for the
  // user.
  return Result::of(
      Json{{"permissions", Json(std::vector<std::string>(codes.begin(), codes.end()))}});
}

}  // namespace

Json adminUserJson(Database& db, std::int64_t userId) {
  Json user;
  {
    auto st = db.prepare(
        "SELECT id, document_id, email, firstname, lastname, username, is_active, blocked, "
        "created_at, updated_at FROM admin_users WHERE id = ?");
    st.bindAll(userId);
    // A missing user fails with ADMIN_USER_NOT_FOUND.
    if (!st.next()) throw notFound("ADMIN_USER_NOT_FOUND", "管理员不存在");
    user = Json{{"id", st.integer("id")},
                {"documentId", st.text("document_id")},
                {"email", st.text("email")},
                {"firstname", orNull(st.optText("firstname"))},
                {"lastname", orNull(st.optText("lastname"))},
                {"username", orNull(st.optText("username"))},
                {"isActive", st.integer("is_active") == 1},
                {"blocked", st.integer("blocked") == 1},
                {"createdAt", isoFromMs(st.integer("created_at"))},
                {"updatedAt", isoFromMs(st.integer("updated_at"))}};
  }
  Json roles = Json::array();
  // Roles come ordered by role id, each with its code.
  auto st = db.prepare(
      "SELECT r.id, r.document_id, r.code, r.name, r.description FROM user_roles ur "
      "JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ? ORDER BY r.id");
  st.bindAll(userId);
  while (st.next()) {
    roles.push_back(Json{{"id", st.integer("id")},
                         {"documentId", st.text("document_id")},
                         {"code", st.text("code")},
                         {"name", st.text("name")},
                         {"description", st.text("description")}});
  }
  user["roles"] = std::move(roles);
  return user;
}

void registerAccountHandlers(App& app) {
  auto& d = app.dispatcher();
  const auto open = Access::publicAccess();
  // All sign-in and recovery calls are public; user and permissions require a signed-in caller.
  d.add("login", {open, login, true});
  d.add("logout", {open, logout});
  d.add("accessToken", {open, accessToken});
  d.add("registrationInfo", {open, registrationInfo});
  d.add("registerInvitation", {open, registerInvitation});
  d.add("registerFirstAdmin", {open, registerFirstAdmin});
  d.add("forgotPassword", {open, forgotPassword});
  d.add("resetPassword", {open, resetPassword});
  d.add("user", {Access::signedIn(), me});
  d.add("permissions", {Access::signedIn(), myPermissions});
  registerRoleHandlers(app);
  registerAdminAccountHandlers(app);
  registerDictionaryAdministrationHandlers(app);
}

}  // namespace krov::devapi
