#pragma once

#include <string_view>

namespace krov::bridge {

// Letters and digits of any script, plus "-", "/", ":" and "_"; never empty.
bool isValidEventName(std::string_view name);

}  // namespace krov::bridge
