#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace krov::devapi {

// One grantable permission of the shared catalogue (contract/permissions.json).
struct PermissionDefinition {
  std::string key;
  std::string name;
  std::string description;
  std::string group;
  bool available = true;
};

// The catalogue in its order: the console groups and sorts by it.
const std::vector<PermissionDefinition>& permissionCatalog();
const PermissionDefinition* findPermission(const std::string& key);
Json permissionJson(const PermissionDefinition& permission);
// Every available key: what the super administrator role is shown to hold.
std::vector<std::string> allAvailablePermissionKeys();

}  // namespace krov::devapi
