#pragma once

#include <map>
#include <optional>
#include <string>

#include "remembered_login/credential_store.h"

namespace krov {

// Credential store held in memory, for tests: records every access and can be told to fail.
class MemoryCredentialStore : public CredentialStore {
 public:
  struct Failures {
    std::optional<std::string> open{};
    std::optional<std::string> get{};
    std::optional<std::string> set{};
    std::optional<std::string> remove{};
  };

  void open() override;
  std::optional<std::string> get(const std::string& key) override;
  void set(const std::string& key, const std::string& secret) override;
  bool remove(const std::string& key) override;

  std::map<std::string, std::string> entries;
  Failures failures;
  int accesses = 0;  // calls of any operation, failed ones included
};

}  // namespace krov
