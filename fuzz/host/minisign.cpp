// Minisign public keys and signatures (with their trusted comments): any text is parsed or
// refused with a SignatureError; a parsed signature is checked against a fixed message.
#include <array>

#include "fuzz_input.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto text = fuzz::asText(data, size);
  try {
    const auto key = update::parsePublicKey(text);
    fuzz::require(update::parsePublicKey(update::publicKeyFile(key)).key == key.key);
  } catch (const update::SignatureError&) {
  }
  try {
    const auto signature = update::parseSignature(text);
    update::PublicKey key{};
    key.keyId = signature.keyId;
    static constexpr std::array<std::uint8_t, 3> message{1, 2, 3};
    update::verify(key, signature, message);
  } catch (const update::SignatureError&) {
  }
  return 0;
}
