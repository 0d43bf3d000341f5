#pragma once
// The value rules of the configuration settings, the same the console checks before it saves:
// a field's first failure in rule order, then the domain's cross-field rules.
#include <map>
#include <optional>
#include <string>

#include "configuration/catalogue.h"
#include "core/json.h"

namespace krov::devapi::configuration {

// The first failure of `value` against `rule`, or none.
std::optional<std::string> validateField(const Json& value, const Json& rule);

// Every failing key of a domain's settings with its message.
std::map<std::string, std::string> validateDomain(const Domain& domain, const Json& settings);

}  // namespace krov::devapi::configuration
