/*
 * Checks the catalog's code formats and status values, and turns a status change, enabling a game,
 * or records that orders still refer to into either an ApiFailure or nullopt when the step may go
 * ahead. The refusal helpers return the failure instead of throwing, so callers such as
 * changeGameStatus hand the result to command.require.
 */
#include "catalog/catalog_rules.h"

#include <regex>

namespace krov::devapi::catalog {

bool validCatalogCode(const std::string& code) {
  // regex_match must match the whole string, so a single letter fails and 2-50 characters pass;
  // the static pattern is compiled only once.
  static const std::regex pattern("[a-z][a-z0-9-]{1,49}");
  return std::regex_match(code, pattern);
}

bool validPackageCode(const std::string& code) {
  static const std::regex pattern("[A-Z][A-Z0-9_-]{1,49}");
  return std::regex_match(code, pattern);
}

bool validAttributeCode(const std::string& code) {
  // Unlike the other two patterns, {0,79} lets a single letter such as "a" pass, up to 80
  // characters in all.
  static const std::regex pattern("[a-z][a-z0-9_-]{0,79}");
  return std::regex_match(code, pattern);
}

bool validStatus(const std::string& status) { return status == "ENABLED" || status == "DISABLED"; }

std::optional<ApiFailure> statusChangeRefusal(const std::string& current, const std::string& to) {
  if (!validStatus(to)) {
    return badRequest("CATALOG_STATUS_INVALID", "状态只能是 ENABLED 或 DISABLED");
  }
  // An unchanged status is treated as a lost race with another change, so it is a conflict and not
  // a bad request.
  if (current == to) {
    return conflict("CATALOG_STATUS_UNCHANGED", "状态已被其他操作变更，请刷新后重试");
  }
  return std::nullopt;
}

std::optional<ApiFailure> gameEnableRefusal(const std::string& to, std::int64_t enabledTypes) {
  // Disabling is never refused here; enabling is refused only when the count is zero or below.
  if (to != "ENABLED" || enabledTypes > 0) return std::nullopt;
  return unprocessable("CATALOG_GAME_SERVICE_TYPE_REQUIRED",
                       "启用失败：游戏本身或其属性至少需要绑定一个已启用的服务类型");
}

std::optional<ApiFailure> referencedByOrdersRefusal(const char* code, const char* what,
                                                    std::int64_t orderCount) {
  // With no orders, deletion may go ahead; otherwise the count appears in the message and in the
  // details as orderCount.
  if (orderCount == 0) return std::nullopt;
  return conflict(code,
                  std::string(what) + "仍被 " + std::to_string(orderCount) +
                      " 个订单引用，不能删除；如需停止售卖请改为停用",
                  Json{{"orderCount", orderCount}});
}

}  // namespace krov::devapi::catalog
