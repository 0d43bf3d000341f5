#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/services.h"
#include "remembered_login/credential_store.h"
#include "remembered_login/wall_clock.h"

namespace krov {

inline constexpr const char* kRememberedLoginService = "com.krov.admin.remembered-login";

// Passwords the sign-in window was asked to remember, one credential-store entry per API
// address and account, each valid for 7 days from its save. The calling window is checked by
// the bridge before any of these run.
class RememberedLoginStore : public RememberedLoginService {
 public:
  RememberedLoginStore(std::shared_ptr<CredentialStore> store, WallClock clock);

  std::vector<RememberedAccount> list(const std::string& apiBaseUrl,
                                      const std::vector<std::string>& accounts) override;
  std::optional<RememberedLogin> read(const std::string& apiBaseUrl,
                                      const std::string& account) override;
  void save(const std::string& apiBaseUrl, const std::string& account,
            const std::string& password) override;
  void clear(const std::string& apiBaseUrl, const std::string& account) override;

 private:
  std::string openEntry(const std::string& apiBaseUrl, const std::string& account);
  std::optional<std::string> readPassword(const std::string& apiBaseUrl,
                                          const std::string& account);
  std::optional<std::string> migrateLegacyEntry();
  void deleteEntry(const std::string& key);

  std::shared_ptr<CredentialStore> store_;
  WallClock clock_;
};

}  // namespace krov
