#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace krov::devapi {

// Server time in epoch milliseconds. Tests inject the base source; the scenario
// endpoints move it forward to expire tokens and tickets without waiting.
class Clock {
 public:
  using Source = std::function<std::int64_t()>;
  // An empty source reads the system clock.
  explicit Clock(Source source = {});
  std::int64_t nowMs() const;
  std::int64_t nowSeconds() const { return nowMs() / 1000; }
  void advance(std::int64_t ms);

 private:
  Source source_;
  std::atomic<std::int64_t> offsetMs_{0};
};

}  // namespace krov::devapi
