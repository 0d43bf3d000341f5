/*
 * Gives epoch milliseconds from an injectable source plus an atomic offset that advance adds to.
 * The offset is shared by every later call.
 */
#include "core/clock.h"

#include <chrono>

namespace krov::devapi {

Clock::Clock(Source source) : source_(std::move(source)) {
  if (!source_) {
    source_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

std::int64_t Clock::nowMs() const { return source_() + offsetMs_.load(); }

void Clock::advance(std::int64_t ms) { offsetMs_ += ms; }

}  // namespace krov::devapi
