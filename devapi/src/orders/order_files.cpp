// Business files of orders: the lists a record links, and a stored file by id.
#include "orders/order_rows.h"
#include "orders/order_store.h"

namespace krov::devapi::orders {

// Lists the files linked to one owner, identified by owner kind and owner id, in link sort order
// and then file id. An owner with no links yields an empty array. sizeBytes is sent as a decimal
// string. width and height are JSON null when the column is NULL.
Json filesOf(Database& db, const std::string& ownerKind, std::int64_t ownerId) {
  auto st = db.prepare(R"sql(
SELECT bf.document_id, bf.file_no, bf.media_type, bf.mime_type, bf.size_bytes, bf.width,
  bf.height, bf.status, bf.purpose
FROM order_file_links l JOIN business_files bf ON bf.id = l.file_id
WHERE l.owner_kind = ? AND l.owner_id = ? ORDER BY l.sort_order, bf.id
)sql");
  st.bindAll(ownerKind, ownerId);
  Json files = Json::array();
  while (st.next()) {
    Json file = {{"documentId", st.text("document_id")},
                 {"fileNo", st.text("file_no")},
                 {"mediaType", st.text("media_type")},
                 {"mimeType", st.text("mime_type")},
                 {"sizeBytes", std::to_string(st.integer("size_bytes"))},
                 {"status", st.text("status")},
                 {"purpose", st.text("purpose")}};
    file["width"] = st.optInteger("width") ? Json(*st.optInteger("width")) : Json(nullptr);
    file["height"] = st.optInteger("height") ? Json(*st.optInteger("height")) : Json(nullptr);
    files.push_back(std::move(file));
  }
  return files;
}

// The content column is selected only when withContent is set; otherwise the returned content is
// an empty string. A document id that matches no row gives nullopt.
std::optional<StoredFile> findFile(Database& db, const std::string& documentId, bool withContent) {
  auto st =
      db.prepare(std::string("SELECT document_id, file_no, mime_type") +
                 (withContent ? ", content" : "") + " FROM business_files WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  StoredFile file{st.text("document_id"), st.text("file_no"), st.text("mime_type"),
                  withContent ? st.text("content") : std::string()};
  return file;
}

}  // namespace krov::devapi::orders
