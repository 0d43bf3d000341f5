#pragma once

// Which URLs the pages' HTTP facility may reach. Checked on the parsed and normalised URL;
// the request is then sent to exactly that normalised URL.

#include <optional>
#include <string>
#include <string_view>

namespace krov::net {

// The normalised URL when it lies within the scope, nullopt otherwise.
std::optional<std::string> scopedUrl(std::string_view url);

inline bool isInScope(std::string_view url) { return scopedUrl(url).has_value(); }

}  // namespace krov::net
