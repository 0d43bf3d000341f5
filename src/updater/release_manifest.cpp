/*
 * Reads a JSON release manifest with nlohmann::json and orders version strings by semantic-version
 * precedence. parseVersion splits a version into a numeric core and pre-release identifiers, and
 * compareVersions compares those parts in order. parseManifest rejects any version that
 * parseVersion cannot read. It takes the required strings through requiredText and picks out the
 * entry for one platform. Every rejection is a std::runtime_error carrying an operator sentence.
 */
#include "updater/release_manifest.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace krov::update {
namespace {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

std::optional<std::uint64_t> numeric(std::string_view s) {
  // Leading zeros are refused, so "0" passes and "01" does not. from_chars then rejects signs,
  // other characters and values past the uint64 range.
  if (s.empty() || (s.size() > 1 && s.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) {
    return std::nullopt;
  }
  return v;
}

// Always returns at least one part and keeps empty parts: "a..b" gives {"a", "", "b"} and "" gives
// {""}.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    s.remove_prefix(at + 1);
  }
}

std::optional<Version> parseVersion(std::string_view text) {
  if (text.starts_with('v')) {
    text.remove_prefix(1);
  }
  // Cut at '+' before looking for '-', so a hyphen inside build metadata is not read as a
  // pre-release. For example "v0.3.0-rc.1+b.7" gives core 0.3.0 and pre-release {"rc", "1"}.
  text = text.substr(0, text.find('+'));  // build metadata does not count
  const std::size_t dash = text.find('-');
  const auto core = split(text.substr(0, dash), '.');
  if (core.size() != 3) {
    return std::nullopt;
  }
  const auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  Version v{*major, *minor, *patch, {}};
  if (dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      // "1.0.0-" yields one empty identifier and "1.0.0-a..b" yields an empty middle one; both are
      // rejected here.
      if (id.empty()) {
        return std::nullopt;
      }
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int compareIdentifiers(const std::string& a, const std::string& b) {
  const auto na = numeric(a), nb = numeric(b);
  if (na && nb) {
    // Numeric identifiers compare by value, so "2" < "10". Text identifiers compare byte by byte.
    return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  }
  if (na) {
    return -1;  // numeric identifiers sort before alphanumeric ones
  }
  if (nb) {
    return 1;
  }
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::string requiredText(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  // A field that is absent, not a string, or the empty string all count as malformed.
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw std::runtime_error("更新清单格式无效");
  }
  return it->get<std::string>();
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const auto va = parseVersion(a), vb = parseVersion(b);
  if (!va || !vb) {
    return std::nullopt;
  }
  for (const auto& [x, y] : {std::pair{va->major, vb->major}, std::pair{va->minor, vb->minor},
                             std::pair{va->patch, vb->patch}}) {
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // A release without a pre-release part ranks above any pre-release of the same version.
  if (va->pre.empty() || vb->pre.empty()) {
    return va->pre.empty() == vb->pre.empty() ? 0 : (va->pre.empty() ? 1 : -1);
  }
  // Identifiers are compared pairwise. If all shared ones are equal, the longer list ranks higher,
  // so "rc.1" < "rc.1.1".
  for (std::size_t i = 0; i < va->pre.size() && i < vb->pre.size(); ++i) {
    if (const int c = compareIdentifiers(va->pre[i], vb->pre[i]); c != 0) {
      return c;
    }
  }
  return va->pre.size() == vb->pre.size() ? 0 : (va->pre.size() < vb->pre.size() ? -1 : 1);
}

Release parseManifest(std::string_view json, const std::string& platform) {
  // With exceptions off, bad JSON yields a discarded value, which is not an object, so it gets the
  // same message as a non-object document.
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (!doc.is_object()) {
    throw std::runtime_error("更新清单格式无效");
  }
  Release release;
  release.version = requiredText(doc, "version");
  if (!parseVersion(release.version)) {
    throw std::runtime_error("更新清单格式无效");
  }
  // notes and pubDate are optional: absent and null are treated alike, any other non-string is
  // malformed.
  if (const auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) {
      throw std::runtime_error("更新清单格式无效");
    }
    release.notes = notes->get<std::string>();
  }
  if (const auto date = doc.find("pubDate"); date != doc.end() && !date->is_null()) {
    if (!date->is_string()) {
      throw std::runtime_error("更新清单格式无效");
    }
    release.pubDate = date->get<std::string>();
  }
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    throw std::runtime_error("更新清单格式无效");
  }
  const auto entry = platforms->find(platform);
  // A missing platform entry gets its own message, distinct from the general malformed-manifest
  // one.
  if (entry == platforms->end() || !entry->is_object()) {
    throw std::runtime_error("更新清单中没有适用于本平台的安装包");
  }
  release.url = requiredText(*entry, "url");
  release.signature = requiredText(*entry, "signature");
  return release;
}

}  // namespace krov::update
