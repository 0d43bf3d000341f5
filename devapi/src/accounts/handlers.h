#pragma once
#include <cstdint>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi {

class App;

// The admin user record as `/admin/users/me` returns it, roles with their `code`.
Json adminUserJson(Database& db, std::int64_t userId);
void registerAccountHandlers(App& app);

}  // namespace krov::devapi
