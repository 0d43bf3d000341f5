#pragma once
#include "store/sqlite.h"

namespace krov::devapi {

// Brings the database to the newest schema; each migration runs once, in order.
void migrate(Database& db);
// Drops every table (for --reset).
void dropAll(Database& db);

}  // namespace krov::devapi
