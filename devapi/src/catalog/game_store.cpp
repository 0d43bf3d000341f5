/*
 * Lists, reads, creates, updates, enables or disables, and deletes games. Reads go through
 * kColumns and readGames, which build each game's JSON from its row and then fill in service
 * types, packages and root attribute nodes with one grouped query per relation. Commands other
 * than create run through Command with kGames in the same order: load with findGame, check the
 * expected version, apply refusals, write, reload, and record an audit entry. readGameInput
 * validates and normalizes a request body before createGame or updateGame use it.
 */
#include "catalog/game_store.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "catalog/catalog_rules.h"
#include "core/ids.h"
#include "http/body_fields.h"
#include "store/where.h"

namespace krov::devapi::catalog {

// Gives Command the table, key column, id field name, and the codes and messages for a missing
// game and a version conflict.
const VersionedTable kGames{"games",
                            "document_id",
                            "gameId",
                            "CATALOG_GAME_NOT_FOUND",
                            "游戏商品不存在或已不可访问",
                            "CATALOG_GAME_VERSION_CONFLICT",
                            "游戏商品已被其他操作更新，请刷新后重试"};

namespace {

constexpr const char* kColumns = R"sql(
SELECT g.id, g.document_id, g.code, g.name, g.intro, g.icon_file_id, g.sort_order, g.featured,
  g.status, g.version, g.attribute_config_version, g.updated_at FROM games g)sql";

// readGames passes null for the three relations and fills them in afterwards.
Json gameJson(const Reader& reader, const Statement& row, Json serviceTypes, Json packages,
              Json extraAttributes) {
  return {{"documentId", row.text("document_id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"intro", orNull(row.optText("intro"))},
          {"iconFileId", orNull(row.optText("icon_file_id"))},
          {"iconUrl", reader.fileUrl(row.optText("icon_file_id"))},
          {"sortOrder", row.integer("sort_order")},
          {"featured", row.flag("featured")},
          {"status", row.text("status")},
          {"version", row.integer("version")},
          {"attributeConfigVersion", row.integer("attribute_config_version")},
          {"serviceTypes", std::move(serviceTypes)},
          {"packages", std::move(packages)},
          {"extraAttributes", std::move(extraAttributes)}};
}

// The games of `st` (already bound) with what each relates to, one query per relation.
Json readGames(const Reader& reader, Statement& st) {
  // ids and games stay index-aligned, so games[i] belongs to ids[i]; the output keeps the
  // statement's row order.
  std::vector<std::int64_t> ids;
  std::vector<Json> games;
  while (st.next()) {
    ids.push_back(st.integer("id"));
    games.push_back(gameJson(reader, st, nullptr, nullptr, nullptr));
  }
  auto types = groupByOwner(reader.db,
                            "SELECT gst.game_id AS owner_id, t.document_id, t.name, t.status "
                            "FROM game_service_types gst JOIN service_types t ON "
                            "t.id = gst.service_type_id WHERE gst.game_id IN (?) "
                            "ORDER BY t.sort_order, t.id",
                            ids, namedRef);
  auto packages = groupByOwner(reader.db,
                               "SELECT pg.game_id AS owner_id, p.document_id, p.name, p.status "
                               "FROM package_games pg JOIN packages p ON p.id = pg.package_id "
                               "WHERE pg.game_id IN (?) ORDER BY p.sort_order, p.id",
                               ids, namedRef);
  // Only root nodes, those with a null parent_id, appear as extraAttributes.
  auto attributes = groupByOwner(reader.db,
                                 "SELECT n.game_id AS owner_id, n.document_id, n.name, n.status "
                                 "FROM attribute_nodes n WHERE n.game_id IN (?) AND "
                                 "n.parent_id IS NULL ORDER BY n.sort_order, n.id",
                                 ids, namedRef);
  Json out = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& game = games[i];
    game["serviceTypes"] = std::move(types[ids[i]]);
    game["packages"] = std::move(packages[ids[i]]);
    game["extraAttributes"] = std::move(attributes[ids[i]]);
    out.push_back(std::move(game));
  }
  return out;
}

std::string lowerTrimmed(const std::string& text) {
  // Trims first, then lower-cases byte by byte; the cast to unsigned char keeps tolower defined
  // for bytes above 127. " Honor-Of-Kings " becomes "honor-of-kings".
  auto out = trim(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<std::string> blankAsNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = trim(*text);
  // Text made only of whitespace counts as absent.
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// Audit snapshots hold only the editable fields and the status, leaving out the version and the
// relations.
Json auditView(const Json& game) {
  return {{"code", game["code"]},        {"name", game["name"]},
          {"intro", game["intro"]},      {"iconFileId", game["iconFileId"]},
          {"status", game["status"]},    {"sortOrder", game["sortOrder"]},
          {"featured", game["featured"]}};
}

}  // namespace

GamePage listGames(const Reader& reader, const GameFilter& filter, const PageRequest& page) {
  SqlWhere where;
  // One pattern binds both placeholders, and ESCAPE '\' lets backslash-escaped % and _ match
  // literally in the name or the code.
  if (filter.keyword) {
    const auto pattern = containsPattern(*filter.keyword);
    where.add(R"sql(g.name LIKE ? ESCAPE '\' OR g.code LIKE ? ESCAPE '\')sql", {pattern, pattern});
  }
  if (filter.status) where.add("g.status = ?", {*filter.status});
  // The total counts every matching game, not only this page, using the same filter values.
  auto count = reader.db.prepare("SELECT COUNT(*) AS total FROM games g" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = reader.db.prepare(std::string(kColumns) + where.sql() +
                              " ORDER BY g.sort_order, g.id LIMIT ? OFFSET ?");
  // The values passed are the filter values followed by the page size and offset, in the order of
  // LIMIT ? OFFSET ?.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  return {readGames(reader, st), total};
}

std::optional<Json> findGame(const Reader& reader, const std::string& documentId) {
  auto st = reader.db.prepare(std::string(kColumns) + " WHERE g.document_id = ?");
  st.bindAll(documentId);
  auto games = readGames(reader, st);
  // An empty result means no game has that document id.
  if (games.empty()) return std::nullopt;
  return std::move(games[0]);
}

GameInput readGameInput(const Json& body) {
  BodyFields f(body,
               {"code", "name", "intro", "iconFileId", "sortOrder", "featured", "expectedVersion"});
  GameInput input;
  // A missing code becomes "" and fails validation. Lower-casing happens before validation, so
  // "HOK-2" is accepted and stored as "hok-2".
  input.code = lowerTrimmed(f.optionalString("code", 200).value_or(""));
  if (!validCatalogCode(input.code)) {
    throw unprocessable("CATALOG_CODE_INVALID",
                        "商品编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位");
  }
  input.name = trim(f.optionalString("name", 1000).value_or(""));
  // The name length is counted in code points after trimming, so 80 Chinese characters pass.
  const auto nameLength = codePointCount(input.name);
  if (nameLength < 1 || nameLength > 80) {
    throw unprocessable("CATALOG_NAME_INVALID", "游戏名称需填写 1-80 个字");
  }
  input.iconFileId = blankAsNull(f.optionalString("iconFileId", 64));
  const auto intro = f.optionalString("intro", 20000);
  // The intro's length is checked before trimming; blank text then becomes null.
  if (intro && codePointCount(*intro) > 1000) {
    throw unprocessable("CATALOG_INTRO_TOO_LONG", "游戏简介不能超过 1000 个字");
  }
  input.intro = blankAsNull(intro);
  // sortOrder must be present and lie between 0 and the int32 maximum.
  input.sortOrder = f.requiredInteger("sortOrder", 0, std::numeric_limits<std::int32_t>::max());
  input.featured = f.optionalBool("featured", false);
  return input;
}

Json createGame(const Reader& reader, CommandScope scope, const GameInput& input) {
  auto& db = scope.db;
  // Codes are unique across all games whatever their status, and this check runs before the icon
  // is checked.
  if (db.scalar("SELECT COUNT(*) FROM games WHERE code = ?", input.code).value_or(0) > 0) {
    throw conflict("CATALOG_GAME_CODE_EXISTS", "商品编码已存在，请换一个编码");
  }
  if (input.iconFileId) requireCatalogImage(db, *input.iconFileId);
  const auto documentId = newDocumentId();
  // A new game always starts DISABLED; enabling goes through changeGameStatus, which requires an
  // enabled service type.
  db.run(
      "INSERT INTO games (document_id, code, name, intro, icon_file_id, sort_order, featured, "
      "status, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'DISABLED', ?)",
      documentId, input.code, input.name, input.intro, input.iconFileId, input.sortOrder,
      input.featured, scope.nowMs);
  // Reloads the game so the answer and the audit carry the values the store assigned, such as the
  // version.
  auto game = *findGame(reader, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "GAME_CREATED", "game", documentId, std::nullopt, nullptr,
                         auditView(game)},
              scope.requestId, scope.nowMs);
  return game;
}

Json updateGame(const Reader& reader, CommandScope scope, const std::string& documentId,
                const GameInput& input, std::optional<std::int64_t> expectedVersion) {
  Command command(scope, kGames, documentId);
  const auto find = [&](Database&, const std::string& id) { return findGame(reader, id); };
  const auto before = command.load(find);
  const auto version = before["version"].get<std::int64_t>();
  // Without an expectedVersion, the current version is used, so the check passes.
  command.expectVersion(expectedVersion.value_or(version), version);
  // The normalized code must equal the stored one, so the body has to repeat it unchanged.
  if (input.code != before["code"].get<std::string>()) {
    throw unprocessable("CATALOG_CODE_IMMUTABLE", "商品编码创建后不可修改");
  }
  // A null iconFileId skips the check, and COALESCE in the update then keeps the stored icon, so
  // this update never clears the icon.
  if (input.iconFileId) requireCatalogImage(scope.db, *input.iconFileId);
  // An empty icon field keeps the current icon.
  command.update(
      "name = ?, intro = ?, icon_file_id = COALESCE(?, icon_file_id), sort_order = ?, "
      "featured = ?, updated_at = ?",
      input.name, input.intro, input.iconFileId, input.sortOrder, input.featured,
      command.scope().nowMs);
  auto after = command.load(find);
  command.audit(AuditEntry{"CATALOG", "GAME_UPDATED", "game", "", std::nullopt, auditView(before),
                           auditView(after)});
  return after;
}

Json changeGameStatus(const Reader& reader, CommandScope scope, const std::string& documentId,
                      const std::string& to, const std::string& reason,
                      std::optional<std::int64_t> expectedVersion) {
  Command command(scope, kGames, documentId);
  const auto find = [&](Database&, const std::string& id) { return findGame(reader, id); };
  const auto before = command.load(find);
  const auto version = before["version"].get<std::int64_t>();
  command.expectVersion(expectedVersion.value_or(version), version);
  // Refuses a target other than ENABLED or DISABLED, or one equal to the current status.
  command.require(statusChangeRefusal(before["status"].get<std::string>(), to));
  // Counts enabled service types bound to the game directly or to any of its attribute nodes at
  // any depth. Each type row is counted once, even when it is bound both ways.
  const auto enabledTypes = scope.db.scalar(
      R"sql(SELECT COUNT(*) FROM service_types t WHERE t.status = 'ENABLED' AND (
  t.id IN (SELECT service_type_id FROM game_service_types gst JOIN games g ON g.id = gst.game_id
           WHERE g.document_id = ?)
  OR t.id IN (SELECT service_type_id FROM attribute_service_types ast
              JOIN attribute_nodes n ON n.id = ast.node_id JOIN games g ON g.id = n.game_id
              WHERE g.document_id = ?)))sql",
      documentId, documentId);
  // Disabling always passes; enabling is refused when the count is zero, which is the case for the
  // seeded disabled game.
  command.require(gameEnableRefusal(to, enabledTypes.value_or(0)));
  command.update("status = ?, updated_at = ?", to, command.scope().nowMs);
  auto after = command.load(find);
  command.audit(AuditEntry{"CATALOG", "GAME_STATUS_CHANGED", "game", "", reason,
                           Json{{"status", before["status"]}}, Json{{"status", after["status"]}}});
  return after;
}

void deleteGame(const Reader& reader, CommandScope scope, const std::string& documentId,
                const std::string& reason) {
  Command command(scope, kGames, documentId);
  const auto find = [&](Database&, const std::string& id) { return findGame(reader, id); };
  const auto before = command.load(find);
  // Only orders block deletion; packages and tree nodes that refer to the game do not.
  const auto orders = scope.db.scalar(
      "SELECT COUNT(*) FROM orders WHERE game_id = (SELECT id FROM games WHERE document_id = ?)",
      documentId);
  command.require(referencedByOrdersRefusal("CATALOG_GAME_IN_USE", "该游戏", orders.value_or(0)));
  // The tree, the game's service-type, package and provider bindings go with it (cascades).
  scope.db.run("DELETE FROM games WHERE document_id = ?", documentId);
  // The before view comes from the earlier load; there is no after view because the row is gone.
  command.audit(
      AuditEntry{"CATALOG", "GAME_DELETED", "game", "", reason, auditView(before), nullptr});
}

}  // namespace krov::devapi::catalog
