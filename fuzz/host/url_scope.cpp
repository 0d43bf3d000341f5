// The URL scope of the HTTP facility: any text is either refused or gives a URL that is itself
// inside the scope.
#include "net/url_scope.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  if (const auto scoped = net::scopedUrl(fuzz::asText(data, size))) {
    fuzz::require(net::scopedUrl(*scoped).has_value());
  }
  return 0;
}
