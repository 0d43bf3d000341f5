#pragma once
// Which admin did what on an order (dispatch, shares, first check). An admin who holds one of
// these duties on an order may not also arbitrate it or approve its refunds a second time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api_failure.h"
#include "store/sqlite.h"

namespace krov::devapi::orders {

enum class AdminDuty { Dispatch, Shares, FirstCheck };

// Stored code ("DISPATCH", "SHARES", "FIRST_CHECK") and the name an operator reads.
const char* dutyCode(AdminDuty duty);
const char* dutyName(AdminDuty duty);

// Records that `adminId` performed `duty` on the order; repeating a duty keeps one record.
void recordAdminDuty(Database& db, std::int64_t orderId, std::int64_t adminId, AdminDuty duty,
                     std::int64_t nowMs);

// The duties `adminId` holds on the order, in the order dispatch, shares, first check.
std::vector<AdminDuty> adminDutiesOnOrder(Database& db, std::int64_t orderId, std::int64_t adminId);

// 403 ADMIN_DUTY_CONFLICT naming the duties, or nothing when `duties` is empty.
std::optional<ApiFailure> dutyConflict(const std::vector<AdminDuty>& duties,
                                       const std::string& action);

}  // namespace krov::devapi::orders
