// Clocks and timer waits of the device-access layer.
#pragma once

#include <cstdint>

namespace qvK47API::nQVAPAL000 {

/// Time units: each step up divides by 1000 up to seconds and by 60 above.
enum tTimeUnit : std::uint32_t {
  kPicoseconds = 0,
  kNanoseconds = 1,
  kMicroseconds = 2,
  kMilliseconds = 3,
  kSeconds = 4,
  kMinutes = 5,
  kHours = 6,
};

/// Converts VALUE between time units, one step of the ladder at a time:
/// truncating on the way up; on the way down a product that does not fit
/// saturates at the largest value.
std::uint64_t convertTime(std::uint64_t value, std::uint32_t fromUnit, std::uint32_t toUnit) noexcept;

/// Unit and scale of the monotonic clock, process-wide.
struct tClockUnits {
  std::uint32_t unit;          // time-unit index of one count
  std::uint64_t countsPerUnit;  // clock counts per unit
};

/// Sets the clock units; harmless to call again or from several threads.
void initializeClockUnits() noexcept;
/// Clock units, initialised on first use.
tClockUnits getClockUnits() noexcept;

/// CLOCK_MONOTONIC in nanoseconds.
std::int64_t getMonotonicTimeNs() noexcept;

/// Blocks the calling thread for NANOSECONDS; a signal does not cut the sleep short.
void sleepFor(std::uint64_t nanoseconds) noexcept;

/// Seconds since 1904-01-01 00:00 UTC with a binary fraction.
struct tAbsoluteTime {
  std::uint64_t fraction;  // units of 2^-64 s
  std::uint64_t seconds;
};

inline constexpr std::uint64_t kSecondsFrom1904To1970 = 2082844800;
inline constexpr std::uint64_t kFractionPerNanosecond = 18446744073;  // 2^64 / 10^9, truncated

/// Absolute time of a CLOCK_REALTIME reading.
tAbsoluteTime toAbsoluteTime(std::int64_t unixSeconds, std::int64_t nanoseconds) noexcept;
/// Fills OUT with the current time and returns it.
tAbsoluteTime& getAbsoluteTime(tAbsoluteTime& out) noexcept;

/// A stop-watch with a time-out, in the units of its own choosing.
struct tTimer {
  std::int64_t start = 0;          // clock reading at the last start (clock units)
  std::uint64_t accumulated = 0;   // elapsed before the last start (clock units)
  bool running = false;
  std::uint64_t timeout = 0;       // in UNIT
  std::uint32_t unit = kMilliseconds;

  /// Accumulated time plus, while running, the time since the last start; in UNIT.
  std::uint64_t elapsed() const noexcept;
  /// Blocks the calling thread until the elapsed time reaches the timeout.
  /// Returns at once for a stopped timer, whose elapsed time cannot grow.
  void sleepUntilExpired() const noexcept;
};

}  // namespace qvK47API::nQVAPAL000
