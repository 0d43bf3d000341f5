#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "updater/release_manifest.h"

namespace krov::update {

struct UpdaterSettings {
  std::string manifestUrl;  // https, or http to a loopback host
  std::string publicKey;    // minisign public key, as kept in the build settings
  std::string currentVersion;
  std::string platform = "linux-x86_64";
  std::filesystem::path installPath{};  // the executable that an update replaces
  std::chrono::milliseconds checkTimeout{15000};
};

struct UpdateInfo {
  std::string version;
  std::string notes;
  std::optional<std::string> pubDate;
};

struct UpdateProgress {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> contentLength;  // Started: the announced size, when known
  std::uint64_t chunkLength = 0;               // Progress: bytes in this chunk
};

using ProgressCallback = std::function<void(const UpdateProgress&)>;

// Checks the release manifest, downloads the package, verifies its minisign signature against
// the built-in public key and replaces the executable. Restarting is the caller's step. Failures
// throw std::runtime_error whose text is a sentence for the operator. Safe to call from worker
// threads; one installation runs at a time.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // The newer release, when the manifest offers one; it is kept for downloadAndInstall().
  std::optional<UpdateInfo> check();

  // Downloads, verifies and installs the release found by the last check(). A package whose
  // signature does not verify is never written anywhere.
  void downloadAndInstall(const ProgressCallback& onProgress);

  const std::filesystem::path& installPath() const { return settings_.installPath; }

 private:
  UpdaterSettings settings_;
  std::mutex mutex_;  // guards pending_
  std::optional<Release> pending_;
  std::mutex installing_;
};

// The settings fixed when this program was built, installing over the running executable.
UpdaterSettings builtInUpdaterSettings();

}  // namespace krov::update
