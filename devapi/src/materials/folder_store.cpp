/*
 * Loads every material folder into memory at once and derives display paths, ancestor chains and a
 * nested tree from that one snapshot. FolderIndex keeps folders in a map by id and, separately, a
 * list of ids in sort_order, id order. tree and node walk that list, so siblings come out in that
 * order. folderOfRequest, findFolder and requireUniqueSiblingName query the database directly and
 * throw API failures on bad input.
 */
#include "materials/folder_store.h"

#include <algorithm>

#include "http/api_failure.h"

namespace krov::devapi::materials {

// Versioned table description for folders, keyed by document_id, with folderId as the request
// parameter.
const VersionedTable kFolders{"material_folders",
                              "document_id",
                              "folderId",
                              "MATERIAL_FOLDER_NOT_FOUND",
                              "文件夹不存在或已被删除",
                              "MATERIAL_FOLDER_VERSION_CONFLICT",
                              "文件夹已被其他管理员修改，请刷新后重试"};

// The ORDER BY fixes ordered_, which in turn decides the order of children in tree output.
FolderIndex FolderIndex::load(Database& db) {
  FolderIndex index;
  auto st = db.prepare(
      "SELECT id, document_id, name, parent_id, sort_order, version FROM material_folders "
      "ORDER BY sort_order, id");
  while (st.next()) {
    Folder f{st.integer("id"),           st.text("document_id"),   st.text("name"),
             st.optInteger("parent_id"), st.integer("sort_order"), st.integer("version")};
    index.ordered_.push_back(f.id);
    index.folders_.emplace(f.id, std::move(f));
  }
  return index;
}

// Walks parent links from the folder up to a root, then joins the names root first. Example:
// folder B under folder A gives "A / B". An unknown id gives an empty string, and a parent missing
// from the index ends the path at the last folder found.
std::string FolderIndex::path(std::int64_t id) const {
  std::vector<std::string> names;
  std::optional<std::int64_t> at = id;
  // The depth bound guards against a cycle that the write rules should never let in.
  while (at && names.size() < folders_.size() + 1) {
    auto it = folders_.find(*at);
    if (it == folders_.end()) break;
    names.push_back(it->second.name);
    at = it->second.parentId;
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += " / ";
    out += *it;
  }
  return out;
}

// Returns JSON null for an unknown id, and assetJson passes that through as no folder.
Json FolderIndex::ref(std::int64_t id) const {
  auto it = folders_.find(id);
  if (it == folders_.end()) return nullptr;
  return Json{{"documentId", it->second.documentId}, {"path", path(id)}};
}

// Makes the same upward walk as path, but collects documentIds nearest first instead of names,
// under the same depth bound.
std::vector<std::string> FolderIndex::chain(std::int64_t id) const {
  std::vector<std::string> out;
  std::optional<std::int64_t> at = id;
  while (at && out.size() < folders_.size() + 1) {
    auto it = folders_.find(*at);
    if (it == folders_.end()) break;
    out.push_back(it->second.documentId);
    at = it->second.parentId;
  }
  return out;
}

// Scans every folder in turn. Gives nullopt when no folder has that documentId.
std::optional<std::int64_t> FolderIndex::idOf(const std::string& documentId) const {
  for (const auto& [id, f] : folders_) {
    if (f.documentId == documentId) return id;
  }
  return std::nullopt;
}

// Builds a folder and its children recursively. Each level rescans all of ordered_ to find its
// children. A parent id absent from the index gives parentId null.
Json FolderIndex::node(const Folder& folder) const {
  Json children = Json::array();
  for (auto id : ordered_) {
    const auto& child = folders_.at(id);
    if (child.parentId == folder.id) children.push_back(node(child));
  }
  Json parent = nullptr;
  if (folder.parentId) {
    if (auto it = folders_.find(*folder.parentId); it != folders_.end()) {
      parent = it->second.documentId;
    }
  }
  return Json{
      {"documentId", folder.documentId}, {"name", folder.name},       {"parentId", parent},
      {"sortOrder", folder.sortOrder},   {"version", folder.version}, {"path", path(folder.id)},
      {"children", std::move(children)}};
}

// Only folders with no parent become roots. A folder whose parent is missing from the index is
// neither a root nor anyone's child, so it does not appear in the tree.
Json FolderIndex::tree() const {
  Json roots = Json::array();
  for (auto id : ordered_) {
    const auto& f = folders_.at(id);
    if (!f.parentId) roots.push_back(node(f));
  }
  return roots;
}

// Null and ROOT both mean no folder. A value that is neither null nor a string is a 400, and a
// documentId with no folder is a 422.
std::optional<std::int64_t> folderOfRequest(Database& db, const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    throw badRequest("VALIDATION_ERROR", "参数 folderId 无效", Json{{"field", "folderId"}});
  }
  const auto documentId = value.get<std::string>();
  if (documentId == "ROOT") return std::nullopt;
  auto id = db.scalar("SELECT id FROM material_folders WHERE document_id = ?", documentId);
  if (!id) throw unprocessable("MATERIAL_FOLDER_NOT_FOUND", "所选目录不存在或已被删除");
  return id;
}

// Takes the row id and path from the index, and the parent's documentId from a self-join. An
// unknown documentId gives nullopt.
std::optional<Json> findFolder(Database& db, const std::string& documentId) {
  const auto index = FolderIndex::load(db);
  const auto id = index.idOf(documentId);
  if (!id) return std::nullopt;
  auto st = db.prepare(
      "SELECT f.document_id, f.name, p.document_id AS parent_document_id, f.sort_order, "
      "f.version FROM material_folders f LEFT JOIN material_folders p ON p.id = f.parent_id "
      "WHERE f.id = ?");
  st.bindAll(*id);
  if (!st.next()) return std::nullopt;
  return Json{{"documentId", st.text("document_id")},
              {"name", st.text("name")},
              {"parentId", orNull(st.optText("parent_document_id"))},
              {"sortOrder", st.integer("sort_order")},
              {"version", st.integer("version")},
              {"path", index.path(*id)}};
}

// Names must be unique among siblings, roots included. Roots need a separate query because
// "parent_id = NULL" would never match. exceptId lets an update keep its own name. When exceptId
// is absent, 0 is compared, so no row is excluded unless a folder has row id 0.
void requireUniqueSiblingName(Database& db, const std::optional<std::int64_t>& parentId,
                              const std::string& name, std::optional<std::int64_t> exceptId) {
  const auto taken = parentId
                         ? db.scalar(
                               "SELECT id FROM material_folders WHERE parent_id = ? AND name = ? "
                               "AND id <> ?",
                               *parentId, name, exceptId.value_or(0))
                         : db.scalar(
                               "SELECT id FROM material_folders WHERE parent_id IS NULL AND "
                               "name = ? AND id <> ?",
                               name, exceptId.value_or(0));
  if (taken) throw conflict("MATERIAL_FOLDER_NAME_TAKEN", "同级目录下已有同名文件夹");
}

}  // namespace krov::devapi::materials
