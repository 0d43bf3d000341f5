#pragma once

#include <optional>
#include <string>

#include "remembered_login/credential_store.h"

namespace krov {

// The user's Secret Service keyring (GNOME Keyring, KWallet) through libsecret. Entries carry
// the attributes `service` (fixed per store) and `account` (the entry key).
class LibsecretCredentialStore : public CredentialStore {
 public:
  explicit LibsecretCredentialStore(std::string service);

  void open() override;
  std::optional<std::string> get(const std::string& key) override;
  void set(const std::string& key, const std::string& secret) override;
  bool remove(const std::string& key) override;

 private:
  std::string service_;
};

}  // namespace krov
