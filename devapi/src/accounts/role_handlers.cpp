/*
 * Exposes role administration as dispatcher operations and provides the stringList body reader.
 * Reads return role_store JSON. Create and update pass the body through readRoleInput, which
 * applies the role_rules checks and normalises the keys; they then check that the name is unique
 * and rewrite role_permissions with replaceRoleKeys. Update and delete go through a Command that
 * loads the role, compares expectedUpdatedAt and records the audit entry, while create writes its
 * row and audit directly. When an update changes a role's keys, a permissions-changed notice for
 * each holder is queued on the command.
 */
#include <algorithm>

#include "accounts/permission_catalog.h"
#include "accounts/permissions.h"
#include "accounts/rbac.h"
#include "accounts/role_rules.h"
#include "accounts/role_store.h"
#include "app.h"
#include "core/ids.h"
#include "core/iso_time.h"

namespace krov::devapi {

std::vector<std::string> stringList(const BodyFields& f, const char* name, std::size_t maxItems,
                                    std::size_t maxLength) {
  // An absent or null field yields an empty list. A non-array, too many items, a non-string item
  // or an over-long item all give VALIDATION_ERROR naming the field: for example, 51 codes for
  // recommendedRoleCodes, whose limit is 50, are refused.
  const auto& raw = f.raw(name);
  if (raw.is_null()) return {};
  if (!raw.is_array() || raw.size() > maxItems ||
      !std::all_of(raw.begin(), raw.end(), [&](const Json& v) {
        return v.is_string() && v.get<std::string>().size() <= maxLength;
      })) {
    throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 无效",
                     Json{{"field", name}});
  }
  return raw.get<std::vector<std::string>>();
}

