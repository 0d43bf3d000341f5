#pragma once

#include <string_view>

namespace krov {

// Strips leading and trailing Unicode White_Space from UTF-8 text. Invalid UTF-8 is never
// treated as white space, so the result is always a sub-range of the input.
std::string_view trimUnicodeWhitespace(std::string_view text);

}  // namespace krov
