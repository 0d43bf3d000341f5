/*
 * Keeps one encryption policy row per operation and serves the admin endpoints for those rows. At
 * startup seedEncryptionPolicies upserts a row for each catalogue operation outside the devapi
 * area and for each fixed app record, so names and lock states follow the build.
 * encryptionRequired and requiredOperationIds read the encryption_required flag, and bootstrap
 * publishes that list with the current key. patchPolicy changes the flag only for unlocked rows
 * whose version matches, and writes an audit entry.
 */
#include "crypto/policies.h"

#include "app.h"
#include "core/iso_time.h"
#include "crypto/sealed_exchange.h"
#include "http/body_fields.h"
#include "store/versioned.h"
#include "system/audit.h"

namespace krov::devapi {

extern const std::string_view kOperationSummariesJson;

namespace {

// Default for admin operations: on for non-GET ids starting "payment_admin_" and for ids
// containing "reset_password", except admin_post_admin_reset_password. E.g.
// "payment_admin_post_refund" sent as POST is on, while a GET "payment_admin_get_refunds" is off.
bool requiredByDefault(const Operation& op) {
  const auto& id = op.operationId;
  if (op.method != "GET" && id.rfind("payment_admin_", 0) == 0) return true;
  return id.find("reset_password") != std::string::npos && id != "admin_post_admin_reset_password";
}

// Module name used for grouping. For /admin/ paths containing "/v1" (but not /admin/esports) it is
// the segment after "/admin/", so "/admin/orders/v1/list" gives "orders". "/esports/v1/teams/7"
// gives "teams"; otherwise it is the operation's area, or "admin" when the area is empty.
std::string moduleOf(const Operation& op) {
  const auto& p = op.path;
  if (p.rfind("/admin/", 0) == 0 && p.find("/v1") != std::string::npos &&
      p.rfind("/admin/esports", 0) != 0) {
    // 7 is the length of "/admin/"; when no slash follows, npos makes substr take the rest of the
    // path.
    return p.substr(7, p.find('/', 7) - 7);
  }
  // 12 is the length of "/esports/v1/".
  if (p.rfind("/esports/v1/", 0) == 0) return p.substr(12, p.find('/', 12) - 12);
  return op.area.empty() ? "admin" : op.area;
}

// Policies of the owner and provider apps and of the payment channels' callbacks: records for
// the app clients, which this server does not serve.
struct AppPolicy {
  const char* operationId;
  const char* summary;
  const char* method;
  const char* path;
  const char* module;
  const char* clientSurface;
  // One of OPTIONAL, REQUIRED_LOCKED or SIGNED_EXTERNAL in the records below; seeding derives the
  // lock and the flag from it.
  const char* mode;
  // Starting flag; it only counts for OPTIONAL records, because the two locked modes fix the flag.
  bool required;
};

// Built once on first call and shared; each record is upserted by operation id, so the order of
// the records has no effect.
const std::vector<AppPolicy>& appPolicies() {
  static const std::vector<AppPolicy> policies = {
      {"app_owner_post_orders", "老板下单", "POST", "/app/v1/owner/orders", "app-orders", "OWNER",
       "OPTIONAL", true},
      {"app_owner_get_orders", "老板订单列表", "GET", "/app/v1/owner/orders", "app-orders", "OWNER",
       "OPTIONAL", false},
      {"app_owner_post_wallet_recharge", "老板钱包充值", "POST", "/app/v1/owner/wallet/recharge",
       "app-wallet", "OWNER", "OPTIONAL", true},
      {"app_owner_post_password", "老板修改登录密码", "POST", "/app/v1/owner/password",
       "app-account", "OWNER", "REQUIRED_LOCKED", true},
      {"app_provider_get_tasks", "打手任务列表", "GET", "/app/v1/provider/tasks", "app-orders",
       "SERVICE_PROVIDER", "OPTIONAL", false},
      {"app_provider_post_progress", "打手上报进度", "POST", "/app/v1/provider/progress",
       "app-orders", "SERVICE_PROVIDER", "OPTIONAL", false},
      {"app_provider_post_withdrawals", "打手申请提现", "POST", "/app/v1/provider/withdrawals",
       "app-wallet", "SERVICE_PROVIDER", "OPTIONAL", true},
      {"app_legacy_post_login", "旧版客户端登录", "POST", "/app/v0/login", "app-account", "LEGACY",
       "OPTIONAL", false},
      {"app_legacy_get_orders", "旧版客户端订单列表", "GET", "/app/v0/orders", "app-orders",
       "LEGACY", "OPTIONAL", false},
      {"app_mini_get_packages", "小程序套餐列表", "GET", "/app/v1/mini/packages", "app-catalog",
       "MINI_PROGRAM", "OPTIONAL", false},
      {"payment_callback_post_wechat", "微信支付回调", "POST", "/payment/v1/callbacks/wechat",
       "payment-callbacks", "PAYMENT_CHANNEL", "SIGNED_EXTERNAL", false},
      {"payment_callback_post_alipay", "支付宝支付回调", "POST", "/payment/v1/callbacks/alipay",
       "payment-callbacks", "PAYMENT_CHANNEL", "SIGNED_EXTERNAL", false},
      {"payment_callback_post_refund", "退款结果回调", "POST", "/payment/v1/callbacks/refund",
       "payment-callbacks", "PAYMENT_CHANNEL", "SIGNED_EXTERNAL", false},
  };
  return policies;
}

// Maps one encryption_policies row to the JSON the list and patch endpoints return. Integer flags
// become booleans (1 is true, anything else false), missing optional text becomes null, and
// updated_at in milliseconds becomes an ISO string, or null when the row was never updated.
Json policyJson(const Statement& row) {
  const auto updatedAt = row.optInteger("updated_at");
  return Json{{"operationId", row.text("operation_id")},
              {"summary", row.text("summary")},
              {"method", row.text("method")},
              {"path", row.text("path")},
              {"module", row.text("module")},
              {"surface", row.text("surface")},
              {"clientSurface", orNull(row.optText("client_surface"))},
              {"mode", row.text("mode")},
              {"encryptionRequired", row.integer("encryption_required") == 1},
              {"locked", row.integer("locked") == 1},
              {"lockReason", orNull(row.optText("lock_reason"))},
              {"version", row.integer("version")},
              {"updatedAtBusiness", updatedAt ? Json(isoFromMs(*updatedAt)) : Json()},
              {"updatedByNameSnapshot", orNull(row.optText("updated_by_name"))},
              {"lastChangeReason", orNull(row.optText("last_change_reason"))}};
}

// Shared column list, so both findPolicy and listPolicies yield rows policyJson can read; callers
// append a WHERE or ORDER BY clause.
constexpr const char* kPolicyColumns =
    "SELECT operation_id, summary, method, path, module, surface, client_surface, mode, "
    "encryption_required, locked, lock_reason, version, updated_at, updated_by_name, "
    "last_change_reason FROM encryption_policies";

// Table, key column, key field name, and the not-found and version-conflict codes and messages
// handed to Command.
constexpr VersionedTable kPolicies{"encryption_policies",
                                   "operation_id",
                                   "operationId",
                                   "API_ENCRYPTION_POLICY_NOT_FOUND",
                                   "接口加密策略不存在",
                                   "API_ENCRYPTION_POLICY_VERSION_CONFLICT",
                                   "策略版本已变化，请刷新后重试"};

// nullopt for an unknown id; passed to Command::load as its lookup.
std::optional<Json> findPolicy(Database& db, const std::string& operationId) {
  auto st = db.prepare(std::string(kPolicyColumns) + " WHERE operation_id = ?");
  st.bindAll(operationId);
  if (!st.next()) return std::nullopt;
  return policyJson(st);
}

// Why a policy cannot be changed, read from the record as the list shows it (its `locked`).
std::optional<ApiFailure> changeRefusal(const Json& policy) {
  if (!policy["locked"].get<bool>()) return std::nullopt;
  // Refused with 422; a null lockReason falls back to the fixed system-lock text.
  return unprocessable("API_ENCRYPTION_POLICY_LOCKED", policy["lockReason"].is_string()
                                                           ? policy["lockReason"].get<std::string>()
                                                           : "该策略由系统协议锁定");
}

// Handshake data for clients: protocol version "1", the algorithm name, the current key id and
// SPKI, and each operation id whose policy currently requires encryption.
Result bootstrap(Context& ctx) {
  auto& keyring = ctx.app.keyring();
  return Result::of(Json{{"version", "1"},
                         {"algorithm", kCryptoAlgorithm},
                         {"kid", keyring.kid()},
                         {"publicKeySpki", keyring.publicKeySpki()},
                         {"requiredOperationIds", requiredOperationIds(ctx.db)}});
}

// Every policy, sorted by module and then by operation id, so each module's operations list
// together.
Result listPolicies(Context& ctx) {
  Json items = Json::array();
  auto st = ctx.db.prepare(std::string(kPolicyColumns) + " ORDER BY module, operation_id");
  while (st.next()) items.push_back(policyJson(st));
  return Result::of(std::move(items));
}

// The order matters. Fields and reason are validated first, then the current row is loaded, a
// locked row is refused, and the expected version is compared, all before the update, so a locked
// or stale request changes nothing.
Result patchPolicy(Context& ctx) {
  BodyFields f(ctx.body, {"encryptionRequired", "expectedVersion", "reason"});
  const auto required = f.requiredBool("encryptionRequired");
  // expectedVersion must be at least 1.
  const auto expected = f.requiredInteger("expectedVersion", 1, INT64_MAX);
  Command command(ctx.commandScope(), kPolicies, ctx.onlyParam());
  // The reason is checked against the bounds 5 and 3000 passed to Command.
  const auto reason = command.reason(f, 5, 3000);
  const auto before = command.load(findPolicy);
  command.require(changeRefusal(before));
  command.expectVersion(expected, before["version"].get<std::int64_t>());
  const auto& scope = command.scope();
  command.update(
      "encryption_required = ?, updated_at = ?, updated_by_name = ?, last_change_reason = ?",
      required, scope.nowMs, scope.actorName, reason);
  // Reloaded after the update, so the reply and the audit show the stored version and timestamp.
  auto after = command.load(findPolicy);
  // The audit records only the flag and the version before and after, together with the reason.
  command.audit(AuditEntry{
      "API_ENCRYPTION", "UPDATE_POLICY", "API_ENCRYPTION_POLICY", "", reason,
      Json{{"encryptionRequired", before["encryptionRequired"]}, {"version", before["version"]}},
      Json{{"encryptionRequired", after["encryptionRequired"]}, {"version", after["version"]}}});
  return Result::of(std::move(after));
}

}  // namespace

void seedEncryptionPolicies(Database& db, const OperationTable& operations, std::int64_t) {
  const auto summaries = Json::parse(kOperationSummariesJson);
  // The lock state and name follow the build; a policy an admin switched keeps its switch
  // unless it is locked now.
  const char* upsert =
      "INSERT INTO encryption_policies (operation_id, summary, method, path, module, surface, "
      "client_surface, mode, encryption_required, locked, lock_reason) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(operation_id) DO UPDATE SET "
      "summary = excluded.summary, method = excluded.method, path = excluded.path, "
      "module = excluded.module, surface = excluded.surface, "
      "client_surface = excluded.client_surface, mode = excluded.mode, locked = excluded.locked, "
      "lock_reason = excluded.lock_reason, encryption_required = CASE WHEN excluded.locked = 1 "
      "THEN excluded.encryption_required ELSE encryption_required END";
  // Operations in the devapi area get no policy row.
  for (const auto& op : operations.all()) {
    if (op.area == "devapi") continue;
    // configuration_admin_ ids are handled like the always-sealed policy operation: locked, with
    // encryption on.
    const bool configuration = op.operationId.rfind("configuration_admin_", 0) == 0;
    const bool alwaysSealed = op.operationId == kAlwaysSealedOperation || configuration;
    std::optional<std::string> lockReason;
    if (alwaysSealed) lockReason = "策略变更本身必须加密传输";
    if (configuration) lockReason = "配置中心的读取与变更必须加密传输";
    // Later assignments win: an upload's reason replaces the others, and a configuration reason
    // replaces the always-sealed one.
    if (op.upload) lockReason = "附件上传经原生中继传输，不支持报文加密";
    const auto summary = summaries.value(op.key, op.key);
    // Admin rows get surface "admin", no client surface, and mode REQUIRED_LOCKED only when
    // alwaysSealed. Encryption is forced on when alwaysSealed, off for uploads, and otherwise
    // follows requiredByDefault; a row is locked when alwaysSealed or an upload. E.g. a POST
    // "payment_admin_" upload is locked with encryption off.
    db.run(upsert, op.operationId, summary, op.method, op.path, moduleOf(op), "admin",
           std::optional<std::string>(), alwaysSealed ? "REQUIRED_LOCKED" : "OPTIONAL",
           alwaysSealed || (!op.upload && requiredByDefault(op)), alwaysSealed || op.upload,
           lockReason);
  }
  // App records: SIGNED_EXTERNAL is locked with encryption off, REQUIRED_LOCKED is locked with it
  // on, and OPTIONAL stays unlocked, starting from the record's required value, which an admin may
  // later change.
  for (const auto& app : appPolicies()) {
    const bool external = std::string(app.mode) == "SIGNED_EXTERNAL";
    const bool locked = external || std::string(app.mode) == "REQUIRED_LOCKED";
    db.run(upsert, app.operationId, app.summary, app.method, app.path, app.module, "app",
           std::optional<std::string>(app.clientSurface), app.mode,
           std::string(app.mode) == "REQUIRED_LOCKED" || (!external && app.required), locked,
           external ? std::optional<std::string>("支付回调按渠道自身的签名协议验证")
           : locked ? std::optional<std::string>("账户安全操作必须加密传输")
                    : std::nullopt);
  }
}

// An id with no policy row counts as not required.
bool encryptionRequired(Database& db, const std::string& operationId) {
  return db
      .scalar(
          "SELECT 1 FROM encryption_policies WHERE operation_id = ? AND "
          "encryption_required = 1",
          operationId)
      .has_value();
}

// Sorted by id, so the bootstrap list comes out in a stable order.
std::vector<std::string> requiredOperationIds(Database& db) {
  std::vector<std::string> ids;
  auto st = db.prepare(
      "SELECT operation_id FROM encryption_policies WHERE encryption_required = 1 "
      "ORDER BY operation_id");
  while (st.next()) ids.push_back(st.text("operation_id"));
  return ids;
}

// Reading the policies needs the read or the manage permission; changing one needs manage.
void registerEncryptionHandlers(App& app) {
  auto& d = app.dispatcher();
  // Reads the key a rotation replaces, so it runs beside writes, not during one.
  d.add("apiEncryptionBootstrap", Handler::writingRead(Access::publicAccess(), bootstrap));
  d.add("apiEncryptionGetPolicies",
        {Access::anyOf({"api-encryption.read", "api-encryption.manage"}), listPolicies});
  d.add("apiEncryptionPatchPolicy", {Access::allOf({"api-encryption.manage"}), patchPolicy});
}

}  // namespace krov::devapi
