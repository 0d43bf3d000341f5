#pragma once

// Native services behind the bridge commands that need the operating system or the network.
// The bridge decodes arguments and checks the calling window; these do the work and throw
// krov::CommandError with the operator-facing text on failure.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/command_error.h"

namespace krov {

struct RememberedAccount {
  std::string account;
  bool expired = false;
};

struct RememberedLogin {
  std::string account;
  std::string password;
};

class RememberedLoginService {
 public:
  virtual ~RememberedLoginService() = default;
  virtual std::vector<RememberedAccount> list(const std::string& apiBaseUrl,
                                              const std::vector<std::string>& accounts) = 0;
  virtual std::optional<RememberedLogin> read(const std::string& apiBaseUrl,
                                              const std::string& account) = 0;
  virtual void save(const std::string& apiBaseUrl, const std::string& account,
                    const std::string& password) = 0;
  virtual void clear(const std::string& apiBaseUrl, const std::string& account) = 0;
};

struct NativeUploadResponse {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int status = 0;
  std::string statusText;
};

// Runs on a worker thread; blocking is fine there, never on the event loop.
class AttachmentUploader {
 public:
  virtual ~AttachmentUploader() = default;
  // `uploadUrl` and `authorization` are the raw values of the "x-krov-upload-url" and
  // "x-krov-upload-authorization" headers (absent header: std::nullopt).
  virtual NativeUploadResponse upload(const std::optional<std::string>& uploadUrl,
                                      const std::optional<std::string>& authorization,
                                      std::span<const std::byte> body) = 0;
};

struct HostServices {
  std::shared_ptr<RememberedLoginService> rememberedLogin;
  std::shared_ptr<AttachmentUploader> uploader;
};

}  // namespace krov
