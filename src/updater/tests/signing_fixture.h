/*
 * Test helpers for signing. TestKey makes a new Ed25519 key pair on each construction and sets
 * every key-id byte to the given value, so two keys can deliberately share an id. bytesOf and
 * base64Of adapt strings to the byte-span API.
 */
#pragma once

// A release key made at test time, never stored.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "updater/minisign.h"

namespace krov::update::testing {

struct TestKey {
  PublicKey publicKey;
  std::array<std::uint8_t, 64> secret{};

  explicit TestKey(std::uint8_t idByte) {
    if (sodium_init() < 0) {
      throw std::runtime_error("sodium");
    }
    crypto_sign_keypair(publicKey.key.data(), secret.data());
    // The id is not derived from the key, which lets tests pair one id with different keys.
    publicKey.keyId.fill(idByte);
  }

  std::string sign(std::span<const std::uint8_t> message, bool prehashed,
                   const std::string& comment = "timestamp:1765000000\tfile:krov-admin") const {
    return update::sign(secret, publicKey.keyId, message, prehashed, comment);
  }

  // The build-setting form: base64 of the whole public-key file.
  std::string setting() const {
    const std::string file = publicKeyFile(publicKey);
    return toBase64(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  }
};

// The span points into the string's own storage, so the string must outlive it.
inline std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline std::string base64Of(const std::string& s) { return toBase64(bytesOf(s)); }

}  // namespace krov::update::testing
