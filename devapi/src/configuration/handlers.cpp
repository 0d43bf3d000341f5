/*
 * Connects the configuration center's operations to the dispatcher: reading domains and their
 * paged history, patching a domain's settings, the readiness report, and two test-control routes.
 * Every domain operation first passes a dispatcher gate that accepts any domain's read or manage
 * permission. The handler then narrows access to the one domain with requireCodes, or filters by
 * readableDomains. A patch runs inside a Command in this order: load the record, compare versions,
 * validate the merged settings against the catalogue rules, write them, record history, audit, and
 * return the reloaded record.
 */
#include "configuration/handlers.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app.h"
#include "configuration/catalogue.h"
#include "configuration/readiness.h"
#include "configuration/rules.h"
#include "configuration/store.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "scenario/handlers.h"

namespace krov::devapi::configuration {
namespace {

std::vector<std::string> allDomainCodes() {
  std::vector<std::string> codes;
  for (const auto& d : domains()) {
    codes.push_back(permissionCode(d.code, "read"));
    codes.push_back(permissionCode(d.code, "manage"));
  }
  return codes;
}

bool canRead(const Actor& actor, const std::string& code) {
  // Manage implies read, so either permission lets the actor see the domain.
  return actor.has(permissionCode(code, "read")) || actor.has(permissionCode(code, "manage"));
}

std::vector<std::string> readableDomains(const Actor& actor) {
  std::vector<std::string> codes;
  for (const auto& d : domains()) {
    if (canRead(actor, d.code)) codes.push_back(d.code);
  }
  return codes;
}

const Domain& domainOf(const Context& ctx) {
  const auto& code = ctx.param("code");
  const auto* domain = findDomain(code);
  if (!domain) {
    throw notFound(std::string(kDomainTable.notFoundCode), std::string(kDomainTable.notFoundText),
                   Json{{"code", code}});
  }
  return *domain;
}

// Passes when the actor holds at least one of the codes. Otherwise the forbidden error lists all
// of them with mode "any".
void requireCodes(const Context& ctx, std::vector<std::string> codes) {
  const auto& actor = ctx.user();
  if (std::any_of(codes.begin(), codes.end(), [&](const auto& c) { return actor.has(c); })) return;
  throw forbidden(Json{{"required", codes}, {"mode", "any"}, {"superAdminOnly", false}});
}

Result getDomain(Context& ctx) {
  const auto& domain = domainOf(ctx);
  requireCodes(ctx, {permissionCode(domain.code, "read"), permissionCode(domain.code, "manage")});
  auto record = findDomainRecord(ctx.db, domain.code);
  if (!record) throw notFound(std::string(kDomainTable.notFoundCode), "配置域不存在");
  return Result::of(std::move(*record));
}

Result listDomains(Context& ctx) {
  Json items = Json::array();
  // Domains the actor cannot read are skipped silently, and so is a readable domain with no stored
  // record. The list can therefore be empty rather than forbidden.
  for (const auto& code : readableDomains(ctx.user())) {
    if (auto record = findDomainRecord(ctx.db, code)) items.push_back(std::move(*record));
  }
  return Result::of(Json{{"items", std::move(items)}});
}

Json keysOf(const std::vector<std::string>& keys) { return Json{{"keys", keys}}; }

Result patchDomain(Context& ctx) {
  const auto& domain = domainOf(ctx);
  requireCodes(ctx, {permissionCode(domain.code, "manage")});
  BodyFields f(ctx.body, {"expectedVersion", "reason", "changes"});
  Command command(ctx.commandScope(), kDomainTable, domain.code);
  const auto before = command.load(findDomainRecord);
  // expectVersion compares the requested version with the stored one before any change is
  // examined.
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT64_MAX),
                        before.at("version").get<std::int64_t>());
  // Any text that is not blank: the reason goes to the audit record.
  const auto reason = command.reason(f, 1, 3000);
  const auto& changes = f.raw("changes");
  // Null, an array, or an empty object is refused, so every save touches at least one key.
  if (!changes.is_object() || changes.empty()) {
    throw unprocessable("CONFIGURATION_CHANGES_EMPTY", "当前没有需要保存的修改");
  }
  std::vector<std::string> unknown, fixed;
  // Every key is classified before any error is thrown, so one response lists all offending keys.
  // Unknown keys are reported ahead of fixed ones.
  for (const auto& [key, value] : changes.items()) {
    const auto* field = domain.field(key);
    if (!field) {
      unknown.push_back(key);
    } else if (field->effect == "FIXED") {
      fixed.push_back(key);
    }
  }
  if (!unknown.empty()) {
    throw unprocessable("CONFIGURATION_UNKNOWN_FIELD", "包含当前配置域不存在的参数",
                        keysOf(unknown));
  }
  if (!fixed.empty()) {
    throw unprocessable("CONFIGURATION_FIELD_FIXED", "核心业务固定约束，不可在线变更",
                        keysOf(fixed));
  }
  // The changes are merged over the stored settings and the whole result is validated. Cross-field
  // rules therefore see the untouched fields too: changing only one threshold can still fail
  // against the stored value of its partner.
  auto merged = before.at("settings");
  Json changedBefore = Json::object();
  for (const auto& [key, value] : changes.items()) {
    // Keeps each changed key's prior value, or null if the key was absent, as the audit's before
    // side.
    changedBefore[key] = merged.contains(key) ? merged.at(key) : Json();
    merged[key] = value;
  }
  const auto errors = validateDomain(domain, merged);
  if (!errors.empty()) {
    Json fields = Json::object();
    std::vector<std::string> keys;
    for (const auto& [key, message] : errors) {
      fields[key] = message;
      keys.push_back(key);
    }
    throw unprocessable("CONFIGURATION_VALIDATION_FAILED", "配置参数未通过校验，请修正后再提交",
                        Json{{"keys", keys}, {"fields", fields}});
  }
  const auto& actor = ctx.user();
  // The full merged object is stored, not just the changed keys.
  command.update("settings = ?, updated_at = ?, updated_by_admin_id = ?, updated_by_name = ?",
                 merged.dump(), command.scope().nowMs, actor.documentId, actor.displayName);
  // History is recorded after the update, and the record is reloaded so that the response carries
  // what the update wrote.
  recordHistory(ctx.db, domain.code);
  auto after = command.load(findDomainRecord);
  command.audit(AuditEntry{"CONFIGURATION", "UPDATE_DOMAIN", "CONFIGURATION_DOMAIN", domain.code,
                           reason, changedBefore, changes});
  return Result::of(std::move(after));
}

