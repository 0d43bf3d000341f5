/*
 * Replaces files atomically and builds the user's launcher entry from the first installed entry
 * found in the system application folders. replaceFileAtomically relies on two small owners,
 * FileDescriptor and TemporaryFile, so any early throw closes the descriptor and deletes the
 * temporary file.
 */
#include "platform/linux/launcher_entry.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "windows_jump_list/desktop_entry.h"

namespace krov::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  void close() {
    // fd_ is cleared before closing so the destructor never closes it a second time, even when
    // close fails and throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      throwErrno("close");
    }
  }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) {
      ::unlink(path_.c_str());
    }
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Returns nullopt only when the file cannot be opened; otherwise it returns the whole content,
// byte for byte.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool replaceFileAtomically(const fs::path& path, std::string_view content, mode_t mode) {
  // A missing file reads as nullopt, which never equals content, so a missing file is always
  // written.
  if (readFile(path) == content) {
    return false;
  }
  std::string pattern = path.string() + ".XXXXXX";
  // mkstemp rewrites the XXXXXX in pattern in place, so pattern then names the real file, e.g.
  // "app.desktop.aB3xQz".
  FileDescriptor fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) {
    throwErrno("create a temporary file beside " + path.string());
  }
  TemporaryFile temporary(pattern);
  // The mode is set explicitly because mkstemp creates the file readable and writable by the owner
  // only.
  if (::fchmod(fd.get(), mode) != 0) {
    throwErrno("chmod " + pattern);
  }
  std::size_t written = 0;
  // write may store fewer bytes than asked or be interrupted, so the loop resumes at written until
  // every byte is out.
  while (written < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwErrno("write " + pattern);
    }
    written += static_cast<std::size_t>(n);
  }
  // Synced before the rename so the final name never points at content not yet on disk.
  if (::fsync(fd.get()) != 0) {
    throwErrno("fsync " + pattern);
  }
  fd.close();
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    throwErrno("rename " + pattern + " to " + path.string());
  }
  // After the rename the temporary name no longer exists, so there is nothing left to unlink.
  temporary.keep();
  // The rename itself is durable once the folder is synced.
  FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: a folder that cannot be opened or synced does not fail the replacement.
  if (folder.get() >= 0) {
    ::fsync(folder.get());
  }
  return true;
}

LauncherEntryWriter::LauncherEntryWriter(fs::path userApplications,
                                         std::vector<fs::path> systemApplications, fs::path program)
    : userApplications_(std::move(userApplications)),
      systemApplications_(std::move(systemApplications)),
      program_(std::move(program)) {}

void LauncherEntryWriter::replaceActions(const std::vector<std::string>& actions) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> installed;
  for (const auto& folder : systemApplications_) {
    if ((installed = readFile(folder / jump_list::kDesktopFileName))) {
      break;
    }
  }
  if (!installed) {
    return;
  }
  const auto text = jump_list::userDesktopEntry(*installed, program_.string(), actions);
  std::error_code ec;
  fs::create_directories(userApplications_, ec);
  if (ec) {
    throw std::system_error(ec, "create " + userApplications_.string());
  }
  // The changed or unchanged result is not used; an identical entry is simply left alone.
  replaceFileAtomically(userApplications_ / jump_list::kDesktopFileName, text, 0644);
}

std::vector<fs::path> systemApplicationFolders() {
  std::vector<fs::path> folders;
  // GLib's list ends with a null pointer; folder order is kept, and replaceActions searches in
  // that order.
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
    folders.push_back(fs::path(*dir) / "applications");
  }
  return folders;
}

}  // namespace krov::platform
