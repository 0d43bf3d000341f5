// Release manifests from the update server: malformed ones are refused with an operator
// sentence, never a crash; version comparison is antisymmetric.
#include <stdexcept>

#include "fuzz_input.h"
#include "updater/release_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  const auto parts = fuzz::fields(fuzz::asText(data, size), 3);
  try {
    const auto release = update::parseManifest(parts[0], "linux-x86_64");
    fuzz::require(!release.url.empty());
  } catch (const std::runtime_error& e) {
    fuzz::require(*e.what() != '\0');
  }
  if (parts.size() == 3) {
    const auto ab = update::compareVersions(parts[1], parts[2]);
    const auto ba = update::compareVersions(parts[2], parts[1]);
    fuzz::require(ab.has_value() == ba.has_value());
    if (ab) fuzz::require((*ab < 0) == (*ba > 0) && (*ab == 0) == (*ba == 0));
  }
  return 0;
}
