#pragma once

namespace krov::devapi {
class App;
class OperationTable;
}  // namespace krov::devapi

namespace krov::devapi::configuration {

// The configuration center: domains, their history, readiness of the dependencies.
void registerHandlers(App& app);

// Test control under /dev/v1 (only with --test-control): the exchange journal and readiness
// probes.
void addTestControlRoutes(OperationTable& table);
void registerTestControlHandlers(App& app);

}  // namespace krov::devapi::configuration
