/*
 * Keeps a record of which duties an admin has taken on an order, reads them back, and turns any
 * such duties into a refusal. recordAdminDuty writes rows keyed by the stable duty code into
 * order_admin_duties. adminDutiesOnOrder reads those rows for one order and admin. dutyConflict
 * then builds a 403 ADMIN_DUTY_CONFLICT failure that names the duties and lists their codes.
 */
#include "orders/duty_store.h"

#include <algorithm>
#include <array>

namespace krov::devapi::orders {
namespace {

// Sets the order of adminDutiesOnOrder's result, whatever the row order; a duty left out of this
// list is never read back.
constexpr std::array kDuties{AdminDuty::Dispatch, AdminDuty::Shares, AdminDuty::FirstCheck};

}  // namespace

const char* dutyCode(AdminDuty duty) {
  switch (duty) {
    case AdminDuty::Dispatch:
      return "DISPATCH";
    case AdminDuty::Shares:
      return "SHARES";
    case AdminDuty::FirstCheck:
      return "FIRST_CHECK";
  }
  return "";
}

const char* dutyName(AdminDuty duty) {
  switch (duty) {
    case AdminDuty::Dispatch:
      return "派单";
    case AdminDuty::Shares:
      return "分成配置";
    case AdminDuty::FirstCheck:
      return "平台初验";
  }
  return "";
}

void recordAdminDuty(Database& db, std::int64_t orderId, std::int64_t adminId, AdminDuty duty,
                     std::int64_t nowMs) {
  // A repeated order, admin and duty is ignored, so the first recorded_at stays.
  db.run(
      "INSERT INTO order_admin_duties (order_id, admin_user_id, duty, recorded_at) "
      "VALUES (?, ?, ?, ?) ON CONFLICT (order_id, admin_user_id, duty) DO NOTHING",
      orderId, adminId, std::string(dutyCode(duty)), nowMs);
}

std::vector<AdminDuty> adminDutiesOnOrder(Database& db, std::int64_t orderId,
                                          std::int64_t adminId) {
  std::vector<std::string> codes;
  auto st =
      db.prepare("SELECT duty FROM order_admin_duties WHERE order_id = ? AND admin_user_id = ?");
  st.bindAll(orderId, adminId);
  while (st.next()) codes.push_back(st.text("duty"));
  std::vector<AdminDuty> duties;
  // Stored codes that match no duty here are dropped.
  for (const auto duty : kDuties) {
    if (std::find(codes.begin(), codes.end(), dutyCode(duty)) != codes.end()) {
      duties.push_back(duty);
    }
  }
  return duties;
}

std::optional<ApiFailure> dutyConflict(const std::vector<AdminDuty>& duties,
                                       const std::string& action) {
  // No duties means nothing blocks the action.
  if (duties.empty()) return std::nullopt;
  std::string names;
  Json codes = Json::array();
  for (const auto duty : duties) {
    // For Dispatch then Shares, the names are joined by the separator and the codes become
    // ["DISPATCH","SHARES"].
    if (!names.empty()) names += "、";
    names += dutyName(duty);
    codes.push_back(dutyCode(duty));
  }
  return ApiFailure(403, "ADMIN_DUTY_CONFLICT", "您已负责该订单的" + names + "，不能再" + action,
                    Json{{"duties", std::move(codes)}});
}

}  // namespace krov::devapi::orders
