#pragma once
#include <string>

#include "crypto/base64.h"
#include "crypto/rsa_key.h"
#include "http/exchange.h"

namespace krov::devapi {

inline constexpr const char* kCryptoAlgorithm = "RSA-OAEP-256+A256GCM";

// Everything both sides bind into the additional data of one sealed exchange.
struct SealedContext {
  Bytes aesKey;
  std::string operationId;
  std::string method;
  std::string pathAndSearch;
  std::string timestamp;
  std::string requestId;
  std::string authorization;
  std::string idempotencyKey;
};

// The AAD lines joined by "\n"; the status line only for replies.
std::string buildAad(const SealedContext& context, bool response, int status = 0);

bool isSealedRequest(const Request& request);

// The header fields of a sealed request, before the key is unwrapped.
struct SealedHeaders {
  std::string version;
  std::string keyId;
  std::string requestId;
  std::string timestamp;
};
// Throws ApiFailure "API_ENCRYPTION_INVALID" when a header is missing.
SealedHeaders readSealedHeaders(const Request& request);

// Unwraps the key, checks the tag and returns the context; the plain body goes to `plainBody`.
// Throws ApiFailure "API_ENCRYPTION_INVALID" for anything that does not open.
SealedContext openSealedRequest(const Request& request, const std::string& operationId,
                                const RsaKey& key, std::string& plainBody);

// Seals a reply with a fresh nonce; the plain body and content type go into the container.
Reply sealReply(const SealedContext& context, const Reply& plain);

}  // namespace krov::devapi
