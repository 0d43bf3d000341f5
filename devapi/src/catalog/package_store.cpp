/*
 * Stores catalog packages and each package's order fields. Reads share kColumns and readPackages,
 * which turn package rows into JSON and attach the bound games, attribute nodes and service types
 * using one batched query per binding kind. Writes check input first (readPackageInput,
 * readField), then change the row, then rewrite bindings through bindPackage. Updates, status
 * changes and deletions of a package go through a Command over kPackages, which loads the package,
 * compares versions and records the audit entry. Each order-field change also raises the owning
 * package's version, and every change records an audit entry.
 */
#include "catalog/package_store.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "catalog/catalog_rules.h"
#include "core/ids.h"
#include "http/body_fields.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::catalog {
namespace {

// Describes the packages table to Command: the key column, the path parameter name, and the
// not-found and version-conflict errors it raises for this table.
const VersionedTable kPackages{"packages",
                               "document_id",
                               "packageId",
                               "CATALOG_PACKAGE_NOT_FOUND",
                               "套餐不存在或已被删除",
                               "CATALOG_PACKAGE_VERSION_CONFLICT",
                               "套餐配置已被其他管理员更新，请刷新后重试"};

// Upper bound for integer inputs such as duration, sort order and expectedConfigVersion: int32
// max, held as int64 so it can be passed to requiredInteger.
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// Shared SELECT that every package read appends its WHERE or ORDER clause to;
// completed_order_count is a correlated subquery, so it is evaluated for each returned package
// row.
constexpr const char* kColumns = R"sql(
SELECT p.id, p.document_id, p.package_code, p.name, p.summary, p.cover_file_id, p.status,
  p.version, p.price_minor, p.estimated_duration_minutes, p.cost_deduction_rate_bps,
  p.default_settlement_minor, p.allow_designated_provider, p.sort_order, p.service_content,
  p.delivery_standard, p.restriction_note, p.owner_preparation,
  (SELECT COUNT(*) FROM orders o WHERE o.package_id = p.id AND o.status = 'COMPLETED')
    AS completed_order_count
FROM packages p)sql";

// Row mapper for groupByOwner: each bound game, node or service type becomes a {documentId, name}
// reference.
Json nameRef(const Statement& row) {
  return {{"documentId", row.text("document_id")}, {"name", row.text("name")}};
}

// Collects the documentId of each reference in order, e.g.
// [{documentId:"g1",name:"A"},{documentId:"g2",name:"B"}] gives ["g1","g2"].
Json idsOf(const Json& refs) {
  Json ids = Json::array();
  for (const auto& ref : refs) ids.push_back(ref["documentId"]);
  return ids;
}

// Reads every row first, keeping internal ids and item JSON in two vectors with the same index, so
// the three binding queries below each run once with all ids in IN (?) instead of once per
// package.
Json readPackages(const Reader& reader, Statement& st) {
  std::vector<std::int64_t> ids;
  std::vector<Json> items;
  while (st.next()) {
    ids.push_back(st.integer("id"));
    // Money amounts are sent as decimal strings rather than JSON numbers; optional text columns
    // become JSON null when absent.
    items.push_back({{"documentId", st.text("document_id")},
                     {"packageCode", st.text("package_code")},
                     {"name", st.text("name")},
                     {"summary", orNull(st.optText("summary"))},
                     {"coverFileId", orNull(st.optText("cover_file_id"))},
                     {"coverUrl", reader.fileUrl(st.optText("cover_file_id"))},
                     {"status", st.text("status")},
                     {"configVersion", st.integer("version")},
                     {"priceMinor", std::to_string(st.integer("price_minor"))},
                     {"estimatedDurationMinutes", st.integer("estimated_duration_minutes")},
                     {"costDeductionRateBps", st.integer("cost_deduction_rate_bps")},
                     {"defaultServiceProviderSettlementMinor",
                      std::to_string(st.integer("default_settlement_minor"))},
                     {"allowDesignatedServiceProvider", st.flag("allow_designated_provider")},
                     {"completedOrderCount", st.integer("completed_order_count")},
                     {"sortOrder", st.integer("sort_order")},
                     {"serviceContent", st.text("service_content")},
                     {"deliveryStandard", st.text("delivery_standard")},
                     {"restrictionNote", orNull(st.optText("restriction_note"))},
                     {"ownerPreparation", orNull(st.optText("owner_preparation"))}});
  }
  auto games = groupByOwner(reader.db,
                            "SELECT pg.package_id AS owner_id, g.document_id, g.name FROM "
                            "package_games pg JOIN games g ON g.id = pg.game_id WHERE "
                            "pg.package_id IN (?) ORDER BY g.sort_order, g.id",
                            ids, nameRef);
  auto nodes = groupByOwner(reader.db,
                            "SELECT pa.package_id AS owner_id, n.document_id, n.name FROM "
                            "package_attributes pa JOIN attribute_nodes n ON n.id = pa.node_id "
                            "WHERE pa.package_id IN (?) ORDER BY n.game_id, n.sort_order, n.id",
                            ids, nameRef);
  auto types = groupByOwner(reader.db,
                            "SELECT pst.package_id AS owner_id, t.document_id, t.name FROM "
                            "package_service_types pst JOIN service_types t ON "
                            "t.id = pst.service_type_id WHERE pst.package_id IN (?) "
                            "ORDER BY t.sort_order, t.id",
                            ids, nameRef);
  // For each package the id list must be built before the reference array is moved into the item,
  // since the move empties the source that idsOf reads.
  Json out = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& item = items[i];
    item["gameIds"] = idsOf(games[ids[i]]);
    item["games"] = std::move(games[ids[i]]);
    item["attributeIds"] = idsOf(nodes[ids[i]]);
    item["attributes"] = std::move(nodes[ids[i]]);
    item["serviceTypeIds"] = idsOf(types[ids[i]]);
    item["serviceTypes"] = std::move(types[ids[i]]);
    out.push_back(std::move(item));
  }
  return out;
}

