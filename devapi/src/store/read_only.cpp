/*
 * Runs one read-only SQL query from a test against the store file on a fresh connection opened
 * read-only, and returns its rows as a JSON array of objects keyed by column name. Before any row
 * is read, the text must prepare to exactly one statement, SQLite must report that statement
 * read-only, and params must be an array with one value per placeholder; each failure throws
 * SqliteError. The connection and statement are held by unique_ptrs with the deleters from
 * store/sqlite.h, so both are released on every exit.
 */
#include "store/read_only.h"

#include <memory>
#include <string_view>

#include "store/sqlite.h"

namespace krov::devapi {

Json readOnlyRows(const std::string& path, const std::string& sql, const Json& params) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // SQLite can hand back a handle even when opening fails, so it is owned before rc is checked.
  std::unique_ptr<sqlite3, ConnectionDeleter> db(raw);
  if (rc != SQLITE_OK) throw SqliteError("cannot open database " + path);
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_stmt* rawStmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(raw, sql.c_str(), static_cast<int>(sql.size()), &rawStmt, &tail) !=
      SQLITE_OK) {
    throw SqliteError(sqlite3_errmsg(raw));
  }
  std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt(rawStmt);
  // Text left after the first statement may hold only whitespace and semicolons: "SELECT 1;;"
  // passes, "SELECT 1; SELECT 2" does not. A null statement means the text held no SQL at all.
  if (!rawStmt || std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    throw SqliteError("exactly one statement is allowed");
  }
  if (!sqlite3_stmt_readonly(rawStmt)) throw SqliteError("only statements that read are allowed");
  // With numbered placeholders such as ?3, SQLite counts up to the largest index, so params must
  // cover that many values.
  if (!params.is_array() ||
      static_cast<int>(params.size()) != sqlite3_bind_parameter_count(rawStmt)) {
    throw SqliteError("params must be an array with one value per placeholder");
  }
  for (int i = 0; i < static_cast<int>(params.size()); ++i) {
    const auto& value = params[static_cast<std::size_t>(i)];
    int bound = SQLITE_OK;
    if (value.is_null()) {
      bound = sqlite3_bind_null(rawStmt, i + 1);
    } else if (value.is_boolean()) {
      bound = sqlite3_bind_int64(rawStmt, i + 1, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
      bound = sqlite3_bind_int64(rawStmt, i + 1, value.get<std::int64_t>());
    } else if (value.is_number()) {
      bound = sqlite3_bind_double(rawStmt, i + 1, value.get<double>());
    } else if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      bound = sqlite3_bind_text64(rawStmt, i + 1, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
    } else {
      throw SqliteError("params may only hold strings, numbers, booleans and null");
    }
    if (bound != SQLITE_OK) throw SqliteError(sqlite3_errmsg(raw));
  }
  Json rows = Json::array();
  const int columns = sqlite3_column_count(rawStmt);
  for (int rc2 = sqlite3_step(rawStmt); rc2 != SQLITE_DONE; rc2 = sqlite3_step(rawStmt)) {
    if (rc2 != SQLITE_ROW) throw SqliteError(sqlite3_errmsg(raw));
    Json row = Json::object();
    for (int c = 0; c < columns; ++c) {
      // Two result columns with the same name share one key, and the later column's value wins.
      auto& cell = row[sqlite3_column_name(rawStmt, c)];
      switch (sqlite3_column_type(rawStmt, c)) {
        case SQLITE_NULL:
          cell = nullptr;
          break;
        case SQLITE_INTEGER:
          cell = sqlite3_column_int64(rawStmt, c);
          break;
        case SQLITE_FLOAT:
          cell = sqlite3_column_double(rawStmt, c);
          break;
        default:
          // Text, and blobs as their bytes' length: a test asks about files, not their content.
          if (sqlite3_column_type(rawStmt, c) == SQLITE_BLOB) {
            cell = sqlite3_column_bytes(rawStmt, c);
          } else {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rawStmt, c));
            cell = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(rawStmt, c)));
          }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace krov::devapi
