#pragma once
// Versioned records and the one shape of a write command on them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "http/api_failure.h"
#include "store/sqlite.h"
#include "system/audit.h"

namespace krov::devapi {

class BodyFields;

// Work that waits for the request's transaction to commit (realtime events), so that a refused
// or rolled-back write never announces a row that does not exist.
class AfterCommit {
 public:
  void add(std::function<void()> work) { pending_.push_back(std::move(work)); }
  // Runs the queued work once, in order; one failing piece is logged and the rest still run.
  void run();
  void discard() { pending_.clear(); }
  bool empty() const { return pending_.empty(); }

 private:
  std::vector<std::function<void()>> pending_;
};

// A table whose rows carry a `version` that every change bumps, and how commands on it refuse.
struct VersionedTable {
  std::string_view table;      // "encryption_policies"
  std::string_view keyColumn;  // the column the client addresses the record by
  std::string_view keyField;   // its name in the details of a 404 ("" for none)
  std::string_view notFoundCode, notFoundText;
  std::string_view conflictCode, conflictText;
};

// Who runs a write, and where its effects go.
struct CommandScope {
  Database& db;
  AfterCommit& afterCommit;
  std::int64_t actorId = 0;
  std::string actorName;
  std::string requestId;
  std::int64_t nowMs = 0;
};

// One write on one versioned record: load (404), expectedVersion (409), the state rule,
// UPDATE … WHERE key = ? AND version = ?, the audit entry with before and after, and the events
// that wait for the commit. Each refusal throws, so the dispatcher rolls back whatever the
// request had written and drops its events.
class Command {
 public:
  Command(CommandScope scope, const VersionedTable& table, std::string key);

  // The record as `read(db, key)` finds it (an optional row), or 404 with the table's code.
  template <typename Read>
  auto load(Read&& read) {
    auto row = std::forward<Read>(read)(scope_.db, key_);
    if (!row) throwNotFound();
    return std::move(*row);
  }

  // 409 with the table's code unless `expected` (what the client last read) is `current`.
  void expectVersion(std::int64_t expected, std::int64_t current);
  // The same for records whose clients send back the `updatedAt` they read instead of a
  // version: a stale stamp is refused, and the write is then checked against `currentVersion`.
  void expectUpdatedAt(const std::string& expected, const std::string& current,
                       std::int64_t currentVersion);

  // The operator's reason from the body: trimmed, `min` to `max` characters, else 400.
  std::string reason(const BodyFields& fields, std::size_t min, std::size_t max,
                     const char* field = "reason") const;

  // Refuses with the rule's verdict when it has one. Pass the verdict of the same pure function
  // that builds the record's flags in its list (`availableActions`, `locked`, …), so that what
  // a screen offers and what the server refuses never disagree.
  void require(const std::optional<ApiFailure>& refusal) const;

  // UPDATE <table> SET <assignments>, version = version + 1 WHERE <key> = ? AND version = ?,
  // on the version checked by expectVersion; a record changed meanwhile is refused with 409.
  template <typename... Args>
  void update(std::string_view assignments, const Args&... values) {
    const auto sql = "UPDATE " + std::string(table_.table) + " SET " + std::string(assignments) +
                     ", version = version + 1 WHERE " + std::string(table_.keyColumn) +
                     " = ? AND version = ?";
    if (scope_.db.run(sql, values..., key_, checkedVersion()) != 1) conflictWith(std::nullopt);
  }

  // DELETE FROM <table> WHERE <key> = ? AND version = ?, on the checked version (409 otherwise).
  void remove() {
    const auto sql = "DELETE FROM " + std::string(table_.table) + " WHERE " +
                     std::string(table_.keyColumn) + " = ? AND version = ?";
    if (scope_.db.run(sql, key_, checkedVersion()) != 1) conflictWith(std::nullopt);
  }

  // The audit record of this write; an entry without a target id is filed under the record's key.
  void audit(AuditEntry entry) const;

  // Runs `work` once the request's transaction has committed; never after a refusal.
  void afterCommit(std::function<void()> work) { scope_.afterCommit.add(std::move(work)); }

  Database& db() { return scope_.db; }
  const CommandScope& scope() const { return scope_; }
  const std::string& key() const { return key_; }

 private:
  std::int64_t checkedVersion() const;
  [[noreturn]] void conflictWith(std::optional<std::int64_t> current) const;
  [[noreturn]] void throwNotFound() const;

  CommandScope scope_;
  const VersionedTable& table_;
  std::string key_;
  std::optional<std::int64_t> version_;
};

}  // namespace krov::devapi
