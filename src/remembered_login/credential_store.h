#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace krov {

// A failure of the operating system's credential store; `what()` is the store's own text.
class CredentialStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Secrets kept by the operating system under one service name, addressed by an entry key.
// Every operation throws CredentialStoreError on a store failure.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Makes sure the store can be reached before an entry is used.
  virtual void open() = 0;
  // The entry's secret, or nothing when the entry does not exist.
  virtual std::optional<std::string> get(const std::string& key) = 0;
  virtual void set(const std::string& key, const std::string& secret) = 0;
  // Deletes the entry; false when there was no entry to delete.
  virtual bool remove(const std::string& key) = 0;
};

}  // namespace krov
