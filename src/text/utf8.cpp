/*
 * Helpers for UTF-8 and percent-encoding. decodeUtf8At decodes one code point and is the base for
 * decodeUtf8 and isValidUtf8. utf8Length counts code points without validating, and percentDecode
 * turns %XX escapes into bytes.
 */
#include "text/utf8.h"

namespace krov::text {

// Returns the sequence length, or 0 for a bad lead byte, a truncated sequence, a byte that is not
// a continuation byte, an overlong form, a surrogate, or a value above U+10FFFF. pos must be below
// s.size(). Example: for E8 AE A2, cp starts at 8, becomes (8<<6)|0x2E = 0x22E, then
// (0x22E<<6)|0x22 = U+8BA2, and the length is 3.
std::size_t decodeUtf8At(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (pos + len > s.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      return 0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The min check rejects overlong encodings; for example, C0 80 decodes to 0, which is below
  // 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Fails as a whole at the first invalid sequence. The byte count is used for reserve because it is
// an upper bound on the number of code points.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8At(s, i, cp);
    if (len == 0) {
      return std::nullopt;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool isValidUtf8(std::string_view s) { return decodeUtf8(s).has_value(); }

// Counts the bytes that are not continuation bytes (10xxxxxx), which gives the code point count
// for valid input. Invalid input is not detected.
std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++n;
    }
  }
  return n;
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // A % needs two more characters after it, so i + 2 >= size means too few remain; for example,
    // "%4" fails.
    if (i + 2 >= s.size()) {
      return std::nullopt;
    }
    const int hi = hexDigitValue(s[i + 1]);
    const int lo = hexDigitValue(s[i + 2]);
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    // Decoded bytes are not checked again, so %2e becomes '.', and %ff yields a raw byte that may
    // not be valid UTF-8.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace krov::text
