#include "http/server.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <iostream>

#include "app.h"
#include "http/envelope.h"

namespace krov::devapi {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kBodyLimit = 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(60);

void logLine(const std::string& method, const std::string& target, int status,
             std::chrono::steady_clock::duration took, const std::string& requestId) {
  // The path only: query strings may carry tokens.
  const auto path = target.substr(0, target.find('?'));
  const auto ms = std::chrono::duration<double, std::milli>(took).count();
  std::clog << method << " " << path << " " << status << " " << ms << "ms " << requestId << "\n";
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, App& app) : stream_(std::move(socket)), app_(app) {}

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      auto reply = app_.dispatcher().refuse(
          ApiFailure(413, "PAYLOAD_TOO_LARGE", "请求正文过大", Json{{"maxBytes", kBodyLimit}}));
      write(std::move(reply), false, "POST", "(body too large)", std::chrono::steady_clock::now());
      return;
    }
    if (ec) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    auto msg = parser_->release();
    Request request;
    request.method = std::string(msg.method_string());
    request.target = std::string(msg.target());
    for (const auto& field : msg) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    request.body = std::move(msg.body());
    beast::error_code addrEc;
    const auto remote = stream_.socket().remote_endpoint(addrEc);
    request.remoteAddress = addrEc ? "" : remote.address().to_string();
    const auto method = request.method;
    const auto target = request.target;
    auto reply = app_.dispatcher().handle(std::move(request));
    write(std::move(reply), msg.keep_alive(), method, target, started);
  }

  void write(Reply reply, bool keepAlive, const std::string& method, const std::string& target,
             std::chrono::steady_clock::time_point started) {
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(reply.status));
    std::string requestId;
    for (const auto& [name, value] : reply.headers) {
      res->insert(name, value);
      if (name == "X-Request-Id") requestId = value;
    }
    if (!reply.body.empty() && !reply.contentType.empty()) {
      res->set(http::field::content_type, reply.contentType);
    }
    res->body() = std::move(reply.body);
    res->keep_alive(keepAlive);
    res->prepare_payload();
    logLine(method, target, reply.status, std::chrono::steady_clock::now() - started, requestId);
    http::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
          if (ec || !keepAlive) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
          }
          self->read();
        });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  App& app_;
};

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(asio::io_context& io, const tcp::endpoint& endpoint, App& app)
      : io(io), acceptor(asio::make_strand(io)), app(app) {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
  }
  void accept() {
    acceptor.async_accept(asio::make_strand(io),
                          [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                            if (!ec)
                              std::make_shared<Session>(std::move(socket), self->app)->start();
                            if (self->acceptor.is_open()) self->accept();
                          });
  }
  asio::io_context& io;
  tcp::acceptor acceptor;
  App& app;
};

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& endpoint, App& app)
    : impl_(std::make_shared<Impl>(io, endpoint, app)) {}

HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::start() { impl_->accept(); }

}  // namespace krov::devapi
