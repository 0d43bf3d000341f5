#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace krov::app {

struct HostOptions {
  bool automation = false;
  std::optional<std::string> dataDir;
  std::optional<std::string> devApiOrigin;
  std::optional<std::string> devTrustCert;
  // Updater settings that replace the built-in ones, for testing updates end to end.
  std::optional<std::string> devUpdateManifest;
  std::optional<std::string> devUpdatePubkey;
  std::optional<std::string> devUpdateInstallPath;
  // Keeps the single-instance hand-over on in automation mode.
  bool devSingleInstance = false;
  std::vector<std::string> warnings;  // flags given but not honoured, for stderr
};

// Flags the host understands; anything else (such as a jump-list argument) is left alone.
// The development flags are honoured only when `developmentBuild` is set.
HostOptions parseHostOptions(std::span<const std::string> args, bool developmentBuild);

}  // namespace krov::app
