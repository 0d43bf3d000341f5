/*
 * Serves the realtime WebSocket over TLS. Each accepted connection gets a TLS handshake and an
 * HTTP upgrade read under a 15-second deadline, then its path and ticket are checked, and a JSON
 * error is returned for a wrong path or an invalid ticket. After the upgrade the socket registers
 * with the hub under its user id, drops every frame the client sends, and writes outbound frames
 * one at a time from a queue. Each socket runs on its own strand, and send and close are posted to
 * it, so the queue and the closed flag are touched only from that strand. Pending handlers keep
 * the socket alive through shared_from_this, while the hub holds only weak pointers.
 */
#include "realtime/wss_server.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <iostream>

#include "app.h"
#include "communication/handlers.h"
#include "http/envelope.h"

namespace krov::devapi {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Largest message accepted from a client, 64 KiB; a larger one fails the read and ends the read
// loop.
constexpr std::size_t kMaxIncomingFrame = 64 * 1024;

class Socket : public RealtimeConnection, public std::enable_shared_from_this<Socket> {
 public:
  Socket(tcp::socket socket, ssl::context& tls, App& app)
      : ws_(std::move(socket), tls), app_(app) {}

  void start() {
    // This deadline covers the TLS handshake and the upgrade request and is lifted once the ticket
    // checks out. A handshake error ends the connection without a response.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(15));
    ws_.next_layer().async_handshake(ssl::stream_base::server,
                                     [self = shared_from_this()](beast::error_code ec) {
                                       if (!ec) self->readUpgrade();
                                     });
  }

  void send(std::string frame) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
      if (self->closed_) return;
      self->queue_.push_back(std::move(frame));
      // A queue of one means no write was in flight, so this starts the chain. Otherwise writeNext
      // picks up the frame later, keeping a single async_write outstanding as Beast requires.
      if (self->queue_.size() == 1) self->writeNext();
    });
  }

  void close() override {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      if (self->closed_) return;
      self->closed_ = true;
      // closed_ stops later sends from being queued, and the result of the close handshake is
      // ignored.
      self->ws_.async_close(websocket::close_code::going_away, [self](beast::error_code) {});
    });
  }

 private:
  void readUpgrade() {
    // buffer_ keeps any bytes read past the request. The parsed request is handed to async_accept,
    // so it is not read a second time.
    http::async_read(ws_.next_layer(), buffer_, upgrade_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->onUpgrade();
                     });
  }

  void refuse(http::status status, const ApiFailure& failure) {
    // 11 means HTTP/1.1. The response is kept alive by the write handler's capture, and the TLS
    // stream is shut down once the write finishes.
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, "application/json; charset=utf-8");
    res->body() = errorBody(failure, "").dump();
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(ws_.next_layer(), *res,
                      [self = shared_from_this(), res](beast::error_code, std::size_t) {
                        self->ws_.next_layer().async_shutdown([self](beast::error_code) {});
                      });
  }

  void onUpgrade() {
    std::string path;
    std::multimap<std::string, std::string> query;
    const std::string target(upgrade_.target());
    // A request that is not an upgrade, has an unparseable target or names another path gets 404
    // in the API's error format.
    if (!websocket::is_upgrade(upgrade_) || !parseTarget(target, path, query) ||
        path != kRealtimePath) {
      refuse(http::status::not_found, notFound("ROUTE_NOT_FOUND", "请求的资源不存在"));
      return;
    }
    const auto ticket = query.find("ticket");
    std::optional<std::int64_t> userId;
    // An exception during redemption is logged and then treated like a missing or invalid ticket.
    if (ticket != query.end()) {
      try {
        userId = redeemRealtimeTicket(app_, ticket->second);
      } catch (const std::exception& e) {
        std::cerr << "devapi: ticket check failed: " << e.what() << "\n";
      }
    }
    std::clog << "WSS " << path << " " << (userId ? 101 : 401) << "\n";
    if (!userId) {
      refuse(http::status::unauthorized,
             ApiFailure(401, "REALTIME_TICKET_INVALID", "实时连接票据无效或已过期"));
      return;
    }
    userId_ = *userId;
    // Once the user is known the 15-second deadline is removed, and the WebSocket's suggested
    // server timeouts take over.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxIncomingFrame);
    ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // The socket is registered only after accept succeeds, so the hub never lists a socket whose
      // upgrade failed.
      self->app_.hub().attach(self->userId_, self);
      self->readLoop();
    });
  }

  void readLoop() {
    ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        // Any read error, a peer close included, marks the socket closed and removes this socket
        // alone from the hub.
        self->closed_ = true;
        self->app_.hub().detach(self->userId_, self.get());
        return;
      }
      // The channel is server-to-client; client frames are read and dropped.
      self->incoming_.consume(self->incoming_.size());
      self->readLoop();
    });
  }

  void writeNext() {
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        // A failed write drops every queued frame along with the one being
                        // written.
                        self->queue_.clear();
                        return;
                      }
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->writeNext();
                    });
  }

  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  App& app_;
  beast::flat_buffer buffer_;
  beast::flat_buffer incoming_;
  http::request<http::string_body> upgrade_;
  std::deque<std::string> queue_;
  std::int64_t userId_ = 0;
  bool closed_ = false;
};

}  // namespace

struct RealtimeServer::Impl : std::enable_shared_from_this<RealtimeServer::Impl> {
  Impl(asio::io_context& io, const tcp::endpoint& endpoint, ssl::context& tls, App& app)
      : io(io), acceptor(asio::make_strand(io)), tls(tls), app(app) {
    // These throwing calls make construction fail if the endpoint cannot be opened, bound or
    // listened on.
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
  }
  void accept() {
    acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code ec,
                                                                             tcp::socket socket) {
      if (!ec) {
        std::make_shared<Socket>(std::move(socket), self->tls, self->app)->start();
      }
      // The accept is rearmed after errors too and stops only once the acceptor is closed. The
      // handler's shared pointer keeps Impl alive while an accept is pending.
      if (self->acceptor.is_open()) self->accept();
    });
  }
  asio::io_context& io;
  tcp::acceptor acceptor;
  ssl::context& tls;
  App& app;
};

RealtimeServer::RealtimeServer(asio::io_context& io, const tcp::endpoint& endpoint,
                               ssl::context& tls, App& app)
    : impl_(std::make_shared<Impl>(io, endpoint, tls, app)) {}

RealtimeServer::~RealtimeServer() = default;

// Reports the bound port, which is the one the system chose when the endpoint asked for port 0.
std::uint16_t RealtimeServer::port() const { return impl_->acceptor.local_endpoint().port(); }

// Nothing is accepted until start is called, because the constructor only binds and listens.
void RealtimeServer::start() { impl_->accept(); }

}  // namespace krov::devapi
