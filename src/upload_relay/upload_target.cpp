/*
 * Checks the upload URL header and splits it into the target URL, file name and media type.
 * parseUploadTarget parses the header with libcurl's URL API and form-decodes the query. It
 * requires exactly the filename and mime parameters, then the scheme, host, path and the absence
 * of userinfo and fragment. It returns the URL with its query removed. The checks run in a fixed
 * order, so which message a bad URL gets depends on its first failing rule. isValidMediaType and
 * authorizationFromHeader separately check a media type's syntax and pass on an Authorization
 * value only when it is visible ASCII.
 */
#include "upload_relay/upload_target.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "bridge/command_error.h"
#include "remembered_login/unicode_trim.h"
#include "text/utf8.h"
#include "upload_relay/text_decoding.h"

namespace krov::upload {
namespace {

constexpr const char* kInvalidUrl = "附件上传地址无效";

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringFree {
  void operator()(char* s) const { curl_free(s); }
};

// An absent part makes curl_url_get fail, which comes back as nullopt; presence alone is what the
// USER and PASSWORD checks test.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
    return std::nullopt;
  }
  // The curl-allocated string is freed when this returns, after the copy is made.
  std::unique_ptr<char, CurlStringFree> owned(raw);
  return std::string(raw);
}

bool isVisibleAsciiOrTab(std::string_view text) {
  // Bytes at or above 0x80 fail whether char is signed or not, so any non-ASCII header is
  // rejected.
  return std::ranges::all_of(text, [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
}

// application/x-www-form-urlencoded: "+" is a space, malformed "%" sequences stay as they are.
std::string decodeFormComponent(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && text::hexDigitValue(text[i + 1]) >= 0 &&
               text::hexDigitValue(text[i + 2]) >= 0) {
      // For example, "%E6%8A%A5" yields three raw bytes; utf8Lossy then turns any invalid result,
      // such as a lone "%C3", into U+FFFD.
      bytes.push_back(static_cast<char>(text::hexDigitValue(text[i + 1]) * 16 +
                                        text::hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return utf8Lossy(bytes);
}

std::map<std::string, std::string> queryParameters(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs, as in "?" or "a=1&&b=2", are skipped; a pair without "=" gets an empty value.
    if (pair.empty()) {
      continue;
    }
    const std::size_t eq = pair.find('=');
    const std::string name = decodeFormComponent(pair.substr(0, eq));
    const std::string value =
        eq == std::string_view::npos ? std::string() : decodeFormComponent(pair.substr(eq + 1));
    // Counting distinct names means "filename=a&filename=b&mime=x/y" still has two parameters and
    // yields b.
    params[name] = value;  // a repeated name keeps its last value
  }
  return params;
}

bool isLoopbackHost(std::string host) {
  std::ranges::transform(host, host.begin(),
                         [](char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
  // Only these exact names match; other 127.x addresses are not treated as loopback.
  if (host == "127.0.0.1" || host == "localhost") {
    return true;
  }
  // Bracketed IPv6 hosts are compared as addresses, so any spelling of ::1 matches.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr addr{};
    const std::string inner = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, inner.c_str(), &addr) == 1 &&
           std::memcmp(&addr, &in6addr_loopback, sizeof addr) == 0;
  }
  return false;
}

// The characters allowed in an HTTP token.
bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

UploadTarget parseUploadTarget(const std::optional<std::string>& header) {
  // Rejecting everything outside visible ASCII and tab here keeps CR, LF and non-ASCII bytes out
  // of the URL before libcurl sees it.
  if (!header || !isVisibleAsciiOrTab(*header)) {
    throw CommandError(kInvalidUrl);
  }
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) {
    throw CommandError("无法初始化附件上传");
  }
  // Without CURLU_GUESS_SCHEME a relative reference does not parse.
  if (curl_url_set(url.get(), CURLUPART_URL, header->c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    throw CommandError(kInvalidUrl);
  }

  const auto query = urlPart(url.get(), CURLUPART_QUERY);
  const auto params = queryParameters(query.value_or(""));
  const auto filename = params.find("filename");
  // A name that is only whitespace, such as "%20%09", or one containing a decoded zero byte is
  // refused.
  if (filename == params.end() || trimUnicodeWhitespace(filename->second).empty() ||
      filename->second.find('\0') != std::string::npos) {
    throw CommandError("附件文件名无效");
  }
  const auto mime = params.find("mime");
  if (mime == params.end() || trimUnicodeWhitespace(mime->second).empty()) {
    throw CommandError("附件类型无效");
  }
  // Any parameter besides filename and mime makes the URL invalid.
  if (params.size() != 2) {
    throw CommandError(kInvalidUrl);
  }

  const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
  const auto host = urlPart(url.get(), CURLUPART_HOST);
  const auto path = urlPart(url.get(), CURLUPART_PATH);
  // Comparing the optional with a string is false when the part is absent.
  const bool secure = scheme == "https";
  const bool loopbackHttp = scheme == "http" && host && isLoopbackHost(*host);
  // A "#" can only start a fragment, even an empty one that the parser drops.
  if (header->find('#') != std::string::npos || urlPart(url.get(), CURLUPART_USER) ||
      urlPart(url.get(), CURLUPART_PASSWORD) || path != kAttachmentPath ||
      !(secure || loopbackHttp)) {
    throw CommandError(kInvalidUrl);
  }

  // The query is removed so the returned URL is the bare attachment endpoint, with any port kept.
  if (curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK) {
    throw CommandError(kInvalidUrl);
  }
  auto target = urlPart(url.get(), CURLUPART_URL);
  if (!target) {
    throw CommandError(kInvalidUrl);
  }
  // The last field records whether the target is plain http on a loopback host.
  return {std::move(*target), filename->second, mime->second, loopbackHttp};
}

bool isValidMediaType(std::string_view text) {
  std::size_t i = 0;
  const auto token = [&] {
    const std::size_t start = i;
    while (i < text.size() && isTokenChar(text[i])) {
      ++i;
    }
    return i > start;
  };
  const auto skipSpace = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
      ++i;
    }
  };
  // The type and subtype must both be non-empty tokens separated by "/".
  if (!token() || i >= text.size() || text[i] != '/') {
    return false;
  }
  ++i;
  if (!token()) {
    return false;
  }
  while (true) {
    skipSpace();
    // Trailing spaces or tabs are accepted; an empty string or a bare ";" is not.
    if (i == text.size()) {
      return true;
    }
    if (text[i] != ';') {
      return false;
    }
    ++i;
    skipSpace();
    // Each parameter needs a token name directly followed by "=", so "charset" alone fails here.
    if (!token() || i >= text.size() || text[i] != '=') {
      return false;
    }
    ++i;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // A backslash makes the next byte literal, so an escaped quote does not end the value.
        if (text[i] == '\\') {
          ++i;
        }
        // Control bytes other than tab are refused inside quotes, which blocks CR LF injection.
        if (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\t')) {
          return false;
        }
        ++i;
      }
      // Reaching the end without a closing quote fails.
      if (i >= text.size()) {
        return false;
      }
      ++i;
    } else if (!token()) {
      return false;
    }
  }
}

std::optional<std::string> authorizationFromHeader(const std::optional<std::string>& header) {
  if (!header || header->empty()) {
    return std::nullopt;
  }
  // Unlike the URL check, tab is not allowed here.
  const bool visible = std::ranges::all_of(*header, [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!visible) {
    return std::nullopt;
  }
  return header;
}

}  // namespace krov::upload
