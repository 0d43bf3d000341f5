/*
 * Writes audit records. recordAudit normalizes the target type and resolves a business number: the
 * writer's own, the id itself for code-addressed targets, or a database lookup for orders, owners
 * and providers. It then masks the before and after summaries with maskSummary and inserts one
 * audit_logs row carrying labels from two fixed tables. A second statement derives audit_no from
 * the new row id. The label maps are function-local statics built on first use, and the Actor
 * overload forwards to the id-and-name overload.
 */
#include "system/audit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "core/ids.h"
#include "http/dispatcher.h"

namespace krov::devapi {
namespace {

// Matches case-insensitively by substring, so any key merely containing a listed word counts:
// "accessToken" lowers to "accesstoken", which contains "token". The key is taken by value so
// lowering it leaves the caller's string intact.
bool isSecretKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), ::tolower);
  static constexpr std::array kSecret = {"password",   "token",      "secret",    "ticket",
                                         "ciphertext", "credential", "privatekey"};
  return std::any_of(kSecret.begin(), kSecret.end(),
                     [&](const char* s) { return key.find(s) != std::string::npos; });
}

// Same substring rule as isSecretKey: "ownerPhone" and "mobilePhoneNo" both match "phone" once
// lowered.
bool isPersonalKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), ::tolower);
  return key.find("phone") != std::string::npos || key.find("idcard") != std::string::npos ||
         key.find("bankaccount") != std::string::npos;
}

// Keeps the first 3 and last 2 characters of personal values.
std::string maskText(const std::string& text) {
  // Values of five characters or fewer are fully starred, so "abcde" gives "*****" and an empty
  // string stays empty. Longer ones keep the ends: "abcdefgh" (8) gives "abc", three stars, "gh".
  if (text.size() <= 5) return std::string(text.size(), '*');
  return text.substr(0, 3) + std::string(text.size() - 5, '*') + text.substr(text.size() - 2);
}

// Action codes mapped to display labels; an action missing here is still recorded, only with no
// label.
const std::map<std::string, std::string, std::less<>>& actionLabels() {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"UPDATE_DOMAIN", "修改配置域"},
      {"UPDATE_POLICY", "调整接口加密策略"},
      {"ERROR_MESSAGE_UPDATED", "覆盖错误提示文案"},
      {"ERROR_MESSAGE_RESET", "恢复默认错误提示"},
      {"OUTBOX_EVENT_RETRIED", "重试 Outbox 事件"},
      {"AUDIT_LOGS_EXPORTED", "导出操作审计"},
      {"ORDER_LIST_EXPORTED", "导出订单列表"},
      {"ORDER_SENSITIVE_VALUE_REVEALED", "查看订单敏感信息"},
      {"ORDER_PROGRESS_MEDIA_UPLOADED", "上传进度媒体"},
      {"BUSINESS_FILE_ACCESS_ISSUED", "签发业务文件链接"},
      {"SERVICE_PROVIDER_CHANGE_REQUESTED", "发起换打手申请"},
      {"REVIEW_WINDOW_RESET", "重置评价窗口"},
      {"REVIEW_DELETED", "删除评价"},
      {"QUOTE_SUBMITTED", "提交报价"},
      {"QUOTE_REPLACED", "替换报价"},
      {"AFTER_SALE_ACCEPTED", "受理售后"},
      {"AFTER_SALE_DECIDED", "售后裁定"},
      {"AFTER_SALE_RECORD_ADDED", "追加售后记录"},
      {"CHAT_ATTACHMENT_ACCESS_ISSUED", "签发聊天附件链接"},
      {"DICTIONARY_CREATED", "新建字典"},
      {"DICTIONARY_UPDATED", "修改字典"},
      {"DICTIONARY_ITEM_CREATED", "新建字典项"},
      {"DICTIONARY_ITEM_UPDATED", "修改字典项"},
      {"DICTIONARY_ITEM_STATUS_CHANGED", "启停字典项"},
      {"DICTIONARY_ITEMS_REORDERED", "调整字典项顺序"},
      {"GAME_CREATED", "新建游戏"},
      {"GAME_UPDATED", "修改游戏"},
      {"GAME_STATUS_CHANGED", "启停游戏"},
      {"GAME_DELETED", "删除游戏"},
      {"ATTRIBUTE_TREE_SAVED", "保存属性树"},
      {"ATTRIBUTE_DELETED", "删除属性节点"},
      {"ATTRIBUTE_IMAGE_UPLOADED", "上传属性图片"},
      {"SERVICE_TYPE_CREATED", "新建服务类型"},
      {"SERVICE_TYPE_UPDATED", "修改服务类型"},
      {"SERVICE_TYPE_STATUS_CHANGED", "启停服务类型"},
      {"SERVICE_TYPE_DELETED", "删除服务类型"},
      {"PACKAGE_CREATED", "新建服务套餐"},
      {"PACKAGE_UPDATED", "修改服务套餐"},
      {"PACKAGE_COPIED", "复制服务套餐"},
      {"PACKAGE_STATUS_CHANGED", "启停服务套餐"},
      {"PACKAGE_DELETED", "删除服务套餐"},
      {"PACKAGE_FIELDS_REORDERED", "调整下单字段顺序"},
      {"ADMIN_ROLE_CREATED", "新建角色"},
      {"ADMIN_ROLE_UPDATED", "修改角色"},
      {"ADMIN_ROLE_DELETED", "删除角色"},
      {"ADMIN_ROLES_REPLACED", "调整管理员角色"},
      {"ADMIN_PASSWORD_RESET", "重置管理员密码"},
      {"ADMIN_INVITED", "邀请管理员"},
      {"ADMIN_INVITATION_REVOKED", "撤销管理员邀请"},
  };
  return labels;
}

