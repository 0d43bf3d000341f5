#pragma once

namespace krov::devapi {

class App;
class OperationTable;
struct Context;

// Test control answers only callers on this machine.
void requireLoopback(const Context& ctx);

// Scenario endpoints under /dev/v1 for tests and the demo tour (only with --test-control).
void addScenarioRoutes(OperationTable& table);
void registerScenarioHandlers(App& app);

}  // namespace krov::devapi
