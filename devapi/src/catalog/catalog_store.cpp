/*
 * Helpers that the catalog's reads and commands share: signed file addresses, batched queries for
 * related records, the catalog image check, resolving document ids and parsing string lists from
 * request bodies. groupByOwner lets a page of records load each relation with one query, keyed by
 * internal owner id.
 */
#include "catalog/catalog_store.h"

#include <set>

#include "http/api_failure.h"
#include "orders/file_access.h"

namespace krov::devapi::catalog {

Json Reader::fileUrl(const std::optional<std::string>& fileId) const {
  // A missing or empty id gives null without trying to issue an address.
  if (!fileId || fileId->empty()) return nullptr;
  try {
    return orders::issueFileUrl(db, origin, *fileId, nowMs).url;
  } catch (const ApiFailure&) {
    return nullptr;  // the file went away; the record keeps its id
  }
}

namespace {
std::string placeholders(std::size_t count) {
  std::string out = "(";
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
  return out + ")";
}
}  // namespace

std::map<std::int64_t, Json> groupByOwner(Database& db, const std::string& sql,
                                          const std::vector<std::int64_t>& ids,
                                          const std::function<Json(const Statement&)>& item) {
  std::map<std::int64_t, Json> out;
  // Every id gets an empty array first, so an owner with no rows still maps to [] and callers can
  // index the map directly.
  for (const auto id : ids) out[id] = Json::array();
  if (ids.empty()) return out;
  auto text = sql;
  // Only the first "(?)" is replaced, so three ids give "(?,?,?)". The sql must contain that text,
  // because a not-found position makes replace throw.
  const auto at = text.find("(?)");
  text.replace(at, 3, placeholders(ids.size()));
  auto st = db.prepare(text);
  std::vector<SqlValue> values(ids.begin(), ids.end());
  st.bindValues(values);
  while (st.next()) out[st.integer("owner_id")].push_back(item(st));
  return out;
}

Json namedRef(const Statement& row) {
  return {{"documentId", row.text("document_id")},
          {"name", row.text("name")},
          {"status", row.text("status")}};
}

void requireCatalogImage(Database& db, const std::string& fileId) {
  const auto found = db.scalar(
      "SELECT COUNT(*) FROM business_files WHERE document_id = ? AND order_id IS NULL AND "
      "purpose IN ('GAME_ATTRIBUTE_ASSET', 'CATALOG_IMAGE')",
      fileId);
  // Only files with one of the two catalog purposes that are not attached to an order count;
  // anything else is refused with 422.
  if (found.value_or(0) == 0) {
    throw unprocessable("CATALOG_IMAGE_NOT_FOUND", "图片文件不存在或不是商品素材图片",
                        Json{{"fileId", fileId}});
  }
}

std::vector<std::int64_t> idsOfDocuments(Database& db, const char* table,
                                         const std::vector<std::string>& documentIds,
                                         const char* unknownCode, const char* unknownText) {
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  // Runs one lookup per document id. A duplicate is dropped while the first-seen order is kept,
  // but it is still looked up, so an unknown duplicate is still refused.
  for (const auto& documentId : documentIds) {
    auto one = db.prepare(std::string("SELECT id FROM ") + table + " WHERE document_id = ?");
    one.bindAll(documentId);
    if (!one.next()) throw unprocessable(unknownCode, unknownText, Json{{"id", documentId}});
    if (seen.insert(one.integer("id")).second) ids.push_back(one.integer("id"));
  }
  return ids;
}

std::vector<std::string> stringList(const Json& value, const char* field) {
  std::vector<std::string> out;
  // Null yields an empty list. Any item that is not a string, is empty, or is longer than 64 bytes
  // fails the whole list.
  if (value.is_null()) return out;
  if (!value.is_array()) {
    throw badRequest("VALIDATION_FAILED", std::string(field) + " 必须是字符串列表");
  }
  for (const auto& item : value) {
    if (!item.is_string() || item.get<std::string>().empty() ||
        item.get<std::string>().size() > 64) {
      throw badRequest("VALIDATION_FAILED", std::string(field) + " 必须是字符串列表");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace krov::devapi::catalog
