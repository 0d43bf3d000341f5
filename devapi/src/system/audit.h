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
};

// Masks secrets and personal data in a summary before it is stored or shown.
Json maskSummary(const Json& value);
void recordAudit(Database& db, const Actor& actor, const AuditEntry& entry,
                 const std::string& requestId, std::int64_t nowMs);
// For stores that know the actor only by id and name.
void recordAudit(Database& db, std::int64_t actorId, const std::string& actorName,
                 const AuditEntry& entry, const std::string& requestId, std::int64_t nowMs);

}  // namespace krov::devapi