Json historyData(const HistoryPage& page, const PageRequest& request) {
  // Ceiling division: a total of 21 with pageSize 10 gives 3 pages, and a total of 0 gives 0.
  const auto totalPages = (page.total + request.pageSize - 1) / request.pageSize;
  return Json{{"items", page.items},
              {"total", page.total},
              {"totalPages", totalPages},
              {"page", request.page},
              {"pageSize", request.pageSize}};
}

Result history(Context& ctx) {
  const auto request = parsePageRequest(ctx.request);
  // Only domains the actor can read are searched, so the combined history never shows a domain the
  // actor cannot read.
  const auto page =
      readHistory(ctx.db, readableDomains(ctx.user()), request.page, request.pageSize);
  return Result::of(historyData(page, request));
}

Result domainHistory(Context& ctx) {
  const auto& domain = domainOf(ctx);
  requireCodes(ctx, {permissionCode(domain.code, "read"), permissionCode(domain.code, "manage")});
  const auto request = parsePageRequest(ctx.request);
  const auto page = readHistory(ctx.db, {domain.code}, request.page, request.pageSize);
  return Result::of(historyData(page, request));
}

Result readiness(Context& ctx) {
  // Access here rests only on the dispatcher's readiness.read gate.
  return Result::of(readinessReport(ctx.db, ctx.app.settings().dataDir, ctx.app.clock().nowMs()));
}

Result exchanges(Context& ctx) {
  requireLoopback(ctx);
  Json items = Json::array();
  for (const auto& r :
       ctx.app.dispatcher().journal().recent(ctx.request.queryValue("operationId").value_or(""))) {
    items.push_back(Json{{"operationId", r.operationId},
                         {"method", r.method},
                         {"sealed", r.sealed},
                         {"status", r.status},
                         {"at", isoFromMs(r.atMs)}});
  }
  return Result::of(std::move(items));
}

Result setProbe(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"key", "status"});
  const auto key = f.requiredString("key", 64);
  const auto status = f.optionalString("status", 32);
  if (!isDependencyKey(key)) throw badRequest("VALIDATION_ERROR", "未知的依赖项");
  // Omitting status deletes the probe, so the measured status shows again in the report.
  if (!status) {
    ctx.db.run("DELETE FROM configuration_readiness_probes WHERE dependency_key = ?", key);
    return Result::noContent();
  }
  if (!isDependencyStatus(*status)) throw badRequest("VALIDATION_ERROR", "未知的就绪状态");
  // Upsert: there is one row per dependency key, and a later call overwrites its status.
  ctx.db.run(
      "INSERT INTO configuration_readiness_probes (dependency_key, status) VALUES (?, ?) "
      "ON CONFLICT(dependency_key) DO UPDATE SET status = excluded.status",
      key, *status);
  return Result::noContent();
}

}  // namespace

void registerHandlers(App& app) {
  auto& d = app.dispatcher();
  // A single coarse gate made from every domain's read and manage codes is shared by all domain
  // routes. Each handler then checks the specific domain.
  const auto anyDomain = Access::anyOf(allDomainCodes());
  d.add("configurationGetDomain", {anyDomain, getDomain});
  d.add("configurationGetDomains", {anyDomain, listDomains});
  // The gate lets a reader through, but patchDomain itself then demands manage.
  d.add("configurationPatchDomain", {anyDomain, patchDomain});
  d.add("configurationGetHistory", {anyDomain, history});
  d.add("configurationGetDomainHistory", {anyDomain, domainHistory});
  d.add("configurationGetReadiness", {Access::allOf({"configuration.readiness.read"}), readiness});
}

void addTestControlRoutes(OperationTable& table) {
  table.add(Operation{"dev_get_exchanges", "dev_get_exchanges", "GET", "/dev/v1/exchanges", false,
                      "devapi"});
  table.add(Operation{"dev_post_readiness_probes", "dev_post_readiness_probes", "POST",
                      "/dev/v1/readiness/probes", false, "devapi"});
}

void registerTestControlHandlers(App& app) {
  auto& d = app.dispatcher();
  // These routes are public at the dispatcher, but both handlers call requireLoopback first.
  d.add("dev_get_exchanges", {Access::publicAccess(), exchanges});
  d.add("dev_post_readiness_probes", {Access::publicAccess(), setProbe});
}

}  // namespace krov::devapi::configuration
