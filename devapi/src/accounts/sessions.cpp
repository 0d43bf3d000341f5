/*
 * Issues and checks admin login sessions. openSession stores a refresh session and a first access
 * token bound to it. Only SHA-256 hashes of both tokens are written, and the raw values go back to
 * the caller once. An access token resolves to an Actor only while it is unexpired, its session is
 * unrevoked and the user is active and unblocked, so revoking a session or blocking a user ends
 * its access tokens at once. Renewal exchanges a live refresh token for a new access token, and
 * the cookie helpers format the refresh token for the browser.
 */
#include "accounts/sessions.h"

#include "accounts/permissions.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "http/api_failure.h"

namespace krov::devapi {
namespace {

std::string trimmedJoin(const std::string& first, const std::string& last) {
  // Empty parts are skipped so no stray space appears: ("Li", "") gives "Li".
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

}  // namespace

Actor loadActor(Database& db, std::int64_t userId) {
  Actor actor;
  auto st = db.prepare(
      "SELECT id, document_id, email, firstname, lastname, username FROM admin_users WHERE id = ?");
  st.bindAll(userId);
  // A user id with no admin_users row fails as unauthorized rather than returning an empty actor.
  if (!st.next()) throw unauthorized();
  actor.userId = st.integer("id");
  actor.documentId = st.text("document_id");
  actor.email = st.text("email");
  actor.displayName = trimmedJoin(st.text("firstname"), st.text("lastname"));
  // Falls back to the username, then the email, when no name parts are set.
  if (actor.displayName.empty()) actor.displayName = st.text("username");
  if (actor.displayName.empty()) actor.displayName = actor.email;
  actor.permissions = permissionCodes(db, userId);
  actor.superAdmin = isSuperAdmin(db, userId);
  return actor;
}

std::optional<Actor> actorForAccessToken(Database& db, std::int64_t nowMs,
                                         const std::string& token) {
  std::int64_t userId = 0;
  std::int64_t sessionId = 0;
  {
    auto st = db.prepare(
        "SELECT t.user_id, t.session_id FROM access_tokens t "
        "JOIN refresh_sessions s ON s.id = t.session_id "
        "JOIN admin_users u ON u.id = t.user_id "
        "WHERE t.token_hash = ? AND t.expires_at > ? AND s.revoked_at IS NULL "
        "AND u.is_active = 1 AND u.blocked = 0");
    st.bindAll(sha256Hex(token), nowMs);
    if (!st.next()) return std::nullopt;
    userId = st.integer("user_id");
    sessionId = st.integer("session_id");
  }
  auto actor = loadActor(db, userId);
  actor.sessionId = sessionId;
  return actor;
}

namespace {

std::string issueAccessToken(Database& db, std::int64_t nowMs, std::int64_t userId,
                             std::int64_t sessionId) {
  auto token = newSecret(32);
  // Each issue also prunes every expired access token, not only this user's.
  db.run("DELETE FROM access_tokens WHERE expires_at <= ?", nowMs);
  db.run(
      "INSERT INTO access_tokens (token_hash, user_id, session_id, expires_at) VALUES (?,?,?,?)",
      sha256Hex(token), userId, sessionId,
      nowMs + configuration::configurationInteger(db, "SECURITY_ACCOUNT", "accessTokenTtlSeconds") *
                  1000);
  return token;
}

}  // namespace

IssuedSession openSession(Database& db, std::int64_t nowMs, std::int64_t userId, bool remember,
                          const std::optional<std::string>& deviceId) {
  IssuedSession s;
  s.refreshToken = newSecret(32);
  s.remember = remember;
  db.run(
      "INSERT INTO refresh_sessions (token_hash, user_id, device_id, remember, expires_at, "
      "created_at) VALUES (?,?,?,?,?,?)",
      sha256Hex(s.refreshToken), userId, deviceId, remember,
      nowMs + (remember ? kRememberedSessionTtlMs : kBrowserSessionTtlMs), nowMs);
  s.sessionId = db.lastInsertId();
  s.accessToken = issueAccessToken(db, nowMs, userId, s.sessionId);
  return s;
}

std::optional<std::int64_t> sessionOfRefreshToken(Database& db, std::int64_t nowMs,
                                                  const std::string& refreshToken) {
  return db.scalar(
      "SELECT s.id FROM refresh_sessions s JOIN admin_users u ON u.id = s.user_id "
      "WHERE s.token_hash = ? AND s.revoked_at IS NULL AND s.expires_at > ? "
      "AND u.is_active = 1 AND u.blocked = 0",
      sha256Hex(refreshToken), nowMs);
}

std::optional<std::string> renewAccessToken(Database& db, std::int64_t nowMs,
                                            const std::string& refreshToken) {
  const auto sessionId = sessionOfRefreshToken(db, nowMs, refreshToken);
  if (!sessionId) return std::nullopt;
  const auto userId = db.scalar("SELECT user_id FROM refresh_sessions WHERE id = ?", *sessionId);
  return issueAccessToken(db, nowMs, *userId, *sessionId);
}

void revokeSession(Database& db, std::int64_t sessionId, std::int64_t nowMs) {
  // The revoked_at IS NULL guard keeps the first revocation time on repeated calls. Deleting the
  // access tokens ends them without waiting for expiry.
  db.run("UPDATE refresh_sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", nowMs,
         sessionId);
  db.run("DELETE FROM access_tokens WHERE session_id = ?", sessionId);
}

void revokeUserSessions(Database& db, std::int64_t userId, std::int64_t nowMs) {
  db.run("UPDATE refresh_sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL",
         nowMs, userId);
  db.run("DELETE FROM access_tokens WHERE user_id = ?", userId);
}

std::string refreshCookie(const IssuedSession& session) {
  std::string cookie = std::string(kRefreshCookie) + "=" + session.refreshToken +
                       "; Path=/admin; HttpOnly; SameSite=Strict";
  // Without Max-Age the cookie lasts only for the browser session. Remembered sessions get
  // 2,592,000 seconds, matching the 30-day server-side expiry.
  if (session.remember) cookie += "; Max-Age=" + std::to_string(kRememberedSessionTtlMs / 1000);
  return cookie;
}

std::string clearedRefreshCookie() {
  return std::string(kRefreshCookie) + "=; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=0";
}

}  // namespace krov::devapi
