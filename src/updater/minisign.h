#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace krov::update {

// A refusal of a signature or key; `what()` is a sentence for the operator.
class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the key line of a minisign public-key file, the whole file, or the base64 text of the
// whole file (the form kept in the build settings).
PublicKey parsePublicKey(std::string_view text);

// Accepts the text of a .minisig file or the base64 text of it.
struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};
Signature parseSignature(std::string_view text);

// Throws SignatureError unless `signature` is a valid signature of `message` by `key`, with its
// trusted comment signed too.
void verify(const PublicKey& key, const Signature& signature,
            std::span<const std::uint8_t> message);

// Signing, for the release tool and for tests. `secretKey` is libsodium's 64-byte Ed25519
// secret key. Returns the .minisig file text.
std::string sign(std::span<const std::uint8_t, 64> secretKey, const KeyId& keyId,
                 std::span<const std::uint8_t> message, bool prehashed,
                 std::string_view trustedComment);

// The minisign public-key file text for a key.
std::string publicKeyFile(const PublicKey& key);

std::string toBase64(std::span<const std::uint8_t> bytes);

}  // namespace krov::update
