#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/build_settings.h"
#include "app/host_options.h"
#include "platform/linux/host_application.h"

int main(int argc, char** argv) {
  // Resolved now: after an update replaced the file, /proc/self/exe still names the old program.
  std::error_code selfError;
  const std::string self = std::filesystem::canonical("/proc/self/exe", selfError).string();
  krov::app::AppConfig config;
  try {
    config = krov::app::buildConfig();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krov-admin: configuration error: %s\n", e.what());
    return 101;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = krov::app::parseHostOptions(args, krov::app::build_settings::kDevelopmentBuild);
  for (const auto& warning : options.warnings) {
    std::fprintf(stderr, "krov-admin: %s\n", warning.c_str());
  }

  bool restart = false;
  std::string restartPath;
  int status = 0;
  try {
    krov::platform::HostApplication host(std::move(config), std::move(options));
    status = host.run(argc, argv);
    restart = host.restartRequested();
    restartPath = host.restartPath().string();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krov-admin: %s\n", e.what());
    return 1;
  }
  if (restart) {
    // The updater's install path is where a new version was written (this program's own file
    // unless a development build was told otherwise).
    if (restartPath.empty()) restartPath = self;
    // Everything of this instance is released by now, so the new one becomes the primary.
    execv(restartPath.empty() ? "/proc/self/exe" : restartPath.c_str(), argv);
    std::perror("krov-admin: restart failed");
    return 1;
  }
  return status;
}
