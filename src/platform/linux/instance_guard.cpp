/*
 * Keeps one running instance per runtime folder. The constructor takes a non-blocking exclusive
 * flock on a lock file. The process holding it calls listen() to accept Unix-socket connections,
 * and a process without the lock calls forward() to send its launch request there. Each request
 * travels as one line of compact JSON; the primary answers "ok\n" and then passes the decoded
 * request to the handler on the main loop.
 */
#include "platform/linux/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace krov::platform {
namespace {

// A line longer than this, 262144 bytes, is dropped without a reply.
constexpr gsize kMaxRequestBytes = gsize{256} * 1024;

// Compact JSON escapes any line feed inside the strings, so the appended newline is the only one
// and ends the line that onLine reads; invalid UTF-8 is replaced instead of throwing.
std::string encode(const LaunchRequest& r) {
  return nlohmann::json{{"args", r.args}, {"cwd", r.cwd}}.dump(
             -1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

// Carries the connection and its line reader from the incoming signal through the asynchronous
// read until onLine runs; handler points at the guard's own handler_.
struct Connection {
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GDataInputStream> input;
  InstanceGuard::Handler* handler;
};

void onLine(GObject* source, GAsyncResult* res, gpointer data) {
  // Takes back the ownership released when the read started, so the connection is dropped whenever
  // this callback returns.
  std::unique_ptr<Connection> conn(static_cast<Connection*>(data));
  gsize length = 0;
  GErrorOut error;
  GCharPtr line(
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &length, error.out()));
  if (!line || length > kMaxRequestBytes) {
    return;
  }
  try {
    const auto json = nlohmann::json::parse(line.get());
    LaunchRequest request{json.at("args").get<std::vector<std::string>>(),
                          json.at("cwd").get<std::string>()};
    // The three-byte acknowledgement goes out before the handler runs; forward() waits for exactly
    // these bytes.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn->connection.get()));
    g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    (*conn->handler)(std::move(request));
  } catch (const std::exception&) {
    // A malformed hand-over is dropped; the sender sees no answer.
  }
}

}  // namespace

std::filesystem::path runtimeDirectory(const std::string& identifier) {
  return std::filesystem::path(g_get_user_runtime_dir()) / identifier;
}

InstanceGuard::InstanceGuard(const std::filesystem::path& runtimeDir) {
  std::filesystem::create_directories(runtimeDir);
  ::chmod(runtimeDir.c_str(), 0700);
  socketPath_ = runtimeDir / "instance.sock";
  const auto lockPath = runtimeDir / "instance.lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    throw std::runtime_error("cannot open " + lockPath.string());
  }
  // Another instance holds the lock, so lockFd_ becomes -1 and acquired() reports false; a held
  // lock lasts until its descriptor closes.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

InstanceGuard::~InstanceGuard() {
  if (service_) {
    g_socket_service_stop(service_.get());
  }
  // Only the lock holder removes the socket, so a second launch never deletes the primary's.
  if (lockFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(lockFd_);
  }
}

void InstanceGuard::listen(Handler handler) {
  handler_ = std::move(handler);
  // Holding the lock, any socket file left behind belongs to a dead instance.
  ::unlink(socketPath_.c_str());
  service_.reset(g_socket_service_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socketPath_.c_str()));
  GErrorOut error;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, error.out())) {
    throw std::runtime_error("cannot listen on " + socketPath_.string() + ": " + error.message());
  }
  ::chmod(socketPath_.c_str(), 0600);
  // The callback returns TRUE to claim the connection and starts reading at once; conn is released
  // into the read callback, which frees it.
  g_signal_connect(service_.get(), "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                  gpointer self) -> gboolean {
                     auto* guard = static_cast<InstanceGuard*>(self);
                     auto conn = std::make_unique<Connection>();
                     conn->connection = retain(connection);
                     conn->input.reset(g_data_input_stream_new(
                         g_io_stream_get_input_stream(G_IO_STREAM(connection))));
                     conn->handler = &guard->handler_;
                     GDataInputStream* input = conn->input.get();
                     g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, onLine,
                                                         conn.release());
                     return TRUE;
                   }),
                   this);
  g_socket_service_start(service_.get());
}

// Tries up to 50 connects 100 ms apart, about five seconds in all. A failed write ends at once
// with false; success needs exactly three bytes back, and their content is not compared.
bool InstanceGuard::forward(const LaunchRequest& request) const {
  const std::string message = encode(request);
  // The primary may hold the lock a moment before its socket listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    GObjectPtr<GSocketClient> client(g_socket_client_new());
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socketPath_.c_str()));
    GErrorOut error;
    GObjectPtr<GSocketConnection> conn(g_socket_client_connect(
        client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, error.out()));
    if (conn) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn.get()));
      if (!g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr,
                                     nullptr)) {
        return false;
      }
      char ack[3] = {};
      gsize got = 0;
      GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn.get()));
      return g_input_stream_read_all(in, ack, sizeof ack, &got, nullptr, nullptr) && got == 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace krov::platform
