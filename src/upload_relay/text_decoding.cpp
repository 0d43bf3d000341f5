/*
 * Turns reply bytes into UTF-8 text. charsetOf extracts the charset parameter from a Content-Type
 * value, and decodeBodyText uses it to choose a path. An empty name, UTF-8 or US-ASCII, and any
 * charset iconv cannot open all go through utf8Lossy. Other charsets are converted with iconv in
 * 16 KiB chunks, with replacement characters for bytes it cannot convert.
 */
#include "upload_relay/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "text/utf8.h"

namespace krov::upload {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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

// Owns an iconv handle converting from the given charset into UTF-8 and closes it only when
// opening succeeded.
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
    char32_t cp = 0;
    // A return of 0 marks a malformed sequence; valid sequences are copied byte for byte, so the
    // decoded code point is not used.
    const std::size_t len = text::decodeUtf8At(bytes, i, cp);
    if (len == 0) {
      // One replacement is emitted per bad byte, with a one-byte advance. For example, "ok\xFF!"
      // becomes "ok", then U+FFFD, then "!".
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
    // semi becomes the absolute position of the next ";" in contentType. For example, with
    // "text/html; Charset=\"GBK\"", semi starts at 9 and the single parameter yields "gbk".
    semi = next == std::string_view::npos ? next : semi + 1 + next;
    const std::size_t eq = param.find('=');
    // Parameters without "=" are skipped; the first charset parameter found is returned.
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
    // Quotes are removed only when both ends have one; backslash escapes inside are not processed.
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
  // US-ASCII goes through the UTF-8 path because ASCII bytes are already valid UTF-8.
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
    // iconv advances in and inLeft past what it converted and reports how much of chunk it filled,
    // even when it stops with an error.
    const std::size_t rc = iconv(converter.handle, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk.data(), chunk.size() - outLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      // E2BIG only means the chunk filled up; the loop continues with a fresh chunk from where
      // iconv stopped.
      if (errno == E2BIG) {
        continue;
      }
      // Invalid or truncated input: one replacement character, then go on after the byte.
      out.append(kReplacement);
      ++in;
      --inLeft;
      // Calling with null buffers resets the converter's shift state before conversion resumes
      // after the skipped byte.
      iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace krov::upload
