/*
 * Reads and writes material asset rows in SQLite and shapes them into the JSON the console shows.
 * Listing and single lookup share one column list and one reader. readAssets walks a prepared
 * statement and builds each asset's JSON, taking folder paths from a FolderIndex loaded once per
 * read. It then fills in tags with one grouped query over every returned id. Tag assignment, file
 * lookup and purging work on the internal row id, which assetRowId resolves from a documentId, and
 * none of these functions opens a transaction of its own.
 */
#include "materials/asset_store.h"

#include <algorithm>

#include "catalog/catalog_store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "materials/folder_store.h"
#include "materials/material_rules.h"
#include "store/where.h"

namespace krov::devapi::materials {
namespace {

// Shared SELECT prefix for listAssets and findAsset. Callers append a WHERE clause, so every
// filter they add must refer to columns through the alias a.
constexpr const char* kColumns =
    "SELECT a.id, a.document_id, a.asset_no, a.title, a.original_filename, a.description, a.kind, "
    "a.status, a.public_token, a.published_at, a.size_bytes, a.mime_type, a.extension, a.width, "
    "a.height, a.duration_seconds, a.codec, a.reference_count, a.sha256, a.folder_id, "
    "a.created_by_name, a.created_at, a.updated_at, a.archived_at, a.version "
    "FROM material_assets a";

// A missing timestamp becomes JSON null. Otherwise the millisecond value is turned into ISO text.
Json timeOrNull(const std::optional<std::int64_t>& ms) {
  return ms ? Json(isoFromMs(*ms)) : Json();
}

// Builds one asset's JSON from the current row. readAssets passes null tags, which become an empty
// array here and are replaced later for assets that have tags. publicUrl and publishedAt are
// filled only while a public token is set, so both read null once the token is cleared, whatever
// published_at holds.
Json assetJson(const AssetReader& reader, const Statement& row, const FolderIndex& folders,
               const Json& tags) {
  const auto status = row.text("status");
  const auto token = row.optText("public_token");
  Json folder = nullptr;
  // ref returns null for an id the index does not hold, so such an asset shows no folder.
  if (auto folderId = row.optInteger("folder_id")) folder = folders.ref(*folderId);
  Json duration = nullptr;
  // The duration column is read as text and parsed with std::stod, which throws
  // std::invalid_argument when the text does not start with a number.
  if (!row.isNull("duration_seconds")) {
    auto st = row.text("duration_seconds");
    duration = std::stod(st);
  }
  // sizeBytes goes out as a decimal string, so sizes above 2^53 keep their exact digits for JSON
  // clients. availableActions is derived from the status alone.
  return Json{
      {"documentId", row.text("document_id")},
      {"assetNo", row.text("asset_no")},
      {"title", row.text("title")},
      {"originalFilename", row.text("original_filename")},
      {"description", orNull(row.optText("description"))},
      {"kind", row.text("kind")},
      {"status", status},
      {"isPublic", token.has_value()},
      {"publicUrl", token ? Json(reader.origin + kPublicPathPrefix + *token) : Json()},
      {"publishedAt", token ? timeOrNull(row.optInteger("published_at")) : Json()},
      {"sizeBytes", std::to_string(row.integer("size_bytes"))},
      {"mimeType", row.text("mime_type")},
      {"extension", row.text("extension")},
      {"width", orNull(row.optInteger("width"))},
      {"height", orNull(row.optInteger("height"))},
      {"durationSeconds", duration},
      {"codec", orNull(row.optText("codec"))},
      {"referenceCount", row.integer("reference_count")},
      {"sha256", row.text("sha256")},
      {"createdBy",
       row.isNull("created_by_name") ? Json() : Json{{"name", row.text("created_by_name")}}},
      {"createdAt", isoFromMs(row.integer("created_at"))},
      {"updatedAt", isoFromMs(row.integer("updated_at"))},
      {"archivedAt", timeOrNull(row.optInteger("archived_at"))},
      {"version", row.integer("version")},
      {"folder", folder},
      {"tags", tags.is_null() ? Json::array() : tags},
      {"availableActions", assetActions(status)}};
}

// Fetches the tags of all the given assets in one query, ordered by asset and then by sort_order.
// Each asset's tags therefore come back in the order setAssetTags stored them.
std::map<std::int64_t, Json> tagsOf(Database& db, const std::vector<std::int64_t>& assetIds) {
  auto grouped = catalog::groupByOwner(
      db,
      "SELECT at.asset_id AS owner_id, t.document_id, t.name FROM material_asset_tags at "
      "JOIN material_tags t ON t.id = at.tag_id WHERE at.asset_id IN (?) "
      "ORDER BY at.asset_id, at.sort_order",
      assetIds, [](const Statement& row) {
        return Json{{"documentId", row.text("document_id")}, {"name", row.text("name")}};
      });
  return grouped;
}

// Works in two passes. First, each row becomes JSON with empty tags while its id is collected.
// Then one tag query covers every id, and each asset's tags are patched in. Items keep the
// statement's row order.
Json readAssets(const AssetReader& reader, Statement& st) {
  std::vector<std::int64_t> ids;
  std::vector<Json> pending;
  // Loaded once per call, so every row's folder path comes from the same snapshot of the folder
  // table.
  const auto folders = FolderIndex::load(reader.db);
  struct Row {
    std::int64_t id;
    Json json;
  };
  std::vector<Row> rows;
  while (st.next()) {
    ids.push_back(st.integer("id"));
    rows.push_back(Row{st.integer("id"), assetJson(reader, st, folders, nullptr)});
  }
  // When no rows match, an empty array is returned without running the tag query.
  if (ids.empty()) return Json::array();
  auto tags = tagsOf(reader.db, ids);
  Json items = Json::array();
  for (auto& row : rows) {
    // Assets missing from the tag map keep the empty array that assetJson set.
    if (auto it = tags.find(row.id); it != tags.end()) row.json["tags"] = it->second;
    items.push_back(std::move(row.json));
  }
  return items;
}

}  // namespace

// Table description that Command uses for versioned writes. It names the key column document_id,
// the request parameter assetId, and the not-found and version-conflict codes with their messages.
const VersionedTable kAssets{"material_assets",
                             "document_id",
                             "assetId",
                             "MATERIAL_ASSET_NOT_FOUND",
                             "素材不存在或已被清理",
                             "MATERIAL_ASSET_VERSION_CONFLICT",
                             "素材已被其他管理员修改，请刷新后重试"};

// Builds one WHERE clause from the filter and uses it twice, once for the total and once for the
// page, so total counts every match and not just the page. Example: pageSize 20 with page.offset()
// 40 returns matches 41 to 60, newest first, with the higher id winning ties on created_at.
AssetPage listAssets(const AssetReader& reader, const AssetFilter& filter,
                     const PageRequest& page) {
  SqlWhere where;
  if (filter.status) where.add("a.status = ?", {*filter.status});
  if (filter.folderId) {
    // ROOT selects assets with no folder. Any other value is matched by folder documentId. An
    // unknown documentId makes the subquery NULL, and "folder_id = NULL" is never true, so no
    // asset matches.
    if (*filter.folderId == "ROOT") {
      where.add("a.folder_id IS NULL");
    } else {
      where.add("a.folder_id = (SELECT id FROM material_folders WHERE document_id = ?)",
                {*filter.folderId});
    }
  }
  if (filter.kind) where.add("a.kind = ?", {*filter.kind});
  if (filter.query) {
    // One pattern is bound three times. Each LIKE declares backslash as its escape character.
    const auto pattern = containsPattern(*filter.query);
    where.add(
        "a.title LIKE ? ESCAPE '\\' OR a.original_filename LIKE ? ESCAPE '\\' OR "
        "a.asset_no LIKE ? ESCAPE '\\'",
        {pattern, pattern, pattern});
  }
  // The tag filter is an exact match on the tag name, made through the link table.
  if (filter.tag) {
    where.add(
        "a.id IN (SELECT at.asset_id FROM material_asset_tags at JOIN material_tags t "
        "ON t.id = at.tag_id WHERE t.name = ?)",
        {*filter.tag});
  }
  // The count uses the same WHERE text and values, without LIMIT or OFFSET.
  auto count = reader.db.prepare("SELECT COUNT(*) AS total FROM material_assets a" + where.sql());
  count.bindValues(where.values());
  // If the count returns no row, total is 0.
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = reader.db.prepare(std::string(kColumns) + where.sql() +
                              " ORDER BY a.created_at DESC, a.id DESC LIMIT ? OFFSET ?");
  // Page size and offset are appended after the filter values, in the same order as the LIMIT and
  // OFFSET placeholders at the end of the SQL.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  return AssetPage{readAssets(reader, st), total};
}

// Reuses readAssets, so a single asset gets the same JSON, folder path and tags as it does in the
// list. No match gives nullopt.
std::optional<Json> findAsset(const AssetReader& reader, const std::string& documentId) {
  auto st = reader.db.prepare(std::string(kColumns) + " WHERE a.document_id = ?");
  st.bindAll(documentId);
  auto items = readAssets(reader, st);
  if (items.empty()) return std::nullopt;
  return items[0];
}

// Gives nullopt when no asset has that documentId.
std::optional<std::int64_t> assetRowId(Database& db, const std::string& documentId) {
  return db.scalar("SELECT id FROM material_assets WHERE document_id = ?", documentId);
}

// All existing links are deleted first, then names are linked in list order. The stored sort_order
// is 0, 1, 2 and so on, following the position in names. Each name is matched exactly, and a name
// with no material_tags row gets a new tag with a fresh documentId.
void setAssetTags(Database& db, std::int64_t assetId, const std::vector<std::string>& names,
                  std::int64_t nowMs) {
  db.run("DELETE FROM material_asset_tags WHERE asset_id = ?", assetId);
  int order = 0;
  for (const auto& name : names) {
    auto tagId = db.scalar("SELECT id FROM material_tags WHERE name = ?", name);
    if (!tagId) {
      db.run("INSERT INTO material_tags (document_id, name, created_at) VALUES (?, ?, ?)",
             newDocumentId(), name, nowMs);
      // The new tag's row id is taken from the insert just run.
      tagId = db.lastInsertId();
    }
    db.run("INSERT INTO material_asset_tags (asset_id, tag_id, sort_order) VALUES (?, ?, ?)",
           assetId, *tagId, order++);
  }
}

// Returns tags in name order, capped at limit. Without a query, every tag is a candidate.
Json listTags(Database& db, const std::optional<std::string>& query, std::int64_t limit) {
  SqlWhere where;
  if (query) where.add("name LIKE ? ESCAPE '\\'", {containsPattern(*query)});
  auto st = db.prepare("SELECT document_id, name FROM material_tags" + where.sql() +
                       " ORDER BY name LIMIT ?");
  st.bindValues(where.values({limit}));
  Json items = Json::array();
  while (st.next()) {
    items.push_back(Json{{"documentId", st.text("document_id")}, {"name", st.text("name")}});
  }
  return items;
}

// Joins to the stored file and requires status ACTIVE. An unknown token and the token of an
// archived asset both give nullopt, so archiving stops public serving even while the token column
// stays set.
std::optional<PublicFile> findPublicFile(Database& db, const std::string& token) {
  auto st = db.prepare(
      "SELECT f.mime_type, f.content FROM material_assets a JOIN business_files f "
      "ON f.id = a.file_id WHERE a.public_token = ? AND a.status = 'ACTIVE'");
  st.bindAll(token);
  if (!st.next()) return std::nullopt;
  return PublicFile{st.text("mime_type"), st.text("content")};
}

// Returns the business file's documentId, not its row id. Throws not found when the asset row or
// its joined file row is missing.
std::string assetFileId(Database& db, std::int64_t assetRowId) {
  auto st = db.prepare(
      "SELECT f.document_id FROM material_assets a JOIN business_files f ON f.id = a.file_id "
      "WHERE a.id = ?");
  st.bindAll(assetRowId);
  if (!st.next()) throw notFound("MATERIAL_ASSET_NOT_FOUND", "素材不存在或已被清理");
  return st.text("document_id");
}

// The file id is read first because it cannot be looked up once the asset row is gone. Upload
// sessions are detached from the asset before the asset row is deleted, and from the file before
// the file row is deleted, so no upload row keeps pointing at a deleted row.
void purgeAsset(Database& db, std::int64_t assetRowId) {
  const auto fileId = db.scalar("SELECT file_id FROM material_assets WHERE id = ?", assetRowId);
  db.run("UPDATE material_uploads SET asset_id = NULL WHERE asset_id = ?", assetRowId);
  db.run("DELETE FROM material_assets WHERE id = ?", assetRowId);
  // An asset with no file id loses only its own row.
  if (fileId) {
    db.run("UPDATE material_uploads SET file_id = NULL WHERE file_id = ?", *fileId);
    db.run("DELETE FROM business_files WHERE id = ?", *fileId);
  }
}

// Takes the first ten characters of the ISO time as the date and removes its hyphens, which gives
// eight digits. Six characters of a new UUID follow, uppercased, so each number is "SC" plus 14
// characters.
std::string newAssetNo(std::int64_t nowMs) {
  auto date = isoFromMs(nowMs).substr(0, 10);
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  auto suffix = newUuid().substr(0, 6);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "SC" + date + suffix;
}

}  // namespace krov::devapi::materials
