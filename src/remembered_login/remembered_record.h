#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace krov::remembered {

inline constexpr std::string_view kRecordMarker = "KROV_REMEMBERED_LOGIN";
inline constexpr std::uint64_t kValidityMs = 604800000;  // 7 days

struct ValidRecord {
  std::uint64_t savedAtMs = 0;
  std::string password;
};
struct UnsupportedVersion {
  unsigned version = 0;
};
struct UnreadableRecord {};

using DecodedRecord = std::variant<ValidRecord, UnsupportedVersion, UnreadableRecord>;

// Version 1 record: marker, version, save time in ms, then the password up to the end.
std::string encodeRecord(std::uint64_t savedAtMs, std::string_view password);
DecodedRecord decodeRecord(std::string_view secret);

// A saved password is usable while 0 <= now - savedAt < 7 days; a save time in the future
// (the clock was set back) counts as expired.
bool withinValidity(std::uint64_t savedAtMs, std::uint64_t nowMs);

}  // namespace krov::remembered
