#pragma once

#include <string_view>

namespace krov::net {

// The standard reason phrase of an HTTP status code, or "" for a code without one.
std::string_view standardReasonPhrase(int status);

}  // namespace krov::net
