#pragma once

// Helpers shared by the fuzz targets: the input as text, split into fields, and a check that
// stops the run (libFuzzer saves the input that tripped it).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace krov::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Fields separated by NUL, the way several values come out of one input.
inline std::vector<std::string> fields(std::string_view text, std::size_t most = 16) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() + 1 < most) {
    const auto end = text.find('\0', start);
    if (end == std::string_view::npos) break;
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  out.emplace_back(text.substr(start));
  return out;
}

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace krov::fuzz
