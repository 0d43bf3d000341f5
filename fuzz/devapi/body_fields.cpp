// Request bodies of the Admin API: any JSON (or broken JSON) is read field by field; every
// refusal is an ApiFailure with a 4xx status and a message, never a crash.
#include <nlohmann/json.hpp>

#include "../host/fuzz_input.h"
#include "http/api_failure.h"
#include "http/body_fields.h"

namespace {

using namespace krov;
using namespace krov::devapi;

template <typename Read>
void refusedCleanly(Read read) {
  try {
    read();
  } catch (const ApiFailure& failure) {
    fuzz::require(failure.status() >= 400 && failure.status() < 500);
    fuzz::require(!failure.message().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::asText(data, size);
  const auto body = Json::parse(text, nullptr, false);
  if (body.is_discarded()) return 0;
  refusedCleanly([&] {
    const BodyFields fields(body, {"reason", "name", "amount", "enabled", "note"});
    refusedCleanly([&] { fields.requiredString("name", 100); });
    refusedCleanly([&] { fields.optionalString("note", 3000); });
    refusedCleanly([&] { fields.requiredInteger("amount", 0, 100'000'000'00); });
    refusedCleanly([&] { fields.optionalBool("enabled", false); });
    refusedCleanly([&] { fields.requiredBool("enabled"); });
    refusedCleanly([&] {
      const auto reason = requireReason(fields);
      fuzz::require(codePointCount(reason) >= 5 && codePointCount(reason) <= 3000);
    });
  });
  if (body.is_string()) {
    const auto value = body.get<std::string>();
    fuzz::require(trim(value).size() <= value.size());
  }
  return 0;
}
