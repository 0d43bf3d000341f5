/*
 * Resolves a method and request path to an operation from a table loaded from the embedded JSON
 * contract, plus the values of its {name} path segments. Matching compares template and path
 * segment by segment and, among templates of the requested method, keeps the one binding the
 * fewest parameters; lookups by id or key scan in insertion order and return the first hit.
 */
#include "http/operations.h"

#include <stdexcept>

#include "core/json.h"

namespace krov::devapi {

extern const std::string_view kContractOperationsJson;

namespace {

// Splits after the leading character: "/a/b" gives [a, b], "/a/" gives [a, ""], "/" gives one
// empty segment.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t pos = 1;
  while (pos <= path.size()) {
    auto end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    out.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

bool matchTemplate(const std::string& tmpl, const std::string& path,
                   std::map<std::string, std::string>& params) {
  if (tmpl.empty() || path.empty() || path[0] != '/') return false;
  const auto t = splitPath(tmpl);
  const auto p = splitPath(path);
  if (t.size() != p.size()) return false;
  std::map<std::string, std::string> found;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A segment like {id} matches any non-empty segment and binds it under id; "{}" is compared
    // literally.
    if (t[i].size() > 2 && t[i].front() == '{' && t[i].back() == '}') {
      if (p[i].empty()) return false;
      found[t[i].substr(1, t[i].size() - 2)] = p[i];
    } else if (t[i] != p[i]) {
      return false;
    }
  }
  // params is only overwritten on a full match.
  params = std::move(found);
  return true;
}

}  // namespace

OperationTable OperationTable::fromJson(std::string_view json) {
  const auto doc = Json::parse(json);
  if (!doc.is_object()) throw std::runtime_error("operation table must be an object");
  OperationTable table;
  for (const auto& [key, op] : doc.items()) {
    // operationId, method and path are required; list, area and upload default to false, empty and
    // false.
    table.add(Operation{key, op.at("operationId").get<std::string>(),
                        op.at("method").get<std::string>(), op.at("path").get<std::string>(),
                        op.value("list", false), op.value("area", std::string()),
                        op.value("upload", false)});
  }
  return table;
}

void OperationTable::add(Operation operation) { operations_.push_back(std::move(operation)); }

RouteMatch OperationTable::match(const std::string& method, const std::string& path) const {
  RouteMatch result;
  // A literal segment wins over a parameter: prefer the template with fewer parameters.
  std::size_t bestParams = SIZE_MAX;
  for (const auto& op : operations_) {
    std::map<std::string, std::string> params;
    if (!matchTemplate(op.path, path, params)) continue;
    if (op.method != method) {
      result.pathKnown = true;
      continue;
    }
    // Example: for GET /users/me, a /users/me template (0 params) beats /users/{id} (1); on equal
    // counts the first added wins. pathKnown lets a caller tell an unknown path from a wrong
    // method.
    if (params.size() < bestParams) {
      bestParams = params.size();
      result.operation = &op;
      result.params = std::move(params);
    }
  }
  return result;
}

// Pointers returned here and by match point into operations_ and are invalidated by a later add.
const Operation* OperationTable::byId(const std::string& operationId) const {
  for (const auto& op : operations_) {
    if (op.operationId == operationId) return &op;
  }
  return nullptr;
}

const Operation* OperationTable::byKey(const std::string& key) const {
  for (const auto& op : operations_) {
    if (op.key == key) return &op;
  }
  return nullptr;
}

OperationTable contractOperations() { return OperationTable::fromJson(kContractOperationsJson); }

}  // namespace krov::devapi
