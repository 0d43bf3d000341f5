/*
 * Stores commission rate plans and each service provider's binding to a plan, and works out which
 * plan a provider is actually charged under. Reads share kPlanColumns and planJson, so every
 * endpoint returns the same plan JSON. allPlans loads the whole plan table once into a map keyed
 * by row id, and defaultOf and effectivePlanOf choose from that map. Writes validate the body,
 * check versions, update, re-read and record an audit entry with before and after JSON. Keeping
 * the default flag on a single plan relies on moveDefaultTo clearing it elsewhere before a plan is
 * flagged.
 */
#include "payments/commission_store.h"

#include <limits>
#include <map>
#include <vector>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "payments/payment_rules.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::payments {

// Describes the plans table for Command in updatePlan: the table, its document_id key and JSON
// name, and the not-found and version-conflict codes with their messages.
const VersionedTable kPlanTable{"commission_rate_plans",
                                "document_id",
                                "documentId",
                                "COMMISSION_RATE_PLAN_NOT_FOUND",
                                "佣金方案不存在",
                                "COMMISSION_RATE_PLAN_VERSION_CONFLICT",
                                "佣金方案已被其他管理员更新，请刷新后重试"};

namespace {

// Upper bound for expectedVersion in request bodies: the largest 32-bit signed value, held as
// int64.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

constexpr const char* kPlanColumns =
    "SELECT id, document_id, plan_code, name, rate_bps, status, is_default, version, updated_at "
    "FROM commission_rate_plans";

// Maps one plan row to the API shape. Snake_case columns become camelCase keys, is_default becomes
// a bool, and updated_at milliseconds become an ISO time string.
Json planJson(const Statement& st) {
  return Json{{"documentId", st.text("document_id")},
              {"planCode", st.text("plan_code")},
              {"name", st.text("name")},
              {"rateBps", st.integer("rate_bps")},
              {"status", st.text("status")},
              {"isDefault", st.flag("is_default")},
              {"version", st.integer("version")},
              {"updatedAt", isoFromMs(st.integer("updated_at"))}};
}

// Pairs the fields the effective-plan rules need with the finished JSON, so a chosen plan can be
// returned without another query.
struct PlanRow {
  PlanRef ref;
  Json json;
};

// Reads every plan, disabled ones included, keyed by row id. std::map keeps the entries in
// ascending id order, which defaultOf relies on.
std::map<std::int64_t, PlanRow> allPlans(Database& db) {
  std::map<std::int64_t, PlanRow> out;
  auto st = db.prepare(kPlanColumns);
  while (st.next()) {
    out[st.integer("id")] =
        PlanRow{PlanRef{st.integer("id"), st.text("status"), st.flag("is_default")}, planJson(st)};
  }
  return out;
}

// Returns the first flagged plan in id order, or nullopt when none is flagged. If two rows carry
// the flag, the lower id wins.
std::optional<PlanRef> defaultOf(const std::map<std::int64_t, PlanRow>& plans) {
  for (const auto& [id, plan] : plans) {
    if (plan.ref.isDefault) return plan.ref;
  }
  return std::nullopt;
}

// Trims first, then measures the length with codePointCount rather than byte size, so the 1-100
// range counts characters. The 4000 cap only bounds the raw input, and a name made only of spaces
// trims to empty and fails.
std::string planName(const BodyFields& f) {
  const auto name = trim(f.requiredString("name", 4000));
  const auto length = codePointCount(name);
  if (length < 1 || length > 100) {
    throw badRequest("VALIDATION_ERROR", "方案名称需为 1-100 个字符");
  }
  return name;
}

// Accepts exactly ENABLED or DISABLED, case-sensitive. The 16 limit only turns away oversized
// input earlier.
std::string planStatus(const BodyFields& f) {
  const auto status = f.requiredString("status", 16);
  if (status != "ENABLED" && status != "DISABLED") {
    throw badRequest("VALIDATION_ERROR", "方案状态只能是 ENABLED 或 DISABLED");
  }
  return status;
}

// Takes the default flag off every other plan (each such change raises its version).
void moveDefaultTo(Database& db, std::int64_t planId, std::int64_t nowMs) {
  db.run(
      "UPDATE commission_rate_plans SET is_default = 0, version = version + 1, updated_at = ? "
      "WHERE is_default = 1 AND id <> ?",
      nowMs, planId);
}

// Builds one provider row. commissionRatePlan is the explicitly bound plan or null, and
// effectivePlan is whatever effectivePlanOf picks from that plan and the default. A
// commission_rate_plan_id that matches no loaded plan still reports EXPLICIT with a null
// commissionRatePlan, and it is resolved exactly as an unbound provider would be.
Json bindingJson(Database& db, const std::map<std::int64_t, PlanRow>& plans, const Statement& st) {
  (void)db;
  const auto explicitId = st.optInteger("commission_rate_plan_id");
  std::optional<PlanRef> explicitPlan;
  Json bound = nullptr;
  if (explicitId) {
    const auto it = plans.find(*explicitId);
    if (it != plans.end()) {
      explicitPlan = it->second.ref;
      bound = it->second.json;
    }
  }
  const auto effective = effectivePlanOf(explicitPlan, defaultOf(plans));
  return Json{{"serviceProviderId", st.text("document_id")},
              {"serviceProviderNo", st.text("business_no")},
              {"displayName", st.text("nickname")},
              {"bindingType", explicitId ? "EXPLICIT" : "DEFAULT"},
              {"commissionRatePlan", std::move(bound)},
              {"effectivePlan", effective ? plans.at(effective->id).json : Json(nullptr)},
              {"profileVersion", st.integer("profile_version")}};
}

constexpr const char* kBindingColumns =
    "SELECT sp.id, sp.document_id, sp.business_no, sp.nickname, sp.profile_version, "
    "sp.commission_rate_plan_id FROM service_providers sp";

}  // namespace

