#include "crypto/policies.h"

#include "app.h"
#include "core/iso_time.h"
#include "crypto/sealed_exchange.h"
#include "http/body_fields.h"
#include "store/versioned.h"
#include "system/audit.h"

namespace krov::devapi {
namespace {

bool isUpload(const Operation& op) {
  const auto& id = op.operationId;
  return id.find("_files_") != std::string::npos || id == "communication_admin_post_attachment" ||
         id.find("attribute_assets_images") != std::string::npos;
}

bool requiredByDefault(const Operation& op) {
  const auto& id = op.operationId;
  if (op.method != "GET" && id.rfind("payment_admin_", 0) == 0) return true;
  return id.find("reset_password") != std::string::npos && id != "admin_post_admin_reset_password";
}

std::string moduleOf(const Operation& op) {
  const auto& p = op.path;
  if (p.rfind("/admin/", 0) == 0 && p.find("/v1") != std::string::npos &&
      p.rfind("/admin/esports", 0) != 0) {
    return p.substr(7, p.find('/', 7) - 7);
  }
  if (p.rfind("/esports/v1/", 0) == 0) return p.substr(12, p.find('/', 12) - 12);
  return op.area.empty() ? "admin" : op.area;
}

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

constexpr const char* kPolicyColumns =
    "SELECT operation_id, summary, method, path, module, surface, client_surface, mode, "
    "encryption_required, locked, lock_reason, version, updated_at, updated_by_name, "
    "last_change_reason FROM encryption_policies";

constexpr VersionedTable kPolicies{"encryption_policies",
                                   "operation_id",
                                   "operationId",
                                   "API_ENCRYPTION_POLICY_NOT_FOUND",
                                   "接口加密策略不存在",
                                   "API_ENCRYPTION_POLICY_VERSION_CONFLICT",
                                   "策略版本已变化，请刷新后重试"};

std::optional<Json> findPolicy(Database& db, const std::string& operationId) {
  auto st = db.prepare(std::string(kPolicyColumns) + " WHERE operation_id = ?");
  st.bindAll(operationId);
  if (!st.next()) return std::nullopt;
  return policyJson(st);
}

// Why a policy cannot be changed, read from the record as the list shows it (its `locked`).
std::optional<ApiFailure> changeRefusal(const Json& policy) {
  if (!policy["locked"].get<bool>()) return std::nullopt;
  return unprocessable("API_ENCRYPTION_POLICY_LOCKED", policy["lockReason"].is_string()
                                                           ? policy["lockReason"].get<std::string>()
                                                           : "该策略由系统协议锁定");
}

Result bootstrap(Context& ctx) {
  auto& keyring = ctx.app.keyring();
  return Result::of(Json{{"version", "1"},
                         {"algorithm", kCryptoAlgorithm},
                         {"kid", keyring.kid()},
                         {"publicKeySpki", keyring.publicKeySpki()},
                         {"requiredOperationIds", requiredOperationIds(ctx.db)}});
}

Result listPolicies(Context& ctx) {
  Json items = Json::array();
  auto st = ctx.db.prepare(std::string(kPolicyColumns) + " ORDER BY module, operation_id");
  while (st.next()) items.push_back(policyJson(st));
  return Result::of(std::move(items));
}

Result patchPolicy(Context& ctx) {
  BodyFields f(ctx.body, {"encryptionRequired", "expectedVersion", "reason"});
  const auto required = f.requiredBool("encryptionRequired");
  const auto expected = f.requiredInteger("expectedVersion", 1, INT64_MAX);
  Command command(ctx.commandScope(), kPolicies, ctx.onlyParam());
  const auto reason = command.reason(f, 5, 3000);
  const auto before = command.load(findPolicy);
  command.require(changeRefusal(before));
  command.expectVersion(expected, before["version"].get<std::int64_t>());
  const auto& scope = command.scope();
  command.update(
      "encryption_required = ?, updated_at = ?, updated_by_name = ?, last_change_reason = ?",
      required, scope.nowMs, scope.actorName, reason);
  auto after = command.load(findPolicy);
  command.audit(AuditEntry{
      "API_ENCRYPTION", "UPDATE_POLICY", "API_ENCRYPTION_POLICY", "", reason,
      Json{{"encryptionRequired", before["encryptionRequired"]}, {"version", before["version"]}},
      Json{{"encryptionRequired", after["encryptionRequired"]}, {"version", after["version"]}}});
  return Result::of(std::move(after));
}

}  // namespace

void seedEncryptionPolicies(Database& db, const OperationTable& operations, std::int64_t) {
  for (const auto& op : operations.all()) {
    if (op.area == "devapi") continue;
    const bool configuration = op.operationId.rfind("configuration_admin_", 0) == 0;
    const bool alwaysSealed = op.operationId == kAlwaysSealedOperation || configuration;
    const bool upload = isUpload(op);
    std::optional<std::string> lockReason;
    if (alwaysSealed) lockReason = "策略变更本身必须加密传输";
    if (configuration) lockReason = "配置中心的读取与变更必须加密传输";
    if (upload) lockReason = "附件上传经原生中继传输，不支持报文加密";
    db.run(
        "INSERT INTO encryption_policies (operation_id, summary, method, path, module, mode, "
        "encryption_required, locked, lock_reason) VALUES (?,?,?,?,?,?,?,?,?) "
        "ON CONFLICT(operation_id) DO NOTHING",
        op.operationId, op.key, op.method, op.path, moduleOf(op),
        alwaysSealed ? "REQUIRED_LOCKED" : "OPTIONAL",
        alwaysSealed || (!upload && requiredByDefault(op)), alwaysSealed || upload, lockReason);
  }
}

bool encryptionRequired(Database& db, const std::string& operationId) {
  return db
      .scalar(
          "SELECT 1 FROM encryption_policies WHERE operation_id = ? AND "
          "encryption_required = 1",
          operationId)
      .has_value();
}

std::vector<std::string> requiredOperationIds(Database& db) {
  std::vector<std::string> ids;
  auto st = db.prepare(
      "SELECT operation_id FROM encryption_policies WHERE encryption_required = 1 "
      "ORDER BY operation_id");
  while (st.next()) ids.push_back(st.text("operation_id"));
  return ids;
}

void registerEncryptionHandlers(App& app) {
  auto& d = app.dispatcher();
  // Reads the key a rotation replaces, so it runs beside writes, not during one.
  d.add("apiEncryptionBootstrap", Handler::writingRead(Access::publicAccess(), bootstrap));
  d.add("apiEncryptionGetPolicies",
        {Access::anyOf({"api-encryption.read", "api-encryption.manage"}), listPolicies});
  d.add("apiEncryptionPatchPolicy", {Access::allOf({"api-encryption.manage"}), patchPolicy});
}

}  // namespace krov::devapi
