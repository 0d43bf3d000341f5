#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace krov::devapi {

struct SqliteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
struct ConnectionDeleter {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// A value for a placeholder chosen at run time (see SqlWhere).
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// Column positions of one prepared statement by name; a name that two columns share is
// ambiguous and refused when read, so a join never silently reads the wrong table's column.
class ColumnIndex {
 public:
  explicit ColumnIndex(sqlite3_stmt* stmt);
  int at(std::string_view name, sqlite3_stmt* stmt) const;

 private:
  static constexpr int kAmbiguous = -1;
  std::vector<std::pair<std::string, int>> columns_;
};

// A cached prepared statement borrowed for one use; values are only ever bound, never spliced.
// Rows are read by column name (the SELECT's name or its AS alias), never by position: a
// column added in the middle of a SELECT cannot shift what another reader gets.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, const ColumnIndex& columns)
      : db_(db), stmt_(stmt), columns_(columns) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }
  // Binds `values` to the placeholders from `first` on, in order.
  Statement& bindValues(const std::vector<SqlValue>& values, int first = 1) {
    int index = first;
    for (const auto& value : values) {
      std::visit([&](const auto& v) { bind(index, v); }, value);
      ++index;
    }
    return *this;
  }
  // true while a row is available.
  bool next();
  // Runs to completion; returns the number of changed rows.
  int run();

  std::int64_t integer(std::string_view column) const {
    return sqlite3_column_int64(stmt_, at(column));
  }
  bool flag(std::string_view column) const { return integer(column) != 0; }
  bool isNull(std::string_view column) const {
    return sqlite3_column_type(stmt_, at(column)) == SQLITE_NULL;
  }
  std::string text(std::string_view column) const { return textAt(at(column)); }
  std::optional<std::string> optText(std::string_view column) const {
    const int i = at(column);
    return nullAt(i) ? std::nullopt : std::optional(textAt(i));
  }
  std::optional<std::int64_t> optInteger(std::string_view column) const {
    const int i = at(column);
    return nullAt(i) ? std::nullopt : std::optional(sqlite3_column_int64(stmt_, i));
  }

 private:
  friend class Database;
  int at(std::string_view column) const { return columns_.at(column, stmt_); }
  bool nullAt(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  std::string textAt(int i) const;
  void bind(int index, std::nullptr_t);
  void bind(int index, std::int64_t value);
  void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
  void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  void bind(int index, double value);
  void bind(int index, std::string_view value);
  void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
  void bind(int index, const char* value) { bind(index, std::string_view(value)); }
  // Optimised GCC builds inline this into long bind lists and then report the engaged value
  // as maybe-uninitialized; it is only read when engaged.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  template <typename T>
  void bind(int index, const std::optional<T>& value) {
    if (value) {
      bind(index, *value);
    } else {
      bind(index, nullptr);
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  void check(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  const ColumnIndex& columns_;
};

class Database {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  // A ReadOnly connection reads the store another connection writes (WAL lets it read while
  // that one writes); it cannot write.
  explicit Database(const std::string& path, Mode mode = Mode::ReadWrite);
  void exec(const std::string& sql);
  Statement prepare(const std::string& sql);
  template <typename... Args>
  int run(const std::string& sql, const Args&... args) {
    return prepare(sql).bindAll(args...).run();
  }
  template <typename... Args>
  std::optional<std::int64_t> scalar(const std::string& sql, const Args&... args) {
    // The one value of a one-column query: the only read by position.
    auto st = prepare(sql);
    st.bindAll(args...);
    if (!st.next() || st.nullAt(0)) return std::nullopt;
    return sqlite3_column_int64(st.stmt_, 0);
  }
  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }

 private:
  struct Prepared {
    std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt;
    ColumnIndex columns;
  };
  std::unique_ptr<sqlite3, ConnectionDeleter> db_;
  std::unordered_map<std::string, Prepared> cache_;
};

// Rolls back unless commit() was called.
class Transaction {
 public:
  // A write transaction takes the store's write lock at once; a read transaction (deferred)
  // sees one snapshot from its first read to its end.
  enum class Kind { Write, Read };
  explicit Transaction(Database& db, Kind kind = Kind::Write) : db_(db) {
    db_.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!done_) {
      try {
        db_.exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void commit() {
    db_.exec("COMMIT");
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace krov::devapi