// Trims optional text and turns an empty or whitespace-only result into absent, so "  " is stored
// as NULL.
std::optional<std::string> blankAsNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = trim(*text);
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// The byte cap passed to optionalString is max*4+16 so that max code points of up to four UTF-8
// bytes each still fit (max 500 allows 2016 bytes); the real limit is then checked in code points.
// The count is taken before trimming, so surrounding spaces count toward the limit.
std::optional<std::string> boundedText(const BodyFields& f, const char* name, std::size_t max,
                                       const char* message) {
  const auto text = f.optionalString(name, max * 4 + 16);
  if (text && codePointCount(*text) > max) throw unprocessable("CATALOG_PACKAGE_INVALID", message);
  return blankAsNull(text);
}

// Trims first and then counts code points, so missing, empty and whitespace-only values all fail
// the lower bound of 1.
std::string requiredText(const BodyFields& f, const char* name, std::size_t max,
                         const char* message) {
  const auto text = trim(f.optionalString(name, max * 4 + 16).value_or(""));
  const auto length = codePointCount(text);
  if (length < 1 || length > max) throw unprocessable("CATALOG_PACKAGE_INVALID", message);
  return text;
}

// Accepts a JSON integer, or a string of 1 to 15 ASCII digits (short enough that stoll cannot
// overflow). Anything else, such as "12.50", "-5" or a float, yields 0, which readPackageInput
// then rejects as not above zero.
std::int64_t priceOf(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    if (!text.empty() && text.size() <= 15 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::stoll(text);
    }
  }
  return 0;
}

// Resolves all three document id lists to row ids before touching any binding, so an unknown id
// fails the request before existing bindings are deleted.
void bindPackage(Database& db, std::int64_t packageId, const PackageInput& input) {
  const auto games = idsOfDocuments(db, "games", input.gameIds, "CATALOG_GAME_NOT_FOUND",
                                    "关联的游戏不存在或已被删除");
  const auto nodes =
      idsOfDocuments(db, "attribute_nodes", input.attributeIds, "CATALOG_ATTRIBUTE_NOT_FOUND",
                     "关联的属性节点不存在或已被删除");
  const auto types = idsOfDocuments(db, "service_types", input.serviceTypeIds,
                                    "CATALOG_SERVICE_TYPE_NOT_FOUND", "关联的服务类型不存在");
  // A disabled type already bound may stay; it cannot be newly bound.
  std::set<std::int64_t> bound;
  {
    // Existing service-type bindings are read before they are deleted; a newly created package has
    // none, so any disabled type is refused for it.
    auto st = db.prepare("SELECT service_type_id FROM package_service_types WHERE package_id = ?");
    st.bindAll(packageId);
    while (st.next()) bound.insert(st.integer("service_type_id"));
  }
  for (const auto type : types) {
    const auto enabled =
        db.scalar("SELECT COUNT(*) FROM service_types WHERE id = ? AND status = 'ENABLED'", type);
    // For example, a disabled type already bound to the package may stay in serviceTypeIds on
    // update, while adding it to another package fails.
    if (enabled.value_or(0) == 0 && !bound.count(type)) {
      throw unprocessable("CATALOG_SERVICE_TYPE_DISABLED", "已停用的服务类型不能新增关联");
    }
  }
  // Bindings are replaced wholesale: each list in the input is the complete new set, so an empty
  // list removes all bindings of that kind.
  db.run("DELETE FROM package_games WHERE package_id = ?", packageId);
  db.run("DELETE FROM package_attributes WHERE package_id = ?", packageId);
  db.run("DELETE FROM package_service_types WHERE package_id = ?", packageId);
  for (const auto id : games) {
    db.run("INSERT INTO package_games (package_id, game_id) VALUES (?, ?)", packageId, id);
  }
  for (const auto id : nodes) {
    db.run("INSERT INTO package_attributes (package_id, node_id) VALUES (?, ?)", packageId, id);
  }
  for (const auto id : types) {
    db.run("INSERT INTO package_service_types (package_id, service_type_id) VALUES (?, ?)",
           packageId, id);
  }
}

