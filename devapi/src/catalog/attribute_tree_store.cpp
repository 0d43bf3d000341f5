/*
 * Reads and writes a game's attribute tree: nodes nested by parent, each carrying its options,
 * linked service types and file references. The read runs three queries keyed by node row id and
 * then nests the nodes deepest first. The save checks the game's attribute_config_version first,
 * then a TreeWriter walks the payload recursively. For each node it validates the input, updates a
 * known node or inserts a new one, and replaces the node's service-type links and options. It
 * demands that every stored node appears, then bumps the version and records an audit entry.
 * Deletion removes a node and its subtree only when no package or service type depends on it.
 */
#include "catalog/attribute_tree_store.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "catalog/catalog_rules.h"
#include "core/ids.h"
#include "http/api_failure.h"
#include "http/body_fields.h"
#include "system/audit.h"

namespace krov::devapi::catalog {
namespace {

// Parses without exceptions: bad text yields a discarded value, and the fallback is returned
// instead.
Json parsed(const std::string& text, Json fallback) {
  auto value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

// Returns JSON null when there is no file, so "icon" is null rather than missing.
Json fileRef(const Reader& reader, const std::optional<std::string>& fileId) {
  if (!fileId) return nullptr;
  return {{"documentId", *fileId}, {"url", reader.fileUrl(fileId)}};
}

// The column holds a JSON array of ids, the same format jsonText writes. Non-string entries are
// skipped, and unreadable text gives an empty list.
Json fileRefs(const Reader& reader, const std::string& idsText) {
  Json out = Json::array();
  for (const auto& id : parsed(idsText, Json::array())) {
    if (id.is_string()) out.push_back(fileRef(reader, id.get<std::string>()));
  }
  return out;
}

}  // namespace

// Returns nullopt only when no game has this document id; a game with no nodes gives an empty
// "nodes" list.
std::optional<Json> readAttributeTree(const Reader& reader, const std::string& gameId) {
  auto game = reader.db.prepare(
      "SELECT id, attribute_config_version, attribute_option_links FROM games "
      "WHERE document_id = ?");
  game.bindAll(gameId);
  if (!game.next()) return std::nullopt;
  const auto gameRowId = game.integer("id");

  // Maps node row id to the array of service types linked to it. push_back on the map's fresh null
  // Json turns it into an array.
  std::map<std::int64_t, Json> types;
  {
    auto st = reader.db.prepare(
        "SELECT ast.node_id, t.document_id, t.name, t.code FROM attribute_service_types ast "
        "JOIN service_types t ON t.id = ast.service_type_id JOIN attribute_nodes n ON "
        "n.id = ast.node_id WHERE n.game_id = ? ORDER BY t.sort_order, t.id");
    st.bindAll(gameRowId);
    while (st.next()) {
      types[st.integer("node_id")].push_back({{"documentId", st.text("document_id")},
                                              {"name", st.text("name")},
                                              {"code", st.text("code")}});
    }
  }
  std::map<std::int64_t, Json> options;
  {
    auto st = reader.db.prepare(
        "SELECT o.node_id, o.document_id, o.code, o.name, o.description, o.icon_file_id, "
        "o.asset_file_ids, o.metadata, o.status, o.sort_order FROM attribute_options o JOIN "
        "attribute_nodes n ON n.id = o.node_id WHERE n.game_id = ? ORDER BY o.sort_order, o.id");
    st.bindAll(gameRowId);
    while (st.next()) {
      options[st.integer("node_id")].push_back(
          {{"documentId", st.text("document_id")},
           {"code", st.text("code")},
           {"name", st.text("name")},
           {"description", orNull(st.optText("description"))},
           {"icon", fileRef(reader, st.optText("icon_file_id"))},
           {"assets", fileRefs(reader, st.text("asset_file_ids"))},
           {"metadata", parsed(st.text("metadata"), Json::object())},
           {"status", st.text("status")},
           {"sortOrder", st.integer("sort_order")}});
    }
  }

  struct Node {
    std::optional<std::int64_t> parent;
    Json json;
  };
  // Row ids in sort_order, then id order; roots and children below are taken in this order so they
  // keep it.
  std::vector<std::int64_t> order;
  std::map<std::int64_t, Node> nodes;
  {
    auto st = reader.db.prepare(
        "SELECT id, parent_id, document_id, code, name, description, icon_file_id, "
        "asset_file_ids, selection_mode, required_on_custom_order, matching_behavior, "
        "min_selections, max_selections, metadata, status, sort_order FROM attribute_nodes "
        "WHERE game_id = ? ORDER BY sort_order, id");
    st.bindAll(gameRowId);
    while (st.next()) {
      const auto id = st.integer("id");
      order.push_back(id);
      nodes[id] = Node{st.optInteger("parent_id"),
                       {{"documentId", st.text("document_id")},
                        {"code", st.text("code")},
                        {"name", st.text("name")},
                        {"description", orNull(st.optText("description"))},
                        {"icon", fileRef(reader, st.optText("icon_file_id"))},
                        {"assets", fileRefs(reader, st.text("asset_file_ids"))},
                        {"selectionMode", st.text("selection_mode")},
                        {"requiredOnCustomOrder", st.flag("required_on_custom_order")},
                        {"matchingBehavior", st.text("matching_behavior")},
                        {"minSelections", orNull(st.optInteger("min_selections"))},
                        {"maxSelections", orNull(st.optInteger("max_selections"))},
                        {"metadata", parsed(st.text("metadata"), Json::object())},
                        {"status", st.text("status")},
                        {"sortOrder", st.integer("sort_order")},
                        {"serviceTypes", types.count(id) ? types[id] : Json::array()},
                        {"options", options.count(id) ? options[id] : Json::array()},
                        {"children", Json::array()}}};
    }
  }
  // Children are attached deepest first, so each subtree is complete when its parent takes it.
  std::map<std::int64_t, int> depth;
  // Counts parent hops up to a root: a root is 0, its child 1, a grandchild 2.
  const auto depthOf = [&](std::int64_t id) {
    int d = 0;
    for (auto at = nodes[id].parent; at; at = nodes[*at].parent) ++d;
    return d;
  };
  for (const auto id : order) depth[id] = depthOf(id);
  std::vector<std::int64_t> deepestFirst = order;
  // stable_sort keeps sort_order among nodes of equal depth.
  std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
                   [&](auto a, auto b) { return depth[a] > depth[b]; });
  // Filled in sort order, so each parent's children list stays sorted.
  std::map<std::int64_t, std::vector<std::int64_t>> childrenOf;
  for (const auto id : order) {
    if (nodes[id].parent) childrenOf[*nodes[id].parent].push_back(id);
  }
  // For a chain A, B, C, node C (depth 2) comes first, then B takes C's JSON, then A takes B with
  // C already inside. Each child's JSON is moved, so only parentless nodes are read again below.
  for (const auto id : deepestFirst) {
    for (const auto child : childrenOf[id]) {
      nodes[id].json["children"].push_back(std::move(nodes[child].json));
    }
  }
  Json roots = Json::array();
  for (const auto id : order) {
    if (!nodes[id].parent) roots.push_back(std::move(nodes[id].json));
  }
  // Both values come from the game row read first; unreadable option-link text becomes an empty
  // list.
  return Json{{"nodes", std::move(roots)},
              {"configVersion", game.integer("attribute_config_version")},
              {"optionLinks", parsed(game.text("attribute_option_links"), Json::array())}};
}

namespace {

// Every node or option validation failure leaves through this with CATALOG_ATTRIBUTE_INVALID, so
// the first bad field ends the whole save.
[[noreturn]] void invalidNode(const std::string& message) {
  throw unprocessable("CATALOG_ATTRIBUTE_INVALID", message);
}

// A missing or non-string field becomes "", which the code, name, mode and status checks then
// refuse.
std::string textField(const Json& node, const char* name) {
  const auto it = node.find(name);
  if (it == node.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Missing and null both mean "not given"; any other non-string value is refused by name.
std::optional<std::string> optionalText(const Json& node, const char* name) {
  const auto it = node.find(name);
  if (it == node.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) invalidNode(std::string(name) + " 必须是文本");
  return it->get<std::string>();
}

// Required and bounded to 0 through INT32_MAX: -1, 1.5, a missing key and 2147483648 are all
// refused.
std::int64_t sortOrderOf(const Json& node) {
  const auto it = node.find("sortOrder");
  if (it == node.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 ||
      it->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
    invalidNode("排序值须为大于等于 0 的整数");
  }
  return it->get<std::int64_t>();
}

std::vector<std::string> idList(const Json& node, const char* name) {
  const auto it = node.find(name);
  return stringList(it == node.end() ? Json() : *it, name);
}

// What a node of the payload says, checked.
struct NodeInput {
  std::optional<std::string> documentId, clientKey;
  std::string code, name, selectionMode, matchingBehavior, status;
  std::optional<std::string> description, iconFileId;
  std::vector<std::string> assetFileIds, serviceTypeIds;
  bool required = false;
  std::int64_t sortOrder = 0;
  // Left out for the node being edited: the stored values stay.
  std::optional<Json> minSelections, maxSelections, metadata;
  Json options, children;
};

// Checks the fields in a fixed order and throws at the first problem; on success the returned
// input is fully validated apart from the ids, which are resolved later.
NodeInput readNode(Database& db, const Json& node) {
  if (!node.is_object()) invalidNode("属性节点格式无效");
  NodeInput in;
  in.documentId = optionalText(node, "documentId");
  in.clientKey = optionalText(node, "clientKey");
  if (!in.documentId && !in.clientKey) invalidNode("新属性节点需要 clientKey");
  in.code = trim(textField(node, "code"));
  if (!validAttributeCode(in.code)) {
    invalidNode("以小写字母开头，仅含小写字母、数字、下划线或中划线(最多80字符)");
  }
  in.name = trim(textField(node, "name"));
  // Counts code points after trimming, so 120 Chinese characters are accepted although they take
  // 360 bytes.
  const auto nameLength = codePointCount(in.name);
  if (nameLength < 1 || nameLength > 120) invalidNode("属性名称需填写 1-120 个字");
  in.description = optionalText(node, "description");
  // A description that is blank after trimming is stored as null.
  if (in.description) {
    *in.description = trim(*in.description);
    if (in.description->empty()) in.description.reset();
  }
  if (in.description && codePointCount(*in.description) > 2000) {
    invalidNode("属性描述不能超过 2000 个字");
  }
  in.selectionMode = textField(node, "selectionMode");
  if (in.selectionMode != "GROUP" && in.selectionMode != "SINGLE" &&
      in.selectionMode != "MULTIPLE") {
    invalidNode("选择模式只能是 GROUP、SINGLE 或 MULTIPLE");
  }
  in.matchingBehavior = textField(node, "matchingBehavior");
  if (in.matchingBehavior != "MATCH_REQUIRED" && in.matchingBehavior != "INFORMATIONAL") {
    invalidNode("打手匹配方式只能是 MATCH_REQUIRED 或 INFORMATIONAL");
  }
  in.status = textField(node, "status");
  if (!validStatus(in.status)) invalidNode("属性状态只能是 ENABLED 或 DISABLED");
  const auto required = node.find("requiredOnCustomOrder");
  // Anything but a boolean true counts as false.
  in.required = required != node.end() && required->is_boolean() && required->get<bool>();
  if (in.required && in.selectionMode == "GROUP") invalidNode("分组属性不能设置为下单必选");
  in.sortOrder = sortOrderOf(node);
  in.iconFileId = optionalText(node, "iconFileId");
  // Each icon and asset id must pass requireCatalogImage before anything is written.
  if (in.iconFileId) requireCatalogImage(db, *in.iconFileId);
  in.assetFileIds = idList(node, "assetFileIds");
  for (const auto& id : in.assetFileIds) requireCatalogImage(db, id);
  in.serviceTypeIds = idList(node, "serviceTypeIds");
  // Copies these three values only when the key is present; the ternary binds slot to the matching
  // member by name.
  for (const char* name : {"minSelections", "maxSelections", "metadata"}) {
    const auto it = node.find(name);
    if (it == node.end()) continue;
    auto& slot = std::string(name) == "minSelections"   ? in.minSelections
                 : std::string(name) == "maxSelections" ? in.maxSelections
                                                        : in.metadata;
    slot = *it;
  }
  // Null is allowed and later clears the column; otherwise the value must be an integer of at
  // least 0, so -1 or 2.5 is refused.
  for (const char* name : {"minSelections", "maxSelections"}) {
    const auto& slot = std::string(name) == "minSelections" ? in.minSelections : in.maxSelections;
    if (slot && !slot->is_null() &&
        !(slot->is_number_integer() && slot->get<std::int64_t>() >= 0)) {
      invalidNode(std::string(name) + " 必须是非负整数");
    }
  }
  const auto options = node.find("options");
  // A missing or null list becomes empty; any other non-array is refused just below.
  in.options = options == node.end() || options->is_null() ? Json::array() : *options;
  const auto children = node.find("children");
  in.children = children == node.end() || children->is_null() ? Json::array() : *children;
  if (!in.options.is_array() || !in.children.is_array()) invalidNode("属性节点格式无效");
  return in;
}

// Carries state across the recursive write calls of one save. codes guards code uniqueness across
// the whole payload, seenNodes records which stored nodes were visited, and existing/existingCodes
// hold the game's stored nodes, loaded before writing starts.
struct TreeWriter {
  Database& db;
  std::int64_t gameRowId;
  std::set<std::string> seenNodes, codes;
  std::map<std::string, std::int64_t> existing;  // documentId → row id
  std::map<std::string, std::string> existingCodes;

  // Serialises ids as JSON array text, the format fileRefs reads back.
  std::string jsonText(const std::vector<std::string>& ids) {
    Json out = Json::array();
    for (const auto& id : ids) out.push_back(id);
    return out.dump();
  }

  // Writes one node, then its options, then its children, passing this row id as their parent so
  // the parent row exists before any child refers to it.
  void write(const Json& payload, std::optional<std::int64_t> parent) {
    const auto in = readNode(db, payload);
    // Uniqueness is checked within this payload only; since every stored node must appear in it,
    // this covers the whole game.
    if (!codes.insert(in.code).second) invalidNode("属性编码在同一游戏内不能重复：" + in.code);
    std::int64_t rowId;
    if (in.documentId) {
      const auto found = existing.find(*in.documentId);
      if (found == existing.end()) {
        throw unprocessable("CATALOG_ATTRIBUTE_NOT_FOUND", "属性节点不存在或不属于该游戏",
                            Json{{"attributeId", *in.documentId}});
      }
      // Visiting a stored node twice is refused, which also keeps seenNodes an exact count of
      // stored nodes present.
      if (!seenNodes.insert(*in.documentId).second) invalidNode("同一属性节点在树中出现多次");
      // The stored code must match the submitted one; the code column is written only on insert.
      if (existingCodes[*in.documentId] != in.code) {
        throw unprocessable("CATALOG_CODE_IMMUTABLE", "属性编码用于系统快照，创建后不可修改");
      }
      rowId = found->second;
      // parent_id is rewritten too, so moving a node under another parent is just a save.
      db.run(
          "UPDATE attribute_nodes SET parent_id = ?, name = ?, description = ?, icon_file_id = ?, "
          "asset_file_ids = ?, selection_mode = ?, required_on_custom_order = ?, "
          "matching_behavior = ?, status = ?, sort_order = ? WHERE id = ?",
          parent, in.name, in.description, in.iconFileId, jsonText(in.assetFileIds),
          in.selectionMode, in.required, in.matchingBehavior, in.status, in.sortOrder, rowId);
    } else {
      db.run(
          "INSERT INTO attribute_nodes (document_id, game_id, parent_id, code, name, description, "
          "icon_file_id, asset_file_ids, selection_mode, required_on_custom_order, "
          "matching_behavior, status, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          newDocumentId(), gameRowId, parent, in.code, in.name, in.description, in.iconFileId,
          jsonText(in.assetFileIds), in.selectionMode, in.required, in.matchingBehavior, in.status,
          in.sortOrder);
      rowId = db.lastInsertId();
    }
    // Null becomes an empty optional, which clears the column.
    const auto integerOrNull = [](const Json& value) {
      return value.is_null() ? std::optional<std::int64_t>() : value.get<std::int64_t>();
    };
    if (in.minSelections) {
      db.run("UPDATE attribute_nodes SET min_selections = ? WHERE id = ?",
             integerOrNull(*in.minSelections), rowId);
    }
    if (in.maxSelections) {
      db.run("UPDATE attribute_nodes SET max_selections = ? WHERE id = ?",
             integerOrNull(*in.maxSelections), rowId);
    }
    // Null metadata is stored as an empty object.
    if (in.metadata) {
      db.run("UPDATE attribute_nodes SET metadata = ? WHERE id = ?",
             (in.metadata->is_null() ? Json::object() : *in.metadata).dump(), rowId);
    }
    // Resolves the document ids to row ids, refusing unknown ones, before the old links are
    // removed; the node's links are then replaced as a whole.
    const auto types = idsOfDocuments(db, "service_types", in.serviceTypeIds,
                                      "CATALOG_SERVICE_TYPE_NOT_FOUND", "绑定的服务类型不存在");
    db.run("DELETE FROM attribute_service_types WHERE node_id = ?", rowId);
    for (const auto type : types) {
      db.run("INSERT INTO attribute_service_types (node_id, service_type_id) VALUES (?, ?)", rowId,
             type);
    }
    writeOptions(rowId, in.options);
    for (const auto& child : in.children) write(child, rowId);
  }

  // Options the payload names are updated or inserted, and every other option of this node is
  // deleted. Unlike nodes, options left out are removed rather than refused.
  void writeOptions(std::int64_t nodeId, const Json& options) {
    std::set<std::string> kept;
    for (const auto& option : options) {
      if (!option.is_object()) invalidNode("属性选项格式无效");
      const auto code = trim(textField(option, "code"));
      const auto name = trim(textField(option, "name"));
      if (code.empty() || name.empty()) invalidNode("属性选项需要编码和名称");
      // A missing status defaults to ENABLED, and a missing sortOrder to 0; nodes require a
      // sortOrder.
      const auto status = option.value("status", std::string("ENABLED"));
      if (!validStatus(status)) invalidNode("属性选项状态只能是 ENABLED 或 DISABLED");
      const auto metadata = option.contains("metadata") && !option["metadata"].is_null()
                                ? option["metadata"].dump()
                                : std::string("{}");
      const auto icon = optionalText(option, "iconFileId");
      const auto assets = idList(option, "assetFileIds");
      const auto sortOrder = option.contains("sortOrder") ? sortOrderOf(option) : 0;
      const auto documentId = optionalText(option, "documentId");
      if (documentId) {
        const auto changed = db.run(
            "UPDATE attribute_options SET code = ?, name = ?, description = ?, icon_file_id = ?, "
            "asset_file_ids = ?, metadata = ?, status = ?, sort_order = ? "
            "WHERE document_id = ? AND node_id = ?",
            code, name, optionalText(option, "description"), icon, jsonText(assets), metadata,
            status, sortOrder, *documentId, nodeId);
        // The update matches both the document id and this node, so an option that is unknown or
        // belongs to another node changes 0 rows and is refused.
        if (changed != 1) invalidNode("属性选项不存在或不属于该节点");
        kept.insert(*documentId);
      } else {
        const auto id = newDocumentId();
        db.run(
            "INSERT INTO attribute_options (document_id, node_id, code, name, description, "
            "icon_file_id, asset_file_ids, metadata, status, sort_order) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, nodeId, code, name, optionalText(option, "description"), icon, jsonText(assets),
            metadata, status, sortOrder);
        kept.insert(id);
      }
    }
    auto st = db.prepare("SELECT document_id FROM attribute_options WHERE node_id = ?");
    st.bindAll(nodeId);
    // Ids are collected first and deleted afterwards, so no row is deleted while the select is
    // still stepping.
    std::vector<std::string> gone;
    while (st.next()) {
      if (!kept.count(st.text("document_id"))) gone.push_back(st.text("document_id"));
    }
    for (const auto& id : gone) db.run("DELETE FROM attribute_options WHERE document_id = ?", id);
  }
};

// Resolves a game's document id to its row id, throwing not-found when no game has it.
std::int64_t gameRow(Database& db, const std::string& gameId) {
  const auto id = db.scalar("SELECT id FROM games WHERE document_id = ?", gameId);
  if (!id) throw notFound("CATALOG_GAME_NOT_FOUND", "游戏商品不存在或已不可访问");
  return *id;
}

// A compare-and-set: the update only matches while the version is still expected, so a concurrent
// save makes it change 0 rows and the call throws a conflict.
void bumpTreeVersion(Database& db, std::int64_t gameRowId, std::int64_t expected,
                     std::int64_t nowMs) {
  if (db.run("UPDATE games SET attribute_config_version = attribute_config_version + 1, "
             "updated_at = ? WHERE id = ? AND attribute_config_version = ?",
             nowMs, gameRowId, expected) != 1) {
    throw conflict("CATALOG_ATTRIBUTE_TREE_VERSION_CONFLICT",
                   "属性树已被其他管理员更新，请刷新后重试");
  }
}

// Reads 0 when the row is missing.
std::int64_t treeVersion(Database& db, std::int64_t gameRowId) {
  return db.scalar("SELECT attribute_config_version FROM games WHERE id = ?", gameRowId)
      .value_or(0);
}

}  // namespace

// A client that read version 3 sends 3. If the stored version is also 3 the save proceeds, the
// version becomes 4 and the audit records 3 to 4. If another save already made it 4, the call
// refuses with currentVersion 4 before writing anything.
Json saveAttributeTree(const Reader& reader, CommandScope scope, const std::string& gameId,
                       std::int64_t expectedVersion, const Json& nodes, const Json& optionLinks) {
  auto& db = scope.db;
  const auto gameRowId = gameRow(db, gameId);
  const auto current = treeVersion(db, gameRowId);
  if (expectedVersion != current) {
    throw conflict("CATALOG_ATTRIBUTE_TREE_VERSION_CONFLICT",
                   "属性树已被其他管理员更新，请刷新后重试", Json{{"currentVersion", current}});
  }
  if (!nodes.is_array()) throw badRequest("VALIDATION_FAILED", "nodes 必须是列表");
  TreeWriter writer{db, gameRowId, {}, {}, {}, {}};
  {
    // Loads every stored node of the game so write can tell updates from unknown ids and check
    // that codes are unchanged.
    auto st = db.prepare("SELECT id, document_id, code FROM attribute_nodes WHERE game_id = ?");
    st.bindAll(gameRowId);
    while (st.next()) {
      writer.existing[st.text("document_id")] = st.integer("id");
      writer.existingCodes[st.text("document_id")] = st.text("code");
    }
  }
  // The node count before the save, kept for the audit entry.
  const auto before = writer.existing.size();
  for (const auto& node : nodes) writer.write(node, std::nullopt);
  // seenNodes only ever holds stored ids, each once, so equal sizes mean every stored node
  // appeared. For example, 5 stored nodes with 4 of them sent plus 2 new ones gives 4 against 5
  // and is refused.
  if (writer.seenNodes.size() != writer.existing.size()) {
    throw unprocessable("CATALOG_ATTRIBUTE_TREE_INCOMPLETE",
                        "保存的属性树缺少已有属性节点；删除属性请使用删除操作");
  }
  // Null option links are stored as an empty list.
  db.run("UPDATE games SET attribute_option_links = ? WHERE id = ?",
         (optionLinks.is_null() ? Json::array() : optionLinks).dump(), gameRowId);
  bumpTreeVersion(db, gameRowId, expectedVersion, scope.nowMs);
  // Counted after writing, so it includes the nodes inserted by this save.
  const auto after = db.scalar("SELECT COUNT(*) FROM attribute_nodes WHERE game_id = ?", gameRowId);
  recordAudit(
      db, scope.actorId, scope.actorName,
      AuditEntry{"CATALOG", "ATTRIBUTE_TREE_SAVED", "game", gameId, std::nullopt,
                 Json{{"configVersion", expectedVersion},
                      {"nodeCount", static_cast<std::int64_t>(before)}},
                 Json{{"configVersion", expectedVersion + 1}, {"nodeCount", after.value_or(0)}}},
      scope.requestId, scope.nowMs);
  // The game row was found above, so the read returns the fresh tree with its new version.
  return *readAttributeTree(reader, gameId);
}

// Refuses when the node is not in this game or when any package or service type depends on it or a
// descendant; otherwise it deletes the node, bumps the version and records the reason.
void deleteAttributeNode(CommandScope scope, const std::string& gameId, const std::string& nodeId,
                         const std::string& reason) {
  auto& db = scope.db;
  const auto gameRowId = gameRow(db, gameId);
  auto node = db.prepare(
      "SELECT id, name, code FROM attribute_nodes WHERE document_id = ? AND game_id = ?");
  node.bindAll(nodeId, gameRowId);
  if (!node.next()) {
    throw notFound("CATALOG_ATTRIBUTE_NOT_FOUND", "属性节点不存在或已被删除",
                   Json{{"attributeId", nodeId}});
  }
  // The recursive query starts from the bound row id and repeatedly adds children, giving the node
  // and all of its descendants.
  const auto subtree = R"sql(WITH RECURSIVE subtree(id) AS (
  SELECT ? UNION ALL SELECT n.id FROM attribute_nodes n JOIN subtree s ON n.parent_id = s.id))sql";
  const auto rowId = node.integer("id");
  // Each dependency is counted once however many nodes of the subtree it touches.
  const auto packages = db.scalar(std::string(subtree) +
                                      " SELECT COUNT(DISTINCT package_id) FROM package_attributes "
                                      "WHERE node_id IN (SELECT id FROM subtree)",
                                  rowId)
                            .value_or(0);
  const auto types =
      db.scalar(std::string(subtree) +
                    " SELECT COUNT(DISTINCT service_type_id) FROM "
                    "attribute_service_types WHERE node_id IN (SELECT id FROM subtree)",
                rowId)
          .value_or(0);
  // Either count above zero refuses the delete, with both numbers given in the message and the
  // details.
  if (packages + types > 0) {
    throw conflict("CATALOG_ATTRIBUTE_IN_USE",
                   "属性或其子属性仍被 " + std::to_string(packages) + " 种套餐、" +
                       std::to_string(types) + " 个服务类型依赖，不能删除；请先解除绑定",
                   Json{{"packages", packages}, {"serviceTypes", types}});
  }
  // Read just before the delete; bumpTreeVersion then fails if another save moved the version in
  // between.
  const auto version = treeVersion(db, gameRowId);
  // The subtree, its options and the providers' qualifications for it go (cascades).
  db.run("DELETE FROM attribute_nodes WHERE id = ?", rowId);
  bumpTreeVersion(db, gameRowId, version, scope.nowMs);
  // The audit keeps the deleted node's name and code, since the row itself is gone.
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "ATTRIBUTE_DELETED", "game-attribute", nodeId, reason,
                         Json{{"name", node.text("name")},
                              {"code", node.text("code")},
                              {"configVersion", version}},
                         Json{{"configVersion", version + 1}}},
              scope.requestId, scope.nowMs);
}

}  // namespace krov::devapi::catalog
