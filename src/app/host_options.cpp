/*
 * Turns command-line arguments into HostOptions. Each argument is tested against the flags in
 * turn, and unrecognised ones are skipped. Development-only flags given in other builds, or given
 * a value of the wrong form, are recorded as warnings instead of being set. A repeated flag
 * overwrites the earlier value.
 */
#include "app/host_options.h"

#include <string_view>

namespace krov::app {
namespace {

// Matches only "flag=value" with the '=' directly after the flag. So "--data-dir=/x" gives "/x"
// and "--data-dir=" gives an empty string, while a bare "--data-dir" or "--data-dirx=1" gives
// nothing.
std::optional<std::string> valueOf(std::string_view arg, std::string_view flag) {
  if (arg.size() > flag.size() && arg.starts_with(flag) && arg[flag.size()] == '=') {
    return std::string(arg.substr(flag.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

HostOptions parseHostOptions(std::span<const std::string> args, bool developmentBuild) {
  HostOptions options;
  for (const auto& arg : args) {
    // Exact match only: "--automation=1" is not recognised.
    if (arg == "--automation") {
      options.automation = true;
    } else if (auto v = valueOf(arg, "--data-dir")) {
      options.dataDir = *v;
    } else if (auto origin = valueOf(arg, "--dev-api-origin")) {
      if (!developmentBuild) {
        options.warnings.push_back("--dev-api-origin is ignored outside development builds");
      } else if (!origin->starts_with("http://") && !origin->starts_with("https://")) {
        options.warnings.push_back("--dev-api-origin must be an http or https origin");
      } else {
        options.devApiOrigin = *origin;
      }
    } else if (auto cert = valueOf(arg, "--dev-trust-cert")) {
      if (developmentBuild) {
        // Unlike the origin, the certificate value is taken without any check of its form.
        options.devTrustCert = *cert;
      } else {
        options.warnings.push_back("--dev-trust-cert is ignored outside development builds");
      }
    } else if (auto manifest = valueOf(arg, "--dev-update-manifest")) {
      if (!developmentBuild) {
        options.warnings.push_back("--dev-update-manifest is ignored outside development builds");
      } else if (!manifest->starts_with("http://") && !manifest->starts_with("https://")) {
        options.warnings.push_back("--dev-update-manifest must be an http or https URL");
      } else {
        options.devUpdateManifest = *manifest;
      }
    } else if (auto key = valueOf(arg, "--dev-update-pubkey")) {
      if (developmentBuild) {
        options.devUpdatePubkey = *key;
      } else {
        options.warnings.push_back("--dev-update-pubkey is ignored outside development builds");
      }
    } else if (auto path = valueOf(arg, "--dev-update-install-path")) {
      if (!developmentBuild) {
        options.warnings.push_back(
            "--dev-update-install-path is ignored outside development builds");
      } else if (!path->starts_with('/')) {
        options.warnings.push_back("--dev-update-install-path must be an absolute path");
      } else {
        options.devUpdateInstallPath = *path;
      }
    } else if (arg == "--dev-single-instance") {
      if (developmentBuild) {
        options.devSingleInstance = true;
      } else {
        options.warnings.push_back("--dev-single-instance is ignored outside development builds");
      }
    }
  }
  return options;
}

}  // namespace krov::app
