#pragma once
// The shared folder tree of the material library.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::materials {

// Every folder, read once, to give display paths, the tree and ancestor chains.
class FolderIndex {
 public:
  static FolderIndex load(Database& db);
  // {documentId, path} of a folder.
  Json ref(std::int64_t id) const;
  // "主视觉素材 / 英雄海报".
  std::string path(std::int64_t id) const;
  // The folders as a tree: documentId, name, parentId, sortOrder, version, path, children.
  Json tree() const;
  // The folder and its ancestors, nearest first, as documentIds.
  std::vector<std::string> chain(std::int64_t id) const;
  std::optional<std::int64_t> idOf(const std::string& documentId) const;

 private:
  struct Folder {
    std::int64_t id = 0;
    std::string documentId, name;
    std::optional<std::int64_t> parentId;
    std::int64_t sortOrder = 0, version = 0;
  };
  Json node(const Folder& folder) const;
  std::map<std::int64_t, Folder> folders_;
  std::vector<std::int64_t> ordered_;  // by sort order, then id
};

extern const VersionedTable kFolders;

// The folder of a request body: null or "ROOT" for none, else an existing folder (422 otherwise).
std::optional<std::int64_t> folderOfRequest(Database& db, const Json& value);

// A folder's fields as the tree shows them.
std::optional<Json> findFolder(Database& db, const std::string& documentId);

// Refuses a name a sibling already uses (409).
void requireUniqueSiblingName(Database& db, const std::optional<std::int64_t>& parentId,
                              const std::string& name, std::optional<std::int64_t> exceptId);

}  // namespace krov::devapi::materials
