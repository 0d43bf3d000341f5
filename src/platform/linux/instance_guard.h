#pragma once

// One running instance without a session bus: a lock file held for the life of the process
// and a Unix socket on which a second launch hands over its arguments and working directory.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include "platform/linux/glib_ptr.h"

namespace krov::platform {

struct LaunchRequest {
  std::vector<std::string> args;
  std::string cwd;
};

class InstanceGuard {
 public:
  using Handler = std::function<void(LaunchRequest)>;

  explicit InstanceGuard(const std::filesystem::path& runtimeDir);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // True when this process holds the lock and is the one instance.
  bool acquired() const { return lockFd_ >= 0; }

  // The primary instance listens for later launches; handlers run on the main loop.
  void listen(Handler handler);

  // A later launch hands its request to the primary; false when nobody answered.
  bool forward(const LaunchRequest& request) const;

 private:
  std::filesystem::path socketPath_;
  int lockFd_ = -1;
  GObjectPtr<GSocketService> service_;
  Handler handler_;
};

std::filesystem::path runtimeDirectory(const std::string& identifier);

}  // namespace krov::platform
