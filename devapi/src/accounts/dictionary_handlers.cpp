/*
 * Serves the data dictionary API: listing and reading dictionaries, creating and editing them, and
 * adding, editing, re-statusing and reordering their items. Reads need dictionary.read or
 * dictionary.manage, and every write needs dictionary.manage. Dictionary-level writes go through
 * Command on kDictionariesTable, refuse a locked dictionary, and check the dictionary's
 * expectedVersion; item edits and status changes check only the item's own version, resolving the
 * item to its rowid in kItemsTable. Each write re-reads the result and records an audit entry with
 * before and after summaries.
 */
#include <algorithm>
#include <map>
#include <set>

#include "accounts/dictionary_rules.h"
#include "accounts/dictionary_store.h"
#include "accounts/rbac.h"
#include "app.h"
#include "http/envelope.h"
#include "store/where.h"

namespace krov::devapi {
namespace {

// Reading needs either permission, so a manager can read without holding dictionary.read.
const auto kReader = Access::anyOf({"dictionary.read", "dictionary.manage"});
const auto kManager = Access::allOf({"dictionary.manage"});

// Items are versioned on their own and addressed by their row.
const VersionedTable kItemsTable{"dictionary_items",
                                 "rowid",
                                 "",
                                 "DICTIONARY_ITEM_NOT_FOUND",
                                 "字典项不存在",
                                 "DICTIONARY_VERSION_CONFLICT",
                                 "字典项已被其他管理员修改，请刷新后重试"};

Result listDictionaries(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  SqlWhere where;
  if (auto keyword = ctx.request.queryValue("keyword"); keyword && !trim(*keyword).empty()) {
    const auto like = "%" + trim(*keyword) + "%";
    where.add("d.code LIKE ? OR d.name LIKE ?", {like, like});
  }
  if (auto source = ctx.request.queryValue("source"); source && !source->empty()) {
    where.add("d.source = ?", {*source});
  }
  if (auto status = ctx.request.queryValue("status"); status && !status->empty()) {
    where.add("d.status = ?", {*status});
  }
  // The count and the page share the same filter so the total matches what paging walks through.
  auto count = ctx.db.prepare("SELECT COUNT(*) AS total FROM dictionaries d" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  // Codes are gathered first and each dictionary is then rebuilt through findDictionary, so list
  // items have the same shape as the detail response.
  auto st = ctx.db.prepare("SELECT d.code FROM dictionaries d" + where.sql() +
                           " ORDER BY d.sort_order, d.code LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  std::vector<std::string> codes;
  while (st.next()) codes.push_back(st.text("code"));
  Json items = Json::array();
  for (const auto& code : codes) items.push_back(*findDictionary(ctx.db, code));
  return Result::of(std::move(items), pageMeta(page, total));
}

Result dictionaryDetail(Context& ctx) {
  auto dictionary = findDictionary(ctx.db, ctx.param("code"));
  if (!dictionary) throw notFound("DICTIONARY_NOT_FOUND", "字典不存在", Json{{"code", ctx.param("code")}});
  return Result::of(std::move(*dictionary));
}

std::int64_t sortOrder(const BodyFields& f) {
  const auto& raw = f.raw("sortOrder");
  // A missing, non-integer, negative or above 1,000,000,000 value all fail; 0 is allowed.
  if (!raw.is_number_integer() || raw.get<std::int64_t>() < 0 || raw.get<std::int64_t>() > 1'000'000'000) {
    throw badRequest("VALIDATION_ERROR", "排序值必须是大于等于 0 的整数", Json{{"field", "sortOrder"}});
  }
  return raw.get<std::int64_t>();
}

std::optional<std::string> optionalDescription(const BodyFields& f, const char* text) {
  // The 8000-byte read cap bounds the input before descriptionProblem applies the limit named in
  // the caller's message; a blank description becomes nullopt.
  auto description = f.optionalString("description", 8000);
  if (!description) return std::nullopt;
  auto trimmed = trim(*description);
  if (auto problem = descriptionProblem(trimmed, text)) throw *problem;
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string audiencesOf(const BodyFields& f) {
  const auto audiences = stringList(f, "audiences", 8, 32);
  if (auto problem = audiencesProblem(audiences)) throw *problem;
  // The audiences list is stored as its JSON array text.
  return Json(audiences).dump();
}

template <typename Problem>
void require(const std::optional<Problem>& problem) {
  if (problem) throw *problem;
}

Json definitionSummary(const Json& d) {
  return Json{{"name", d["name"]},         {"description", d["description"]},
              {"status", d["status"]},     {"audiences", d["audiences"]},
              {"sortOrder", d["sortOrder"]}, {"version", d["version"]}};
}

Json itemSummary(const Json& item) {
  return Json{{"value", item["value"]}, {"label", item["label"]},   {"description", item["description"]},
              {"color", item["color"]}, {"extra", item["extra"]},   {"sortOrder", item["sortOrder"]},
              {"status", item["status"]}, {"version", item["version"]}};
}

Result createDictionary(Context& ctx) {
  BodyFields f(ctx.body, {"code", "name", "description", "audiences", "sortOrder", "reason"});
  auto& db = ctx.db;
  const auto reason = requireReason(f);
  auto code = trim(f.requiredString("code", 200));
  // The code is upper-cased before validation and the duplicate check, so "abc" and "ABC" collide
  // as the same code.
  std::transform(code.begin(), code.end(), code.begin(), ::toupper);
  require(dictionaryCodeProblem(code));
  const auto name = trim(f.requiredString("name", 400));
  require(dictionaryNameProblem(name));
  const auto description = optionalDescription(f, "说明最多 1000 个字");
  const auto audiences = audiencesOf(f);
  const auto order = sortOrder(f);
  if (db.scalar("SELECT 1 FROM dictionaries WHERE code = ?", code)) {
    throw unprocessable("DICTIONARY_CODE_EXISTS", "字典编码已存在", Json{{"field", "code"}});
  }
  const auto now = ctx.app.clock().nowMs();
  db.run(
      "INSERT INTO dictionaries (code, name, description, source, status, audiences, sort_order, "
      "version, updated_at) VALUES (?,?,?,'OPEN','ENABLED',?,?,1,?)",
      code, name, description.value_or(""), audiences, order, now);
  auto created = *findDictionary(db, code);
  recordAudit(db, ctx.user(),
              AuditEntry{"DICTIONARY", "DICTIONARY_CREATED", "dictionary", code, reason, nullptr,
                         definitionSummary(created)},
              ctx.requestId, now);
  return Result::of(std::move(created));
}

Result updateDictionary(Context& ctx) {
  BodyFields f(ctx.body, {"name", "description", "audiences", "status", "sortOrder",
                          "expectedVersion", "reason"});
  Command command(ctx.commandScope(), kDictionariesTable, ctx.param("code"));
  const auto before = command.load(findDictionary);
  // The lock is checked before the reason and version, so a locked dictionary is refused whatever
  // the body holds.
  command.require(lockedRefusal(before["mutable"]));
  const auto reason = command.reason(f, 5, 3000);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  const auto name = trim(f.requiredString("name", 400));
  require(dictionaryNameProblem(name));
  const auto description = optionalDescription(f, "说明最多 1000 个字");
  const auto audiences = audiencesOf(f);
  const auto status = f.requiredString("status", 16);
  // Only ENABLED and DISABLED are accepted here, unlike item statuses, which go through
  // itemStatusRefusal.
  if (status != "ENABLED" && status != "DISABLED") {
    throw badRequest("VALIDATION_ERROR", "字典状态无效", Json{{"field", "status"}});
  }
  const auto order = sortOrder(f);
  // Every editable field is replaced, so fields left out of the body are either rejected by their
  // validators or cleared.
  command.update("name = ?, description = ?, audiences = ?, status = ?, sort_order = ?, "
                 "updated_at = ?",
                 name, description.value_or(""), audiences, status, order, command.scope().nowMs);
  auto after = command.load(findDictionary);
  command.audit(AuditEntry{"DICTIONARY", "DICTIONARY_UPDATED", "dictionary", "", reason,
                           definitionSummary(before), definitionSummary(after)});
  return Result::of(std::move(after));
}

struct ItemFields {
  std::string label;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::string extra;
  std::int64_t sortOrder = 0;
};

ItemFields readItemFields(const BodyFields& f) {
  ItemFields out;
  out.label = trim(f.requiredString("label", 400));
  require(itemLabelProblem(out.label));
  out.description = optionalDescription(f, "字典项说明最多 1000 个字");
  // A blank color leaves the field unset, stored as NULL; otherwise it is trimmed, validated and
  // upper-cased, so "#ff00aa" is stored as "#FF00AA".
  if (auto color = f.optionalString("color", 32); color && !trim(*color).empty()) {
    auto value = trim(*color);
    require(colorProblem(value));
    std::transform(value.begin(), value.end(), value.begin(), ::toupper);
    out.color = value;
  }
  out.sortOrder = sortOrder(f);
  const auto& extra = f.raw("extra");
  // A missing extra is stored as an empty object "{}", and whatever is stored is checked by
  // extraProblem first.
  const Json object = extra.is_null() ? Json::object() : extra;
  require(extraProblem(object));
  out.extra = object.dump();
  return out;
}

Result createItem(Context& ctx) {
  BodyFields f(ctx.body, {"value", "label", "description", "color", "extra", "sortOrder",
                          "reason", "expectedVersion"});
  Command command(ctx.commandScope(), kDictionariesTable, ctx.param("code"));
  const auto before = command.load(findDictionary);
  command.require(lockedRefusal(before["mutable"]));
  const auto reason = command.reason(f, 5, 3000);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  const auto value = trim(f.requiredString("value", 200));
  require(itemValueProblem(value));
  const auto item = readItemFields(f);
  // The dictionary's version is checked, not any item's, because the item does not exist yet.
  const auto code = command.key();
  // The same value can't appear twice in one dictionary; values are trimmed but not case-folded,
  // so "a" and "A" are distinct.
  if (command.db().scalar("SELECT 1 FROM dictionary_items WHERE code = ? AND value = ?", code,
                          value)) {
    throw unprocessable("DICTIONARY_ITEM_EXISTS", "字典值已存在", Json{{"field", "value"}});
  }
  // Touching the dictionary row ties the new item to the dictionary's versioned write, so a
  // concurrent change to the same dictionary meets the version check.
  command.update("updated_at = ?", command.scope().nowMs);
  command.db().run(
      "INSERT INTO dictionary_items (code, value, label, description, color, extra, status, "
      "sort_order, version) VALUES (?,?,?,?,?,?,'DRAFT',?,1)",
      code, value, item.label, item.description, item.color, item.extra, item.sortOrder);
  auto created = *findDictionaryItem(command.db(), code, value);
  command.audit(AuditEntry{"DICTIONARY", "DICTIONARY_ITEM_CREATED", "dictionary-item",
                           code + ":" + value, reason, nullptr, itemSummary(created)});
  return Result::of(std::move(created));
}

// An item change: the dictionary must be open; the item's own version is checked.
struct ItemCommand {
  Command command;
  Json before;
  std::string reason;
};

// The dictionary's existence and lock are checked before the item is looked up, so a missing
// dictionary reports DICTIONARY_NOT_FOUND even when the item is also missing.
ItemCommand beginItemCommand(Context& ctx, const BodyFields& f) {
  const auto code = ctx.param("code");
  const auto value = ctx.param("value");
  const auto dictionary = findDictionary(ctx.db, code);
  if (!dictionary) throw notFound("DICTIONARY_NOT_FOUND", "字典不存在", Json{{"code", code}});
  if (auto locked = lockedRefusal((*dictionary)["mutable"])) throw *locked;
  const auto row =
      ctx.db.scalar("SELECT rowid FROM dictionary_items WHERE code = ? AND value = ?", code, value);
  if (!row) {
    throw notFound("DICTIONARY_ITEM_NOT_FOUND", "字典项不存在", Json{{"value", value}});
  }
  // The item is addressed by its rowid, while the loader below ignores that key and finds the item
  // by code and value.
  Command command(ctx.commandScope(), kItemsTable, std::to_string(*row));
  auto reason = command.reason(f, 5, 3000);
  auto before = command.load([&](Database& db, const std::string&) {
    return findDictionaryItem(db, code, value);
  });
  // Only the item's version is checked; a concurrent change to another item or to the dictionary
  // does not refuse this one.
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  return {std::move(command), std::move(before), std::move(reason)};
}

Result updateItem(Context& ctx) {
  BodyFields f(ctx.body, {"label", "description", "color", "extra", "sortOrder", "reason",
                          "expectedVersion"});
  auto [command, before, reason] = beginItemCommand(ctx, f);
  const auto item = readItemFields(f);
  const auto code = ctx.param("code");
  const auto value = ctx.param("value");
  // The value is the item's identity and is never changed here; every other field is replaced from
  // the body.
  command.update("label = ?, description = ?, color = ?, extra = ?, sort_order = ?", item.label,
                 item.description, item.color, item.extra, item.sortOrder);
  auto after = *findDictionaryItem(command.db(), code, value);
  command.audit(AuditEntry{"DICTIONARY", "DICTIONARY_ITEM_UPDATED", "dictionary-item",
                           code + ":" + value, reason, itemSummary(before), itemSummary(after)});
  return Result::of(std::move(after));
}

Result changeItemStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "expectedVersion", "reason"});
  auto [command, before, reason] = beginItemCommand(ctx, f);
  const auto to = f.requiredString("status", 16);
  // itemStatusRefusal decides which transitions from the current status are allowed.
  command.require(itemStatusRefusal(before["status"], to));
  const auto code = ctx.param("code");
  const auto value = ctx.param("value");
  command.update("status = ?", to);
  auto after = *findDictionaryItem(command.db(), code, value);
  command.audit(AuditEntry{"DICTIONARY", "DICTIONARY_ITEM_STATUS_CHANGED", "dictionary-item",
                           code + ":" + value, reason, Json{{"status", before["status"]}},
                           Json{{"status", after["status"]}}});
  return Result::of(std::move(after));
}

Result reorderItems(Context& ctx) {
  BodyFields f(ctx.body, {"items", "expectedVersion", "reason"});
  Command command(ctx.commandScope(), kDictionariesTable, ctx.param("code"));
  const auto before = command.load(findDictionary);
  command.require(lockedRefusal(before["mutable"]));
  const auto reason = command.reason(f, 5, 3000);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  const auto& raw = f.raw("items");
  std::map<std::string, std::int64_t> order;
  const auto invalid = [] {
    return badRequest("VALIDATION_ERROR", "排序须包含字典的全部字典项，每项一次",
                      Json{{"field", "items"}});
  };
  if (!raw.is_array()) throw invalid();
  for (const auto& entry : raw) {
    // Each entry must be exactly {value, sortOrder} with a string value and a non-negative
    // integer; any extra key makes the size differ from 2.
    if (!entry.is_object() || !entry.contains("value") || !entry["value"].is_string() ||
        !entry.contains("sortOrder") || !entry["sortOrder"].is_number_integer() ||
        entry["sortOrder"].get<std::int64_t>() < 0 || entry.size() != 2) {
      throw invalid();
    }
    // A value sent twice fails even if both entries carry the same sortOrder.
    if (!order.emplace(entry["value"].get<std::string>(), entry["sortOrder"].get<std::int64_t>())
             .second) {
      throw invalid();
    }
  }
  std::set<std::string> current;
  for (const auto& item : before["items"]) current.insert(item["value"].get<std::string>());
  std::set<std::string> sent;
  for (const auto& [value, _] : order) sent.insert(value);
  // The sent values must equal the dictionary's current items exactly: with items A and B, sending
  // only A, or A, B and C, is refused.
  if (sent != current) throw invalid();

  command.update("updated_at = ?", command.scope().nowMs);
  for (const auto& item : before["items"]) {
    const auto value = item["value"].get<std::string>();
    // at() can't throw here because the sets were just proven equal.
    const auto next = order.at(value);
    // Only items whose order actually moves are written and get their version bumped, so resending
    // the current order changes no item.
    if (next == item["sortOrder"].get<std::int64_t>()) continue;
    command.db().run(
        "UPDATE dictionary_items SET sort_order = ?, version = version + 1 "
        "WHERE code = ? AND value = ?",
        next, command.key(), value);
  }
  auto after = command.load(findDictionary);
  // The audit stores each order as a value-to-sortOrder map, e.g. {"A": 1, "B": 2} before and
  // {"A": 2, "B": 1} after a swap.
  Json beforeOrder = Json::object(), afterOrder = Json::object();
  for (const auto& item : before["items"]) beforeOrder[item["value"].get<std::string>()] = item["sortOrder"];
  for (const auto& item : after["items"]) afterOrder[item["value"].get<std::string>()] = item["sortOrder"];
  command.audit(AuditEntry{"DICTIONARY", "DICTIONARY_ITEMS_REORDERED", "dictionary", "", reason,
                           Json{{"sortOrder", beforeOrder}}, Json{{"sortOrder", afterOrder}}});
  return Result::of(std::move(after));
}

}  // namespace

void registerDictionaryAdministrationHandlers(App& app) {
  auto& d = app.dispatcher();
  // Each read route takes kReader and each write route takes kManager.
  d.add("dictionariesList", {kReader, listDictionaries});
  d.add("dictionariesGet", {kReader, dictionaryDetail});
  d.add("dictionariesCreate", {kManager, createDictionary});
  d.add("dictionariesUpdate", {kManager, updateDictionary});
  d.add("dictionariesCreateItem", {kManager, createItem});
  d.add("dictionariesUpdateItem", {kManager, updateItem});
  d.add("dictionariesUpdateItemStatus", {kManager, changeItemStatus});
  d.add("dictionariesReorderItems", {kManager, reorderItems});
}

}  // namespace krov::devapi
