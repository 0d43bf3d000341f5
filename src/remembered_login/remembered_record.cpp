/*
 * Encodes and decodes the remembered-login secret. The secret holds the marker, the version "1"
 * and the save time in decimal milliseconds, each ended by a line feed. The password follows as
 * the rest, which may itself contain line feeds.
 */
#include "remembered_login/remembered_record.h"

#include <charconv>
#include <limits>
#include <optional>

namespace krov::remembered {
namespace {

// Decimal digits with an optional leading "+", nothing else, within the type's range.
template <typename T>
std::optional<T> parseUnsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  T value{};
  // from_chars rejects signs and spaces and reports overflow, so "300" fails for uint8_t.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string encodeRecord(std::uint64_t savedAtMs, std::string_view password) {
  std::string out;
  // 24 covers "\n1\n", up to 20 digits of a uint64 and the final line feed.
  out.reserve(kRecordMarker.size() + 24 + password.size());
  out.append(kRecordMarker).append("\n1\n").append(std::to_string(savedAtMs)).append("\n");
  out.append(password);
  return out;
}

DecodedRecord decodeRecord(std::string_view secret) {
  if (secret.size() <= kRecordMarker.size() || !secret.starts_with(kRecordMarker) ||
      secret[kRecordMarker.size()] != '\n') {
    return UnreadableRecord{};
  }
  std::string_view rest = secret.substr(kRecordMarker.size() + 1);

  const std::size_t versionEnd = rest.find('\n');
  const auto version = parseUnsigned<std::uint8_t>(rest.substr(0, versionEnd));
  if (!version) {
    return UnreadableRecord{};
  }
  // Checked before the remaining lines: a record of another version is never ours to judge.
  if (*version != 1) {
    return UnsupportedVersion{*version};
  }
  // A version line with nothing after it reaches here: it passed as version 1, but the record is
  // unreadable.
  if (versionEnd == std::string_view::npos) {
    return UnreadableRecord{};
  }
  rest.remove_prefix(versionEnd + 1);

  const std::size_t timeEnd = rest.find('\n');
  if (timeEnd == std::string_view::npos) {
    return UnreadableRecord{};
  }
  const auto savedAt = parseUnsigned<std::uint64_t>(rest.substr(0, timeEnd));
  if (!savedAt) {
    return UnreadableRecord{};
  }
  rest.remove_prefix(timeEnd + 1);

  if (rest.empty()) {
    return UnreadableRecord{};
  }
  return ValidRecord{*savedAt, std::string(rest)};
}

bool withinValidity(std::uint64_t savedAtMs, std::uint64_t nowMs) {
  // Checking nowMs >= savedAtMs first keeps the unsigned subtraction from wrapping; a save time in
  // the future counts as invalid.
  return nowMs >= savedAtMs && nowMs - savedAtMs < kValidityMs;
}

}  // namespace krov::remembered
