#pragma once
#include <cstdint>

#include "store/sqlite.h"

namespace krov::devapi::payments {

// Demo wallets with their whole history booked through the one ledger writer: recharges and
// order payments of the owners (split by channel, refunds matching the orders), providers'
// settled earnings, withdrawals in every status, transfers in each state, and the providers'
// explicit commission plans. Runs once, after the demo orders.
void seedDemoPayments(Database& db, std::int64_t nowMs);

// KROV_DEVAPI_BENCH_LEDGER (a count): that many more ledger entries spread over the wallets, in
// pairs that leave every balance as it was, for the ledger benchmark.
void seedBenchLedgerFromEnvironment(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::payments
