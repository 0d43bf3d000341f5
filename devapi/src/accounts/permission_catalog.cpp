/*
 * Parses the embedded catalogue JSON once, on first use, into a static vector kept in document
 * order. The lookup, serialisation and key-listing functions all read that one vector.
 */
#include "accounts/permission_catalog.h"

#include <string_view>

namespace krov::devapi {

extern const std::string_view kPermissionCatalogJson;

const std::vector<PermissionDefinition>& permissionCatalog() {
  // This is a function-local static, so parsing runs once even when several callers arrive
  // together. A missing field or a wrong type throws from at() or get() out of that first call.
  static const std::vector<PermissionDefinition> catalog = [] {
    std::vector<PermissionDefinition> out;
    const auto document = Json::parse(kPermissionCatalogJson);
    for (const auto& entry : document.at("permissions")) {
      out.push_back(PermissionDefinition{
          entry.at("key").get<std::string>(), entry.at("name").get<std::string>(),
          entry.at("description").get<std::string>(), entry.at("group").get<std::string>(),
          entry.at("available").get<bool>()});
    }
    return out;
  }();
  return catalog;
}

const PermissionDefinition* findPermission(const std::string& key) {
  for (const auto& p : permissionCatalog()) {
    // The pointer aims into the static vector, so it stays valid for the life of the program.
    if (p.key == key) return &p;
  }
  return nullptr;
}

Json permissionJson(const PermissionDefinition& p) {
  return Json{{"key", p.key},
              {"name", p.name},
              {"description", p.description},
              {"group", p.group},
              {"available", p.available}};
}

std::vector<std::string> allAvailablePermissionKeys() {
  std::vector<std::string> keys;
  for (const auto& p : permissionCatalog()) {
    if (p.available) keys.push_back(p.key);
  }
  return keys;
}

}  // namespace krov::devapi