// Audit snapshots keep the id arrays but drop the derived cover URL and the name-reference arrays.
Json auditView(const Json& p) {
  Json view = p;
  view.erase("coverUrl");
  view.erase("games");
  view.erase("attributes");
  view.erase("serviceTypes");
  return view;
}

// Maps a package document id to its internal row id, raising the package 404 when there is no such
// row.
std::int64_t packageRow(Database& db, const std::string& documentId) {
  const auto id = db.scalar("SELECT id FROM packages WHERE document_id = ?", documentId);
  if (!id) throw notFound("CATALOG_PACKAGE_NOT_FOUND", "套餐不存在或已被删除");
  return *id;
}

// --- order fields ---

constexpr const char* kFieldColumns = R"sql(
SELECT f.document_id, f.field_key, f.label, f.field_type, f.required, f.sensitive,
  f.placeholder, f.help_text, f.options, f.validation_rules, f.sort_order, f.status,
  p.document_id AS package_document_id
FROM package_fields f JOIN packages p ON p.id = f.package_id)sql";

// options and validation_rules are stored as JSON text; text that fails to parse comes back as []
// or {} instead of raising an error.
Json fieldJson(const Statement& st) {
  auto parsed = [](const std::string& text, Json fallback) {
    auto value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? fallback : value;
  };
  return {{"documentId", st.text("document_id")},
          {"packageId", st.text("package_document_id")},
          {"fieldKey", st.text("field_key")},
          {"label", st.text("label")},
          {"fieldType", st.text("field_type")},
          {"required", st.flag("required")},
          {"sensitive", st.flag("sensitive")},
          {"placeholder", orNull(st.optText("placeholder"))},
          {"helpText", orNull(st.optText("help_text"))},
          {"options", parsed(st.text("options"), Json::array())},
          {"validationRules", parsed(st.text("validation_rules"), Json::object())},
          {"sortOrder", st.integer("sort_order")},
          {"status", st.text("status")}};
}

// The join with packages makes packageId in the result the package's document id, which later
// steps pass back to packageRow.
std::optional<Json> findField(Database& db, const std::string& fieldId) {
  auto st = db.prepare(std::string(kFieldColumns) + " WHERE f.document_id = ?");
  st.bindAll(fieldId);
  if (!st.next()) return std::nullopt;
  return fieldJson(st);
}

struct FieldInput {
  std::string fieldKey, label, fieldType;
  bool required = false, sensitive = false;
  std::optional<std::string> placeholder, helpText;
  Json options = Json::array(), validationRules = Json::object();
  std::int64_t sortOrder = 0;
};

[[noreturn]] void invalidField(const std::string& message) {
  throw unprocessable("CATALOG_PACKAGE_FIELD_INVALID", message);
}

