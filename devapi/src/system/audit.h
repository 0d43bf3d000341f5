#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi {

struct Actor;

struct AuditEntry {
  std::string module;
  std::string action;
  std::string targetType;
  std::string targetId;
  std::optional<std::string> reason;
  Json before;
  Json after;
  // The business number of the target when the writer knows it; otherwise it is looked up for
  // orders, owners and providers, and a code-addressed target (a configuration domain, an
  // error message key) is its own number.
  std::optional<std::string> targetBusinessNo = std::nullopt;
  // Who acted: "ADMIN", or "OWNER" / "SERVICE_PROVIDER" / "SYSTEM" for hooks acting for them.
  std::string actorType = "ADMIN";
};

// The Chinese label of an audited action or target type, when it has one.
std::optional<std::string> auditActionLabel(const std::string& action);
std::optional<std::string> auditTargetTypeLabel(const std::string& targetType);
// "order-service-value" → "ORDER_SERVICE_VALUE".
std::string normalizedTargetType(const std::string& targetType);

// Masks secrets and personal data in a summary before it is stored or shown.
Json maskSummary(const Json& value);
void recordAudit(Database& db, const Actor& actor, const AuditEntry& entry,
                 const std::string& requestId, std::int64_t nowMs);
// For stores that know the actor only by id and name.
void recordAudit(Database& db, std::int64_t actorId, const std::string& actorName,
                 const AuditEntry& entry, const std::string& requestId, std::int64_t nowMs);

}  // namespace krov::devapi
