/*
 * Stores platform service types and their bindings to games and attribute nodes. Reads go through
 * kColumns and readServiceTypes, which turn each row into JSON with its package count and then
 * fill in game and node references with one grouped query each. createServiceType inserts
 * directly. Update, status change and delete run through a Command over kServiceTypes that loads
 * the current row, checks its version where asked and writes an audit entry. bindTo replaces a
 * type's game and node bindings as a whole on create and update.
 */
#include "catalog/service_type_store.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "catalog/catalog_rules.h"
#include "core/ids.h"
#include "http/body_fields.h"
#include "store/where.h"

namespace krov::devapi::catalog {

// Table description handed to each Command: the table, its key column, the id name, and the
// not-found and version-conflict codes with their messages.
const VersionedTable kServiceTypes{"service_types",
                                   "document_id",
                                   "serviceTypeId",
                                   "CATALOG_SERVICE_TYPE_NOT_FOUND",
                                   "服务类型不存在或已被删除",
                                   "CATALOG_SERVICE_TYPE_VERSION_CONFLICT",
                                   "服务类型已被其他操作更新，请刷新后重试"};

namespace {

// Shared column list with no WHERE clause, so callers append their own filter; package_count is a
// correlated count over package_service_types for each row.
constexpr const char* kColumns = R"sql(
SELECT t.id, t.document_id, t.code, t.name, t.intro, t.sort_order, t.status, t.version,
  (SELECT COUNT(*) FROM package_service_types pst WHERE pst.service_type_id = t.id)
    AS package_count
FROM service_types t)sql";

Json nameRef(const Statement& row) {
  return {{"documentId", row.text("document_id")}, {"name", row.text("name")}};
}

// Reads all rows first, then runs two grouped queries over the collected ids instead of one query
// per row. Items keep the statement's order, so the caller's ORDER BY decides the output order.
Json readServiceTypes(Database& db, Statement& st) {
  std::vector<std::int64_t> ids;
  std::vector<Json> items;
  while (st.next()) {
    ids.push_back(st.integer("id"));
    items.push_back({{"documentId", st.text("document_id")},
                     {"code", st.text("code")},
                     {"name", st.text("name")},
                     {"intro", orNull(st.optText("intro"))},
                     {"sortOrder", st.integer("sort_order")},
                     {"status", st.text("status")},
                     {"version", st.integer("version")},
                     {"packageCount", st.integer("package_count")}});
  }
  auto games = groupByOwner(db,
                            "SELECT gst.service_type_id AS owner_id, g.document_id, g.name "
                            "FROM game_service_types gst JOIN games g ON g.id = gst.game_id "
                            "WHERE gst.service_type_id IN (?) ORDER BY g.sort_order, g.id",
                            ids, nameRef);
  auto nodes = groupByOwner(db,
                            "SELECT ast.service_type_id AS owner_id, n.document_id, n.name "
                            "FROM attribute_service_types ast JOIN attribute_nodes n ON "
                            "n.id = ast.node_id WHERE ast.service_type_id IN (?) "
                            "ORDER BY n.game_id, n.sort_order, n.id",
                            ids, nameRef);
  Json out = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& item = items[i];
    Json gameIds = Json::array(), attributeIds = Json::array();
    // Each id list is copied from the references before those references are moved into the item
    // below, so these lines must stay ahead of the moves.
    for (const auto& g : games[ids[i]]) gameIds.push_back(g["documentId"]);
    for (const auto& n : nodes[ids[i]]) attributeIds.push_back(n["documentId"]);
    item["gameIds"] = std::move(gameIds);
    item["games"] = std::move(games[ids[i]]);
    item["attributeIds"] = std::move(attributeIds);
    item["attributes"] = std::move(nodes[ids[i]]);
    out.push_back(std::move(item));
  }
  return out;
}

