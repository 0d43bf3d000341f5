#include "store/sqlite.h"

#include <algorithm>

namespace krov::devapi {

// ROW and DONE are the two normal outcomes. Any other step code goes to check, which throws for
// it.
bool Statement::next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  check(rc);
  return false;
}

// Steps past any rows to drive an INSERT, UPDATE or DELETE to completion. sqlite3_changes then
// counts the rows changed by that statement. For example, an UPDATE that matches one row returns
// 1, and Command::update relies on exactly that count.
int Statement::run() {
  while (next()) {
  }
  return sqlite3_changes(db_);
}

// A name seen twice does not get a second entry; its first entry is set to kAmbiguous instead. For
// example, "SELECT a.id, b.id" leaves one entry, id → -1, and a third id keeps it at -1.
ColumnIndex::ColumnIndex(sqlite3_stmt* stmt) {
  const int count = sqlite3_column_count(stmt);
  for (int i = 0; i < count; ++i) {
    std::string name = sqlite3_column_name(stmt, i);
    auto same = std::find_if(columns_.begin(), columns_.end(),
                             [&](const auto& c) { return c.first == name; });
    if (same != columns_.end()) {
      same->second = kAmbiguous;
    } else {
      columns_.emplace_back(std::move(name), i);
    }
  }
}

// Linear search. Both an unknown name and an ambiguous name throw, and the message includes the
// statement's SQL.
int ColumnIndex::at(std::string_view name, sqlite3_stmt* stmt) const {
  for (const auto& [column, index] : columns_) {
    if (column != name) continue;
    if (index == kAmbiguous) {
      throw SqliteError("column " + std::string(name) +
                        " is ambiguous (give it an alias) in: " + sqlite3_sql(stmt));
    }
    return index;
  }
  throw SqliteError("no column " + std::string(name) + " in: " + sqlite3_sql(stmt));
}

// column_text is called before column_bytes so the byte count matches the text form. NULL yields
// an empty string, and taking the length from the byte count keeps embedded NUL bytes.
std::string Statement::textAt(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

void Statement::bind(int index, std::nullptr_t) { check(sqlite3_bind_null(stmt_, index)); }
void Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
}
void Statement::bind(int index, double value) { check(sqlite3_bind_double(stmt_, index, value)); }
// With SQLITE_TRANSIENT, SQLite copies the bytes, so the view may point at a temporary that dies
// right after the bind.
void Statement::bind(int index, std::string_view value) {
  check(
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// ROW and DONE count as success too, so step results can pass through check.
void Statement::check(int rc) const {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw SqliteError(sqlite3_errmsg(db_));
  }
}

Database::Database(const std::string& path, Mode mode) {
  sqlite3* raw = nullptr;
  const int flags = mode == Mode::ReadOnly
                        ? SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX
                        : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) throw SqliteError("cannot open database " + path);
  sqlite3_busy_timeout(raw, 5000);
  if (mode == Mode::ReadOnly) {
    exec("PRAGMA query_only=ON");
    return;
  }
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
}

// Any error text from sqlite3_exec is copied and freed before the throw.
void Database::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "sqlite error";
    sqlite3_free(err);
    throw SqliteError(message);
  }
}

// Keyed by the exact SQL text, so any difference in spacing compiles a separate entry. A failed
// compile throws and caches nothing.
Statement Database::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
      throw SqliteError(std::string(sqlite3_errmsg(db_.get())) + " in: " + sql);
    }
    std::unique_ptr<sqlite3_stmt, StatementDeleter> owned(raw);
    ColumnIndex columns(raw);
    it = cache_.emplace(sql, Prepared{std::move(owned), std::move(columns)}).first;
  }
  return Statement(db_.get(), it->second.stmt.get(), it->second.columns);
}

}  // namespace krov::devapi
