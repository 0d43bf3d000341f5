#pragma once
#include <memory>
#include <string>

#include "core/clock.h"
#include "crypto/rsa_key.h"
#include "store/sqlite.h"

namespace krov::devapi {

// The server's RSA key for sealed requests; older key ids stop working after a rotation.
class Keyring {
 public:
  Keyring(Database& db, const Clock& clock);
  const std::string& kid() const { return kid_; }
  const RsaKey& key() const { return *key_; }
  // SubjectPublicKeyInfo DER in standard base64.
  const std::string& publicKeySpki() const { return spki_; }
  void rotate();

 private:
  void load();
  Database& db_;
  const Clock& clock_;
  std::string kid_;
  std::unique_ptr<RsaKey> key_;
  std::string spki_;
};

}  // namespace krov::devapi
