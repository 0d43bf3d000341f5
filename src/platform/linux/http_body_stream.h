#pragma once

// A reply body on its way from a network worker to the web view: the worker pushes pieces,
// the web view reads them through a GInputStream. At most `capacity` bytes wait in between,
// so a slow reader holds the worker back instead of filling memory.

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace krov::platform {

class BodyChannel {
 public:
  explicit BodyChannel(std::size_t capacity) : capacity_(capacity) {}

  // Worker side. Waits for room; false once the reader is gone or `cancelled` is set.
  bool push(const std::byte* data, std::size_t size, const std::atomic<bool>& cancelled);
  void finish();
  // The reader gets this failure after the bytes already pushed, instead of a clean end.
  void fail(std::string message);

  // Reader side. Waits for bytes; 0 at the end. Throws std::runtime_error after fail().
  // `stop` is asked between waits: true gives up with std::nullopt.
  std::optional<std::size_t> read(std::byte* out, std::size_t size,
                                  const std::function<bool()>& stop);
  void close();

 private:
  std::optional<std::size_t> take(std::byte* out, std::size_t size);

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::byte>> pieces_;
  std::size_t front_ = 0;   // bytes of the first piece already read
  std::size_t queued_ = 0;  // bytes waiting
  bool finished_ = false;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

// A new input stream reading from `channel`; closing or dropping it tells the worker.
GInputStream* newBodyInputStream(std::shared_ptr<BodyChannel> channel);

}  // namespace krov::platform
