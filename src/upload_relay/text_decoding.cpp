#include "upload_relay/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace krov::upload {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `pos`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    return 1;
  }
  std::size_t len = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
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
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

struct Iconv {
  iconv_t handle;
  explicit Iconv(const std::string& from) : handle(iconv_open("UTF-8", from.c_str())) {}
  ~Iconv() {
    if (valid()) {
      iconv_close(handle);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as (iconv_t)-1.
  bool valid() const {
    return handle != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }
};

}  // namespace

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t len = sequenceLength(bytes, i);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string charsetOf(std::string_view contentType) {
  std::size_t semi = contentType.find(';');
  while (semi != std::string_view::npos) {
    std::string_view rest = contentType.substr(semi + 1);
    const std::size_t next = rest.find(';');
    const std::string_view param = trimOws(rest.substr(0, next));
    semi = next == std::string_view::npos ? next : semi + 1 + next;
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) {
      continue;
    }
    std::string name(trimOws(param.substr(0, eq)));
    for (char& c : name) {
      c = asciiLower(c);
    }
    if (name != "charset") {
      continue;
    }
    std::string_view value = trimOws(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    std::string charset(value);
    for (char& c : charset) {
      c = asciiLower(c);
    }
    return charset;
  }
  return {};
}

std::string decodeBodyText(std::string_view body, std::string_view contentType) {
  const std::string charset = charsetOf(contentType);
  if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") {
    return utf8Lossy(body);
  }
  Iconv converter(charset);
  if (!converter.valid()) {
    return utf8Lossy(body);
  }

  std::string out;
  out.reserve(body.size() * 2);
  std::vector<char> chunk(16384);
  auto* in = const_cast<char*>(body.data());  // iconv's API is not const-correct
  std::size_t inLeft = body.size();
  while (inLeft > 0) {
    char* outPtr = chunk.data();
    std::size_t outLeft = chunk.size();
    const std::size_t rc = iconv(converter.handle, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        continue;
      }
      // Invalid or truncated input: one replacement character, then go on after the byte.
      out.append(kReplacement);
      ++in;
      --inLeft;
      iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace krov::upload
