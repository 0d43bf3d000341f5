#pragma once
// The configuration catalogue the console reads too (contract/configuration-catalogue.json):
// domains in schema order, each field's rule, effect and seed value.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace krov::devapi::configuration {

struct Field {
  std::string key;
  std::string label;
  Json rule;
  std::string effect;  // RUNTIME | FIXED | CONFIG_ONLY | READINESS_ONLY | CONTROL_ONLY
  Json seed;
};

struct Domain {
  std::string code;
  std::string name;
  std::int64_t schemaVersion = 0;
  std::string description;
  std::vector<Field> fields;  // in section order

  const Field* field(std::string_view key) const;
  Json seedSettings() const;
};

// Every domain, in schema order; parsed once from the embedded catalogue.
const std::vector<Domain>& domains();
const Domain* findDomain(std::string_view code);

// "PAYMENT_SETTLEMENT" → "configuration.payment-settlement.read" / ".manage".
std::string permissionCode(std::string_view code, std::string_view access);

}  // namespace krov::devapi::configuration
