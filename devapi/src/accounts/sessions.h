/*
 * Declares the session lifetimes, the refresh cookie name and the session functions implemented in
 * sessions.cpp.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "http/dispatcher.h"
#include "store/sqlite.h"

namespace krov::devapi {

// 30 days in milliseconds: 30 × 24 × 3600 × 1000 = 2,592,000,000. The LL suffix keeps the product
// in 64 bits.
inline constexpr std::int64_t kRememberedSessionTtlMs = 30LL * 24 * 3600 * 1000;
// 12 hours, or 43,200,000 ms, for sessions opened without remember.
inline constexpr std::int64_t kBrowserSessionTtlMs = 12LL * 3600 * 1000;
inline constexpr const char* kRefreshCookie = "krov_admin_refresh";

// Returned by openSession holding the raw tokens, which are stored nowhere else; sessionId is the
// refresh_sessions row id.
struct IssuedSession {
  std::string accessToken;
  std::string refreshToken;
  std::int64_t sessionId = 0;
  bool remember = false;
};

Actor loadActor(Database& db, std::int64_t userId);
std::optional<Actor> actorForAccessToken(Database& db, std::int64_t nowMs,
                                         const std::string& token);
IssuedSession openSession(Database& db, std::int64_t nowMs, std::int64_t userId, bool remember,
                          const std::optional<std::string>& deviceId);
// A new access token for a live refresh session; nullopt when the session is gone.
std::optional<std::string> renewAccessToken(Database& db, std::int64_t nowMs,
                                            const std::string& refreshToken);
// Returns the session id only while the session is unrevoked and unexpired and its user is active
// and unblocked.
std::optional<std::int64_t> sessionOfRefreshToken(Database& db, std::int64_t nowMs,
                                                  const std::string& refreshToken);
void revokeSession(Database& db, std::int64_t sessionId, std::int64_t nowMs);
void revokeUserSessions(Database& db, std::int64_t userId, std::int64_t nowMs);

// Set-Cookie values: HttpOnly, SameSite=Strict; persistent only when remembered.
std::string refreshCookie(const IssuedSession& session);
std::string clearedRefreshCookie();

}  // namespace krov::devapi
