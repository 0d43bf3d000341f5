#include "remembered_login/unicode_trim.h"

#include <cstddef>
#include <cstdint>

#include "text/utf8.h"

namespace krov {
namespace {

bool isWhiteSpace(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string_view trimUnicodeWhitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const std::size_t len = text::decodeUtf8At(text, begin, cp);
    if (len == 0 || !isWhiteSpace(cp)) {
      break;
    }
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point (at most four bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    char32_t cp = 0;
    const std::size_t len = text::decodeUtf8At(text, start, cp);
    if (len != end - start || !isWhiteSpace(cp)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace krov
