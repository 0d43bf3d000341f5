#pragma once
#include <nlohmann/json.hpp>
#include <optional>

namespace krov::devapi {
using Json = nlohmann::json;

// An optional value as JSON: the value or null.
template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}
}  // namespace krov::devapi
