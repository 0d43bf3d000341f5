#include "http/public_origin.h"

#include <regex>

#include "app.h"

namespace krov::devapi {

std::string publicOrigin(const Context& ctx) {
  static const std::regex loopback(R"(^(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$)");
  if (auto host = ctx.request.header("host"); host && std::regex_match(*host, loopback)) {
    return "http://" + *host;
  }
  const auto& s = ctx.app.settings();
  return "http://" + s.listenHost + ":" + std::to_string(s.listenPort);
}

}  // namespace krov::devapi
