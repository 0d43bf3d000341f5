/*
 * Each operation first counts the call. It then throws CredentialStoreError with the configured
 * text when that operation's failure is set, and only otherwise touches the entries map, so a
 * failed call changes no entry.
 */
#include "remembered_login/memory_credential_store.h"

namespace krov {

void MemoryCredentialStore::open() {
  ++accesses;
  if (failures.open) {
    throw CredentialStoreError(*failures.open);
  }
}

std::optional<std::string> MemoryCredentialStore::get(const std::string& key) {
  ++accesses;
  if (failures.get) {
    throw CredentialStoreError(*failures.get);
  }
  const auto it = entries.find(key);
  if (it == entries.end()) {
    return std::nullopt;
  }
  return it->second;
}

void MemoryCredentialStore::set(const std::string& key, const std::string& secret) {
  ++accesses;
  if (failures.set) {
    throw CredentialStoreError(*failures.set);
  }
  entries[key] = secret;
}

bool MemoryCredentialStore::remove(const std::string& key) {
  ++accesses;
  if (failures.remove) {
    throw CredentialStoreError(*failures.remove);
  }
  // erase returns how many entries were removed, 0 or 1 for a map.
  return entries.erase(key) > 0;
}

}  // namespace krov
