/*
 * Stores each catalogue domain's settings as one versioned row in configuration_domains and copies
 * each version whole into configuration_history. seedDomains adds the rows a fresh store lacks and
 * snapshots each one through recordHistory. Readers such as configurationValue and allSettings lay
 * the stored JSON over the catalogue's seed values, so a key missing from a row still has an
 * answer. findDomainRecord and readHistory turn rows into the console's JSON. recordHistory copies
 * the row as it stands, so it must run after the row's new version has been written.
 */
#include "configuration/store.h"

#include <stdexcept>

#include "configuration/catalogue.h"
#include "core/iso_time.h"
#include "store/where.h"

namespace krov::devapi::configuration {

// Tells the shared versioned-table code about configuration_domains: its code key, and the error
// code and message for a missing domain and for a version conflict.
const VersionedTable kDomainTable{"configuration_domains",
                                  "code",
                                  "code",
                                  "CONFIGURATION_DOMAIN_NOT_FOUND",
                                  "配置域不存在",
                                  "CONFIGURATION_VERSION_CONFLICT",
                                  "配置已被其他管理员修改，请重新加载后再提交"};

namespace {

// The catalogue supplies the name, description and schemaVersion, and the row supplies the rest.
// The settings text is parsed back into JSON. A NULL updated_by_name becomes JSON null, which is
// what a seeded row shows.
Json domainJson(const Statement& row, const Domain& domain) {
  return Json{{"domainCode", domain.code},
              {"name", domain.name},
              {"description", domain.description},
              {"schemaVersion", domain.schemaVersion},
              {"version", row.integer("version")},
              {"settings", Json::parse(row.text("settings"))},
              {"updatedAtBusiness", isoFromMs(row.integer("updated_at"))},
              {"updatedByNameSnapshot", orNull(row.optText("updated_by_name"))}};
}

}  // namespace

// ON CONFLICT DO NOTHING makes the insert change 0 rows for a domain that already exists. Only a
// newly added row therefore gets its version-1 snapshot, and a second start adds nothing. The
// single transaction keeps the rows and their snapshots together.
void seedDomains(Database& db, std::int64_t nowMs) {
  Transaction tx(db);
  for (const auto& domain : domains()) {
    const auto added = db.run(
        "INSERT INTO configuration_domains (code, version, settings, updated_at) "
        "VALUES (?, 1, ?, ?) ON CONFLICT(code) DO NOTHING",
        domain.code, domain.seedSettings().dump(), nowMs);
    if (added == 1) recordHistory(db, domain.code);
  }
  tx.commit();
}

std::optional<Json> findDomainRecord(Database& db, const std::string& code) {
  const auto* domain = findDomain(code);
  // A code the catalogue does not know answers none before any query. So does a catalogued domain
  // whose row is absent.
  if (!domain) return std::nullopt;
  auto st = db.prepare(
      "SELECT version, settings, updated_at, updated_by_name FROM configuration_domains "
      "WHERE code = ?");
  st.bindAll(code);
  if (!st.next()) return std::nullopt;
  return domainJson(st, *domain);
}

// An unknown domain or key throws, because callers name settings in code rather than from input. A
// missing row or a missing key falls back to the field's catalogue seed.
Json configurationValue(Database& db, std::string_view domain, std::string_view key) {
  const auto* schema = findDomain(domain);
  const auto* field = schema ? schema->field(key) : nullptr;
  if (!field) {
    throw std::logic_error("no configuration setting " + std::string(domain) + "." +
                           std::string(key));
  }
  auto st = db.prepare("SELECT settings FROM configuration_domains WHERE code = ?");
  st.bindAll(std::string(domain));
  if (st.next()) {
    const auto settings = Json::parse(st.text("settings"));
    const auto it = settings.find(std::string(key));
    if (it != settings.end()) return *it;
  }
  return field->seed;
}

std::int64_t configurationInteger(Database& db, std::string_view domain, std::string_view key) {
  const auto value = configurationValue(db, domain, key);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // A saved value always passed its rule; only the seed can answer for a missing one.
  return findDomain(domain)->field(key)->seed.get<std::int64_t>();
}

bool configurationFlag(Database& db, std::string_view domain, std::string_view key) {
  // Only a JSON boolean true counts. nlohmann compares values of different types as unequal, so an
  // integer 1 or a string "true" reads as false.
  return configurationValue(db, domain, key) == true;
}

// Each catalogued domain starts from its seed settings, and the stored keys overwrite them one by
// one. A stored key the catalogue lacks is kept. A row whose code is not catalogued still appears,
// holding only its stored keys.
Json allSettings(Database& db) {
  Json out = Json::object();
  for (const auto& domain : domains()) out[domain.code] = domain.seedSettings();
  auto st = db.prepare("SELECT code, settings FROM configuration_domains");
  while (st.next()) {
    auto& settings = out[st.text("code")];
    const auto stored = Json::parse(st.text("settings"));
    for (const auto& [key, value] : stored.items()) settings[key] = value;
  }
  return out;
}

void recordHistory(Database& db, const std::string& code) {
  const auto* domain = findDomain(code);
  if (!domain) throw std::logic_error("no configuration domain " + code);
  // INSERT … SELECT copies the row's current version, settings and author. Version 2 of CATALOG
  // gets the history number "CFG-CATALOG-000002". schema_version comes from the catalogue at the
  // time of the snapshot.
  db.run(
      "INSERT INTO configuration_history (history_no, domain_code, version, schema_version, "
      "settings, updated_at, updated_by_admin_id, updated_by_name) "
      "SELECT 'CFG-' || code || '-' || printf('%06d', version), code, version, ?, settings, "
      "updated_at, updated_by_admin_id, updated_by_name FROM configuration_domains WHERE code = ?",
      domain->schemaVersion, code);
}

HistoryPage readHistory(Database& db, const std::vector<std::string>& codes, std::int64_t page,
                        std::int64_t pageSize) {
  HistoryPage out{Json::array(), 0};
  // An empty list returns total 0 without a query, since "IN ()" is not valid SQL.
  if (codes.empty()) return out;
  std::string in;
  std::vector<SqlValue> values;
  for (const auto& code : codes) {
    in += in.empty() ? "?" : ", ?";
    values.emplace_back(code);
  }
  SqlWhere where;
  where.add("domain_code IN (" + in + ")", values);
  // The count uses the same filter as the page, so total counts every matching entry, not just the
  // ones on this page.
  auto count = db.prepare("SELECT COUNT(*) AS total FROM configuration_history" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  auto st = db.prepare(
      "SELECT history_no, domain_code, version, schema_version, settings, updated_at, "
      "updated_by_admin_id, updated_by_name FROM configuration_history" +
      where.sql() + " ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?");
  // Pages are numbered from 1: page 2 with a size of 10 skips 10 rows. LIMIT and OFFSET are
  // appended after the IN values, matching the order of the placeholders. The ORDER BY above
  // breaks ties in updated_at by id.
  st.bindValues(where.values({pageSize, (page - 1) * pageSize}));
  while (st.next()) {
    const auto adminId = st.optText("updated_by_admin_id");
    out.items.push_back(Json{{"historyNo", st.text("history_no")},
                             {"domainCode", st.text("domain_code")},
                             {"version", st.integer("version")},
                             {"schemaVersion", st.integer("schema_version")},
                             {"updatedByNameSnapshot", orNull(st.optText("updated_by_name"))},
                             {"updatedByAdminId", orNull(adminId)},
                             {"updatedAtBusiness", isoFromMs(st.integer("updated_at"))},
                             {"settings", Json::parse(st.text("settings"))}});
  }
  return out;
}

}  // namespace krov::devapi::configuration
