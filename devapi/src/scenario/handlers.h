#pragma once

namespace krov::devapi {

class App;
class OperationTable;

// Scenario endpoints under /dev/v1 for tests and the demo tour (only with --test-control).
void addScenarioRoutes(OperationTable& table);
void registerScenarioHandlers(App& app);

}  // namespace krov::devapi
