#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov::text {

bool isValidUtf8(std::string_view s);
// Number of code points; only meaningful for valid UTF-8.
std::size_t utf8Length(std::string_view s);
// Code points of valid UTF-8, nullopt otherwise.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view s);
// "%XY" sequences decoded; nullopt when a sequence is malformed.
std::optional<std::string> percentDecode(std::string_view s);

}  // namespace krov::text
