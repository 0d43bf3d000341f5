#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krov::devapi {

class App;

// The one file part of a multipart/form-data body; views into the body.
struct UploadedPart {
  std::string filename;
  std::string contentType;
  std::string_view content;
};

// The part named "file" of a multipart/form-data body with the given Content-Type header;
// nullopt when the framing is broken or there is not exactly one such part.
std::optional<UploadedPart> parseMultipartFile(std::string_view contentType, std::string_view body);

void registerAttachmentHandlers(App& app);

}  // namespace krov::devapi
