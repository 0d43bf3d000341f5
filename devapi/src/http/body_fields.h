#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/json.h"

namespace krov::devapi {

// Reads a JSON request body field by field: unknown fields and wrong types are refused with 400.
class BodyFields {
 public:
  BodyFields(const Json& body, std::initializer_list<const char*> allowed);

  std::string requiredString(const char* name, std::size_t maxLength) const;
  std::optional<std::string> optionalString(const char* name, std::size_t maxLength) const;
  bool optionalBool(const char* name, bool fallback) const;
  bool requiredBool(const char* name) const;
  std::int64_t requiredInteger(const char* name, std::int64_t min, std::int64_t max) const;
  const Json& raw(const char* name) const;
  bool has(const char* name) const;

 private:
  Json body_;
};

std::string trim(const std::string& text);
// A trimmed operator reason of `min` to `max` characters (counted as Unicode code points).
std::string requireReason(const BodyFields& fields, const char* name = "reason",
                          std::size_t min = 5, std::size_t max = 3000);
std::size_t codePointCount(const std::string& utf8);

}  // namespace krov::devapi
