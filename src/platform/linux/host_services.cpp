#include "platform/linux/host_services.h"

#include <memory>

#include "platform/linux/credential_store_libsecret.h"
#include "remembered_login/remembered_login_store.h"
#include "remembered_login/wall_clock.h"
#include "upload_relay/curl_attachment_uploader.h"

namespace krov::platform {

HostServices makeHostServices(const HostServicesContext& /*context*/) {
  HostServices services;
  // Passwords live in the Secret Service (the desktop keyring), never in the data folder.
  services.rememberedLogin = std::make_shared<RememberedLoginStore>(
      std::make_shared<LibsecretCredentialStore>(kRememberedLoginService), readSystemWallClock);
  services.uploader = std::make_shared<CurlAttachmentUploader>();
  return services;
}

}  // namespace krov::platform
