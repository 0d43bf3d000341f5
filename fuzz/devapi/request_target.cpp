// Request targets, headers and cookies (also of the realtime upgrade, whose ticket travels in
// the query): any target is split into a decoded path and query or refused.
#include "../host/fuzz_input.h"
#include "http/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  using namespace krov::devapi;
  const auto parts = fuzz::fields(fuzz::asText(data, size), 2);
  Request request;
  request.target = parts[0];
  if (parseTarget(request.target, request.path, request.query)) {
    request.queryValue("ticket");
    request.queryValue("page");
  }
  if (parts.size() > 1) {
    request.headers.emplace_back("cookie", parts[1]);
    request.headers.emplace_back("authorization", parts[1]);
    request.cookie("krov_refresh");
    request.header("authorization");
  }
  return 0;
}
