/*
 * Converts times between units, reads the monotonic and wall clocks, and runs timers on top of
 * them. A timer's start and accumulated time are nanosecond readings; elapsed() turns them into
 * the timer's own unit through the shared clock units and convertTime. sleepUntilExpired()
 * measures, sleeps for the remainder and measures again until the timeout is reached.
 */
#include "support/qvapal_clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>

namespace qvK47API::nQVAPAL000 {

namespace {
std::atomic<std::uint32_t> gClockUnit{0};
std::atomic<std::uint64_t> gCountsPerUnit{0};
std::atomic<bool> gClockUnitsInitialized{false};

constexpr std::uint32_t kLargestUnit = kHours;

// Factor between unit INDEX and the next smaller one.
constexpr std::uint64_t stepBelow(std::uint32_t index) { return index <= kSeconds ? 1000 : 60; }

std::uint64_t nowInClockUnits() noexcept {
  // The monotonic clock counts nanoseconds; a reading never goes below the start of the clock.
  const std::int64_t ns = getMonotonicTimeNs();
  return ns < 0 ? 0 : std::uint64_t(ns);
}
}  // namespace

std::uint64_t convertTime(std::uint64_t value, std::uint32_t fromUnit, std::uint32_t toUnit) noexcept {
  if (fromUnit > kLargestUnit) fromUnit = kLargestUnit;
  if (toUnit > kLargestUnit) toUnit = kLargestUnit;
  // Going up, each step divides by the factor of the unit being entered: 7200000 ms / 1000 / 60 /
  // 60 gives 2 h.
  for (std::uint32_t u = fromUnit; u < toUnit; ++u) value /= stepBelow(u + 1);
  for (std::uint32_t u = fromUnit; u > toUnit; --u) {
    const std::uint64_t f = stepBelow(u);
    if (value > std::numeric_limits<std::uint64_t>::max() / f) return std::numeric_limits<std::uint64_t>::max();
    value *= f;
  }
  return value;
}

void initializeClockUnits() noexcept {
  gClockUnit.store(kNanoseconds, std::memory_order_relaxed);
  gCountsPerUnit.store(1, std::memory_order_relaxed);
  // Stored last with release, so that a thread seeing the flag also sees both values; otherwise
  // elapsed() could divide by a count of 0.
  gClockUnitsInitialized.store(true, std::memory_order_release);
}

tClockUnits getClockUnits() noexcept {
  if (!gClockUnitsInitialized.load(std::memory_order_acquire)) initializeClockUnits();
  return {gClockUnit.load(std::memory_order_relaxed), gCountsPerUnit.load(std::memory_order_relaxed)};
}

std::int64_t getMonotonicTimeNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

tAbsoluteTime toAbsoluteTime(std::int64_t unixSeconds, std::int64_t nanoseconds) noexcept {
  // Half a second, 500000000 ns, gives 9223372036500000000, just under 2^63; nanoseconds below
  // 10^9 cannot overflow the product.
  return {std::uint64_t(nanoseconds) * kFractionPerNanosecond, std::uint64_t(unixSeconds) + kSecondsFrom1904To1970};
}

tAbsoluteTime& getAbsoluteTime(tAbsoluteTime& out) noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  out = toAbsoluteTime(ts.tv_sec, ts.tv_nsec);
  return out;
}

std::uint64_t tTimer::elapsed() const noexcept {
  const tClockUnits units = getClockUnits();
  std::uint64_t counts = accumulated;
  if (running) {
    const std::uint64_t now = nowInClockUnits();
    const std::uint64_t begin = start < 0 ? 0 : std::uint64_t(start);
    // A start later than the reading adds nothing; the unsigned difference would wrap to a huge
    // time.
    if (now > begin) counts += now - begin;
  }
  return convertTime(counts / units.countsPerUnit, units.unit, unit);
}

void tTimer::sleepUntilExpired() const noexcept {
  for (;;) {
    const std::uint64_t done = elapsed();
    if (timeout <= done) return;
    if (!running) return;  // cannot expire: waiting would never end
    // Whole milliseconds, rounded down: under 1 ms left sleeps for 0 and the loop measures again.
    const std::uint64_t remainingMs = convertTime(convertTime(timeout - done, unit, kNanoseconds), kNanoseconds,
                                                  kMilliseconds);
    sleepFor(remainingMs * 1000000u);
  }
}

void sleepFor(std::uint64_t nanoseconds) noexcept {
  // Split because nanosleep refuses a nanosecond field of 10^9 or more.
  timespec request{time_t(nanoseconds / 1000000000u), long(nanoseconds % 1000000000u)};
  timespec left{};
  // A signal cuts the sleep short: sleep on for what it had left.
  while (nanosleep(&request, &left) != 0 && errno == EINTR) request = left;
}

}  // namespace qvK47API::nQVAPAL000
