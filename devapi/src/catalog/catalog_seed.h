#pragma once
#include <cstdint>

#include "store/sqlite.h"

namespace krov::devapi::catalog {

// The demo catalog every store kind starts with (nothing when games exist): games with their
// service types and attribute trees, packages with their bindings and order fields.
void seedCatalog(Database& db, std::int64_t nowMs);

// A few providers' game, attribute and service-type bindings (nothing when there are some).
void seedProviderBindings(Database& db);

}  // namespace krov::devapi::catalog
