#pragma once
// Reads shared by the catalog's record families: file addresses, related records of a page.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi::catalog {

// What a read needs besides the store to answer with file addresses.
struct Reader {
  Database& db;
  std::string origin;  // where signed file addresses point ("http://127.0.0.1:10337")
  std::int64_t nowMs = 0;
  // A signed address of a stored file, or null when there is none.
  Json fileUrl(const std::optional<std::string>& fileId) const;
};

// Rows of `sql` (whose one "(?)" placeholder list is filled with `ids`), grouped by the
// column "owner_id" and each made JSON by `item`: one query for a whole page.
std::map<std::int64_t, Json> groupByOwner(Database& db, const std::string& sql,
                                          const std::vector<std::int64_t>& ids,
                                          const std::function<Json(const Statement&)>& item);

// {documentId, name, status} of a related record.
Json namedRef(const Statement& row);

// A business file usable as a catalog image (uploaded for the catalog or seeded as one); other
// files (order evidence, chat attachments) are refused as unknown so a typed id cannot publish
// a private file.
void requireCatalogImage(Database& db, const std::string& fileId);

// Internal ids of the records named by `documentIds` in `table`; an unknown one is refused
// with 422 and `unknownText`.
std::vector<std::int64_t> idsOfDocuments(Database& db, const char* table,
                                         const std::vector<std::string>& documentIds,
                                         const char* unknownCode, const char* unknownText);

// A JSON list of strings from a request body field (absent: empty), each at most 64 long.
std::vector<std::string> stringList(const Json& value, const char* field);

}  // namespace krov::devapi::catalog
