#pragma once
#include "http/operations.h"

namespace krov::devapi {
class App;
}

namespace krov::devapi::materials {

// The storage and public-address routes of this server (and, with test control, the
// validation hold) join the operation table.
void addRoutes(OperationTable& table, bool testControl);
void registerHandlers(App& app);

}  // namespace krov::devapi::materials