// fieldKey is limited to 64 bytes, while label is limited to 100 code points after a 400-byte read
// cap; both are trimmed before the emptiness check.
FieldInput readField(const Json& body) {
  BodyFields f(body, {"fieldKey", "label", "fieldType", "required", "sensitive", "placeholder",
                      "helpText", "options", "validationRules", "sortOrder"});
  FieldInput in;
  in.fieldKey = trim(f.optionalString("fieldKey", 200).value_or(""));
  in.label = trim(f.optionalString("label", 400).value_or(""));
  if (in.fieldKey.empty() || in.label.empty() || in.fieldKey.size() > 64 ||
      codePointCount(in.label) > 100) {
    invalidField("请填写字段键和字段名称");
  }
  in.fieldType = f.requiredString("fieldType", 32);
  if (in.fieldType != "TEXT" && in.fieldType != "PASSWORD" && in.fieldType != "SINGLE_SELECT" &&
      in.fieldType != "IMAGE") {
    invalidField("字段类型只能是 TEXT、PASSWORD、SINGLE_SELECT 或 IMAGE");
  }
  in.required = f.optionalBool("required", false);
  in.sensitive = f.optionalBool("sensitive", false);
  // A PASSWORD field must be sent with sensitive=true; it is refused rather than marked sensitive
  // automatically.
  if (in.fieldType == "PASSWORD" && !in.sensitive) invalidField("密码字段必须标记为敏感信息");
  in.placeholder = blankAsNull(f.optionalString("placeholder", 1000));
  in.helpText = blankAsNull(f.optionalString("helpText", 4000));
  // Absent or null options leave the list empty. Each option must be an object with a string value
  // that is not blank and a string label, and only value and label are kept.
  if (f.has("options") && !f.raw("options").is_null()) {
    const auto& options = f.raw("options");
    if (!options.is_array()) invalidField("选项格式无效");
    std::set<std::string> values;
    for (const auto& option : options) {
      if (!option.is_object() || !option.contains("value") || !option["value"].is_string() ||
          !option.contains("label") || !option["label"].is_string() ||
          trim(option["value"].get<std::string>()).empty()) {
        invalidField("选项格式无效");
      }
      // Duplicates are found on the untrimmed value, so "a" and "a " count as different options.
      if (!values.insert(option["value"].get<std::string>()).second) {
        invalidField("单选项 value 不能重复");
      }
      in.options.push_back({{"value", option["value"]}, {"label", option["label"]}});
    }
  }
  // Only SINGLE_SELECT needs at least one option; other types may still carry options.
  if (in.fieldType == "SINGLE_SELECT" && in.options.empty()) {
    invalidField("单选字段至少需要一个选项");
  }
  // A validationRules value that is not an object is ignored and the field keeps {}; it is not an
  // error.
  if (f.has("validationRules") && f.raw("validationRules").is_object()) {
    in.validationRules = f.raw("validationRules");
  }
  in.sortOrder = f.has("sortOrder") ? f.requiredInteger("sortOrder", 0, kMaxInt) : 0;
  return in;
}

// Raising the package version on each field change makes field edits part of the package
// configVersion, so a package update sent with the older version is checked against the new one.
void bumpPackage(Database& db, std::int64_t packageId, std::int64_t nowMs) {
  db.run("UPDATE packages SET version = version + 1, updated_at = ? WHERE id = ?", nowMs,
         packageId);
}

void auditField(const CommandScope& scope, const char* action, const std::string& fieldId,
                std::optional<std::string> reason, Json before, Json after) {
  recordAudit(scope.db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", action, "package-field", fieldId, std::move(reason),
                         std::move(before), std::move(after)},
              scope.requestId, scope.nowMs);
}

}  // namespace

