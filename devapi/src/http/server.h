#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace krov::devapi {

class App;

// HTTP/1.1 with keep-alive; every request goes through the dispatcher.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, App& app);
  ~HttpServer();
  std::uint16_t port() const;
  void start();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace krov::devapi
