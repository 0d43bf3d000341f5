/*
 * Parses a request target into a decoded path and a query map, and looks up the headers, cookies
 * and query values of a Request. The target is split at the first '?'. The path is decoded with
 * '+' kept as is, while query names and values turn '+' into a space. Any broken escape fails the
 * whole target.
 */
#include "http/exchange.h"

#include <algorithm>
#include <cctype>

namespace krov::devapi {
namespace {

// Strips only spaces and tabs, unlike the trim used for body fields.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool percentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // A '%' needs two hex digits after it; "%4" or "%zz" makes decoding fail rather than passing
      // the text through.
      if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
        return false;
      }
      out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> Request::header(const std::string& lowerName) const {
  for (const auto& [name, value] : headers) {
    // Names are compared exactly, so the caller must pass lower case; the first matching header
    // wins.
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

std::optional<std::string> Request::cookie(const std::string& name) const {
  for (const auto& [hname, value] : headers) {
    if (hname != "cookie") continue;
    std::size_t pos = 0;
    // Each Cookie header is split on ';' and each piece is trimmed. The first pair whose name
    // matches exactly is returned, and pieces without '=' are skipped.
    while (pos <= value.size()) {
      auto end = value.find(';', pos);
      if (end == std::string::npos) end = value.size();
      const auto pair = trim(value.substr(pos, end - pos));
      const auto eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
      pos = end + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Request::queryValue(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

bool parseTarget(const std::string& target, std::string& path,
                 std::multimap<std::string, std::string>& query) {
  const auto q = target.find('?');
  if (!percentDecode(target.substr(0, q), path, false)) return false;
  // A decoded NUL ("%00") in the path refuses the whole target.
  if (path.find('\0') != std::string::npos) return false;
  query.clear();
  if (q == std::string::npos) return true;
  const std::string qs = target.substr(q + 1);
  std::size_t pos = 0;
  while (pos <= qs.size()) {
    auto end = qs.find('&', pos);
    if (end == std::string::npos) end = qs.size();
    const auto part = qs.substr(pos, end - pos);
    // Empty pieces, as in "a&&b" or a trailing '&', are skipped. A piece without '=' stores its
    // name with an empty value, and "a=1=2" gives a the value "1=2". Repeated names are all kept
    // in the multimap.
    if (!part.empty()) {
      const auto eq = part.find('=');
      std::string name, value;
      if (!percentDecode(part.substr(0, eq), name, true)) return false;
      if (eq != std::string::npos && !percentDecode(part.substr(eq + 1), value, true)) return false;
      query.emplace(std::move(name), std::move(value));
    }
    pos = end + 1;
  }
  return true;
}

}  // namespace krov::devapi