// Builds one WHERE clause and uses it for both the count and the page query, so total counts all
// matching packages, not just those on the page.
PackagePage listPackages(const Reader& reader, const PackageFilter& filter,
                         const PageRequest& page) {
  SqlWhere where;
  if (filter.keyword) {
    // The keyword matches inside either the name or the package code; containsPattern output is
    // matched with backslash as the LIKE escape character.
    const auto pattern = containsPattern(*filter.keyword);
    where.add(R"sql(p.name LIKE ? ESCAPE '\' OR p.package_code LIKE ? ESCAPE '\')sql",
              {pattern, pattern});
  }
  if (filter.status) where.add("p.status = ?", {*filter.status});
  if (filter.serviceTypeId) {
    where.add(
        "p.id IN (SELECT pst.package_id FROM package_service_types pst JOIN service_types t ON "
        "t.id = pst.service_type_id WHERE t.document_id = ?)",
        {*filter.serviceTypeId});
  }
  auto count = reader.db.prepare("SELECT COUNT(*) AS total FROM packages p" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = reader.db.prepare(std::string(kColumns) + where.sql() +
                              " ORDER BY p.sort_order, p.id LIMIT ? OFFSET ?");
  // LIMIT and OFFSET values are appended after the filter values, following the order of the
  // placeholders in the SQL.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  return {readPackages(reader, st), total};
}

// Reuses readPackages so a single package has the same shape as list items, bindings included.
std::optional<Json> findPackage(const Reader& reader, const std::string& documentId) {
  auto st = reader.db.prepare(std::string(kColumns) + " WHERE p.document_id = ?");
  st.bindAll(documentId);
  auto found = readPackages(reader, st);
  if (found.empty()) return std::nullopt;
  return std::move(found[0]);
}

PackageInput readPackageInput(const Json& body) {
  BodyFields f(body,
               {"allowDesignatedServiceProvider", "costDeductionRateBps", "deliveryStandard",
                "estimatedDurationMinutes", "name", "packageCode", "priceMinor", "serviceContent",
                "attributeIds", "gameIds", "serviceTypeIds", "sortOrder", "coverFileId",
                "ownerPreparation", "restrictionNote", "summary", "expectedConfigVersion"});
  PackageInput in;
  // The code is trimmed and uppercased before validation, so " ab-1 " is checked and stored as
  // "AB-1".
  in.packageCode = trim(f.optionalString("packageCode", 200).value_or(""));
  std::transform(in.packageCode.begin(), in.packageCode.end(), in.packageCode.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!validPackageCode(in.packageCode)) {
    throw unprocessable("CATALOG_PACKAGE_CODE_INVALID",
                        "套餐编码需以大写字母开头，仅含大写字母、数字、下划线和短横线，共 2-50 位");
  }
  in.name = requiredText(f, "name", 120, "套餐名称需填写 1-120 个字");
  in.coverFileId = blankAsNull(f.optionalString("coverFileId", 64));
  in.summary = boundedText(f, "summary", 500, "套餐摘要不能超过 500 个字");
  in.serviceContent = requiredText(f, "serviceContent", 10000, "服务内容需填写 1-10000 个字");
  in.deliveryStandard = requiredText(f, "deliveryStandard", 10000, "交付标准需填写 1-10000 个字");
  in.restrictionNote = boundedText(f, "restrictionNote", 5000, "限制说明不能超过 5000 个字");
  in.ownerPreparation = boundedText(f, "ownerPreparation", 5000, "老板准备事项不能超过 5000 个字");
  // A missing price gives 0 and fails the check below, so a price is required.
  in.priceMinor = f.has("priceMinor") ? priceOf(f.raw("priceMinor")) : 0;
  if (in.priceMinor <= 0) {
    throw unprocessable("CATALOG_PACKAGE_PRICE_INVALID",
                        "请输入大于 0、最多两位小数的套餐售价（价格必填）");
  }
  in.estimatedDurationMinutes = f.requiredInteger("estimatedDurationMinutes", 1, kMaxInt);
  in.costDeductionRateBps = f.requiredInteger("costDeductionRateBps", 0, 10000);
  in.sortOrder = f.requiredInteger("sortOrder", 0, kMaxInt);
  // When the flag is absent the package allows a designated service provider by default.
  in.allowDesignatedServiceProvider = f.optionalBool("allowDesignatedServiceProvider", true);
  const auto list = [&](const char* name) {
    return stringList(f.has(name) ? f.raw(name) : Json(), name);
  };
  in.gameIds = list("gameIds");
  in.attributeIds = list("attributeIds");
  in.serviceTypeIds = list("serviceTypeIds");
  // Optional here; updatePackage refuses a request that leaves it out.
  if (f.has("expectedConfigVersion")) {
    in.expectedConfigVersion = f.requiredInteger("expectedConfigVersion", 1, kMaxInt);
  }
  return in;
}

// The code is checked for uniqueness before insertion. A new package always starts DISABLED.
Json createPackage(const Reader& reader, CommandScope scope, const PackageInput& in) {
  auto& db = scope.db;
  if (db.scalar("SELECT COUNT(*) FROM packages WHERE package_code = ?", in.packageCode)
          .value_or(0) > 0) {
    throw conflict("CATALOG_PACKAGE_CODE_EXISTS", "套餐编码已存在，请换一个编码");
  }
  if (in.coverFileId) requireCatalogImage(db, *in.coverFileId);
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO packages (document_id, package_code, name, summary, cover_file_id, status, "
      "price_minor, estimated_duration_minutes, cost_deduction_rate_bps, "
      "default_settlement_minor, allow_designated_provider, sort_order, service_content, "
      "delivery_standard, restriction_note, owner_preparation, updated_at) "
      "VALUES (?, ?, ?, ?, ?, 'DISABLED', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, in.packageCode, in.name, in.summary, in.coverFileId, in.priceMinor,
      in.estimatedDurationMinutes, in.costDeductionRateBps,
      in.priceMinor * (10000 - in.costDeductionRateBps) / 10000, in.allowDesignatedServiceProvider,
      in.sortOrder, in.serviceContent, in.deliveryStandard, in.restrictionNote, in.ownerPreparation,
      scope.nowMs);
  // lastInsertId must be read right after the packages insert and before bindPackage runs its own
  // inserts.
  bindPackage(db, db.lastInsertId(), in);
  auto created = *findPackage(reader, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "PACKAGE_CREATED", "package", documentId, std::nullopt, nullptr,
                         auditView(created)},
              scope.requestId, scope.nowMs);
  return created;
}

