// Measures the upload relay outside the windows, for bench/upload.sh.
//   krov_upload_relay_bench sink            answers every upload with 201 after reading it all;
//                                           prints its port, runs until terminated
//   krov_upload_relay_bench relay FILE URL [AUTHORIZATION]
//                                           relays FILE as the host does (one buffer)
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "upload_relay/curl_attachment_uploader.h"

namespace {

int sink() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the server's threads inherit the mask
  krov::testing::LoopbackHttpServer server([](const krov::testing::ReceivedRequest& r) {
    return krov::testing::httpReply(201, "Created", {{"Content-Type", "application/json"}},
                                    "{\"data\":{\"size\":" + std::to_string(r.bodyBytes) + "}}");
  });
  std::cout << server.port() << std::endl;
  int signal = 0;
  sigwait(&set, &signal);
  return 0;
}

int relay(const std::string& path, const std::string& url, const std::optional<std::string>& auth) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return 1;
  }
  // Read straight into one pre-sized buffer, as the host holds the page's body.
  std::vector<std::byte> body(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));

  krov::CurlAttachmentUploader uploader;
  const auto started = std::chrono::steady_clock::now();
  const krov::NativeUploadResponse reply = uploader.upload(url, auth, body);
  const auto elapsed = std::chrono::steady_clock::now() - started;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("relay: HTTP %d, %zu bytes in %.0f ms, peak resident %ld KiB\n", reply.status,
              body.size(), std::chrono::duration<double, std::milli>(elapsed).count(),
              usage.ru_maxrss);
  return reply.status >= 200 && reply.status < 300 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] == "sink") {
      return sink();
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == "relay") {
      return relay(args[1], args[2],
                   args.size() == 4 ? std::optional<std::string>(args[3]) : std::nullopt);
    }
  } catch (const std::exception& e) {
    std::cerr << "krov_upload_relay_bench: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: krov_upload_relay_bench sink | relay FILE URL [AUTHORIZATION]\n";
  return 2;
}
