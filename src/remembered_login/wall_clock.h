#pragma once

#include <cstdint>
#include <functional>

namespace krov {

// The system clock as the operating system reports it: whole seconds since 1970-01-01 UTC
// (negative before 1970) and the nanoseconds within that second.
struct WallClockReading {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

using WallClock = std::function<WallClockReading()>;

WallClockReading readSystemWallClock();

// Milliseconds since 1970 as an unsigned 64-bit number; throws CommandError with the
// operator's text when the clock is before 1970 or the value does not fit.
std::uint64_t millisSinceEpoch(const WallClockReading& reading);

}  // namespace krov
