#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 for tests: one thread per connection, one request per
// connection, the reply written by the test's handler.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace krov::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;                                          // the first kKeptBodyBytes bytes
  std::size_t bodyBytes = 0;                                 // all bytes received

  static constexpr std::size_t kKeptBodyBytes = 1 << 20;
  const std::string* header(const std::string& name) const;
};

class LoopbackHttpServer {
 public:
  // Returns the raw bytes to answer with; an empty string closes the connection without a reply.
  using Handler = std::function<std::string(const ReceivedRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::vector<ReceivedRequest> requests() const;

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A complete reply with a Content-Length.
std::string httpReply(int status, const std::string& reason,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::string& body);

}  // namespace krov::testing