Json updatePackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                   const PackageInput& in) {
  // Command loads the current package (404 when missing), and its load is given findPackage so
  // that before and after include bindings.
  Command command(scope, kPackages, documentId);
  const auto find = [&](Database&, const std::string& id) { return findPackage(reader, id); };
  const auto before = command.load(find);
  const auto version = before["configVersion"].get<std::int64_t>();
  if (!in.expectedConfigVersion) {
    throw badRequest("VALIDATION_FAILED", "修改套餐需要 expectedConfigVersion");
  }
  command.expectVersion(*in.expectedConfigVersion, version);
  // Compared after readPackageInput has uppercased the input, so sending the stored code in lower
  // case is accepted.
  if (in.packageCode != before["packageCode"].get<std::string>()) {
    throw unprocessable("CATALOG_CODE_IMMUTABLE", "套餐编码创建后不可修改");
  }
  if (in.coverFileId) requireCatalogImage(scope.db, *in.coverFileId);
  // COALESCE keeps the current cover when coverFileId is absent or blank, so an update cannot
  // clear a cover.
  command.update(
      "name = ?, summary = ?, cover_file_id = COALESCE(?, cover_file_id), price_minor = ?, "
      "estimated_duration_minutes = ?, cost_deduction_rate_bps = ?, "
      "allow_designated_provider = ?, sort_order = ?, service_content = ?, "
      "delivery_standard = ?, restriction_note = ?, owner_preparation = ?, updated_at = ?",
      in.name, in.summary, in.coverFileId, in.priceMinor, in.estimatedDurationMinutes,
      in.costDeductionRateBps, in.allowDesignatedServiceProvider, in.sortOrder, in.serviceContent,
      in.deliveryStandard, in.restrictionNote, in.ownerPreparation, command.scope().nowMs);
  // Bindings are rewritten after the row update, using the internal id looked up by document id.
  bindPackage(scope.db, packageRow(scope.db, documentId), in);
  auto after = command.load(find);
  command.audit(AuditEntry{"CATALOG", "PACKAGE_UPDATED", "package", "", std::nullopt,
                           auditView(before), auditView(after)});
  return after;
}

// The new code is normalised and checked the same way as in readPackageInput, and the name the
// same way as requiredText with a limit of 120; empty strings from the handler fail these checks.
Json copyPackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                 const std::string& newCode, const std::string& newName) {
  auto& db = scope.db;
  const auto source = packageRow(db, documentId);
  auto code = trim(newCode);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!validPackageCode(code)) {
    throw unprocessable("CATALOG_PACKAGE_CODE_INVALID",
                        "套餐编码需以大写字母开头，仅含大写字母、数字、下划线和短横线，共 2-50 位");
  }
  const auto name = trim(newName);
  if (codePointCount(name) < 1 || codePointCount(name) > 120) {
    throw unprocessable("CATALOG_PACKAGE_INVALID", "套餐名称需填写 1-120 个字");
  }
  if (db.scalar("SELECT COUNT(*) FROM packages WHERE package_code = ?", code).value_or(0) > 0) {
    throw conflict("CATALOG_PACKAGE_CODE_EXISTS", "套餐编码已存在，请换一个编码");
  }
  const auto copyId = newDocumentId();
  // The copy gets a new document id, the given code and name, and status DISABLED; every other
  // column listed comes from the source row, and version is not among them.
  db.run(
      "INSERT INTO packages (document_id, package_code, name, summary, cover_file_id, status, "
      "price_minor, estimated_duration_minutes, cost_deduction_rate_bps, "
      "default_settlement_minor, allow_designated_provider, sort_order, service_content, "
      "delivery_standard, restriction_note, owner_preparation, updated_at) "
      "SELECT ?, ?, ?, summary, cover_file_id, 'DISABLED', price_minor, "
      "estimated_duration_minutes, cost_deduction_rate_bps, default_settlement_minor, "
      "allow_designated_provider, sort_order, service_content, delivery_standard, "
      "restriction_note, owner_preparation, ? FROM packages WHERE id = ?",
      copyId, code, name, scope.nowMs, source);
  const auto copy = db.lastInsertId();
  // Each join table's rows are copied by INSERT ... SELECT, with the id column chosen per table
  // name.
  for (const char* table : {"package_games", "package_attributes", "package_service_types"}) {
    const std::string column = std::string(table) == "package_games"        ? "game_id"
                               : std::string(table) == "package_attributes" ? "node_id"
                                                                            : "service_type_id";
    db.run(std::string("INSERT INTO ") + table + " (package_id, " + column + ") SELECT ?, " +
               column + " FROM " + table + " WHERE package_id = ?",
           copy, source);
  }
  // Field ids are all read before any insert into package_fields, and each copied field gets its
  // own new document id while keeping the source field's status.
  auto fields = db.prepare("SELECT id FROM package_fields WHERE package_id = ? ORDER BY id");
  fields.bindAll(source);
  std::vector<std::int64_t> fieldIds;
  while (fields.next()) fieldIds.push_back(fields.integer("id"));
  for (const auto fieldId : fieldIds) {
    db.run(
        "INSERT INTO package_fields (document_id, package_id, field_key, label, field_type, "
        "required, sensitive, placeholder, help_text, options, validation_rules, sort_order, "
        "status, updated_at) SELECT ?, ?, field_key, label, field_type, required, sensitive, "
        "placeholder, help_text, options, validation_rules, sort_order, status, ? "
        "FROM package_fields WHERE id = ?",
        newDocumentId(), copy, scope.nowMs, fieldId);
  }
  auto created = *findPackage(reader, copyId);
  // The audit entry's before value records the source package id; after is the new copy.
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "PACKAGE_COPIED", "package", copyId, std::nullopt,
                         Json{{"sourcePackageId", documentId}}, auditView(created)},
              scope.requestId, scope.nowMs);
  return created;
}