namespace {

const Access kSuperAdminOnly{true, {}, false, true};

Result rolesList(Context& ctx) { return Result::of(Json{{"roles", listRoles(ctx.db)}}); }

Result roleDetail(Context& ctx) {
  auto role = findRole(ctx.db, ctx.param("roleId"));
  if (!role) throw notFound("ADMIN_ROLE_NOT_FOUND", "岗位不存在", Json{{"roleId", ctx.param("roleId")}});
  return Result::of(std::move(*role));
}

Result permissionList(Context&) {
  Json permissions = Json::array();
  for (const auto& p : permissionCatalog()) permissions.push_back(permissionJson(p));
  return Result::of(Json{{"permissions", std::move(permissions)}});
}

Result templatesList(Context& ctx) { return Result::of(Json{{"roles", roleTemplates(ctx.db)}}); }

struct RoleInput {
  std::string name;
  std::string description;
  std::vector<std::string> templateCodes;
  std::vector<std::string> keys;
};

RoleInput readRoleInput(Database& db, const BodyFields& f) {
  RoleInput in;
  in.name = trim(f.requiredString("name", 400));
  in.description = trim(f.optionalString("description", 2000).value_or(""));
  // The name is trimmed first, so one character padded with spaces counts as 1 and is refused by
  // roleTextProblem's 2-character minimum.
  if (auto problem = roleTextProblem(in.name, in.description)) throw *problem;
  // Template codes must name existing SYSTEM_RECOMMENDED roles. In these handlers they are only
  // recorded in the audit payload and add no keys.
  in.templateCodes = stringList(f, "recommendedRoleCodes", 50, 100);
  for (const auto& code : in.templateCodes) {
    if (!db.scalar("SELECT 1 FROM roles WHERE code = ? AND kind = 'SYSTEM_RECOMMENDED'", code)) {
      throw unprocessable("ADMIN_ROLE_TEMPLATE_NOT_FOUND", "系统岗位模板不存在：" + code,
                          Json{{"code", code}});
    }
  }
  // Unknown or unavailable keys are silently dropped, and each .manage key gains its .read key.
  // The duty check then runs on that normalised set, so it sees exactly the keys that would be
  // stored.
  in.keys = normaliseRoleSnapshot(stringList(f, "permissionKeys", 1000, 200));
  if (auto refusal = dutyConflict({in.keys.begin(), in.keys.end()})) throw *refusal;
  return in;
}

void requireUniqueName(Database& db, const std::string& name, std::int64_t exceptId) {
  // Update passes the role's own id, so saving without renaming does not collide with the role
  // itself.
  if (db.scalar("SELECT id FROM roles WHERE name = ? AND id <> ?", name, exceptId)) {
    throw unprocessable("ADMIN_ROLE_NAME_EXISTS", "岗位名称已存在，请更换名称",
                        Json{{"field", "name"}});
  }
}

Json snapshotSummary(const Json& role) {
  return Json{{"name", role["name"]},
              {"description", role["description"]},
              {"permissionKeys", role["permissionKeys"]}};
}

// Holders are read now, but each publish is queued with afterCommit and may run after this
// function returns. For that reason userId, the timestamp and the request id are copied into the
// lambda, while the hub is held by reference.
void announceToHolders(Context& ctx, Command& command, std::int64_t roleId) {
  auto& hub = ctx.app.hub();
  const auto occurredAt = isoFromMs(command.scope().nowMs);
  const auto requestId = ctx.requestId;
  for (const auto userId : roleHolders(ctx.db, roleId)) {
    command.afterCommit([&hub, userId, occurredAt, requestId] {
      publishPermissionsChanged(hub, userId, "ROLE_PERMISSIONS_CHANGED", occurredAt, requestId);
    });
  }
}

Result createRole(Context& ctx) {
  BodyFields f(ctx.body,
               {"name", "description", "recommendedRoleCodes", "permissionKeys", "reason"});
  auto& db = ctx.db;
  const auto reason = requireReason(f);
  const auto in = readRoleInput(db, f);
  requireUniqueName(db, in.name, 0);
  const auto now = ctx.app.clock().nowMs();
  // The two newDocumentId calls are separate: one fills document_id, and the other is appended to
  // custom- to form the code.
  db.run(
      "INSERT INTO roles (document_id, code, name, description, kind, created_at, updated_at) "
      "VALUES (?,?,?,?,'CUSTOM',?,?)",
      newDocumentId(), "custom-" + newDocumentId(), in.name, in.description, now, now);
  const auto roleId = db.lastInsertId();
  replaceRoleKeys(db, roleId, in.keys);
  // The role is read back through findRole so that the response and the audit snapshot have the
  // same shape as role detail, with keys in catalogue order.
  auto role = *findRole(db, std::to_string(roleId));
  recordAudit(db, ctx.user(),
              AuditEntry{"RBAC", "ADMIN_ROLE_CREATED", "admin-role", std::to_string(roleId),
                         reason, nullptr,
                         Json{{"role", snapshotSummary(role)},
                              {"recommendedRoleCodes", in.templateCodes}}},
              ctx.requestId, now);
  return Result::of(std::move(role));
}

Result updateRole(Context& ctx) {
  BodyFields f(ctx.body, {"name", "description", "recommendedRoleCodes", "permissionKeys",
                          "expectedUpdatedAt", "reason"});
  Command command(ctx.commandScope(), kRolesTable, ctx.param("roleId"));
  const auto reason = command.reason(f, 5, 3000);
  const auto before = command.load(findRole);
  // The version check comes before the read-only check, so a stale client editing a system role
  // gets the version conflict first.
  command.expectUpdatedAt(f.requiredString("expectedUpdatedAt", 64), before["updatedAt"],
                          before["version"].get<std::int64_t>());
  if (!before["editable"].get<bool>()) {
    throw ApiFailure(403, "ADMIN_ROLE_READ_ONLY", "系统岗位为只读，不能修改");
  }
  const auto in = readRoleInput(ctx.db, f);
  const auto roleId = before["id"].get<std::int64_t>();
  requireUniqueName(ctx.db, in.name, roleId);
  // Strictly later than the last stamp, so two saves within one millisecond still differ.
  command.update("name = ?, description = ?, updated_at = MAX(?, updated_at + 1)", in.name,
                 in.description, command.scope().nowMs);
  replaceRoleKeys(ctx.db, roleId, in.keys);
  auto after = command.load(findRole);
  command.audit(AuditEntry{"RBAC", "ADMIN_ROLE_UPDATED", "admin-role", "", reason,
                           snapshotSummary(before),
                           Json{{"role", snapshotSummary(after)},
                                {"recommendedRoleCodes", in.templateCodes}}});
  // Both sides come from findRole in catalogue order. Resubmitting the same keys in another order
  // therefore compares equal and notifies nobody.
  if (before["permissionKeys"] != after["permissionKeys"]) announceToHolders(ctx, command, roleId);
  return Result::of(std::move(after));
}

Result deleteRole(Context& ctx) {
  BodyFields f(ctx.body, {"expectedUpdatedAt", "reason"});
  Command command(ctx.commandScope(), kRolesTable, ctx.param("roleId"));
  const auto reason = command.reason(f, 5, 3000);
  const auto before = command.load(findRole);
  command.expectUpdatedAt(f.requiredString("expectedUpdatedAt", 64), before["updatedAt"],
                          before["version"].get<std::int64_t>());
  // Protected kinds are refused with 403 before the holder count is considered; a custom role that
  // still has holders gets ADMIN_ROLE_IN_USE with the count.
  command.require(
      roleDeleteRefusal(before["kind"], before["usersCount"].get<std::int64_t>()));
  command.remove();
  command.audit(AuditEntry{"RBAC", "ADMIN_ROLE_DELETED", "admin-role", "", reason,
                           snapshotSummary(before), nullptr});
  return Result::noContent();
}

}  // namespace

void registerRoleHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("rbacGetRoles", {kSuperAdminOnly, rolesList});
  d.add("rbacGetRole", {kSuperAdminOnly, roleDetail});
  d.add("rbacGetPermissionCatalog", {kSuperAdminOnly, permissionList});
  d.add("rbacGetRecommendedRoles", {kSuperAdminOnly, templatesList});
  d.add("rbacCreateRole", {kSuperAdminOnly, createRole});
  d.add("rbacUpdateRole", {kSuperAdminOnly, updateRole});
  d.add("rbacDeleteRole", {kSuperAdminOnly, deleteRole});
}

}  // namespace krov::devapi
