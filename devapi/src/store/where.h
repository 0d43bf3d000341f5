#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.h"

namespace krov::devapi {

// A WHERE clause made of fixed fragments, each with the values its `?` placeholders bind. Only
// the conditions that apply take part, so the planner sees (and can index) exactly those,
// which a "? IS NULL OR …" guard per filter hides from it. Nothing from a request is ever
// pasted into the SQL.
// LIKE pattern for a contains search (with ESCAPE '\'); the user's % and _ match only
// themselves.
inline std::string containsPattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

class SqlWhere {
 public:
  SqlWhere& add(std::string_view fragment, std::vector<SqlValue> values = {}) {
    clauses_.emplace_back(fragment);
    for (auto& v : values) values_.push_back(std::move(v));
    return *this;
  }
  bool empty() const { return clauses_.empty(); }
  // "" or " WHERE (a) AND (b)".
  std::string sql() const {
    std::string out;
    for (const auto& clause : clauses_) {
      out += out.empty() ? " WHERE (" : " AND (";
      out += clause;
      out += ')';
    }
    return out;
  }
  // The values in placeholder order, followed by `more` (LIMIT and OFFSET).
  std::vector<SqlValue> values(std::vector<SqlValue> more = {}) const {
    auto all = values_;
    for (auto& v : more) all.push_back(std::move(v));
    return all;
  }

 private:
  std::vector<std::string> clauses_;
  std::vector<SqlValue> values_;
};

}  // namespace krov::devapi
