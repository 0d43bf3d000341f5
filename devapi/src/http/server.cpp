/*
 * Serves HTTP/1.1 with Boost.Beast: Impl accepts connections and gives each socket its own strand
 * and Session. A Session reads the head, picks a body limit and timeout from the route, may answer
 * 100 Continue, reads the body, hands the request to the dispatcher, writes the reply and loops on
 * keep-alive. Every async handler holds a shared_ptr to its Session, so it lives while any
 * operation is pending. An oversized body gets a 413, then the connection is drained briefly
 * before closing.
 */
#include "http/server.h"

#include <array>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <iostream>
#include <string_view>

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
// Chat attachments: up to 100 MiB of file plus the multipart framing around it.
constexpr const char* kAttachmentUploadPath = "/admin/communication-center/v1/attachments";
// Progress evidence (images and videos of an order) takes the same limit.
constexpr const char* kProgressMediaPath = "/esports/v1/files/media";
// 104857600 bytes is 100 MiB; with 64 KiB of framing the limit is 104923136 bytes.
constexpr std::size_t kAttachmentBodyLimit = 104857600 + 64 * 1024;
// Catalog images: up to 10 MiB of file plus the framing.
constexpr const char* kCatalogImagePath = "/esports/v1/games/attribute-assets/images";
// 10485760 + 65536 = 10551296 bytes.
constexpr std::size_t kCatalogImageBodyLimit = 10485760 + 64 * 1024;
// Material storage addresses take files of up to 100 MiB (the largest kind) as well.
constexpr std::string_view kMaterialStoragePrefix = "/kr-esports-storage/materials/";
// Replaces the idle timeout for the rest of an upload request, including writing its reply.
constexpr auto kUploadTimeout = std::chrono::seconds(180);
// After refusing a body, read and drop what the client still sends (up to this much, for up
// to this long) before closing, so that it reads the refusal instead of a reset connection.
constexpr std::size_t kLingerLimit = 16 * 1024 * 1024;
constexpr auto kLingerTimeout = std::chrono::seconds(5);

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

  // Runs the first read on the socket's strand, so every handler of this session is serialised.
  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    // A Beast request parser handles one message, so each request on a keep-alive connection gets
    // a fresh one.
    parser_.emplace();
    // The parser checks a declared length against this when the head ends; the route's own
    // limit is applied in onHeader.
    parser_->body_limit(kAttachmentBodyLimit);
    // The idle timeout also bounds the wait for the next request on a kept-alive connection.
    stream_.expires_after(kIdleTimeout);
    // The head first: the body limit depends on the route.
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) {
      onRead(ec);
      return;
    }
    const auto& head = parser_->get();
    const auto rawTarget = head.target();
    const auto target = std::string_view(rawTarget.data(), rawTarget.size());
    // Routes are chosen on the path without the query string; any POST under the material storage
    // prefix gets the large limit.
    const auto path = target.substr(0, target.find('?'));
    if (head.method() == http::verb::post &&
        (path == kAttachmentUploadPath || path == kProgressMediaPath ||
         path.substr(0, kMaterialStoragePrefix.size()) == kMaterialStoragePrefix)) {
      limit_ = kAttachmentBodyLimit;
      stream_.expires_after(kUploadTimeout);
    } else if (head.method() == http::verb::post && path == kCatalogImagePath) {
      limit_ = kCatalogImageBodyLimit;
      stream_.expires_after(kUploadTimeout);
    } else {
      limit_ = kBodyLimit;
    }
    // Chunked bodies are held to the limit as they arrive; a declared length is checked here.
    parser_->body_limit(limit_);
    // Refusing here answers 413 before any body byte is read.
    if (const auto declared = parser_->content_length(); declared && *declared > limit_) {
      onRead(http::error::body_limit);
      return;
    }
    // Upload clients (curl among them) wait for this before sending a large body.
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) {
                            self->onRead(ec);
                            return;
                          }
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    // Reuses buffer_, which may already hold body bytes read along with the head.
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    // The refusal is logged as POST with a placeholder target because the request was never fully
    // parsed, and the connection is not kept alive.
    if (ec == http::error::body_limit) {
      auto reply = app_.dispatcher().refuse(
          ApiFailure(413, "PAYLOAD_TOO_LARGE", "请求正文过大", Json{{"maxBytes", limit_}}));
      refusedBody_ = true;
      write(std::move(reply), false, "POST", "(body too large)", std::chrono::steady_clock::now());
      return;
    }
    // Any other read error, including a timeout or the peer closing, ends the session by shutting
    // the socket down.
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
      // Header names are lowercased for lookup; repeated headers are all kept in arrival order.
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    request.body = std::move(msg.body());
    beast::error_code addrEc;
    const auto remote = stream_.socket().remote_endpoint(addrEc);
    request.remoteAddress = addrEc ? "" : remote.address().to_string();
    // Copied before request is moved into the dispatcher, for the log line.
    const auto method = request.method;
    const auto target = request.target;
    auto reply = app_.dispatcher().handle(std::move(request));
    write(std::move(reply), msg.keep_alive(), method, target, started);
  }

  void write(Reply reply, bool keepAlive, const std::string& method, const std::string& target,
             std::chrono::steady_clock::time_point started) {
    // The response is shared and captured by the write handler so it lives until async_write
    // finishes.
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(reply.status));
    std::string requestId;
    for (const auto& [name, value] : reply.headers) {
      res->insert(name, value);
      // Only the exact spelling X-Request-Id carries the id into the log.
      if (name == "X-Request-Id") requestId = value;
    }
    if (!reply.body.empty() && !reply.contentType.empty()) {
      res->set(http::field::content_type, reply.contentType);
    }
    res->body() = std::move(reply.body);
    res->keep_alive(keepAlive);
    res->prepare_payload();
    // Logged before sending, so a failed write still leaves a line with the reply status.
    logLine(method, target, reply.status, std::chrono::steady_clock::now() - started, requestId);
    http::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
          if (!ec && self->refusedBody_) {
            self->lingerThenClose();
            return;
          }
          if (ec || !keepAlive) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
          }
          self->read();
        });
  }

  void lingerThenClose() {
    beast::error_code ignored;
    // Closing only the send side ends the reply while still reading what the client sends, which
    // avoids a reset that could discard the 413.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTimeout);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(drainBuffer_), [self = shared_from_this()](
                                                            beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      // End of stream, the 5 s timeout, any other error, or more than 16 MiB drained closes both
      // directions.
      if (ec || self->drained_ > kLingerLimit) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return;
      }
      self->drain();
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  // optional so read() can build a new parser in place for every request.
  std::optional<http::request_parser<http::string_body>> parser_;
  std::size_t limit_ = kBodyLimit;
  bool refusedBody_ = false;
  std::array<char, 16 * 1024> drainBuffer_{};
  std::size_t drained_ = 0;
  // Held by reference: the App must outlive every Session and the server.
  App& app_;
};

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  // The acceptor runs on its own strand; open, bind and listen throw on failure, so the HttpServer
  // constructor fails when the address is taken.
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
                            // Re-arms after every completion, successful or not, while the
                            // acceptor is open; the captured shared_ptr keeps Impl alive
                            // meanwhile.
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

// Reports the bound port, which differs from the requested one when that was 0.
std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

// Connections are accepted only once start is called and the io_context runs.
void HttpServer::start() { impl_->accept(); }

}  // namespace krov::devapi
