#pragma once
// A game's attribute tree: nodes nested to any depth with their options, saved as one
// versioned document (the game's attribute_config_version).
#include <optional>
#include <string>

#include "catalog/catalog_store.h"
#include "core/json.h"

namespace krov::devapi::catalog {

// {nodes (roots, each with children), configVersion, optionLinks}, or nothing for no game.
std::optional<Json> readAttributeTree(const Reader& reader, const std::string& gameId);

}  // namespace krov::devapi::catalog
