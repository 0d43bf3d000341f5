/*
 * Fills an empty store with a fixed demo catalog and binds the first providers to parts of it.
 * seedCatalog inserts games, then service types, then game-type links, then attribute nodes in
 * array order, then packages with their bindings and order fields. Each seed refers to others by
 * 1-based array index, and the code turns that index into an internal id by looking up the fixed
 * document id. seedProviderBindings runs on its own and reads service_providers, so it inserts
 * nothing until provider rows and a catalog with the matching codes exist.
 */
#include "catalog/catalog_seed.h"

#include <array>
#include <string>
#include <vector>

namespace krov::devapi::catalog {
namespace {

// Fixed document ids, so tests can name seeded records.
std::string seededId(const char* prefix, int n) {
  // Zeros go in after the two-character prefix until the id is 24 long. For example,
  // seededId("ga", 1) is "ga", then 21 zeros, then "1". The prefix must be at least two characters
  // long, because the zeros are inserted at position 2.
  std::string s = std::string(prefix) + std::to_string(n);
  while (s.size() < 24) s.insert(2, "0");
  return s;
}

struct GameSeed {
  const char* code;
  const char* name;
  const char* status;
  bool featured;
  const char* intro;
};

struct TypeSeed {
  const char* code;
  const char* name;
  const char* status;
  const char* intro;
};

struct NodeSeed {
  int game;    // 1-based
  int parent;  // 1-based node, 0 for a root
  const char* code;
  const char* name;
  const char* selectionMode;
  bool required;
  const char* matching;
  int serviceType;  // 1-based, 0 for none
};

struct PackageSeed {
  const char* code;
  const char* name;
  const char* status;
  std::int64_t priceMinor;
  std::int64_t minutes;
  std::int64_t rateBps;
  // 1-based indices into the game, node and service-type seeds; an empty list leaves that binding
  // out.
  std::vector<int> games, nodes, types;
};

// Returns 0 when no row has that document id, and a link row would then carry the id 0.
std::int64_t idOf(Database& db, const char* table, const std::string& documentId) {
  return db.scalar(std::string("SELECT id FROM ") + table + " WHERE document_id = ?", documentId)
      .value_or(0);
}

}  // namespace

void seedCatalog(Database& db, std::int64_t nowMs) {
  // Any existing game skips the whole seed, including types and packages, so running it again adds
  // nothing.
  if (db.scalar("SELECT COUNT(*) FROM games").value_or(0) > 0) return;
  const std::array games = {
      GameSeed{"honor-of-kings", "王者荣耀", "ENABLED", true,
               "5V5 王者峡谷公平对战，排位上分、巅峰赛护航与娱乐陪玩。"},
      GameSeed{"league-of-legends", "英雄联盟", "ENABLED", false, "召唤师峡谷排位与教学服务。"},
      GameSeed{"peacekeeper-elite", "和平精英", "ENABLED", false, nullptr},
      GameSeed{"valorant", "无畏契约", "ENABLED", false, "战术射击排位代练。"},
      GameSeed{"naraka", "永劫无间", "DISABLED", false, nullptr}};
  const std::array types = {
      TypeSeed{"rank-boost", "段位代练", "ENABLED", "按目标段位交付的代练服务。"},
      TypeSeed{"companion", "娱乐陪玩", "ENABLED", "按小时计费的陪玩服务。"},
      TypeSeed{"escort", "上分护航", "ENABLED", nullptr},
      TypeSeed{"coaching", "技术教学", "DISABLED", "一对一复盘与技巧教学，暂停接单。"}};
  // n is the 1-based index that the seed references use, and it also yields each document id and a
  // sort order of 10, 20, 30 and so on.
  int n = 0;
  for (const auto& g : games) {
    ++n;
    db.run(
        "INSERT INTO games (document_id, code, name, intro, status, featured, sort_order, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        seededId("ga", n), g.code, g.name,
        g.intro ? std::optional<std::string>(g.intro) : std::nullopt, g.status, g.featured,
        static_cast<std::int64_t>(n * 10), nowMs);
  }
  n = 0;
  for (const auto& t : types) {
    ++n;
    db.run(
        "INSERT INTO service_types (document_id, code, name, intro, status, sort_order, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        seededId("st", n), t.code, t.name,
        t.intro ? std::optional<std::string>(t.intro) : std::nullopt, t.status,
        static_cast<std::int64_t>(n * 10), nowMs);
  }
  // Each call queries the store by fixed document id, so the link inserts below depend on the
  // games and types already being inserted.
  const auto game = [&](int i) { return idOf(db, "games", seededId("ga", i)); };
  const auto type = [&](int i) { return idOf(db, "service_types", seededId("st", i)); };
  // The disabled coaching type stays bound to a game; the disabled game has none.
  const std::array<std::pair<int, int>, 7> gameTypes = {
      {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 4}, {3, 3}, {4, 1}}};
  for (const auto& [g, t] : gameTypes) {
    db.run("INSERT INTO game_service_types (game_id, service_type_id) VALUES (?, ?)", game(g),
           type(t));
  }