// Keys are normalized target types, so lookups must go through normalizedTargetType first, as
// auditTargetTypeLabel does.
const std::map<std::string, std::string, std::less<>>& targetTypeLabels() {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"ORDER", "订单"},
      {"OWNER", "老板"},
      {"SERVICE_PROVIDER", "打手"},
      {"CONFIGURATION_DOMAIN", "配置域"},
      {"API_ENCRYPTION_POLICY", "接口加密策略"},
      {"ERROR_MESSAGE", "错误提示"},
      {"OUTBOX_EVENT", "Outbox 事件"},
      {"AUDIT_LOG", "操作审计"},
      {"ORDER_LIST", "订单列表"},
      {"ORDER_SERVICE_VALUE", "订单敏感信息"},
      {"BUSINESS_FILE", "业务文件"},
      {"CHAT_ATTACHMENT", "聊天附件"},
      {"QUOTE", "报价"},
      {"REVIEW", "评价"},
      {"AFTER_SALE", "售后单"},
      {"DICTIONARY", "字典"},
      {"DICTIONARY_ITEM", "字典项"},
      {"GAME", "游戏"},
      {"GAME_ATTRIBUTE", "游戏属性"},
      {"SERVICE_TYPE", "服务类型"},
      {"PACKAGE", "服务套餐"},
      {"ADMIN_ROLE", "角色"},
      {"ADMIN_USER", "管理员"},
  };
  return labels;
}

std::optional<std::string> lookUp(const std::map<std::string, std::string, std::less<>>& labels,
                                  const std::string& key) {
  const auto it = labels.find(key);
  return it == labels.end() ? std::nullopt : std::optional(it->second);
}

// Targets addressed by a code rather than a document id: the code is the business number.
bool codeAddressed(const std::string& type) {
  return type == "CONFIGURATION_DOMAIN" || type == "API_ENCRYPTION_POLICY" ||
         type == "ERROR_MESSAGE";
}

