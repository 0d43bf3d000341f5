#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace krov::upload {

inline constexpr std::string_view kAttachmentPath = "/admin/communication-center/v1/attachments";

// Where and what to upload, read from the "x-krov-upload-url" header.
struct UploadTarget {
  std::string url;  // the given URL without its query
  std::string filename;
  std::string mime;
  bool loopback = false;  // http to this machine
};

// Checks the upload URL in the fixed order (URL, file name, type, extra parameters, shape);
// throws CommandError with the operator's text at the first failure.
UploadTarget parseUploadTarget(const std::optional<std::string>& header);

// True when `text` is a media type: type "/" subtype, then optional "; name=value" parameters
// whose values are tokens or quoted strings.
bool isValidMediaType(std::string_view text);

// The header's value when it is non-empty visible ASCII, else no authorization.
std::optional<std::string> authorizationFromHeader(const std::optional<std::string>& header);

}  // namespace krov::upload
