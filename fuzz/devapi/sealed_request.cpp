// Sealed requests: any crypto headers and body are opened or refused with
// API_ENCRYPTION_INVALID. Half of the inputs carry a correctly wrapped key, so the fuzzer
// reaches the nonce, tag and body checks behind the key unwrap.
#include "../host/fuzz_input.h"
#include "crypto/rsa_key.h"
#include "crypto/sealed_exchange.h"
#include "http/api_failure.h"

namespace {

using namespace krov;
using namespace krov::devapi;

struct Key {
  RsaKey rsa = RsaKey::generate();
  std::string wrapped = base64Encode(rsa.encrypt(Bytes(32, 7)));
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Key key;
  if (size < 1) return 0;
  const bool validKey = (data[0] & 1) != 0;
  // version, key id, request id, timestamp, encrypted key, nonce, tag, authorization, target, body
  const auto f = fuzz::fields(fuzz::asText(data + 1, size - 1), 10);
  const auto at = [&f](std::size_t i) { return i < f.size() ? f[i] : std::string(); };

  Request request;
  request.method = "POST";
  request.target = at(8).empty() ? "/admin/x" : at(8);
  request.body = at(9);
  const char* names[] = {"x-kr-crypto-version",       "x-kr-crypto-key-id",
                         "x-kr-crypto-request-id",    "x-kr-crypto-timestamp",
                         "x-kr-crypto-encrypted-key", "x-kr-crypto-nonce",
                         "x-kr-crypto-request-tag",   "authorization"};
  for (std::size_t i = 0; i < 8; ++i) {
    if (i < f.size())
      request.headers.emplace_back(names[i], i == 4 && validKey ? key.wrapped : f[i]);
  }
  if (!isSealedRequest(request)) return 0;
  try {
    readSealedHeaders(request);
    std::string plain;
    openSealedRequest(request, "fuzz_operation", key.rsa, plain);
  } catch (const ApiFailure& failure) {
    fuzz::require(failure.code() == "API_ENCRYPTION_INVALID");
  }
  return 0;
}
