/*
 * Implements a test HTTP server on the loopback interface. The constructor binds an ephemeral port
 * and starts an acceptor thread, which polls the listening socket and gives each connection its
 * own thread running serve. serve reads one request, records it under mutex_ before calling the
 * handler, writes the reply and half-closes. The destructor stops the acceptor first and then
 * joins every connection thread, so it waits for any handler that is still blocked.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace krov::testing {
namespace {

std::string lower(std::string s) {
  // Only ASCII letters are folded; other bytes pass through unchanged.
  std::ranges::transform(s, s.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
  return s;
}

void writeAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE; any error or
    // zero-length send just abandons the rest of the reply.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Names are stored lower-cased and compared exactly, so callers pass lower-case names. The first
// match wins, and the pointer stays valid while this request is unchanged.
const std::string* ReceivedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) {
      return &v;
    }
  }
  return nullptr;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) {
    throw std::runtime_error("socket");
  }
  // The zeroed address leaves sin_port at 0, so the kernel picks a free port, which getsockname
  // reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Joining the acceptor first guarantees no thread is added to connections_ after the swap.
  stopping_ = true;
  acceptor_.join();
  ::close(listenFd_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock because serve takes mutex_ to record its request;
    // joining while holding it could deadlock.
    connections.swap(connections_);
  }
  for (auto& t : connections) {
    t.join();
  }
}

std::vector<ReceivedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms timeout bounds how long stopping_ can go unnoticed; timeouts and poll errors
    // simply loop.
    if (::poll(&p, 1, 20) <= 0) {
      continue;
    }
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackHttpServer::serve(int fd) {
  ReceivedRequest request;
  std::string buffer;
  char chunk[65536];
  std::size_t headerEnd = std::string::npos;
  // If the peer closes before the blank line ending the headers, nothing is recorded.
  while (headerEnd == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    headerEnd = buffer.find("\r\n\r\n");
  }
  std::size_t lineStart = 0;
  std::size_t contentLength = 0;
  while (lineStart < headerEnd) {
    const std::size_t lineEnd = buffer.find("\r\n", lineStart);
    const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
    // The request line is split at its first two spaces into method and target.
    if (lineStart == 0) {
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a + 1);
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
    } else {
      const std::size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      // Only leading spaces are stripped from the value; trailing whitespace is kept.
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(lower(line.substr(0, colon)), value);
      if (request.headers.back().first == "content-length") {
        contentLength = std::stoull(value);
      }
    }
    lineStart = lineEnd + 2;
  }
  // Keeps at most kKeptBodyBytes in body, while bodyBytes counts every byte received, so large
  // uploads can be sized without storing them.
  const auto keep = [&](const char* data, std::size_t n) {
    const std::size_t room = ReceivedRequest::kKeptBodyBytes - request.body.size();
    request.body.append(data, std::min(room, n));
    request.bodyBytes += n;
  };
  keep(buffer.data() + headerEnd + 4, buffer.size() - headerEnd - 4);
  // Reading stops once Content-Length bytes have arrived or the peer closes; without a
  // Content-Length only what came with the headers is kept.
  while (request.bodyBytes < contentLength) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      break;
    }
    keep(chunk, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    // Recording before calling the handler lets a test see the request while its handler is still
    // blocked.
    requests_.push_back(request);
  }
  const std::string reply = handler_(request);
  // An empty reply writes nothing, so the client just sees the connection close.
  writeAll(fd, reply);
  ::shutdown(fd, SHUT_WR);
  // Draining until the client closes avoids closing with unread input, which can make TCP reset
  // the connection and drop the reply before the client reads it.
  while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
  }
  ::close(fd);
}

// For example, httpReply(201, "Created", {}, "x") gives "HTTP/1.1 201 Created\r\nContent-Length:
// 1\r\nConnection: close\r\n\r\nx".
std::string httpReply(int status, const std::string& reason,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::string& body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const auto& [name, value] : headers) {
    out.append(name).append(": ").append(value).append("\r\n");
  }
  // 204 and 304 replies get no Content-Length line, even if a body is passed.
  if (status != 204 && status != 304) {
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

}  // namespace krov::testing
