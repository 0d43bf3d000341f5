/*
 * Turns role rows into the JSON the console shows and rewrites a role's stored keys. findRole and
 * listRoles share one column list that also counts holders. For each row, roleJson derives the key
 * list, the editable and deletable flags and an ISO updatedAt. roleTemplates and roleHolders read
 * the system templates and a role's holders, and replaceRoleKeys is the only writer of
 * role_permissions here.
 */
#include "accounts/role_store.h"

#include "accounts/permission_catalog.h"
#include "accounts/permissions.h"
#include "accounts/role_rules.h"
#include "core/iso_time.h"

namespace krov::devapi {

// Handed to Command by the role handlers, supplying the roles table's not-found and
// version-conflict codes and messages.
const VersionedTable kRolesTable{"roles",
                                 "id",
                                 "roleId",
                                 "ADMIN_ROLE_NOT_FOUND",
                                 "岗位不存在",
                                 "ADMIN_ROLE_VERSION_CONFLICT",
                                 "岗位已被其他管理员修改，请刷新后重试"};

namespace {

constexpr const char* kRoleColumns =
    "SELECT r.id, r.document_id, r.code, r.name, r.description, r.kind, r.version, r.updated_at, "
    "(SELECT COUNT(*) FROM user_roles ur WHERE ur.role_id = r.id) AS users_count FROM roles r";

Json roleJson(Database& db, const Statement& row) {
  const auto id = row.integer("id");
  const auto kind = row.text("kind");
  const auto users = row.integer("users_count");
  const auto description = row.text("description");
  std::vector<std::string> keys;
  // The super administrator role is matched by code and shown with every catalogue key, available
  // or not, whatever rows it has in role_permissions.
  if (row.text("code") == kSuperAdminRoleCode) {
    for (const auto& p : permissionCatalog()) keys.push_back(p.key);
  } else {
    const auto stored = storedRoleKeys(db, id);
    // Catalogue order first, then anything the catalogue does not know (test roles).
    for (const auto& p : permissionCatalog()) {
      if (stored.count(p.key)) keys.push_back(p.key);
    }
    // stored is a std::set, so keys the catalogue does not know follow in lexicographic order.
    for (const auto& k : stored) {
      if (!findPermission(k)) keys.push_back(k);
    }
  }
  // An empty description is returned as null.
  return Json{{"id", id},
              {"documentId", row.text("document_id")},
              {"code", row.text("code")},
              {"name", row.text("name")},
              {"description", description.empty() ? Json(nullptr) : Json(description)},
              {"kind", kind},
              {"permissionKeys", keys},
              {"editable", roleEditable(kind)},
              {"deletable", roleDeletable(kind, users)},
              {"usersCount", users},
              {"version", row.integer("version")},
              {"updatedAt", isoFromMs(row.integer("updated_at"))}};
}

}  // namespace

std::set<std::string> storedRoleKeys(Database& db, std::int64_t roleId) {
  std::set<std::string> keys;
  auto st = db.prepare("SELECT code FROM role_permissions WHERE role_id = ?");
  st.bindAll(roleId);
  while (st.next()) keys.insert(st.text("code"));
  return keys;
}

std::optional<Json> findRole(Database& db, const std::string& id) {
  auto st = db.prepare(std::string(kRoleColumns) + " WHERE r.id = ?");
  st.bindAll(id);
  // An id with no row gives nullopt, which callers turn into their own not-found failure.
  if (!st.next()) return std::nullopt;
  return roleJson(db, st);
}

Json listRoles(Database& db) {
  // Super administrator first, then the system roles, then custom roles by age.
  auto st = db.prepare(std::string(kRoleColumns) +
                       " ORDER BY CASE r.kind WHEN 'SUPER_ADMIN' THEN 0 "
                       "WHEN 'SYSTEM_RECOMMENDED' THEN 1 ELSE 2 END, r.id");
  Json roles = Json::array();
  while (st.next()) roles.push_back(roleJson(db, st));
  return roles;
}

Json roleTemplates(Database& db) {
  auto st = db.prepare(
      "SELECT id, code, name, description FROM roles WHERE kind = 'SYSTEM_RECOMMENDED' "
      "ORDER BY id");
  Json out = Json::array();
  while (st.next()) {
    const auto stored = storedRoleKeys(db, st.integer("id"));
    Json permissions = Json::array();
    // Only keys the catalogue knows are listed, in catalogue order. Stored keys unknown to the
    // catalogue are left out here, unlike in roleJson.
    for (const auto& p : permissionCatalog()) {
      if (stored.count(p.key)) {
        permissions.push_back(Json{{"key", p.key}, {"available", p.available}});
      }
    }
    out.push_back(Json{{"code", st.text("code")},
                       {"name", st.text("name")},
                       {"description", st.text("description")},
                       {"permissions", std::move(permissions)}});
  }
  return out;
}

std::vector<std::int64_t> roleHolders(Database& db, std::int64_t roleId) {
  std::vector<std::int64_t> users;
  // Ordered by user id, so notices go out in a stable order.
  auto st = db.prepare("SELECT user_id FROM user_roles WHERE role_id = ? ORDER BY user_id");
  st.bindAll(roleId);
  while (st.next()) users.push_back(st.integer("user_id"));
  return users;
}

void replaceRoleKeys(Database& db, std::int64_t roleId, const std::vector<std::string>& keys) {
  // Deleting and then inserting replaces the whole set; an empty vector leaves the role with no
  // keys.
  db.run("DELETE FROM role_permissions WHERE role_id = ?", roleId);
  for (const auto& key : keys) {
    db.run("INSERT INTO role_permissions (role_id, code) VALUES (?, ?)", roleId, key);
  }
}

}  // namespace krov::devapi
