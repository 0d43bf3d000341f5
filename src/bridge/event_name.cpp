/*
 * Accepts page event names. The name must be valid UTF-8 and non-empty. Each code point must be
 * "-", "/", ":", "_", an ASCII letter or digit, or, above ASCII, a code point that iswalnum_l
 * accepts in a C.UTF-8 locale.
 */
#include "bridge/event_name.h"

#include <locale.h>
#include <wctype.h>

#include "text/utf8.h"

namespace krov::bridge {
namespace {

// Unicode classes come from the C.UTF-8 locale, whatever locale the process runs under.
locale_t unicodeLocale() {
  // The locale is created once and cached. If newlocale fails, the null locale is cached too, and
  // each non-ASCII code point is then refused.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

bool isLetterOrDigit(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  const locale_t locale = unicodeLocale();
  return locale != locale_t{} && iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
}

}  // namespace

bool isValidEventName(std::string_view name) {
  const auto cps = text::decodeUtf8(name);
  if (!cps || cps->empty()) {
    return false;
  }
  for (char32_t cp : *cps) {
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') {
      continue;
    }
    if (!isLetterOrDigit(cp)) {
      return false;
    }
  }
  return true;
}

}  // namespace krov::bridge
