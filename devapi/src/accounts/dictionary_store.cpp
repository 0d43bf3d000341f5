/*
 * Reads dictionaries and their items from the database into the JSON shape the administration
 * returns, and seeds the dictionaries that operators may edit. findDictionary builds the
 * dictionary record, then attaches its ordered items, each shaped by itemJson. findDictionaryItem
 * reuses the same column list and shaping for a single item. kDictionariesTable describes the
 * dictionaries table and its not-found and version-conflict failures for the versioned-table
 * helpers.
 */
#include "accounts/dictionary_store.h"

#include "accounts/dictionary_rules.h"
#include "core/iso_time.h"

namespace krov::devapi {

const VersionedTable kDictionariesTable{"dictionaries",
                                        "code",
                                        "code",
                                        "DICTIONARY_NOT_FOUND",
                                        "字典不存在",
                                        "DICTIONARY_VERSION_CONFLICT",
                                        "字典已被其他管理员修改，请刷新后重试"};

namespace {

Json itemJson(const Statement& row) {
  // Parsed without exceptions, so a malformed or non-object extra column reads as {} instead of
  // failing the whole read.
  auto extra = Json::parse(row.text("extra"), nullptr, false);
  if (extra.is_discarded() || !extra.is_object()) extra = Json::object();
  return Json{{"value", row.text("value")},
              {"label", row.text("label")},
              {"description", orNull(row.optText("description"))},
              {"color", orNull(row.optText("color"))},
              {"extra", std::move(extra)},
              {"sortOrder", row.integer("sort_order")},
              {"status", row.text("status")},
              {"version", row.integer("version")}};
}

constexpr const char* kItemColumns =
    "SELECT value, label, description, color, extra, sort_order, status, version "
    "FROM dictionary_items";

}  // namespace

std::optional<Json> findDictionary(Database& db, const std::string& code) {
  Json dictionary;
  {
    auto st = db.prepare(
        "SELECT code, name, description, source, status, audiences, sort_order, version, "
        "updated_at FROM dictionaries WHERE code = ?");
    st.bindAll(code);
    // The statement is scoped to its own block so it is destroyed before the item query is
    // prepared.
    if (!st.next()) return std::nullopt;
    const auto description = st.text("description");
    auto audiences = Json::parse(st.text("audiences"), nullptr, false);
    // A stored audiences value that is not a JSON array falls back to ["ADMIN"].
    if (!audiences.is_array()) audiences = Json::array({"ADMIN"});
    dictionary = Json{{"code", st.text("code")},
                      {"name", st.text("name")},
                      {"description", description.empty() ? Json(nullptr) : Json(description)},
                      {"source", st.text("source")},
                      {"mutable", st.text("source") == "OPEN"},
                      {"status", st.text("status")},
                      {"audiences", std::move(audiences)},
                      {"sortOrder", st.integer("sort_order")},
                      {"version", st.integer("version")},
                      {"updatedAt", isoFromMs(st.integer("updated_at"))}};
  }
  Json items = Json::array();
  // Items come ordered by sort_order with ties broken by value, and itemCount is the number of
  // rows read.
  auto st = db.prepare(std::string(kItemColumns) + " WHERE code = ? ORDER BY sort_order, value");
  st.bindAll(code);
  while (st.next()) items.push_back(itemJson(st));
  dictionary["itemCount"] = items.size();
  dictionary["items"] = std::move(items);
  return dictionary;
}

std::optional<Json> findDictionaryItem(Database& db, const std::string& code,
                                       const std::string& value) {
  auto st = db.prepare(std::string(kItemColumns) + " WHERE code = ? AND value = ?");
  st.bindAll(code, value);
  if (!st.next()) return std::nullopt;
  return itemJson(st);
}

void openDescriptiveDictionaries(Database& db, std::int64_t nowMs) {
  for (const auto& code : openDictionaryCodes()) {
    // Marks the four open codes OPEN; a code with no row stays absent, since the UPDATE then
    // matches nothing.
    db.run("UPDATE dictionaries SET source = 'OPEN' WHERE code = ?", code);
  }
  struct OwnItem {
    const char* value;
    const char* label;
    const char* color;
  };
  struct Own {
    const char* code;
    const char* name;
    const char* description;
    std::vector<OwnItem> items;
  };
  const Own own[] = {
      {"CUSTOMER_SERVICE_TAG",
       "客服会话标签",
       "客服在会话中标记的诉求类别，供会话检索与统计。",
       {{"PRICE_INQUIRY", "价格咨询", "#3B82F6"},
        {"PROGRESS_INQUIRY", "进度询问", "#10B981"},
        {"COMPLAINT", "投诉反馈", "#F43F5E"}}},
      {"OWNER_FEEDBACK_TOPIC",
       "老板反馈主题",
       "老板提交反馈时选择的主题。",
       {{"SERVICE_QUALITY", "服务质量", "#8B5CF6"},
        {"APP_EXPERIENCE", "使用体验", "#0EA5E9"},
        {"OTHER", "其他反馈", "#64748B"}}},
  };
  for (const auto& d : own) {
    // A dictionary that already exists is skipped with its items untouched, which makes repeated
    // runs add nothing.
    if (db.scalar("SELECT 1 FROM dictionaries WHERE code = ?", d.code)) continue;
    db.run(
        "INSERT INTO dictionaries (code, name, description, source, status, audiences, "
        "sort_order, version, updated_at) VALUES (?,?,?,'OPEN','ENABLED',?,?,1,?)",
        d.code, d.name, d.description, std::string(R"(["ADMIN","OWNER"])"), 100, nowMs);
    int order = 0;
    for (const auto& item : d.items) {
      db.run(
          "INSERT INTO dictionary_items (code, value, label, color, status, sort_order) "
          "VALUES (?,?,?,?,'ENABLED',?)",
          d.code, item.value, item.label, item.color, order);
      // Items get sort orders 0, 10 and 20 in list order, leaving gaps between them.
      order += 10;
    }
  }
}

}  // namespace krov::devapi
