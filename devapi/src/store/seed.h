#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite.h"

namespace krov::devapi {

struct SeedOptions {
  std::string kind = "demo";  // demo | minimal
  std::string password;       // development password of the demo accounts
  std::int64_t nowMs = 0;
};

bool storeIsEmpty(Database& db);
// Roles and dictionaries always; the demo marketplace and its accounts only for "demo".
void seedStore(Database& db, const SeedOptions& options);

// Notices, announcements and support conversations, some about the first order of a status;
// runs once, after the orders are seeded.
void seedDemoActivity(Database& db, std::int64_t nowMs);

// The permission codes each seeded duty role holds.
struct RoleSeed {
  const char* code;
  const char* name;
  const char* description;
  const char* kind;
  std::vector<std::string> permissions;
};
const std::vector<RoleSeed>& seededRoles();

}  // namespace krov::devapi