// Makes the same choice as bindingJson, for charging. The scalar query returns nothing both for an
// unknown provider and for one without a bound plan, and in either case only the default is passed
// on. If no plan results, the call throws COMMISSION_RATE_PLAN_UNAVAILABLE.
EffectiveCommission effectiveCommission(Database& db, std::int64_t providerId) {
  const auto plans = allPlans(db);
  std::optional<PlanRef> explicitPlan;
  if (const auto id =
          db.scalar("SELECT commission_rate_plan_id FROM service_providers WHERE id = ? "
                    "AND commission_rate_plan_id IS NOT NULL",
                    providerId)) {
    if (const auto it = plans.find(*id); it != plans.end()) explicitPlan = it->second.ref;
  }
  const auto effective = effectivePlanOf(explicitPlan, defaultOf(plans));
  if (!effective) {
    throw unprocessable("COMMISSION_RATE_PLAN_UNAVAILABLE",
                        "未配置可用的佣金方案，请先在佣金方案中设置默认方案");
  }
  const auto& json = plans.at(effective->id).json;
  // Copies id, name and rate from the cached JSON, so the values match what the plan list shows.
  return EffectiveCommission{json["documentId"], json["name"], json["rateBps"]};
}

// Returns nullopt when no row has this document id.
std::optional<Json> findPlan(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kPlanColumns) + " WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return planJson(st);
}

Page listPlans(Database& db, const std::optional<std::string>& keyword,
               const std::optional<std::string>& status, const PageRequest& page) {
  SqlWhere where;
  // The keyword matches either name or plan code. The same escaped pattern is bound twice because
  // the clause has two placeholders.
  if (keyword) {
    const auto pattern = containsPattern(*keyword);
    where.add("name LIKE ? ESCAPE '\\' OR plan_code LIKE ? ESCAPE '\\'", {pattern, pattern});
  }
  if (status) where.add("status = ?", {*status});
  Page out;
  // The count uses the same filter without paging, so total is the full number of matches while
  // items holds one page.
  auto count = db.prepare("SELECT COUNT(*) AS total FROM commission_rate_plans" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // Sorts the default plan first, then status in text order (DISABLED before ENABLED), then
  // ascending id.
  auto st = db.prepare(std::string(kPlanColumns) + where.sql() +
                       " ORDER BY is_default DESC, status, id LIMIT ? OFFSET ?");
  // Paging values are appended after the filter values to fill the LIMIT ? OFFSET ? placeholders
  // at the end.
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) out.items.push_back(planJson(st));
  return out;
}

