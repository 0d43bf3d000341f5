#pragma once

#include <string>
#include <string_view>

namespace krov::upload {

// UTF-8 with every malformed sequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

// The charset parameter of a Content-Type value, lower-cased; empty when none is named.
std::string charsetOf(std::string_view contentType);

// A reply body as UTF-8 text: decoded from the named charset, UTF-8 when none is named or the
// charset is unknown; undecodable bytes become U+FFFD.
std::string decodeBodyText(std::string_view body, std::string_view contentType);

}  // namespace krov::upload
