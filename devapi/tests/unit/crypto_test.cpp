/*
 * Checks the crypto layer against vectors produced by Node's crypto module, read once from the
 * JSON file named by KROV_DEVAPI_NODE_VECTORS. It covers the accepted base64 spellings, AES-GCM
 * opening and sealing, RSA-OAEP key unwrapping and public key export, and the sealed request and
 * reply exchange with its AAD lines. main initialises libsodium before any test runs.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

#include "core/json.h"
#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "crypto/rsa_key.h"
#include "crypto/sealed_exchange.h"
#include "http/api_failure.h"

namespace krov::devapi {
namespace {

// Vectors written by Node's crypto (node_vectors.mjs): an independent implementation.
const Json& nodeVectors() {
  // The static local is initialised once per process, so the file is read and parsed only on first
  // use.
  static const Json vectors = [] {
    std::ifstream in(KROV_DEVAPI_NODE_VECTORS);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
  }();
  return vectors;
}

// value() throws if a vector field is not valid base64, which makes the test fail.
Bytes decoded(const Json& value) { return base64Decode(value.get<std::string>()).value(); }

// Rebuilds the sealed request from the vector: method, path with query, the headers in file order,
// and the body.
Request sealedRequestFromVectors() {
  const auto& v = nodeVectors()["sealedRequest"];
  Request r;
  r.method = v["context"]["method"];
  r.target = v["context"]["pathAndSearch"];
  for (const auto& [name, value] : v["headers"].items()) r.headers.emplace_back(name, value);
  r.body = v["body"];
  return r;
}

TEST(Base64, DecodesEveryAcceptedSpelling) {
  const Bytes hello = toBytes("hello?>");
  // Padded standard, unpadded URL-safe, whitespace-broken and PEM-armoured text all decode to the
  // same bytes. A '*' character and a lone character are refused.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"aGVsbG8/Pg==", true},
      {"aGVsbG8_Pg", true},
      {"aGVs bG8/\nPg", true},
      {"-----BEGIN PUBLIC KEY-----\naGVsbG8/Pg==\n-----END PUBLIC KEY-----", true},
      {"aGVsbG8*Pg", false},
      {"a", false},
  };
  for (const auto& c : cases) {
    const auto out = base64Decode(c.text);
    EXPECT_EQ(out.has_value(), c.ok) << c.text;
    if (c.ok && out) {
      EXPECT_EQ(*out, hello) << c.text;
    }
  }
  // URL-safe encoding uses '_' and omits padding.
  EXPECT_EQ(base64UrlEncode(hello), "aGVsbG8_Pg");
}

TEST(AesGcm, OpensNodeSealedDataAndRejectsTampering) {
  const auto& v = nodeVectors()["aes"];
  const auto key = decoded(v["key"]);
  const auto nonce = decoded(v["nonce"]);
  const auto aad = toBytes(v["aad"].get<std::string>());
  const auto sealed = decoded(v["sealed"]);
  const auto opened = aesGcmOpen(key, nonce, aad, sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(toString(*opened), v["plaintext"].get<std::string>());
  // Our own sealing gives the same bytes for the same key, nonce and AAD.
  EXPECT_EQ(aesGcmSeal(key, nonce, aad, *opened), sealed);

  auto flipped = sealed;
  // Flipping one bit of the sealed data, or changing the AAD, must fail authentication and return
  // no value.
  flipped[0] ^= 1;
  EXPECT_FALSE(aesGcmOpen(key, nonce, aad, flipped));
  EXPECT_FALSE(aesGcmOpen(key, nonce, toBytes("other aad"), sealed));
}

TEST(RsaOaep, UnwrapsNodeWrappedKeyAndExportsTheSamePublicKey) {
  const auto& v = nodeVectors();
  const auto key = RsaKey::fromPrivatePem(v["privateKeyPem"]);
  // The exported SPKI must match Node's byte for byte, shown through base64.
  EXPECT_EQ(base64Encode(key.publicSpki()), v["publicKeySpkiBase64"].get<std::string>());
  // The wrapped AES key travels in the x-kr-crypto-encrypted-key header. It must unwrap to the
  // vector's AES key, and a freshly generated key must fail to unwrap it.
  const auto wrapped = decoded(v["sealedRequest"]["headers"]["x-kr-crypto-encrypted-key"]);
  const auto unwrapped = key.decrypt(wrapped);
  ASSERT_TRUE(unwrapped.has_value());
  EXPECT_EQ(*unwrapped, decoded(v["aes"]["key"]));
  EXPECT_FALSE(RsaKey::generate().decrypt(wrapped).has_value());
}

TEST(SealedExchange, BuildsTheAadLinesExactly) {
  SealedContext c{{}, "op", "POST", "/p?q=1", "123", "rid", "Bearer t", ""};
  // Each context field after the key goes on its own line, in order, after the version tag; the
  // empty last field leaves a blank line. Then comes "request", or "response" followed by the
  // status.
  EXPECT_EQ(buildAad(c, false),
            "kr-api-crypto-v1\nop\nPOST\n/p?q=1\n123\nrid\nBearer t\n\nrequest");
  EXPECT_EQ(buildAad(c, true, 201),
            "kr-api-crypto-v1\nop\nPOST\n/p?q=1\n123\nrid\nBearer t\n\nresponse\n201");
}

TEST(SealedExchange, OpensANodeSealedRequestWithBodyAndWithout) {
  const auto& v = nodeVectors();
  const auto key = RsaKey::fromPrivatePem(v["privateKeyPem"]);
  const auto opId = v["sealedRequest"]["context"]["operationId"].get<std::string>();
  std::string plain;
  auto request = sealedRequestFromVectors();
  const auto context = openSealedRequest(request, opId, key, plain);
  EXPECT_EQ(plain, v["sealedRequest"]["plainBody"].get<std::string>());
  EXPECT_EQ(context.requestId, v["sealedRequest"]["context"]["requestId"].get<std::string>());

  // With the body removed and the vector's empty-body tag header added, the request still opens,
  // to empty plain text.
  request.body.clear();
  request.headers.emplace_back("x-kr-crypto-request-tag", v["sealedRequest"]["emptyBodyTag"]);
  openSealedRequest(request, opId, key, plain);
  EXPECT_TRUE(plain.empty());
}

TEST(SealedExchange, RefusesRequestsThatDoNotMatchTheAad) {
  const auto& v = nodeVectors();
  const auto key = RsaKey::fromPrivatePem(v["privateKeyPem"]);
  const auto opId = v["sealedRequest"]["context"]["operationId"].get<std::string>();
  struct Case {
    const char* name;
    std::function<void(Request&, std::string&)> change;
  };
  // Each case changes one input that is bound into the AAD or is required: operation, query,
  // method, token, body form or nonce header. Every case must fail with API_ENCRYPTION_INVALID.
  const Case cases[] = {
      {"other operation", [](Request&, std::string& op) { op = "admin_post_admin_login"; }},
      {"other query", [](Request& r, std::string&) { r.target += "&y=2"; }},
      {"other method", [](Request& r, std::string&) { r.method = "POST"; }},
      {"other token",
       [](Request& r, std::string&) {
         for (auto& [n, val] : r.headers)
           if (n == "authorization") val = "Bearer xyz";
       }},
      {"body not sealed", [](Request& r, std::string&) { r.body = R"({"reason":"x"})"; }},
      {"missing nonce",
       [](Request& r, std::string&) {
         std::erase_if(r.headers, [](auto& h) { return h.first == "x-kr-crypto-nonce"; });
       }},
  };
  for (const auto& c : cases) {
    auto request = sealedRequestFromVectors();
    auto op = opId;
    c.change(request, op);
    std::string plain;
    try {
      openSealedRequest(request, op, key, plain);
      // Reached only if opening succeeded; an exception that is not an ApiFailure escapes the
      // loop.
      ADD_FAILURE() << c.name << " was opened";
    } catch (const ApiFailure& f) {
      EXPECT_EQ(f.code(), "API_ENCRYPTION_INVALID") << c.name;
    }
  }
}

TEST(SealedExchange, SealsRepliesThatOpenWithTheRequestKey) {
  // The AES key is 32 bytes, all set to 7.
  SealedContext c{Bytes(32, 7), "op", "GET", "/x", "1", "rid", "", ""};
  Reply plain;
  plain.status = 404;
  plain.body = R"({"error":{"code":"NOPE"}})";
  const auto sealed = sealReply(c, plain);
  std::string nonceText;
  // The nonce is taken from the reply header and the ciphertext from the JSON body. Opening with
  // an AAD that includes status 404 shows that the status is bound to the reply.
  for (const auto& [n, val] : sealed.headers)
    if (n == "X-KR-Crypto-Nonce") nonceText = val;
  const auto ciphertext = decoded(Json::parse(sealed.body)["ciphertext"]);
  const auto opened = aesGcmOpen(c.aesKey, base64Decode(nonceText).value(),
                                 toBytes(buildAad(c, true, 404)), ciphertext);
  ASSERT_TRUE(opened);
  const auto container = Json::parse(toString(*opened));
  // The opened container holds the original body in base64.
  EXPECT_EQ(toString(decoded(container["body"])), plain.body);
  // A fresh nonce every time.
  EXPECT_NE(sealReply(c, plain).body, sealed.body);
}

}  // namespace
}  // namespace krov::devapi

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A negative result from sodium_init means libsodium could not start, so no test runs.
  if (sodium_init() < 0) return 1;
  return RUN_ALL_TESTS();
}
