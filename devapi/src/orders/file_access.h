#pragma once
#include <cstdint>
#include <string>

#include "http/exchange.h"
#include "store/sqlite.h"

namespace krov::devapi::orders {

// Stored files are served only under this prefix, and only through a signed address.
inline constexpr const char* kFilePathPrefix = "/kr-esports-files/";

struct FileGrant {
  std::string url;
  std::int64_t expiresInSeconds = 0;
};

// A short-lived address of one file on `origin` ("http://127.0.0.1:10337"); 404 if unknown.
FileGrant issueFileUrl(Database& db, const std::string& origin, const std::string& fileId,
                       std::int64_t nowMs);

// Answers a GET of a signed address: the bytes (a single byte range when asked for), or
// 403 for a wrong or expired signature and 404 for an unknown file.
Reply serveFile(Database& db, const Request& request, std::int64_t nowMs);

// HMAC-SHA256 of the file id and expiry, hex; exposed for tests.
std::string fileSignature(const std::string& secret, const std::string& fileId,
                          std::int64_t expiresAtSeconds);

}  // namespace krov::devapi::orders
