#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "bridge/services.h"

namespace krov {

inline constexpr std::size_t kMaxAttachmentBytes = 104857600;  // 100 MiB

// Sends one attachment as a multipart form to the communication center with libcurl. Each call
// uses its own connection, so calls may run on several worker threads at once. The file is
// streamed from the caller's buffer; it is never copied as a whole.
class CurlAttachmentUploader : public AttachmentUploader {
 public:
  explicit CurlAttachmentUploader(std::chrono::milliseconds timeout = std::chrono::seconds(180));

  NativeUploadResponse upload(const std::optional<std::string>& uploadUrl,
                              const std::optional<std::string>& authorization,
                              std::span<const std::byte> body) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace krov
