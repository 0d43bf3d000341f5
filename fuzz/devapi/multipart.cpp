// Upload bodies: any Content-Type header and body are parsed or refused; a file part found is a
// view inside the body, and the content check answers for any declared type.
#include <array>
#include <string_view>

#include "../host/fuzz_input.h"
#include "http/multipart.h"

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto parts = fuzz::fields(fuzz::asText(data, size), 2);
  const std::string_view contentType = parts[0];
  const std::string_view body = parts.size() > 1 ? std::string_view(parts[1]) : std::string_view{};
  if (const auto file = devapi::parseMultipartFile(contentType, body)) {
    fuzz::require(inside(file->content, body));
  }
  if (const auto form = devapi::parseMultipartForm(contentType, body)) {
    fuzz::require(inside(form->file.content, body));
  }
  static constexpr std::array<std::string_view, 8> kTypes{
      "image/png", "image/jpeg",      "image/webp", "image/gif",
      "video/mp4", "application/pdf", "text/plain", "application/octet-stream"};
  devapi::uploadContentMatches(kTypes[size % kTypes.size()], body);
  devapi::validUtf8(body);
  return 0;
}
