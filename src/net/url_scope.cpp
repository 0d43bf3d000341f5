/*
 * Decides which URLs the pages' HTTP facility may reach. libcurl parses the URL. Paths with a
 * segment that decodes to "." or ".." are refused. The scheme, host, port and path are then
 * matched against a fixed rule table. The URL returned is libcurl's re-serialised form, so the
 * request goes to exactly what was checked.
 */
#include "net/url_scope.h"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "text/utf8.h"

namespace krov::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// A path pattern: exact text, or a prefix when it ends in "*".
bool matches(std::string_view pattern, std::string_view path) {
  if (pattern.ends_with('*')) {
    return path.starts_with(pattern.substr(0, pattern.size() - 1));
  }
  return path == pattern;
}

struct ScopeRule {
  std::string_view scheme;
  bool loopbackPort10337Only;
  std::array<std::string_view, 4> paths;
};

// A rule with the flag set applies only to a loopback host with an explicit port 10337. Empty
// pattern slots pad the four-entry array and are skipped when matching.
constexpr std::array<ScopeRule, 3> kRules{{
    {"http", true, {"/admin/*", "/esports/*", "", ""}},
    {"http", false, {"/admin/*", "/esports/*", "/_health", "/kr-esports-*"}},
    {"https", false, {"/admin/*", "/esports/*", "/_health", "/kr-esports-*"}},
}};

// nullopt when libcurl has no such part, for example no explicit port. The libcurl string is freed
// by CurlString after it has been copied.
std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  CurlString owned(raw);
  return std::string(raw);
}

// A segment that decodes to "." or ".." would be resolved by the server after our check.
bool hasEncodedDotSegment(std::string_view path) {
  // Walks each "/"-separated segment, including the empty ones before a leading or after a
  // trailing slash. For "/a/%2e%2e" the segments are "", "a" and "%2e%2e", and the last decodes to
  // "..". A segment that fails to decode counts as a dot segment.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const auto decoded = text::percentDecode(path.substr(start, end - start));
    if (!decoded || *decoded == "." || *decoded == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> scopedUrl(std::string_view url) {
  UrlHandle u(curl_url());
  if (!u) {
    return std::nullopt;
  }
  const std::string text(url);
  // CURLU_NON_SUPPORT_SCHEME lets libcurl parse schemes it does not itself support, so such URLs
  // are refused by the rule table instead of by the parser.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = part(u.get(), CURLUPART_SCHEME);
  const auto host = part(u.get(), CURLUPART_HOST);
  const auto path = part(u.get(), CURLUPART_PATH);
  if (!scheme || !host || !path || host->empty()) {
    return std::nullopt;
  }
  if (hasEncodedDotSegment(*path)) {
    return std::nullopt;
  }
  const auto port = part(u.get(), CURLUPART_PORT);
  // Compared as libcurl returns the host, so IPv6 loopback keeps its brackets. Other spellings of
  // a loopback address do not count.
  const bool loopback = *host == "127.0.0.1" || *host == "localhost" || *host == "[::1]";
  for (const auto& rule : kRules) {
    if (*scheme != rule.scheme) {
      continue;
    }
    if (rule.loopbackPort10337Only && !(loopback && port && *port == "10337")) {
      continue;
    }
    for (auto pattern : rule.paths) {
      if (!pattern.empty() && matches(pattern, *path)) {
        return part(u.get(), CURLUPART_URL);
      }
    }
  }
  return std::nullopt;
}

}  // namespace krov::net
