#include "remembered_login/wall_clock.h"

#include <time.h>

#include <limits>

#include "bridge/command_error.h"

namespace krov {

WallClockReading readSystemWallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec)};
}

std::uint64_t millisSinceEpoch(const WallClockReading& reading) {
  if (reading.seconds < 0 || reading.nanoseconds < 0) {
    throw CommandError("系统时间无效，无法读取登录信息");
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const auto seconds = static_cast<std::uint64_t>(reading.seconds);
  const auto extraMs = static_cast<std::uint64_t>(reading.nanoseconds) / 1000000;
  if (seconds > (kMax - extraMs) / 1000) {
    throw CommandError("系统时间超出支持范围");
  }
  return seconds * 1000 + extraMs;
}

}  // namespace krov
