#pragma once

// The Linux backend of the jump list: the user's desktop entry for the launcher, carrying the
// signed-in operator's quick actions, written next to (and shadowing) the installed one.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krov::platform {

// Replaces `path` with `content` through a temporary file in the same folder (written, synced,
// renamed): readers see the old file or the new one, never a part. Does nothing and returns
// false when the file already holds `content`. Throws std::system_error, leaving the old file
// and no temporary behind.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           mode_t mode);

class LauncherEntryWriter {
 public:
  // `userApplications`: the folder of the user's entries; `systemApplications`: the folders an
  // installed entry may be in, first found wins; `program`: what the entry starts.
  LauncherEntryWriter(std::filesystem::path userApplications,
                      std::vector<std::filesystem::path> systemApplications,
                      std::filesystem::path program);

  // Writes the entry with the given normalised actions. Without an installed entry nothing is
  // written: a user entry alone would add a launcher for a program that is not installed.
  // Blocking; throws on failure.
  void replaceActions(const std::vector<std::string>& actions);

 private:
  std::filesystem::path userApplications_;
  std::vector<std::filesystem::path> systemApplications_;
  std::filesystem::path program_;
  std::mutex mutex_;
};

// The folders of installed desktop entries: "applications" under each system data folder.
std::vector<std::filesystem::path> systemApplicationFolders();

}  // namespace krov::platform
