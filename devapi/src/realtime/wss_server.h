#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>

namespace krov::devapi {

class App;

// WebSocket over TLS: a socket is accepted only with a live ticket, which it uses up.
class RealtimeServer {
 public:
  RealtimeServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                 boost::asio::ssl::context& tls, App& app);
  ~RealtimeServer();
  std::uint16_t port() const;
  void start();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace krov::devapi
