#pragma once
#include <optional>
#include <string>

#include "crypto/base64.h"
#include "crypto/openssl_handles.h"

namespace krov::devapi {

// An RSA-2048 key pair used for RSA-OAEP with SHA-256 (and MGF1 SHA-256).
class RsaKey {
 public:
  static RsaKey generate();
  static RsaKey fromPrivatePem(const std::string& pem);
  static RsaKey fromPublicSpki(const Bytes& der);

  std::string privatePem() const;
  Bytes publicSpki() const;
  Bytes encrypt(const Bytes& plaintext) const;
  // nullopt when the ciphertext does not decrypt under this key.
  std::optional<Bytes> decrypt(const Bytes& ciphertext) const;

 private:
  explicit RsaKey(PkeyHandle key) : key_(std::move(key)) {}
  PkeyHandle key_;
};

}  // namespace krov::devapi
