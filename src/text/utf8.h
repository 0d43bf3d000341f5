#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov::text {

// Length of the well-formed UTF-8 sequence at `pos` with its code point in `cp`; 0 when the
// bytes there are not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decodeUtf8At(std::string_view s, std::size_t pos, char32_t& cp);
// Value of one hexadecimal digit, -1 for any other character.
int hexDigitValue(char c);

bool isValidUtf8(std::string_view s);
// Number of code points; only meaningful for valid UTF-8.
std::size_t utf8Length(std::string_view s);
// Code points of valid UTF-8, nullopt otherwise.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view s);
// "%XY" sequences decoded; nullopt when a sequence is malformed.
std::optional<std::string> percentDecode(std::string_view s);

}  // namespace krov::text
