#pragma once

namespace krov::devapi {
class App;
class OperationTable;
}  // namespace krov::devapi

namespace krov::devapi::payments {

// The payment center: withdrawals, fund transfers and payment passwords, payment orders, the
// ledger, commission plans and bindings.
void registerHandlers(App& app);

// Test control under /dev/v1 (only with --test-control): withdrawal requests, payout outcomes
// and one-shot delays of an operation.
void addTestControlRoutes(OperationTable& table);
void registerTestControlHandlers(App& app);

}  // namespace krov::devapi::payments