Json changePackageStatus(const Reader& reader, CommandScope scope, const std::string& documentId,
                         const std::string& to, const std::string& reason) {
  Command command(scope, kPackages, documentId);
  const auto find = [&](Database&, const std::string& id) { return findPackage(reader, id); };
  const auto before = command.load(find);
  const auto version = before["configVersion"].get<std::int64_t>();
  // No expected version comes from the request here; the loaded version is passed as both expected
  // and current.
  command.expectVersion(version, version);
  // statusChangeRefusal decides whether the move from the current status to the requested one is
  // allowed.
  command.require(statusChangeRefusal(before["status"].get<std::string>(), to));
  command.update("status = ?, updated_at = ?", to, command.scope().nowMs);
  auto after = command.load(find);
  command.audit(AuditEntry{"CATALOG", "PACKAGE_STATUS_CHANGED", "package", "", reason,
                           Json{{"status", before["status"]}}, Json{{"status", after["status"]}}});
  return after;
}

void deletePackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                   const std::string& reason) {
  Command command(scope, kPackages, documentId);
  const auto find = [&](Database&, const std::string& id) { return findPackage(reader, id); };
  const auto before = command.load(find);
  // Any order that references the package, in any status, blocks deletion.
  const auto orders = scope.db.scalar(
      "SELECT COUNT(*) FROM orders WHERE package_id = (SELECT id FROM packages WHERE "
      "document_id = ?)",
      documentId);
  command.require(
      referencedByOrdersRefusal("CATALOG_PACKAGE_IN_USE", "该套餐", orders.value_or(0)));
  // Its bindings and order fields go with it (cascades).
  scope.db.run("DELETE FROM packages WHERE document_id = ?", documentId);
  command.audit(
      AuditEntry{"CATALOG", "PACKAGE_DELETED", "package", "", reason, auditView(before), nullptr});
}

// Raises the package 404 for an unknown package, then lists its fields by sort order with id
// breaking ties.
Json listPackageFields(Database& db, const std::string& packageId) {
  const auto row = packageRow(db, packageId);
  auto st = db.prepare(std::string(kFieldColumns) +
                       " WHERE f.package_id = ? ORDER BY f.sort_order, f.id");
  st.bindAll(row);
  Json out = Json::array();
  while (st.next()) out.push_back(fieldJson(st));
  return out;
}

Json createPackageField(CommandScope scope, const std::string& packageId, const Json& body) {
  auto& db = scope.db;
  // The package is looked up before the body is read, so an unknown package gives 404 even when
  // the body is invalid.
  const auto row = packageRow(db, packageId);
  const auto in = readField(body);
  // Field keys must be unique within one package; the same key may appear in different packages.
  if (db.scalar("SELECT COUNT(*) FROM package_fields WHERE package_id = ? AND field_key = ?", row,
                in.fieldKey)
          .value_or(0) > 0) {
    throw conflict("CATALOG_PACKAGE_FIELD_KEY_EXISTS", "字段键已存在");
  }
  const auto documentId = newDocumentId();
  // status is not set here, so a new field takes the column's default.
  db.run(
      "INSERT INTO package_fields (document_id, package_id, field_key, label, field_type, "
      "required, sensitive, placeholder, help_text, options, validation_rules, sort_order, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, row, in.fieldKey, in.label, in.fieldType, in.required, in.sensitive,
      in.placeholder, in.helpText, in.options.dump(), in.validationRules.dump(), in.sortOrder,
      scope.nowMs);
  bumpPackage(db, row, scope.nowMs);
  auto created = *findField(db, documentId);
  auditField(scope, "PACKAGE_FIELD_CREATED", documentId, std::nullopt, nullptr, created);
  return created;
}

