// krov-admin-devapi: the development Admin API the console runs and is tested against.
#include <sodium.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "crypto/tls_identity.h"
#include "http/server.h"
#include "realtime/wss_server.h"
#include "system/outbox_delivery.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using krov::devapi::Settings;

namespace {

// Printed on --help and after every usage error.
constexpr const char* kUsage =
    "usage: krov-admin-devapi [--listen=127.0.0.1:10337] [--realtime-listen=127.0.0.1:10338]\n"
    "                         [--data-dir=DIR] [--seed=demo|minimal] [--reset] [--test-control]\n"
    "                         [--seed-password=PASSWORD] [--workers=N]\n"
    "The demo accounts' password defaults to KrovAdmin2026 (or KROV_DEVAPI_SEED_PASSWORD).\n";

// Separates bad arguments, which exit with status 2, from other failures.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// HOST:PORT on a loopback address; anything else is refused.
std::pair<std::string, std::uint16_t> loopbackEndpoint(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) throw UsageError("expected HOST:PORT, got " + text);
  const auto host = text.substr(0, colon);
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec || !address.is_loopback()) {
    throw UsageError("refusing to listen on " + host + ": only loopback addresses are allowed");
  }
  // port stays -1 when stoi throws on a non-number or an int overflow, so both end in the
  // invalid-port error; port 0 passes.
  int port = -1;
  try {
    port = std::stoi(text.substr(colon + 1));
  } catch (const std::exception&) {
  }
  if (port < 0 || port > 65535) throw UsageError("invalid port in " + text);
  return {host, static_cast<std::uint16_t>(port)};
}

std::string defaultDataDir() {
  // XDG_DATA_HOME is used only when set and non-empty; without HOME the directory is relative to
  // the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/krov-admin-devapi";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/krov-admin-devapi";
}

Settings parseArgs(int argc, char** argv) {
  Settings s;
  s.dataDir = defaultDataDir();
  // Read before the arguments so --seed-password overrides the environment; a repeated flag keeps
  // its last value.
  if (const char* pw = std::getenv("KROV_DEVAPI_SEED_PASSWORD"); pw && *pw) s.seedPassword = pw;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const std::string& prefix) -> std::optional<std::string> {
      // rfind from position 0 tests for a prefix only.
      if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
      return std::nullopt;
    };
    if (auto v = value("--listen=")) {
      std::tie(s.listenHost, s.listenPort) = loopbackEndpoint(*v);
    } else if (auto v = value("--realtime-listen=")) {
      std::tie(s.realtimeHost, s.realtimePort) = loopbackEndpoint(*v);
    } else if (auto v = value("--data-dir=")) {
      s.dataDir = *v;
    } else if (auto v = value("--seed=")) {
      if (*v != "demo" && *v != "minimal") throw UsageError("--seed must be demo or minimal");
      s.seed = *v;
    } else if (auto v = value("--workers=")) {
      int n = 0;
      try {
        n = std::stoi(*v);
      } catch (const std::exception&) {
      }
      if (n < 1 || n > 256) throw UsageError("--workers must be a number from 1 to 256");
      s.workers = n;
    } else if (auto v = value("--seed-password=")) {
      s.seedPassword = *v;
    } else if (arg == "--reset") {
      s.reset = true;
    } else if (arg == "--test-control") {
      s.testControl = true;
    } else if (arg == "--help" || arg == "-h") {
      // Exits at once with status 0, though an invalid argument before it has already thrown.
      std::cout << kUsage;
      std::exit(0);
    } else {
      throw UsageError("unknown argument " + arg);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  try {
    settings = parseArgs(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "krov-admin-devapi: " << e.what() << "\n" << kUsage;
    return 2;
  }
  // sodium_init returns -1 on failure and 0 or 1 when ready, so only negative values stop startup.
  if (sodium_init() < 0) {
    std::cerr << "krov-admin-devapi: libsodium failed to start\n";
    return 1;
  }
  try {
    // Any exception from here on, including a port already in use when a server binds, is reported
    // and exits with status 1.
    const auto tlsId =
        krov::devapi::ensureTlsIdentity((std::filesystem::path(settings.dataDir) / "tls").string());
    krov::devapi::App app(settings);

    asio::io_context io;
    // Only the realtime server uses this TLS context; the HTTP API is plain HTTP.
    asio::ssl::context tls(asio::ssl::context::tls_server);
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1);
    tls.use_certificate_chain_file(tlsId.certificatePath);
    tls.use_private_key_file(tlsId.privateKeyPath, asio::ssl::context::pem);

    krov::devapi::HttpServer http(
        io, tcp::endpoint(asio::ip::make_address(settings.listenHost), settings.listenPort), app);
    krov::devapi::RealtimeServer realtime(
        io, tcp::endpoint(asio::ip::make_address(settings.realtimeHost), settings.realtimePort),
        tls, app);
    // Passes the bound port, which matters when the requested port was 0, before the WebSocket URL
    // is printed.
    app.setRealtimePort(realtime.port());
    krov::devapi::OutboxDeliveryLoop outboxDelivery(app);
    http.start();
    realtime.start();

    asio::signal_set signals(io, SIGINT, SIGTERM);
    // io.stop makes every run call return, so the main thread joins the workers and leaves the try
    // block.
    signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });

    std::cout << "krov-admin-devapi listening on http://" << settings.listenHost << ":"
              << http.port() << " realtime " << app.websocketUrl() << " certificate "
              << tlsId.certificatePath << std::endl;

    // Requests run on every worker; reads side by side, writes one at a time.
    std::vector<std::thread> workers;
    // Starts workers - 1 extra threads; the main thread runs the io_context as the last one, so
    // --workers=1 uses no extra thread.
    for (int i = 1; i < settings.workers; ++i) workers.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& w : workers) w.join();
  } catch (const std::exception& e) {
    std::cerr << "krov-admin-devapi: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
