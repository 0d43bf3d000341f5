// Upload relay inputs: the target header (URL, file name, type), the authorization header and
// the reply text decoding. A refusal is a CommandError with a sentence; anything accepted is
// an http(s) URL without a query.
#include "upload_relay/upload_target.h"
#include "bridge/command_error.h"
#include "fuzz_input.h"
#include "upload_relay/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto parts = fuzz::fields(fuzz::asText(data, size), 3);
  try {
    const auto target = upload::parseUploadTarget(parts[0]);
    fuzz::require(target.url.starts_with("http://") || target.url.starts_with("https://"));
    fuzz::require(target.url.find('?') == std::string::npos);
  } catch (const CommandError& e) {
    fuzz::require(*e.what() != '\0');
  }
  try {
    upload::authorizationFromHeader(parts[0]);
  } catch (const CommandError& e) {
    fuzz::require(*e.what() != '\0');
  }
  upload::isValidMediaType(parts[0]);
  const std::string_view contentType = parts.size() > 1 ? parts[1] : std::string_view{};
  const std::string_view body = parts.size() > 2 ? parts[2] : parts[0];
  upload::charsetOf(contentType);
  upload::decodeBodyText(body, contentType);
  return 0;
}