// Resolves the number people see for a target. An empty id gives nothing, and a code-addressed
// type gives the id itself. Orders, owners and service providers are looked up by document id. Any
// other type, or an id with no matching row, gives nothing. `type` must already be normalized, or
// the comparisons below miss.
std::optional<std::string> businessNoOf(Database& db, const std::string& type,
                                        const std::string& targetId) {
  if (targetId.empty()) return std::nullopt;
  if (codeAddressed(type)) return targetId;
  const char* sql = nullptr;
  if (type == "ORDER") sql = "SELECT order_no AS no FROM orders WHERE document_id = ?";
  if (type == "OWNER") sql = "SELECT business_no AS no FROM owners WHERE document_id = ?";
  if (type == "SERVICE_PROVIDER") {
    sql = "SELECT business_no AS no FROM service_providers WHERE document_id = ?";
  }
  if (!sql) return std::nullopt;
  auto st = db.prepare(sql);
  st.bindAll(targetId);
  return st.next() ? std::optional(st.text("no")) : std::nullopt;
}

}  // namespace

// Drops spaces, turns hyphens into underscores and uppercases the rest, so "dictionary-item"
// becomes "DICTIONARY_ITEM" but "dictionary item" becomes "DICTIONARYITEM", which no label
// matches.
std::string normalizedTargetType(const std::string& targetType) {
  std::string out;
  for (char c : targetType) {
    if (c == ' ') continue;
    out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::optional<std::string> auditActionLabel(const std::string& action) {
  return lookUp(actionLabels(), action);
}

std::optional<std::string> auditTargetTypeLabel(const std::string& targetType) {
  return lookUp(targetTypeLabels(), normalizedTargetType(targetType));
}

// Rebuilds the JSON tree rather than editing it, checking keys at every object depth. A secret key
// hides its whole value whatever its type, and a personal key masks only string values. Every
// other value is masked recursively, arrays element by element, and scalars come back unchanged.
Json maskSummary(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, v] : value.items()) {
      // The secret check comes first, so a key matching both lists, such as "phoneToken", is fully
      // hidden.
      if (isSecretKey(key)) {
        out[key] = "***";
      } else if (isPersonalKey(key) && v.is_string()) {
        out[key] = maskText(v.get<std::string>());
      } else {
        out[key] = maskSummary(v);
      }
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(maskSummary(v));
    return out;
  }
  return value;
}

void recordAudit(Database& db, std::int64_t actorId, const std::string& actorName,
                 const AuditEntry& entry, const std::string& requestId, std::int64_t nowMs) {
  // The normalized type drives the business-number lookup and target_document_id, while the row
  // stores entry.targetType as written and the label lookup normalizes it again.
  const auto type = normalizedTargetType(entry.targetType);
  // A number supplied by the writer wins over any lookup.
  const auto businessNo =
      entry.targetBusinessNo ? entry.targetBusinessNo : businessNoOf(db, type, entry.targetId);
  // target_document_id stays empty for code-addressed targets and empty ids, since those ids are
  // not document ids. A JSON null summary passes an empty optional rather than the text "null".
  db.run(
      "INSERT INTO audit_logs (document_id, actor_id, actor_name, actor_type, module, action, "
      "action_label, target_type, target_type_label, target_id, target_business_no, "
      "target_document_id, reason, before_summary, after_summary, request_id, created_at) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      newDocumentId(), actorId, actorName, entry.actorType, entry.module, entry.action,
      auditActionLabel(entry.action), entry.targetType, auditTargetTypeLabel(entry.targetType),
      entry.targetId, businessNo,
      codeAddressed(type) || entry.targetId.empty() ? std::nullopt : std::optional(entry.targetId),
      entry.reason,
      entry.before.is_null() ? std::nullopt : std::optional(maskSummary(entry.before).dump()),
      entry.after.is_null() ? std::nullopt : std::optional(maskSummary(entry.after).dump()),
      requestId, nowMs);
  // Must run straight after the insert so lastInsertId still names the new row. The number is
  // "AUD" plus the id zero-padded to ten digits, so id 42 gives AUD0000000042.
  db.run("UPDATE audit_logs SET audit_no = 'AUD' || printf('%010d', id) WHERE id = ?",
         db.lastInsertId());
}

// Stores the actor's user id and display name; actorType still comes from the entry.
void recordAudit(Database& db, const Actor& actor, const AuditEntry& entry,
                 const std::string& requestId, std::int64_t nowMs) {
  recordAudit(db, actor.userId, actor.displayName, entry, requestId, nowMs);
}

}  // namespace krov::devapi
