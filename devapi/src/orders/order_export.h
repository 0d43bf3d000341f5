#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "orders/order_store.h"

namespace krov::devapi::orders {

inline constexpr const char* kXlsxContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// The order list as an .xlsx workbook (one sheet "订单", times in China Standard Time).
std::string ordersWorkbook(const std::vector<ExportRow>& rows, const std::string& scratchDir);

}  // namespace krov::devapi::orders
