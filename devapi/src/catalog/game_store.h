#pragma once
// Games: the catalog's top level, each with its attribute tree, service types and packages.
#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog_store.h"
#include "core/json.h"
#include "http/envelope.h"
#include "store/versioned.h"

namespace krov::devapi::catalog {

struct GameFilter {
  std::optional<std::string> keyword;  // in name or code
  std::optional<std::string> status;
};

struct GamePage {
  Json items;
  std::int64_t total = 0;
};

GamePage listGames(const Reader& reader, const GameFilter& filter, const PageRequest& page);
std::optional<Json> findGame(const Reader& reader, const std::string& documentId);

// The editable fields of a game as a request gives them, already checked.
struct GameInput {
  std::string code, name;
  std::optional<std::string> intro, iconFileId;
  std::int64_t sortOrder = 0;
  bool featured = false;
};
GameInput readGameInput(const Json& body);

Json createGame(const Reader& reader, CommandScope scope, const GameInput& input);
Json updateGame(const Reader& reader, CommandScope scope, const std::string& documentId,
                const GameInput& input, std::optional<std::int64_t> expectedVersion);
Json changeGameStatus(const Reader& reader, CommandScope scope, const std::string& documentId,
                      const std::string& to, const std::string& reason,
                      std::optional<std::int64_t> expectedVersion);
void deleteGame(const Reader& reader, CommandScope scope, const std::string& documentId,
                const std::string& reason);

extern const VersionedTable kGames;

}  // namespace krov::devapi::catalog
