#pragma once

#include <filesystem>
#include <string>

#include "bridge/services.h"

namespace krov::platform {

struct HostServicesContext {
  std::string applicationId;
  std::filesystem::path dataDir;
};

// The native services behind the remembered-login and upload commands. A member left null
// makes its commands fail with a clear text instead of running.
HostServices makeHostServices(const HostServicesContext& context);

}  // namespace krov::platform
