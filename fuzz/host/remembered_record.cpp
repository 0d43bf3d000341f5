// The remembered-login record read back from the credential store: any stored text decodes to
// a record, an unsupported version or unreadable; a record written by the host reads back.
#include "remembered_login/remembered_record.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto text = fuzz::asText(data, size);
  remembered::decodeRecord(text);
  if (size > 8) {  // an empty password is never saved
    std::uint64_t savedAt = 0;
    for (int i = 0; i < 8; ++i) savedAt = (savedAt << 8) | data[i];
    const auto password = text.substr(8);
    const auto decoded = remembered::decodeRecord(remembered::encodeRecord(savedAt, password));
    const auto* valid = std::get_if<remembered::ValidRecord>(&decoded);
    fuzz::require(valid && valid->savedAtMs == savedAt && valid->password == password);
    remembered::withinValidity(savedAt, savedAt + 1);
  }
  return 0;
}
