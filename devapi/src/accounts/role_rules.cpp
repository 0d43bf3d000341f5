/*
 * Stateless role rules used by the handlers and the store. They cover key normalisation against
 * the catalogue, duty separation between dual approval and the money-making keys, name and
 * description lengths, and the kind-based edit and delete rules.
 */
#include "accounts/role_rules.h"

#include <algorithm>

#include "accounts/permission_catalog.h"
#include "http/body_fields.h"

namespace krov::devapi {
namespace {

constexpr const char* kDualApprove = "financial.dual-approve";
// Codes that make or decide the money the second review checks.
constexpr const char* kMakers[] = {"settlement.manage", "after-sale.refund-decision"};

bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<std::string> normaliseRoleSnapshot(const std::vector<std::string>& keys) {
  std::set<std::string> chosen;
  for (const auto& key : keys) {
    const auto* permission = findPermission(key);
    if (!permission || !permission->available) continue;
    chosen.insert(key);
    // Strips the six letters of "manage" and appends "read", so "settlement.manage" becomes
    // "settlement.read". The new key is added only if it exists in the catalogue and is available.
    if (endsWith(key, ".manage")) {
      const auto read = key.substr(0, key.size() - 6) + "read";
      if (const auto* r = findPermission(read); r && r->available) chosen.insert(read);
    }
  }
  std::vector<std::string> out;
  // Output follows catalogue order rather than input order, and the set removes duplicates.
  for (const auto& p : permissionCatalog()) {
    if (chosen.count(p.key)) out.push_back(p.key);
  }
  return out;
}

std::optional<ApiFailure> dutyConflict(const std::set<std::string>& keys) {
  // Returns at the first maker in kMakers order, so a set holding both makers is refused naming
  // settlement.manage.
  if (keys.count("*") || !keys.count(kDualApprove)) return std::nullopt;
  for (const char* maker : kMakers) {
    if (keys.count(maker)) {
      return unprocessable("ADMIN_ROLE_DUTY_CONFLICT",
                           std::string("职责冲突：") + kDualApprove + " 不能与 " + maker +
                               " 授予同一岗位或同一账号",
                           Json{{"keys", Json::array({kDualApprove, maker})}});
    }
  }
  return std::nullopt;
}

std::optional<ApiFailure> roleTextProblem(const std::string& trimmedName,
                                          const std::string& description) {
  // Counts code points, not bytes, so a two-character Chinese name of six UTF-8 bytes meets the
  // minimum.
  const auto length = codePointCount(trimmedName);
  if (length < 2) {
    return badRequest("VALIDATION_ERROR", "岗位名称至少 2 个字符", Json{{"field", "name"}});
  }
  if (length > 80) {
    return badRequest("VALIDATION_ERROR", "岗位名称最多 80 个字符", Json{{"field", "name"}});
  }
  if (codePointCount(description) > 500) {
    return badRequest("VALIDATION_ERROR", "岗位说明最多 500 个字符",
                      Json{{"field", "description"}});
  }
  return std::nullopt;
}

// Only CUSTOM roles are editable; a role must also have zero holders to be deletable.
bool roleEditable(const std::string& kind) { return kind == "CUSTOM"; }

bool roleDeletable(const std::string& kind, std::int64_t usersCount) {
  return roleEditable(kind) && usersCount == 0;
}

std::optional<ApiFailure> roleDeleteRefusal(const std::string& kind, std::int64_t usersCount) {
  if (!roleEditable(kind)) {
    return ApiFailure(403, "ADMIN_ROLE_PROTECTED", "该岗位受系统保护不可删除");
  }
  if (usersCount > 0) {
    return conflict("ADMIN_ROLE_IN_USE",
                    "当前仍关联 " + std::to_string(usersCount) + " 个后台账号，需解绑后方可删除",
                    Json{{"usersCount", usersCount}});
  }
  return std::nullopt;
}

}  // namespace krov::devapi