// Validates every field before touching the database. planChangeRefusal receives false as the
// current default flag because a new plan has none yet.
Json createPlan(const CommandScope& scope, const Json& body) {
  BodyFields f(body, {"planCode", "name", "rateBps", "status", "isDefault"});
  const auto code = trim(f.requiredString("planCode", 200));
  if (!isPlanCode(code)) {
    throw badRequest("VALIDATION_ERROR",
                     "方案代码需为 2-50 位大写字母、数字、下划线或中划线，并以字母开头");
  }
  const auto name = planName(f);
  const auto rate = f.requiredInteger("rateBps", 1, 10000);
  const auto status = planStatus(f);
  const auto isDefault = f.optionalBool("isDefault", false);
  if (auto refusal = planChangeRefusal(PlanChange{false, status, isDefault})) throw *refusal;
  auto& db = scope.db;
  // A duplicate code is refused before the insert, and the code is echoed back in the error
  // detail.
  if (db.scalar("SELECT 1 FROM commission_rate_plans WHERE plan_code = ?", code)) {
    throw conflict("COMMISSION_RATE_PLAN_CODE_EXISTS", "方案代码已存在，请更换后重试",
                   Json{{"planCode", code}});
  }
  const auto documentId = newDocumentId();
  // The row starts with is_default 0. It gets the flag only after moveDefaultTo has cleared it
  // everywhere else, using the new id to skip this row.
  db.run(
      "INSERT INTO commission_rate_plans (document_id, plan_code, name, rate_bps, status, "
      "is_default, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?)",
      documentId, code, name, rate, status, scope.nowMs, scope.nowMs);
  const auto id = db.lastInsertId();
  if (isDefault) {
    moveDefaultTo(db, id, scope.nowMs);
    db.run("UPDATE commission_rate_plans SET is_default = 1 WHERE id = ?", id);
  }
  // Re-reads the row so the response and the audit hold the stored values, including version,
  // which the insert does not set.
  auto after = *findPlan(db, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"PAYMENT", "COMMISSION_RATE_PLAN_CREATED", "commission-rate-plan",
                         documentId, std::nullopt, nullptr, after},
              scope.requestId, scope.nowMs);
  return after;
}

// Every field is required, so an update replaces name, rate, status and default flag together.
// command.expectVersion compares the request version with the stored one, and planChangeRefusal
// sees the stored default flag alongside the new status and flag.
Json updatePlan(const CommandScope& scope, const std::string& documentId, const Json& body) {
  BodyFields f(body, {"name", "rateBps", "status", "isDefault", "expectedVersion"});
  const auto name = planName(f);
  const auto rate = f.requiredInteger("rateBps", 1, 10000);
  const auto status = planStatus(f);
  const auto isDefault = f.requiredBool("isDefault");
  Command command(scope, kPlanTable, documentId);
  const auto before = command.load(findPlan);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, kMaxVersion),
                        before["version"].get<std::int64_t>());
  command.require(
      planChangeRefusal(PlanChange{before["isDefault"].get<bool>(), status, isDefault}));
  auto& db = command.db();
  // The row id is needed so moveDefaultTo can skip this plan. It is read after command.load has
  // already found the row.
  const auto id =
      *db.scalar("SELECT id FROM commission_rate_plans WHERE document_id = ?", documentId);
  // Other defaults are cleared before this row's own update sets is_default, in the same order as
  // createPlan.
  if (isDefault) moveDefaultTo(db, id, scope.nowMs);
  command.update("name = ?, rate_bps = ?, status = ?, is_default = ?, updated_at = ?", name, rate,
                 status, isDefault, scope.nowMs);
  auto after = command.load(findPlan);
  command.audit(AuditEntry{"PAYMENT", "COMMISSION_RATE_PLAN_UPDATED", "commission-rate-plan", "",
                           std::nullopt, before, after});
  return after;
}

