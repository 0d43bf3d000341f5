#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krov::devapi {

// "2026-12-16T06:14:18.000Z"
std::string isoFromMs(std::int64_t epochMs);
// Accepts "YYYY-MM-DDTHH:MM:SS[.fff](Z|±HH:MM)"; anything else gives nullopt.
std::optional<std::int64_t> msFromIso(std::string_view text);
// RFC 7231 date for the Date header.
std::string httpDate(std::int64_t epochMs);

}  // namespace krov::devapi
