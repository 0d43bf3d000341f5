/*
 * Replaces a program file on disk without ever leaving a half-written one in its place. The new
 * bytes go into a uniquely named hidden file in the target's directory. That file gets the old
 * file's permission bits, is flushed, closed and then renamed over the target. FileDescriptor and
 * TemporaryFile are scope guards: any throw from fail() closes the descriptor and deletes the
 * temporary file. Only after a successful rename is the temporary file released with keep().
 */
#include "updater/executable_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace krov::update {
namespace {

// Owns one descriptor and closes it on scope exit; a negative value means nothing is owned.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor out and leaves -1 behind, so the destructor will not close it a second
  // time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) {
      ::unlink(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  // Called only after the rename, when the path already names the installed program; unlinking it
  // then would delete the new program.
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// Builds the message from strerror of the saved errno, so callers must pass errno before any other
// call can change it.
[[noreturn]] void fail(int error) {
  throw std::runtime_error(std::string("无法安装更新: ") + std::strerror(error));
}

}  // namespace

void replaceExecutable(const std::filesystem::path& target,
                       std::span<const std::uint8_t> contents) {
  // Used when stat fails, for example when the target does not exist yet; otherwise the existing
  // permission bits are kept. The 07777 mask drops the file-type bits but keeps setuid, setgid and
  // sticky.
  mode_t mode = 0755;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  }

  // The temporary file must sit in the same directory as the target so that rename stays on one
  // filesystem and replaces the target in one step. A bare name such as "krov-admin" has an empty
  // parent, so "." is used.
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  // Built by appending: GCC 12 at -O3 falsely reports -Wrestrict on "lit" + std::string&&.
  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  std::string pattern = (dir / name).string();
  // mkostemp replaces XXXXXX inside pattern, so pattern then holds the real temporary path, for
  // example "dir/.krov-admin.update-a1B2c3".
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    fail(errno);
  }
  // Created only after mkostemp succeeded, so a failed creation never unlinks a path that was not
  // made.
  TemporaryFile temporary(pattern);

  std::size_t written = 0;
  // write may store fewer bytes than asked, so the loop continues from `written`. An EINTR retries
  // the write. A return of 0 is reported as EIO, so it cannot loop forever.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
    }
    written += static_cast<std::size_t>(n);
  }
  // fchmod sets the mode exactly, unaffected by the umask. fsync makes the contents durable before
  // the rename makes them visible.
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
    fail(errno);
  }
  // Closing through release() lets a close error, which can report a delayed write failure, abort
  // the install.
  if (::close(fd.release()) != 0) {
    fail(errno);
  }
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    fail(errno);
  }
  temporary.keep();

  // Make the rename itself durable.
  FileDescriptor dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure to open or sync the directory is ignored, because the new program is already in
  // place.
  if (dirFd.get() >= 0) {
    ::fsync(dirFd.get());
  }
}

}  // namespace krov::update
