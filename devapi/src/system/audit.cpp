#include "system/audit.h"

#include <algorithm>
#include <array>

#include "core/ids.h"
#include "http/dispatcher.h"

namespace krov::devapi {
namespace {

bool isSecretKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), ::tolower);
  static constexpr std::array kSecret = {"password",   "token",      "secret",    "ticket",
                                         "ciphertext", "credential", "privatekey"};
  return std::any_of(kSecret.begin(), kSecret.end(),
                     [&](const char* s) { return key.find(s) != std::string::npos; });
}

bool isPersonalKey(std::string key) {
  std::transform(key.begin(), key.end(), key.begin(), ::tolower);
  return key.find("phone") != std::string::npos || key.find("idcard") != std::string::npos ||
         key.find("bankaccount") != std::string::npos;
}

// Keeps the first 3 and last 2 characters of personal values.
std::string maskText(const std::string& text) {
  if (text.size() <= 5) return std::string(text.size(), '*');
  return text.substr(0, 3) + std::string(text.size() - 5, '*') + text.substr(text.size() - 2);
}

}  // namespace

Json maskSummary(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, v] : value.items()) {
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
  db.run(
      "INSERT INTO audit_logs (document_id, actor_id, actor_name, module, action, target_type, "
      "target_id, reason, before_summary, after_summary, request_id, created_at) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
      newDocumentId(), actorId, actorName, entry.module, entry.action, entry.targetType,
      entry.targetId, entry.reason,
      entry.before.is_null() ? std::nullopt : std::optional(maskSummary(entry.before).dump()),
      entry.after.is_null() ? std::nullopt : std::optional(maskSummary(entry.after).dump()),
      requestId, nowMs);
}

void recordAudit(Database& db, const Actor& actor, const AuditEntry& entry,
                 const std::string& requestId, std::int64_t nowMs) {
  recordAudit(db, actor.userId, actor.displayName, entry, requestId, nowMs);
}

}  // namespace krov::devapi
