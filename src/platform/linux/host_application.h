#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/host_options.h"

namespace krov::platform {

// The desktop host on GTK and WebKitGTK: single instance, the two windows, the app scheme,
// the command bridge and the page facilities.
class HostApplication {
 public:
  HostApplication(app::AppConfig config, app::HostOptions options);
  ~HostApplication();
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

  // Runs until the application ends; returns the exit status.
  int run(int argc, char** argv);
  bool restartRequested() const;
  // The program a restart executes: the file an update replaced, or empty before start-up.
  std::filesystem::path restartPath() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace krov::platform