  // A parent index may only refer to an earlier entry, because the insert reads nodeIds[parent -
  // 1], and that id must already be pushed.
  const std::array nodes = {
      NodeSeed{1, 0, "ranked", "排位赛", "GROUP", false, "INFORMATIONAL", 0},
      NodeSeed{1, 1, "peak_match", "巅峰赛", "SINGLE", true, "MATCH_REQUIRED", 1},
      NodeSeed{1, 2, "peak_2000", "巅峰 2000 分以上", "SINGLE", false, "MATCH_REQUIRED", 3},
      NodeSeed{1, 1, "star_to_king", "星耀冲王者", "SINGLE", false, "INFORMATIONAL", 1},
      NodeSeed{1, 0, "casual", "娱乐模式", "GROUP", false, "INFORMATIONAL", 0},
      NodeSeed{1, 5, "simulator", "王者模拟战", "MULTIPLE", false, "INFORMATIONAL", 2},
      NodeSeed{2, 0, "summoners_rift", "召唤师峡谷", "GROUP", false, "INFORMATIONAL", 0},
      NodeSeed{2, 7, "solo_duo", "单双排", "SINGLE", true, "MATCH_REQUIRED", 1},
      NodeSeed{3, 0, "classic", "经典模式", "GROUP", false, "INFORMATIONAL", 0},
      NodeSeed{3, 9, "erangel", "海岛地图", "SINGLE", false, "INFORMATIONAL", 3},
      NodeSeed{3, 9, "sanhok", "雨林地图", "SINGLE", false, "INFORMATIONAL", 0}};
  n = 0;
  std::vector<std::int64_t> nodeIds;
  for (const auto& node : nodes) {
    ++n;
    db.run(
        "INSERT INTO attribute_nodes (document_id, game_id, parent_id, code, name, "
        "selection_mode, required_on_custom_order, matching_behavior, status, sort_order) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'ENABLED', ?)",
        seededId("an", n), game(node.game),
        node.parent ? std::optional(nodeIds[static_cast<std::size_t>(node.parent - 1)])
                    : std::nullopt,
        node.code, node.name, node.selectionMode, node.required, node.matching,
        static_cast<std::int64_t>(n));
    // The id has to be read right after the node insert; the service-type link insert that follows
    // would otherwise become the last inserted row.
    nodeIds.push_back(db.lastInsertId());
    if (node.serviceType) {
      db.run("INSERT INTO attribute_service_types (node_id, service_type_id) VALUES (?, ?)",
             nodeIds.back(), type(node.serviceType));
    }
  }