Json updatePackageField(CommandScope scope, const std::string& fieldId, const Json& body) {
  auto& db = scope.db;
  const auto before = findField(db, fieldId);
  if (!before) throw notFound("CATALOG_PACKAGE_FIELD_NOT_FOUND", "套餐字段不存在或已被删除");
  const auto in = readField(body);
  // The key is compared after trimming, so only a different key is refused; label, type, options
  // and the rest are replaced in full.
  if (in.fieldKey != (*before)["fieldKey"].get<std::string>()) {
    throw unprocessable("CATALOG_CODE_IMMUTABLE", "字段键创建后不可修改");
  }
  db.run(
      "UPDATE package_fields SET label = ?, field_type = ?, required = ?, sensitive = ?, "
      "placeholder = ?, help_text = ?, options = ?, validation_rules = ?, sort_order = ?, "
      "updated_at = ? WHERE document_id = ?",
      in.label, in.fieldType, in.required, in.sensitive, in.placeholder, in.helpText,
      in.options.dump(), in.validationRules.dump(), in.sortOrder, scope.nowMs, fieldId);
  bumpPackage(db, packageRow(db, (*before)["packageId"].get<std::string>()), scope.nowMs);
  auto after = *findField(db, fieldId);
  auditField(scope, "PACKAGE_FIELD_UPDATED", fieldId, std::nullopt, *before, after);
  return after;
}

Json changePackageFieldStatus(CommandScope scope, const std::string& fieldId, const std::string& to,
                              const std::string& reason) {
  auto& db = scope.db;
  const auto before = findField(db, fieldId);
  if (!before) throw notFound("CATALOG_PACKAGE_FIELD_NOT_FOUND", "套餐字段不存在或已被删除");
  // The refusal is thrown directly, since field changes do not go through Command.
  if (const auto refusal = statusChangeRefusal((*before)["status"].get<std::string>(), to)) {
    throw *refusal;
  }
  db.run("UPDATE package_fields SET status = ?, updated_at = ? WHERE document_id = ?", to,
         scope.nowMs, fieldId);
  bumpPackage(db, packageRow(db, (*before)["packageId"].get<std::string>()), scope.nowMs);
  auto after = *findField(db, fieldId);
  auditField(scope, "PACKAGE_FIELD_STATUS_CHANGED", fieldId, reason,
             Json{{"status", (*before)["status"]}}, Json{{"status", after["status"]}});
  return after;
}

Json reorderPackageFields(CommandScope scope, const std::string& packageId, const Json& items) {
  auto& db = scope.db;
  // The package's current field ids are read first, so an unknown package gives 404 before the
  // items are validated.
  const auto row = packageRow(db, packageId);
  std::set<std::string> existing;
  {
    auto st = db.prepare("SELECT document_id FROM package_fields WHERE package_id = ?");
    st.bindAll(row);
    while (st.next()) existing.insert(st.text("document_id"));
  }
  if (!items.is_array()) throw badRequest("VALIDATION_FAILED", "items 必须是列表");
  std::set<std::string> listed;
  for (const auto& item : items) {
    // Each item needs a string fieldId and a non-negative integer sortOrder; unlike readField, no
    // upper bound is applied.
    if (!item.is_object() || !item.contains("fieldId") || !item["fieldId"].is_string() ||
        !item.contains("sortOrder") || !item["sortOrder"].is_number_integer() ||
        item["sortOrder"].get<std::int64_t>() < 0) {
      throw badRequest("VALIDATION_FAILED", "排序项需要 fieldId 和非负整数 sortOrder");
    }
    listed.insert(item["fieldId"].get<std::string>());
  }
  // The items must name every field of the package exactly once. With fields {a,b}, items [a,a,b]
  // give the same set but three items against two ids and are refused; an empty list passes only
  // when the package has no fields.
  if (listed != existing || listed.size() != items.size()) {
    throw unprocessable("CATALOG_PACKAGE_FIELD_ORDER_INVALID",
                        "排序须恰好列出该套餐的全部字段，请刷新后重试");
  }
  for (const auto& item : items) {
    db.run("UPDATE package_fields SET sort_order = ?, updated_at = ? WHERE document_id = ?",
           item["sortOrder"].get<std::int64_t>(), scope.nowMs, item["fieldId"].get<std::string>());
  }
  bumpPackage(db, row, scope.nowMs);
  // The audit entry stores the items exactly as sent.
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"CATALOG", "PACKAGE_FIELDS_REORDERED", "package", packageId, std::nullopt,
                         nullptr, Json{{"items", items}}},
              scope.requestId, scope.nowMs);
  // Returns the fields read again, in their new order.
  return listPackageFields(db, packageId);
}

}  // namespace krov::devapi::catalog
