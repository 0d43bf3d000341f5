#include "catalog/attribute_tree_store.h"

#include <algorithm>
#include <map>
#include <vector>

namespace krov::devapi::catalog {
namespace {

Json parsed(const std::string& text, Json fallback) {
  auto value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

Json fileRef(const Reader& reader, const std::optional<std::string>& fileId) {
  if (!fileId) return nullptr;
  return {{"documentId", *fileId}, {"url", reader.fileUrl(fileId)}};
}

Json fileRefs(const Reader& reader, const std::string& idsText) {
  Json out = Json::array();
  for (const auto& id : parsed(idsText, Json::array())) {
    if (id.is_string()) out.push_back(fileRef(reader, id.get<std::string>()));
  }
  return out;
}

}  // namespace

std::optional<Json> readAttributeTree(const Reader& reader, const std::string& gameId) {
  auto game = reader.db.prepare(
      "SELECT id, attribute_config_version, attribute_option_links FROM games "
      "WHERE document_id = ?");
  game.bindAll(gameId);
  if (!game.next()) return std::nullopt;
  const auto gameRowId = game.integer("id");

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
  const auto depthOf = [&](std::int64_t id) {
    int d = 0;
    for (auto at = nodes[id].parent; at; at = nodes[*at].parent) ++d;
    return d;
  };
  for (const auto id : order) depth[id] = depthOf(id);
  std::vector<std::int64_t> deepestFirst = order;
  std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
                   [&](auto a, auto b) { return depth[a] > depth[b]; });
  std::map<std::int64_t, std::vector<std::int64_t>> childrenOf;
  for (const auto id : order) {
    if (nodes[id].parent) childrenOf[*nodes[id].parent].push_back(id);
  }
  for (const auto id : deepestFirst) {
    for (const auto child : childrenOf[id]) {
      nodes[id].json["children"].push_back(std::move(nodes[child].json));
    }
  }
  Json roots = Json::array();
  for (const auto id : order) {
    if (!nodes[id].parent) roots.push_back(std::move(nodes[id].json));
  }
  return Json{{"nodes", std::move(roots)},
              {"configVersion", game.integer("attribute_config_version")},
              {"optionLinks", parsed(game.text("attribute_option_links"), Json::array())}};
}

}  // namespace krov::devapi::catalog