// Lowercases ASCII only; the cast to unsigned char keeps bytes above 0x7f out of tolower's
// undefined range.
std::string lowerTrimmed(const std::string& text) {
  auto out = trim(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Replaces the type's bindings wholesale, so an empty list clears that set. Both id lists are
// resolved before the deletes, so an unknown game or node document throws while the old bindings
// are still in place.
void bindTo(Database& db, std::int64_t typeId, const ServiceTypeInput& input) {
  const auto games = idsOfDocuments(db, "games", input.gameIds, "CATALOG_GAME_NOT_FOUND",
                                    "挂载的游戏不存在或已被删除");
  const auto nodes =
      idsOfDocuments(db, "attribute_nodes", input.attributeIds, "CATALOG_ATTRIBUTE_NOT_FOUND",
                     "挂载的属性节点不存在或已被删除");
  db.run("DELETE FROM game_service_types WHERE service_type_id = ?", typeId);
  db.run("DELETE FROM attribute_service_types WHERE service_type_id = ?", typeId);
  for (const auto game : games) {
    db.run("INSERT INTO game_service_types (game_id, service_type_id) VALUES (?, ?)", game, typeId);
  }
  for (const auto node : nodes) {
    db.run("INSERT INTO attribute_service_types (node_id, service_type_id) VALUES (?, ?)", node,
           typeId);
  }
}

// Subset recorded as before and after in audit entries; version, packageCount and the game and
// node name lists are not included.
Json auditView(const Json& type) {
  return {{"code", type["code"]},
          {"name", type["name"]},
          {"intro", type["intro"]},
          {"status", type["status"]},
          {"sortOrder", type["sortOrder"]},
          {"gameIds", type["gameIds"]},
          {"attributeIds", type["attributeIds"]}};
}

std::int64_t internalId(Database& db, const std::string& documentId) {
  return db.scalar("SELECT id FROM service_types WHERE document_id = ?", documentId).value_or(0);
}

}  // namespace

ServiceTypePage listServiceTypes(Database& db, const ServiceTypeFilter& filter,
                                 const PageRequest& page) {
  SqlWhere where;
  // The same contains pattern is bound twice, once for name and once for code, with backslash as
  // the LIKE escape.
  if (filter.keyword) {
    const auto pattern = containsPattern(*filter.keyword);
    where.add(R"sql(t.name LIKE ? ESCAPE '\' OR t.code LIKE ? ESCAPE '\')sql", {pattern, pattern});
  }
  if (filter.status) where.add("t.status = ?", {*filter.status});
  if (filter.gameId) {
    where.add(
        "t.id IN (SELECT gst.service_type_id FROM game_service_types gst JOIN games g ON "
        "g.id = gst.game_id WHERE g.document_id = ?)",
        {*filter.gameId});
  }
  // The count uses the same filter without paging, so total is the number of matches across all
  // pages, or 0 if the count yields no row.
  auto count = db.prepare("SELECT COUNT(*) AS total FROM service_types t" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = db.prepare(std::string(kColumns) + where.sql() +
                       " ORDER BY t.sort_order, t.id LIMIT ? OFFSET ?");
  // Paging values go after the filter values, matching the LIMIT and OFFSET placeholders at the
  // end of the SQL. Ordering by sort_order then id keeps pages stable when sort orders tie.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  return {readServiceTypes(db, st), total};
}

std::optional<Json> findServiceType(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kColumns) + " WHERE t.document_id = ?");
  st.bindAll(documentId);
  auto found = readServiceTypes(db, st);
  if (found.empty()) return std::nullopt;
  return std::move(found[0]);
}

ServiceTypeInput readServiceTypeInput(const Json& body) {
  BodyFields f(
      body, {"code", "name", "intro", "sortOrder", "gameIds", "attributeIds", "expectedVersion"});
  ServiceTypeInput input;
  // Code is trimmed and lowercased before validation, so " Peiwan " is stored as "peiwan". A
  // missing code becomes an empty string and fails validCatalogCode.
  input.code = lowerTrimmed(f.optionalString("code", 200).value_or(""));
  if (!validCatalogCode(input.code)) {
    throw unprocessable("CATALOG_CODE_INVALID",
                        "服务编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位（如: "
                        "meng-gong, peiwan）");
  }
  input.name = trim(f.optionalString("name", 1000).value_or(""));
  // Length counts code points, not bytes, so an 80-character Chinese name passes although its
  // UTF-8 takes more than 80 bytes.
  const auto nameLength = codePointCount(input.name);
  if (nameLength < 1 || nameLength > 80) {
    throw unprocessable("CATALOG_NAME_INVALID", "服务名称需填写 1-80 个字");
  }
  const auto intro = f.optionalString("intro", 20000);
  // The 1000 limit is checked on the untrimmed text; an intro that is blank after trimming stays
  // unset and is stored as null.
  if (intro && codePointCount(*intro) > 1000) {
    throw unprocessable("CATALOG_INTRO_TOO_LONG", "服务简介不能超过 1000 个字");
  }
  if (intro && !trim(*intro).empty()) input.intro = trim(*intro);
  input.sortOrder = f.requiredInteger("sortOrder", 0, std::numeric_limits<std::int32_t>::max());
  input.gameIds = stringList(f.has("gameIds") ? f.raw("gameIds") : Json(), "gameIds");
  input.attributeIds =
      stringList(f.has("attributeIds") ? f.raw("attributeIds") : Json(), "attributeIds");
  return input;
}