// The plan filter takes a plan document id. An unknown id makes the subquery NULL, which no row
// equals, so the page comes back empty with total 0.
Page listBindings(Database& db, const std::optional<std::string>& keyword,
                  const std::optional<std::string>& planDocumentId, const PageRequest& page) {
  SqlWhere where;
  if (keyword) {
    const auto pattern = containsPattern(*keyword);
    where.add("sp.business_no LIKE ? ESCAPE '\\' OR sp.nickname LIKE ? ESCAPE '\\'",
              {pattern, pattern});
  }
  if (planDocumentId) {
    where.add(
        "sp.commission_rate_plan_id = (SELECT id FROM commission_rate_plans WHERE document_id = ?)",
        {*planDocumentId});
  }
  Page out;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM service_providers sp" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // All plans are loaded once per page and shared by every row's bindingJson, rather than queried
  // per provider.
  const auto plans = allPlans(db);
  auto st = db.prepare(std::string(kBindingColumns) + where.sql() +
                       " ORDER BY sp.business_no LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) out.items.push_back(bindingJson(db, plans, st));
  return out;
}

// planId is a plan document id, not a row id. The expected profile version is checked twice: first
// against the read row, to fail early with currentVersion in the detail, and again inside the
// UPDATE, so a change between the read and the write still ends in a conflict.
Json changeBinding(const CommandScope& scope, const std::string& providerDocumentId,
                   const Json& body) {
  BodyFields f(body, {"planId", "reason", "expectedVersion"});
  const auto planId = f.requiredString("planId", 64);
  const auto reason = requireReason(f, "reason", 5, 3000);
  const auto expected = f.requiredInteger("expectedVersion", 1, kMaxVersion);
  auto& db = scope.db;
  // Used for both the before and after images. It throws not-found for an unknown provider and
  // reloads all plans on each call.
  const auto readBinding = [&] {
    auto st = db.prepare(std::string(kBindingColumns) + " WHERE sp.document_id = ?");
    st.bindAll(providerDocumentId);
    if (!st.next()) throw notFound("SERVICE_PROVIDER_NOT_FOUND", "打手账户不存在");
    return std::pair(st.integer("id"), bindingJson(db, allPlans(db), st));
  };
  const auto [providerId, before] = readBinding();
  if (before["profileVersion"].get<std::int64_t>() != expected) {
    throw conflict("SERVICE_PROVIDER_VERSION_CONFLICT", "打手资料已被更新，请刷新后重试",
                   Json{{"currentVersion", before["profileVersion"]}});
  }
  const auto plan = findPlan(db, planId);
  if (!plan) throw notFound("COMMISSION_RATE_PLAN_NOT_FOUND", "佣金方案不存在");
  // Only an ENABLED plan can be bound. A disabled plan still exists but is refused with its own
  // code.
  if ((*plan)["status"] != "ENABLED") {
    throw unprocessable("COMMISSION_RATE_PLAN_DISABLED", "请选择启用中的佣金方案");
  }
  // Bumping profile_version means any later write still holding the old version and guarded the
  // same way gets a conflict.
  const auto changed = db.run(
      "UPDATE service_providers SET commission_rate_plan_id = "
      "(SELECT id FROM commission_rate_plans WHERE document_id = ?), "
      "profile_version = profile_version + 1 WHERE id = ? AND profile_version = ?",
      planId, providerId, expected);
  // Zero changed rows means the version moved after the read. This error carries no currentVersion
  // detail.
  if (changed != 1) {
    throw conflict("SERVICE_PROVIDER_VERSION_CONFLICT", "打手资料已被更新，请刷新后重试");
  }
  // The after image comes from a fresh read, so the audit and the response show the new binding
  // and profile version.
  auto after = readBinding().second;
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"PAYMENT", "COMMISSION_RATE_BINDING_CHANGED", "service-provider",
                         providerDocumentId, reason, before, after},
              scope.requestId, scope.nowMs);
  return after;
}

}  // namespace krov::devapi::payments
