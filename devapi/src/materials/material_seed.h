#pragma once
#include <cstdint>

#include "store/sqlite.h"

namespace krov::devapi::materials {

// Demo library: a folder tree, tags and about twenty assets with real bytes (pictures, a
// clip, sounds, a PDF and texts), one of them public and two archived (10 and 40 days ago).
// Runs once, on a store without assets.
void seedDemoMaterials(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::materials