Json createServiceType(CommandScope scope, const ServiceTypeInput& input) {
  auto& db = scope.db;
  if (db.scalar("SELECT COUNT(*) FROM service_types WHERE code = ?", input.code).value_or(0) > 0) {
    throw conflict("CATALOG_SERVICE_TYPE_CODE_EXISTS", "服务编码已存在，请换一个编码");
  }
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO service_types (document_id, code, name, intro, sort_order, status, "
      "updated_at) VALUES (?, ?, ?, ?, ?, 'ENABLED', ?)",
      documentId, input.code, input.name, input.intro, input.sortOrder, scope.nowMs);
  // lastInsertId must be read right after the service_types insert, before bindTo adds any binding
  // rows.
  bindTo(db, db.lastInsertId(), input);
  // Reloads so the returned JSON and the audit snapshot include bindings and package count; the
  // new row has no prior state, so the audit before value is null.
  auto created = *findServiceType(db, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "SERVICE_TYPE_CREATED", "service-type", documentId,
                         std::nullopt, nullptr, auditView(created)},
              scope.requestId, scope.nowMs);
  return created;
}

Json updateServiceType(CommandScope scope, const std::string& documentId,
                       const ServiceTypeInput& input, std::optional<std::int64_t> expectedVersion) {
  Command command(scope, kServiceTypes, documentId);
  const auto before = command.load(findServiceType);
  const auto version = before["version"].get<std::int64_t>();
  // Without an expected version the current one is compared with itself, so the conflict check
  // passes.
  command.expectVersion(expectedVersion.value_or(version), version);
  // The body must carry the existing code; it is validated like a new one but can't change.
  if (input.code != before["code"].get<std::string>()) {
    throw unprocessable("CATALOG_CODE_IMMUTABLE", "业务编码创建后不可修改");
  }
  command.update("name = ?, intro = ?, sort_order = ?, updated_at = ?", input.name, input.intro,
                 input.sortOrder, command.scope().nowMs);
  bindTo(scope.db, internalId(scope.db, documentId), input);
  auto after = command.load(findServiceType);
  command.audit(AuditEntry{"CATALOG", "SERVICE_TYPE_UPDATED", "service-type", "", std::nullopt,
                           auditView(before), auditView(after)});
  return after;
}

Json changeServiceTypeStatus(CommandScope scope, const std::string& documentId,
                             const std::string& to, const std::string& reason,
                             std::optional<std::int64_t> expectedVersion) {
  Command command(scope, kServiceTypes, documentId);
  const auto before = command.load(findServiceType);
  const auto version = before["version"].get<std::int64_t>();
  command.expectVersion(expectedVersion.value_or(version), version);
  // statusChangeRefusal judges the move from the current status to the target, and command.require
  // applies its verdict before any write.
  command.require(statusChangeRefusal(before["status"].get<std::string>(), to));
  command.update("status = ?, updated_at = ?", to, command.scope().nowMs);
  auto after = command.load(findServiceType);
  command.audit(AuditEntry{"CATALOG", "SERVICE_TYPE_STATUS_CHANGED", "service-type", "", reason,
                           Json{{"status", before["status"]}}, Json{{"status", after["status"]}}});
  return after;
}

void deleteServiceType(CommandScope scope, const std::string& documentId,
                       const std::string& reason) {
  Command command(scope, kServiceTypes, documentId);
  const auto before = command.load(findServiceType);
  // Any bound game, attribute node or package blocks deletion. For 2 games, 0 nodes and 1 package
  // the sum is 3, and the conflict carries those three counts.
  const auto games = before["games"].size();
  const auto attributes = before["attributes"].size();
  const auto packages = before["packageCount"].get<std::int64_t>();
  if (games + attributes + static_cast<std::size_t>(packages) > 0) {
    throw conflict("CATALOG_SERVICE_TYPE_IN_USE",
                   "服务类型仍被 " + std::to_string(games) + " 个游戏、" +
                       std::to_string(attributes) + " 项属性及 " + std::to_string(packages) +
                       " 种套餐引用，请先解除绑定",
                   Json{{"games", games}, {"attributes", attributes}, {"packages", packages}});
  }
  // Orders are checked only after the binding check passes, counting order_facts by the type's
  // internal id.
  const auto orders = scope.db.scalar("SELECT COUNT(*) FROM order_facts WHERE service_type_id = ?",
                                      internalId(scope.db, documentId));
  command.require(
      referencedByOrdersRefusal("CATALOG_SERVICE_TYPE_IN_USE", "该服务类型", orders.value_or(0)));
  // Provider skill bindings do not block deletion and go with it (cascade).
  scope.db.run("DELETE FROM service_types WHERE document_id = ?", documentId);
  command.audit(AuditEntry{"CATALOG", "SERVICE_TYPE_DELETED", "service-type", "", reason,
                           auditView(before), nullptr});
}

}  // namespace krov::devapi::catalog
