#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov::devapi {

struct Operation {
  std::string key;
  std::string operationId;
  std::string method;
  std::string path;  // template with {param}
  bool list = false;
  std::string area;
  // A multipart file upload: it travels through the host's upload relay, never sealed.
  bool upload = false;
};

struct RouteMatch {
  const Operation* operation = nullptr;
  std::map<std::string, std::string> params;
  bool pathKnown = false;  // some operation has this path under another method
};

// The operation table: method + path template → operation, read from the contract.
class OperationTable {
 public:
  // `json` is one object keyed by catalogue key.
  static OperationTable fromJson(std::string_view json);
  void add(Operation operation);
  RouteMatch match(const std::string& method, const std::string& path) const;
  const Operation* byId(const std::string& operationId) const;
  const Operation* byKey(const std::string& key) const;
  const std::vector<Operation>& all() const { return operations_; }

 private:
  std::vector<Operation> operations_;
};

// The built-in table of this build (the contract, embedded when the program is built).
OperationTable contractOperations();

}  // namespace krov::devapi
