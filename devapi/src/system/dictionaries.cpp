/*
 * Serves the items of named business dictionaries to any signed-in user. requestedCodes gathers
 * and cleans the codes from the query. readDictionaries then reads each dictionary and its
 * non-draft items, marking which items may be chosen. Unknown codes are collected across the whole
 * request and refused together instead of giving a partial result.
 */
#include <algorithm>
#include <set>

#include "app.h"
#include "http/body_fields.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

constexpr std::size_t kMaxCodesPerRequest = 200;

// Accepts repeated codes parameters, each comma-separated. Codes are trimmed and uppercased,
// blanks are dropped, and duplicates are kept once in first-seen order, so codes=a, b&codes=B
// gives [A, B]. Looping while pos <= size reads the segment after the last comma.
std::vector<std::string> requestedCodes(const Request& request) {
  std::vector<std::string> codes;
  std::set<std::string> seen;
  auto [b, e] = request.query.equal_range("codes");
  for (auto it = b; it != e; ++it) {
    std::size_t pos = 0;
    const auto& text = it->second;
    while (pos <= text.size()) {
      auto end = text.find(',', pos);
      if (end == std::string::npos) end = text.size();
      auto code = trim(text.substr(pos, end - pos));
      std::transform(code.begin(), code.end(), code.begin(), ::toupper);
      if (!code.empty() && seen.insert(code).second) codes.push_back(code);
      pos = end + 1;
    }
  }
  if (codes.empty()) {
    throw badRequest("VALIDATION_ERROR", "请指定要读取的字典编码", Json{{"field", "codes"}});
  }
  // The 200 cap applies after duplicates are removed.
  if (codes.size() > kMaxCodesPerRequest) {
    throw badRequest("VALIDATION_ERROR", "一次最多读取 200 个字典",
                     Json{{"field", "codes"}, {"max", kMaxCodesPerRequest}});
  }
  return codes;
}

Result readDictionaries(Context& ctx) {
  const auto codes = requestedCodes(ctx.request);
  auto& db = ctx.db;
  Json missing = Json::array();
  Json dictionaries = Json::array();
  for (const auto& code : codes) {
    std::string name;
    bool enabled = false;
    {
      // A disabled dictionary is still served, so the values already recorded keep their labels.
      auto st = db.prepare("SELECT name, status FROM dictionaries WHERE code = ?");
      st.bindAll(code);
      if (!st.next()) {
        missing.push_back(code);
        continue;
      }
      name = st.text("name");
      enabled = st.text("status") == "ENABLED";
    }
    Json items = Json::array();
    // Drafts are not served; disabled items are, but cannot be chosen for new data.
    auto st = db.prepare(
        "SELECT value, label, color, description, status FROM dictionary_items "
        "WHERE code = ? AND status <> 'DRAFT' ORDER BY sort_order, value");
    st.bindAll(code);
    while (st.next()) {
      // An item is selectable only when both it and its dictionary are enabled.
      Json item{{"value", st.text("value")},
                {"label", st.text("label")},
                {"selectable", enabled && st.text("status") == "ENABLED"}};
      if (auto color = st.optText("color")) item["color"] = *color;
      if (auto description = st.optText("description")) item["description"] = *description;
      items.push_back(std::move(item));
    }
    dictionaries.push_back(Json{{"code", code}, {"name", name}, {"items", std::move(items)}});
  }
  if (!missing.empty()) {
    throw notFound("DICTIONARY_NOT_FOUND", "字典不存在", Json{{"codes", missing}});
  }
  return Result::of(Json{{"dictionaries", std::move(dictionaries)}});
}

}  // namespace

void registerDictionaryHandlers(App& app) {
  app.dispatcher().add("businessSemanticsDictionaries", {Access::signedIn(), readDictionaries});
}

}  // namespace krov::devapi
