#pragma once
// Material assets, their folders' display paths and their tags.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/envelope.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::materials {

// Public addresses are served under this prefix without sign-in.
inline constexpr const char* kPublicPathPrefix = "/kr-esports-public/materials/";

// What a read needs besides the store: where public addresses point.
struct AssetReader {
  Database& db;
  std::string origin;  // "http://127.0.0.1:10337"
};

struct AssetFilter {
  std::optional<std::string> status;    // ACTIVE | ARCHIVED
  std::optional<std::string> folderId;  // a folder's documentId, or "ROOT" for none
  std::optional<std::string> kind;
  std::optional<std::string> query;  // within title, original file name and asset number
  std::optional<std::string> tag;    // a tag name
};

struct AssetPage {
  Json items;
  std::int64_t total = 0;
};

AssetPage listAssets(const AssetReader& reader, const AssetFilter& filter, const PageRequest& page);
std::optional<Json> findAsset(const AssetReader& reader, const std::string& documentId);

extern const VersionedTable kAssets;

// Internal id of an asset, folder or tag by its documentId.
std::optional<std::int64_t> assetRowId(Database& db, const std::string& documentId);

// Replaces an asset's tags with `names`, making the tags that do not exist yet.
void setAssetTags(Database& db, std::int64_t assetId, const std::vector<std::string>& names,
                  std::int64_t nowMs);

// Tags by name, `limit` of them, those containing `query` when given.
Json listTags(Database& db, const std::optional<std::string>& query, std::int64_t limit);

// The bytes and type of the asset behind a public token while it is public and ACTIVE.
struct PublicFile {
  std::string mimeType;
  std::string content;
};
std::optional<PublicFile> findPublicFile(Database& db, const std::string& token);

// The business file of an asset (for signed addresses).
std::string assetFileId(Database& db, std::int64_t assetRowId);

// Deletes an asset and its stored bytes.
void purgeAsset(Database& db, std::int64_t assetRowId);

// A new asset number: "SC" + the date + a random suffix.
std::string newAssetNo(std::int64_t nowMs);

}  // namespace krov::devapi::materials
