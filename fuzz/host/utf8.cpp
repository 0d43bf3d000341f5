// UTF-8 decoding and percent-decoding: the validity check and the decoder always agree.
#include "text/utf8.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto text = fuzz::asText(data, size);
  const auto decoded = text::decodeUtf8(text);
  fuzz::require(decoded.has_value() == text::isValidUtf8(text));
  if (decoded) fuzz::require(decoded->size() == text::utf8Length(text));
  if (const auto plain = text::percentDecode(text)) fuzz::require(plain->size() <= text.size());
  return 0;
}
