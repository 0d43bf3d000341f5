#pragma once
// Payment orders: owners' order payments (one per channel of a split payment) and recharges.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/envelope.h"
#include "payments/wallet_store.h"
#include "store/sqlite.h"

namespace krov::devapi::payments {

// What the payer may still do with a payment order in this status.
std::vector<std::string> paymentOrderActions(const std::string& status);

struct PaymentOrderFilter {
  std::optional<std::string> paymentNo, status, scene, channel;
  std::optional<std::int64_t> fromMs, toMs;
};
Page listPaymentOrders(Database& db, const PaymentOrderFilter& filter, const PageRequest& page);

}  // namespace krov::devapi::payments
