#pragma once
#include <cstdint>

#include "store/sqlite.h"

namespace krov::devapi::orders {

// Demo orders in every status with their people, progress, evidence and history. Uses the
// marketplace's owners, providers, games and service types when present, else adds a few.
// Does nothing when demo orders exist already. Times are relative to `nowMs`.
void seedDemoOrders(Database& db, std::int64_t nowMs);

// `count` lightweight orders for load measurements (statuses, owners and providers spread
// evenly), added in one transaction.
void seedBulkOrders(Database& db, std::int64_t nowMs, std::int64_t count);

// Load measurements: when KROV_DEVAPI_BENCH_ORDERS names a count, bulk orders are added
// until that many exist.
void seedBenchOrdersFromEnvironment(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