  // Prices are in minor units and rates in basis points; node indices refer to the array above, so
  // 4 is star_to_king and {2, 3} is peak_match with peak_2000.
  const std::vector<PackageSeed> packages = {
      {"HOK_STAR_TO_KING", "星耀到王者 · 单段位", "ENABLED", 8800, 720, 2000, {1}, {4}, {1}},
      {"HOK_COMPANION_HOUR", "王者陪玩 · 1 小时", "ENABLED", 4500, 60, 1500, {1}, {6}, {2}},
      {"HOK_PEAK_ESCORT", "巅峰赛护航 · 5 局", "ENABLED", 12000, 180, 2000, {1}, {2, 3}, {3}},
      {"LOL_DIAMOND_PROMO", "钻石晋级赛 · 包过", "ENABLED", 16800, 600, 2000, {2}, {8}, {1}},
      {"LOL_JUNGLE_COACHING", "打野思路教学 · 2 小时", "DISABLED", 19900, 120, 1000, {2}, {}, {4}},
      {"PUBG_ISLAND_ESCORT", "吃鸡上分护航 · 10 局", "ENABLED", 9900, 300, 1800, {3}, {10}, {3}},
      {"VAL_GOLD_TO_PLAT", "黄金到铂金 · 单段位", "ENABLED", 13800, 900, 2000, {4}, {}, {1}},
      {"GENERAL_VOICE_CHAT", "全平台语音陪聊 · 1 小时", "ENABLED", 3000, 60, 1000, {}, {}, {}}};
  n = 0;
  for (const auto& p : packages) {
    ++n;
    // The default settlement uses integer division at each step. For HOK_STAR_TO_KING it is 8800 *
    // 8000 / 10000 = 7040, then 7040 * 8 / 10 = 5632. Odd-numbered packages allow a designated
    // provider, and every third package gets a restriction note.
    db.run(
        "INSERT INTO packages (document_id, package_code, name, summary, status, price_minor, "
        "estimated_duration_minutes, cost_deduction_rate_bps, default_settlement_minor, "
        "allow_designated_provider, sort_order, service_content, delivery_standard, "
        "restriction_note, owner_preparation, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        seededId("pk", n), p.code, p.name, std::string(p.name) + "，专业打手按约定交付。", p.status,
        p.priceMinor, p.minutes, p.rateBps, p.priceMinor * (10000 - p.rateBps) / 10000 * 8 / 10,
        n % 2 == 1, static_cast<std::int64_t>(n * 10), std::string("打手按套餐说明完成：") + p.name,
        std::string("完成后提交结算截图与对局记录"),
        n % 3 == 0 ? std::optional<std::string>("不承接封号风险账号") : std::nullopt,
        std::optional<std::string>("下单前请完成实名认证并关闭二次验证"), nowMs);
    const auto packageId = db.lastInsertId();
    for (int g : p.games) {
      db.run("INSERT INTO package_games (package_id, game_id) VALUES (?, ?)", packageId, game(g));
    }
    for (int node : p.nodes) {
      db.run("INSERT INTO package_attributes (package_id, node_id) VALUES (?, ?)", packageId,
             nodeIds[static_cast<std::size_t>(node - 1)]);
    }
    for (int t : p.types) {
      db.run("INSERT INTO package_service_types (package_id, service_type_id) VALUES (?, ?)",
             packageId, type(t));
    }
    // The order fields whose values the seeded orders hold.
    struct FieldSeed {
      const char* key;
      const char* label;
      const char* type;
      bool required, sensitive;
    };
    const std::array fields = {FieldSeed{"gameServer", "游戏区服", "TEXT", true, false},
                               FieldSeed{"gameAccount", "游戏账号", "TEXT", true, true},
                               FieldSeed{"gamePassword", "账号密码", "PASSWORD", true, true},
                               FieldSeed{"contactPhone", "联系电话", "TEXT", false, true},
                               FieldSeed{"rankScreenshot", "当前段位截图", "IMAGE", false, false}};
    std::int64_t order = 0;
    for (const auto& f : fields) {
      db.run(
          "INSERT INTO package_fields (document_id, package_id, field_key, label, field_type, "
          "required, sensitive, sort_order, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          seededId("pf", n * 10 + static_cast<int>(order)), packageId, f.key, f.label, f.type,
          f.required, f.sensitive, order, nowMs);
      ++order;
    }
  }
}

void seedProviderBindings(Database& db) {
  // Skipped when any provider already has a game binding.
  if (db.scalar("SELECT COUNT(*) FROM provider_games").value_or(0) > 0) return;
  std::vector<std::int64_t> providers;
  {
    // Takes at most the three lowest provider ids; with no providers nothing is bound. The block
    // ends the statement's lifetime before the inserts run.
    auto st = db.prepare("SELECT id FROM service_providers ORDER BY id LIMIT 3");
    while (st.next()) providers.push_back(st.integer("id"));
  }
  for (const auto provider : providers) {
    // INSERT … SELECT matches by code, so a code that is not in the store adds no row instead of
    // failing.
    db.run(
        "INSERT INTO provider_games (provider_id, game_id) SELECT ?, id FROM games WHERE "
        "code IN ('honor-of-kings', 'league-of-legends')",
        provider);
    db.run(
        "INSERT INTO provider_service_types (provider_id, service_type_id) SELECT ?, id FROM "
        "service_types WHERE code IN ('rank-boost', 'coaching')",
        provider);
    db.run(
        "INSERT INTO provider_attributes (provider_id, node_id) SELECT ?, id FROM "
        "attribute_nodes WHERE code IN ('peak_match', 'solo_duo')",
        provider);
  }
}

}  // namespace krov::devapi::catalog
