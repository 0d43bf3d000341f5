#pragma once
// A game's attribute tree: nodes nested to any depth with their options, saved as one
// versioned document (the game's attribute_config_version).
#include <optional>
#include <string>

#include "catalog/catalog_store.h"
#include "core/json.h"
#include "store/versioned.h"

namespace krov::devapi::catalog {

// {nodes (roots, each with children), configVersion, optionLinks}, or nothing for no game.
std::optional<Json> readAttributeTree(const Reader& reader, const std::string& gameId);

// Saves the whole tree against the version read: every existing node must be in it (deleting
// has its own operation); new nodes carry a clientKey. Answers the saved tree.
Json saveAttributeTree(const Reader& reader, CommandScope scope, const std::string& gameId,
                       std::int64_t expectedVersion, const Json& nodes, const Json& optionLinks);

// Deletes a node with its subtree unless a package or a service type depends on one of them.
void deleteAttributeNode(CommandScope scope, const std::string& gameId, const std::string& nodeId,
                         const std::string& reason);

}  // namespace krov::devapi::catalog
