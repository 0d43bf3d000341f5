#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace krov::update {

// One release as the manifest describes it for this platform.
struct Release {
  std::string version;
  std::string notes;
  std::optional<std::string> pubDate;
  std::string url;        // the package: the new executable
  std::string signature;  // the package's .minisig text, usually base64-wrapped
};

// Parses the manifest JSON; throws std::runtime_error with an operator sentence when the
// manifest is malformed or has no package for `platform`.
Release parseManifest(std::string_view json, const std::string& platform);

// Semantic-version precedence: negative, zero or positive like strcmp; nullopt when either
// text is not a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

}  // namespace krov::update
