/*
 * Generates random identifiers and secrets from libsodium's random bytes, and hashes secrets to
 * hex with OpenSSL SHA-256. UUIDs, base64url secrets and 24-character document ids all build on
 * randomBytes.
 */
#include "core/ids.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "crypto/base64.h"

namespace krov::devapi {

std::vector<unsigned char> randomBytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  randombytes_buf(out.data(), out.size());
  return out;
}

std::string newUuid() {
  auto b = randomBytes(16);
  // These lines set the version nibble to 4 and the variant bits to binary 10, as RFC 4122
  // requires for random UUIDs.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  // The buffer holds 36 characters plus the terminating NUL, which is left out of the string.
  return std::string(text.data(), 36);
}

std::string newSecret(std::size_t bytes) { return base64UrlEncode(randomBytes(bytes)); }

std::string sha256Hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // Each byte becomes two hex digits, high nibble first, so a 32-byte digest gives 64
    // characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

std::string newDocumentId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto bytes = randomBytes(24);
  std::string out;
  // Each random byte is mapped to one of the 36 characters by its remainder modulo 36.
  for (auto b : bytes) out.push_back(kAlphabet[b % 36]);
  return out;
}

}  // namespace krov::devapi
