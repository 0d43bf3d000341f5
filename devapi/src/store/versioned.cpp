/*
 * Implements the checks behind Command and the draining of AfterCommit. A command must record the
 * version it checked, through expectVersion or expectUpdatedAt, before update or remove;
 * checkedVersion enforces that order. Each refusal throws an ApiFailure built from the
 * VersionedTable's codes and texts.
 */
#include "store/versioned.h"

#include <iostream>

#include "http/body_fields.h"

namespace krov::devapi {

// pending_ is moved out first, so work added while these pieces run waits for a later run. The
// clear() leaves pending_ empty, because a moved-from vector's contents are unspecified. Only
// std::exception is caught here.
void AfterCommit::run() {
  auto work = std::move(pending_);
  pending_.clear();
  for (auto& piece : work) {
    try {
      piece();
    } catch (const std::exception& e) {
      // The write stands; a socket that could not be told catches up on its next read.
      std::cerr << "devapi: work after commit failed: " << e.what() << "\n";
    }
  }
}

Command::Command(CommandScope scope, const VersionedTable& table, std::string key)
    : scope_(std::move(scope)), table_(table), key_(std::move(key)) {}

// conflictWith never returns, so version_ is set only once the check has passed.
void Command::expectVersion(std::int64_t expected, std::int64_t current) {
  if (expected != current) conflictWith(current);
  version_ = current;
}

void Command::expectUpdatedAt(const std::string& expected, const std::string& current,
                              std::int64_t currentVersion) {
  // A stale stamp yields a 409 without the currentVersion detail.
  if (expected != current) conflictWith(std::nullopt);
  version_ = currentVersion;
}

std::string Command::reason(const BodyFields& fields, std::size_t min, std::size_t max,
                            const char* field) const {
  return requireReason(fields, field, min, max);
}

void Command::require(const std::optional<ApiFailure>& refusal) const {
  if (refusal) throw *refusal;
}

void Command::audit(AuditEntry entry) const {
  if (entry.targetId.empty()) entry.targetId = key_;
  recordAudit(scope_.db, scope_.actorId, scope_.actorName, entry, scope_.requestId, scope_.nowMs);
}

// Prevents writing with version_ still empty.
std::int64_t Command::checkedVersion() const {
  // A write on a version nobody checked would bypass the optimistic lock.
  if (!version_) throw std::logic_error("Command::update before expectVersion");
  return *version_;
}

// The details name the key, for example {"id": key} when keyField is "id". With an empty keyField
// the details stay null.
void Command::throwNotFound() const {
  Json details = nullptr;
  if (!table_.keyField.empty()) details = Json{{std::string(table_.keyField), key_}};
  throw notFound(std::string(table_.notFoundCode), std::string(table_.notFoundText),
                 std::move(details));
}

// A nullopt current, as sent by update, remove and expectUpdatedAt, leaves the details null.
void Command::conflictWith(std::optional<std::int64_t> current) const {
  Json details = nullptr;
  if (current) details = Json{{"currentVersion", *current}};
  throw conflict(std::string(table_.conflictCode), std::string(table_.conflictText),
                 std::move(details));
}

}  // namespace krov::devapi
