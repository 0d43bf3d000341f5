/*
 * Issues and checks signed, expiring addresses for stored order files, and serves the file bytes.
 * issueFileUrl confirms the file exists, adds the configured lifetime to the current second, and
 * signs the file id with that expiry using an HMAC key kept in the settings table. serveFile
 * recomputes the same signature from the path and query, then checks expiry, then loads the file.
 * Both go through signingSecret, which creates and stores the key on its first call, so either one
 * may write to the database. serveFile returns a JSON error envelope on failure and the whole
 * file, or one byte range of it, on success.
 */
#include "orders/file_access.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <optional>

#include "configuration/store.h"
#include "core/ids.h"
#include "core/json.h"
#include "http/api_failure.h"
#include "http/envelope.h"
#include "orders/order_store.h"

namespace krov::devapi::orders {
namespace {

// Settings key under which the HMAC key is stored; changing it makes a new key on the next call
// and invalidates every address already issued.
constexpr const char* kSecretKey = "orders.file-url-secret";

// The signing key lives in the store so addresses stay valid across a restart.
std::string signingSecret(Database& db) {
  auto st = db.prepare("SELECT value FROM settings WHERE key = ?");
  st.bindAll(kSecretKey);
  if (st.next()) return st.text("value");
  // No stored row: a fresh secret from newSecret(32) is inserted and returned, so later calls and
  // restarts sign with the same key.
  const auto secret = newSecret(32);
  db.run("INSERT INTO settings (key, value) VALUES (?, ?)", kSecretKey, secret);
  return secret;
}

// Lowercase hex, high nibble first: byte 0xAB gives "ab", so a 32-byte SHA-256 MAC becomes 64
// characters.
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xf]);
  }
  return out;
}

// Parses the whole string as decimal: empty text, "12a" or " 12" give nullopt, "-5" parses, and
// values outside int64 fail through ec.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Wraps an ApiFailure in the standard error body with a newly generated id, for a route that
// returns a Reply instead of throwing.
Reply failure(int status, const std::string& code, const std::string& message) {
  Reply reply;
  reply.status = status;
  reply.body = errorBody(ApiFailure(status, code, message), newUuid()).dump();
  return reply;
}

}  // namespace

std::string fileSignature(const std::string& secret, const std::string& fileId,
                          std::int64_t expiresAtSeconds) {
  // A newline separates id and expiry in the signed message, e.g. "abc\n1000"; the signature
  // covers both, so changing either in the address fails verification.
  const auto message = fileId + "\n" + std::to_string(expiresAtSeconds);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC returns null on failure, which becomes an exception; length receives the digest size, 32
  // bytes for SHA-256.
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length)) {
    throw std::runtime_error("file signature failed");
  }
  return hex(mac, length);
}

FileGrant issueFileUrl(Database& db, const std::string& origin, const std::string& fileId,
                       std::int64_t nowMs) {
  // Existence is checked before signing, so an unknown id throws 404 and no address is issued.
  if (!findFile(db, fileId, false)) {
    throw notFound("BUSINESS_FILE_NOT_FOUND", "文件不存在或已被删除");
  }
  const auto lifetime =
      configuration::configurationInteger(db, "FILE_NOTIFICATION", "signedFileUrlTtlSeconds");
  // Expiry is in whole seconds: nowMs 5,500 with a 300 s lifetime gives 305, because the 500 ms
  // are dropped.
  const auto expiresAt = nowMs / 1000 + lifetime;
  const auto signature = fileSignature(signingSecret(db), fileId, expiresAt);
  // serveFile reads back exactly these two query names, expires and signature.
  return FileGrant{origin + kFilePathPrefix + fileId + "?expires=" + std::to_string(expiresAt) +
                       "&signature=" + signature,
                   lifetime};
}

Reply serveFile(Database& db, const Request& request, std::int64_t nowMs) {
  const std::string prefix = kFilePathPrefix;
  // Only paths under the prefix are handled; everything after the prefix is taken as the file id.
  if (request.path.rfind(prefix, 0) != 0) return failure(404, "NOT_FOUND", "请求的资源不存在");
  const auto fileId = request.path.substr(prefix.size());
  const auto expires = parseInteger(request.queryValue("expires").value_or(""));
  const auto signature = request.queryValue("signature").value_or("");
  // An empty id, an id with a slash, or a missing or non-numeric expires is refused before any
  // signature work.
  if (fileId.empty() || fileId.find('/') != std::string::npos || !expires) {
    return failure(403, "FILE_URL_INVALID", "文件访问地址无效");
  }
  // The length check comes first because CRYPTO_memcmp compares a fixed count in constant time.
  // Because the signature is checked before expiry, an altered address reports FILE_URL_INVALID
  // even when its expiry has passed, and only a correctly signed one can report FILE_URL_EXPIRED.
  const auto expected = fileSignature(signingSecret(db), fileId, *expires);
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return failure(403, "FILE_URL_INVALID", "文件访问地址无效");
  }
  // Expiry is exclusive: expires 305 is refused once nowMs reaches 305,000.
  if (*expires * 1000 <= nowMs) return failure(403, "FILE_URL_EXPIRED", "文件访问地址已过期");
  // The file is looked up again when served, so a file deleted after its address was issued gives
  // 404 despite a valid signature.
  auto file = findFile(db, fileId, true);
  if (!file) return failure(404, "BUSINESS_FILE_NOT_FOUND", "文件不存在或已被删除");

  Reply reply;
  reply.contentType = file->mimeType;
  reply.headers.emplace_back("Accept-Ranges", "bytes");
  reply.headers.emplace_back("Referrer-Policy", "no-referrer");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  const auto size = static_cast<std::int64_t>(file->content.size());
  // Media players ask for byte ranges; one range "bytes=a-b" or "bytes=a-" is served.
  if (auto range = request.header("range"); range && range->rfind("bytes=", 0) == 0) {
    // Parses the text after "bytes=": "100-" yields first 100 and no last. "-500", a header with
    // no dash, or a non-numeric part such as "0-5,10-20" fails the check below and gets the whole
    // file.
    const auto byteRange = range->substr(6);
    const auto dash = byteRange.find('-');
    const auto first =
        dash == std::string::npos ? std::nullopt : parseInteger(byteRange.substr(0, dash));
    auto last = dash == std::string::npos ? std::nullopt : parseInteger(byteRange.substr(dash + 1));
    if (first && (dash + 1 == byteRange.size() || last)) {
      // For size 1000, "bytes=100-" gives end 999 and 900 bytes with Content-Range "bytes
      // 100-999/1000", and "bytes=0-5000" is clamped to end 999.
      const auto end = std::min(last.value_or(size - 1), size - 1);
      if (*first < size && *first <= end) {
        reply.status = 206;
        reply.body = file->content.substr(static_cast<std::size_t>(*first),
                                          static_cast<std::size_t>(end - *first + 1));
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(*first) + "-" +
                                                        std::to_string(end) + "/" +
                                                        std::to_string(size));
        return reply;
      }
      Reply refused = failure(416, "RANGE_NOT_SATISFIABLE", "请求的文件范围无效");
      refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return refused;
    }
  }
  // Without a usable Range header the whole content is sent and the status keeps the Reply's own
  // value.
  reply.body = std::move(file->content);
  return reply;
}

}  // namespace krov::devapi::orders
