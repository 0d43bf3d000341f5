/*
 * Opens and seals the encrypted exchange. A request carries an AES key wrapped with the server's
 * RSA key, a 12-byte nonce, and either an empty body with a tag header or a JSON envelope holding
 * the AES-GCM ciphertext. Both directions authenticate the same additional data built from the
 * SealedContext, so a changed method, target, timestamp, request id, authorization or idempotency
 * key fails to open. Every refusal is a 400 API_ENCRYPTION_INVALID.
 */
#include "crypto/sealed_exchange.h"

#include <sodium.h>

#include "core/ids.h"
#include "core/json.h"
#include "crypto/aes_gcm.h"
#include "http/api_failure.h"

namespace krov::devapi {
namespace {

ApiFailure invalid(std::string message) {
  return badRequest("API_ENCRYPTION_INVALID", std::move(message));
}

// Strips spaces and tabs at both ends, so "  Bearer abc\t" becomes "Bearer abc". An absent or
// all-blank header gives the empty string, which is what the AAD then holds for it.
std::string trimmed(const std::optional<std::string>& value) {
  if (!value) return {};
  const auto b = value->find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = value->find_last_not_of(" \t");
  return value->substr(b, e - b + 1);
}

// Absent and empty headers are both refused, with the display name in the message.
std::string requireHeader(const Request& request, const std::string& lower,
                          const std::string& display) {
  auto value = request.header(lower);
  if (!value || value->empty()) throw invalid("加密请求缺少 " + display);
  return *value;
}

}  // namespace

// Example request AAD when authorization and idempotency key are empty:
// "kr-api-crypto-v1\nop\nPOST\n/orders?x=1\nts\nrid\n\n\nrequest". A reply ends "response\n200"
// instead.
std::string buildAad(const SealedContext& c, bool response, int status) {
  std::string aad = "kr-api-crypto-v1\n" + c.operationId + "\n" + c.method + "\n" +
                    c.pathAndSearch + "\n" + c.timestamp + "\n" + c.requestId + "\n" +
                    c.authorization + "\n" + c.idempotencyKey + "\n" +
                    (response ? "response" : "request");
  if (response) aad += "\n" + std::to_string(status);
  return aad;
}

bool isSealedRequest(const Request& request) {
  return request.header("x-kr-crypto-version").has_value();
}

SealedHeaders readSealedHeaders(const Request& request) {
  return SealedHeaders{requireHeader(request, "x-kr-crypto-version", "X-KR-Crypto-Version"),
                       requireHeader(request, "x-kr-crypto-key-id", "X-KR-Crypto-Key-Id"),
                       requireHeader(request, "x-kr-crypto-request-id", "X-KR-Crypto-Request-Id"),
                       requireHeader(request, "x-kr-crypto-timestamp", "X-KR-Crypto-Timestamp")};
}

SealedContext openSealedRequest(const Request& request, const std::string& operationId,
                                const RsaKey& key, std::string& plainBody) {
  const auto headers = readSealedHeaders(request);
  const auto wrapped = base64Decode(
      requireHeader(request, "x-kr-crypto-encrypted-key", "X-KR-Crypto-Encrypted-Key"));
  const auto nonce = base64Decode(requireHeader(request, "x-kr-crypto-nonce", "X-KR-Crypto-Nonce"));
  // Any nonce length other than 12 bytes is refused before the RSA step.
  if (!wrapped || !nonce || nonce->size() != 12) throw invalid("加密请求头格式无效");

  auto aesKey = key.decrypt(*wrapped);
  // Only a 32-byte key, for AES-256, is accepted.
  if (!aesKey || aesKey->size() != 32) throw invalid("加密请求无法解密");

  SealedContext context{*aesKey,
                        operationId,
                        request.method,
                        request.target,
                        headers.timestamp,
                        headers.requestId,
                        trimmed(request.header("authorization")),
                        trimmed(request.header("idempotency-key"))};
  // The context holds its own copy of the key, so wiping the decrypt output leaves context.aesKey
  // intact.
  sodium_memzero(aesKey->data(), aesKey->size());
  const auto aad = toBytes(buildAad(context, false));

  // With no body, the tag header authenticates the AAD over an empty plaintext.
  if (request.body.empty()) {
    const auto tag =
        base64Decode(requireHeader(request, "x-kr-crypto-request-tag", "X-KR-Crypto-Request-Tag"));
    if (!tag || !aesGcmOpen(context.aesKey, *nonce, aad, *tag)) throw invalid("加密请求无法解密");
    plainBody.clear();
    return context;
  }
  // Parsing without exceptions yields a non-object for bad JSON, which falls into the same
  // refusal; the envelope must have exactly one field, a string named ciphertext.
  const auto envelope = Json::parse(request.body, nullptr, false);
  if (!envelope.is_object() || envelope.size() != 1 || !envelope.contains("ciphertext") ||
      !envelope["ciphertext"].is_string()) {
    throw invalid("加密请求正文无效");
  }
  const auto sealed = base64Decode(envelope["ciphertext"].get<std::string>());
  if (!sealed) throw invalid("加密请求正文无效");
  const auto plain = aesGcmOpen(context.aesKey, *nonce, aad, *sealed);
  if (!plain) throw invalid("加密请求无法解密");
  plainBody = toString(*plain);
  return context;
}

Reply sealReply(const SealedContext& context, const Reply& plain) {
  // The reply body is base64url-encoded inside the container so that any bytes survive the JSON.
  Json container{{"body", base64UrlEncode(toBytes(plain.body))},
                 {"contentType", plain.contentType}};
  // A fresh random nonce for each reply, because the key from the request is used again.
  const auto nonce = randomBytes(12);
  const auto sealed =
      aesGcmSeal(context.aesKey, nonce, toBytes(buildAad(context, true, plain.status)),
                 toBytes(container.dump()));
  Reply reply;
  reply.status = plain.status;
  reply.headers = plain.headers;
  reply.headers.emplace_back("X-KR-Crypto-Version", "1");
  reply.headers.emplace_back("X-KR-Crypto-Request-Id", context.requestId);
  reply.headers.emplace_back("X-KR-Crypto-Nonce", base64UrlEncode(nonce));
  reply.body = Json{{"ciphertext", base64UrlEncode(sealed)}}.dump();
  return reply;
}

}  // namespace krov::devapi
