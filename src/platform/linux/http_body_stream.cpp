/*
 * Carries a reply body from a network worker to the web view through a bounded queue of byte
 * pieces guarded by one mutex, and wraps that queue in a GObject input stream. The worker calls
 * push for each piece, then finish or fail. The reader's read calls take in a loop under the same
 * lock, waking on the condition variable or after each 100 ms slice to recheck its stop test.
 * close, reached from the stream's close or its finalize, drops what is queued and makes later
 * pushes return false, which is how the worker learns the reader has gone.
 */
#include "platform/linux/http_body_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace krov::platform {
namespace {
// Waits are sliced so a cancel flag or a cancelled read is noticed without a wake-up.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
}  // namespace

bool BodyChannel::push(const std::byte* data, std::size_t size,
                       const std::atomic<bool>& cancelled) {
  // Example: with capacity 8 and 5 bytes queued, a 4-byte push waits until take brings the queue
  // down to 4 bytes or fewer. With nothing queued, a 20-byte push goes straight in.
  std::unique_lock lock(mutex_);
  // A piece larger than the whole capacity still goes once the queue is empty.
  while (!closed_ && !cancelled.load() && queued_ > 0 && queued_ + size > capacity_) {
    changed_.wait_for(lock, kWaitSlice);
  }
  // Checked again after the wait, so a close or cancel that arrived while waiting drops the piece
  // instead of queueing it.
  if (closed_ || cancelled.load()) {
    return false;
  }
  pieces_.emplace_back(data, data + size);
  queued_ += size;
  changed_.notify_all();
  return true;
}

void BodyChannel::finish() {
  std::lock_guard lock(mutex_);
  // Bytes already queued stay, so the reader drains them first and only then gets 0.
  finished_ = true;
  changed_.notify_all();
}

void BodyChannel::fail(std::string message) {
  std::lock_guard lock(mutex_);
  // Setting finished_ as well means take reaches the failure only once the queue is empty.
  failure_ = std::move(message);
  finished_ = true;
  changed_.notify_all();
}

void BodyChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // Emptying the queue also wakes a push that is waiting for room, and that push then returns
  // false.
  pieces_.clear();
  queued_ = 0;
  changed_.notify_all();
}

// Runs with mutex_ held by read. nullopt means nothing yet and no end, so read waits. Example:
// pieces of 3 and 5 bytes with front_ at 1 and size 4 copy 2 bytes, pop the first piece, copy 2
// more, leave front_ at 2 and return 4.
std::optional<std::size_t> BodyChannel::take(std::byte* out, std::size_t size) {
  if (queued_ == 0) {
    if (!finished_) {
      return std::nullopt;
    }
    if (failure_) {
      throw std::runtime_error(*failure_);
    }
    return 0;
  }
  std::size_t done = 0;
  while (done < size && !pieces_.empty()) {
    auto& piece = pieces_.front();
    const std::size_t n = std::min(size - done, piece.size() - front_);
    std::memcpy(out + done, piece.data() + front_, n);
    done += n;
    front_ += n;
    if (front_ == piece.size()) {
      pieces_.pop_front();
      front_ = 0;
    }
  }
  queued_ -= done;
  // Wakes a push waiting for the queue to shrink.
  changed_.notify_all();
  return done;
}

std::optional<std::size_t> BodyChannel::read(std::byte* out, std::size_t size,
                                             const std::function<bool()>& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (auto n = take(out, size)) {
      return n;
    }
    // stop is asked only when take found nothing, so queued bytes are still delivered after a
    // cancel.
    if (stop()) {
      return std::nullopt;
    }
    changed_.wait_for(lock, kWaitSlice);
  }
}

}  // namespace krov::platform

// The GObject type around a channel. GInputStream's default asynchronous read runs the
// blocking read below on a worker thread, never on the main loop.
struct KrovBodyStream {
  GInputStream parent;
  // Kept on the heap because the C struct never runs C++ constructors. newBodyInputStream sets it
  // and finalize deletes it.
  std::shared_ptr<krov::platform::BodyChannel>* channel;
};
struct KrovBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(KrovBodyStream, krov_body_stream, G_TYPE_INPUT_STREAM)

static gssize krovBodyStreamRead(GInputStream* stream, void* buffer, gsize count,
                                 GCancellable* cancellable, GError** error) {
  auto& channel = *reinterpret_cast<KrovBodyStream*>(stream)->channel;
  try {
    const auto n = channel->read(static_cast<std::byte*>(buffer), count, [cancellable] {
      return cancellable && g_cancellable_is_cancelled(cancellable);
    });
    // An empty result comes only from the stop test, that is, from a cancelled GCancellable.
    if (!n) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "read cancelled");
      return -1;
    }
    return static_cast<gssize>(*n);
  } catch (const std::exception& e) {
    // The text given to fail() reaches the web view here as G_IO_ERROR_FAILED.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    return -1;
  }
}

static gboolean krovBodyStreamClose(GInputStream* stream, GCancellable*, GError**) {
  (*reinterpret_cast<KrovBodyStream*>(stream)->channel)->close();
  return TRUE;
}

static void krovBodyStreamFinalize(GObject* object) {
  auto* self = reinterpret_cast<KrovBodyStream*>(object);
  // Taking ownership frees the heap shared_ptr. The channel is also closed here, so a worker still
  // pushing stops even if the stream was never closed.
  std::unique_ptr<std::shared_ptr<krov::platform::BodyChannel>> owned(self->channel);
  self->channel = nullptr;
  if (owned) {
    (*owned)->close();
  }
  G_OBJECT_CLASS(krov_body_stream_parent_class)->finalize(object);
}

static void krov_body_stream_class_init(KrovBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = krovBodyStreamFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = krovBodyStreamRead;
  G_INPUT_STREAM_CLASS(klass)->close_fn = krovBodyStreamClose;
}

static void krov_body_stream_init(KrovBodyStream* self) { self->channel = nullptr; }

namespace krov::platform {

GInputStream* newBodyInputStream(std::shared_ptr<BodyChannel> channel) {
  auto* stream = static_cast<KrovBodyStream*>(g_object_new(krov_body_stream_get_type(), nullptr));
  stream->channel = std::make_unique<std::shared_ptr<BodyChannel>>(std::move(channel)).release();
  return G_INPUT_STREAM(stream);
}

}  // namespace krov::platform
