/*
 * Checks time since 1904, conversion between time units, and timers whose elapsed time is an
 * accumulated amount plus the span since their start. The timer tests set a start in the past by
 * subtracting from the monotonic clock, so that little real waiting is needed. Results that depend
 * on a live clock are compared as bounds, not as exact values.
 */
#include "support/qvapal_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace qvK47API::nQVAPAL000;

TEST(AbsoluteTime, CountsFrom1904WithABinaryFraction) {
  struct Case {
    std::int64_t sec, ns;
    std::uint64_t seconds, fraction;
  };
  // The fraction is nanoseconds times 18446744073, the whole part of 2^64 / 10^9. Half a second
  // therefore gives 9223372036500000000, slightly under 2^63, and 999999999 ns still fits in 64
  // bits.
  const Case cases[] = {
      {0, 0, 2082844800u, 0},
      {0, 500000000, 2082844800u, 9223372036500000000u},
      {1, 1, 2082844801u, 18446744073u},
      {1700000000, 999999999, 1700000000u + 2082844800u, 999999999u * 18446744073u},
  };
  for (const auto& c : cases) {
    const tAbsoluteTime t = toAbsoluteTime(c.sec, c.ns);
    EXPECT_EQ(t.seconds, c.seconds);
    EXPECT_EQ(t.fraction, c.fraction);
  }
}

TEST(AbsoluteTime, CurrentTimeFollowsTheRealTimeClock) {
  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  tAbsoluteTime t{};
  tAbsoluteTime& r = getAbsoluteTime(t);
  clock_gettime(CLOCK_REALTIME, &after);
  EXPECT_EQ(&r, &t);
  // The two readings bracket the call, so a second that rolls over in between does not fail the
  // test.
  EXPECT_GE(t.seconds, std::uint64_t(before.tv_sec) + kSecondsFrom1904To1970);
  EXPECT_LE(t.seconds, std::uint64_t(after.tv_sec) + kSecondsFrom1904To1970);
}

TEST(TimeUnits, ConversionWalksTheLadderTruncatingUpward) {
  struct Case {
    std::uint64_t value;
    std::uint32_t from, to;
    std::uint64_t expected;
  };
  // Going up, 3599999 ms becomes 3599 s, then 59 min, then 0 h. Going down, a product too large
  // for 64 bits stops at the maximum instead of wrapping, as the last case shows.
  const Case cases[] = {
      {1, kHours, kPicoseconds, 3600000000000000u},
      {1999, kNanoseconds, kMicroseconds, 1},
      {3599999, kMilliseconds, kHours, 0},  // truncated at every step
      {7200000, kMilliseconds, kHours, 2},
      {119, kSeconds, kMinutes, 1},
      {5, kMilliseconds, kMilliseconds, 5},
      {999999, kPicoseconds, kNanoseconds, 999},
      {std::numeric_limits<std::uint64_t>::max() / 10, kHours, kNanoseconds, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(convertTime(c.value, c.from, c.to), c.expected) << c.value;
}

TEST(Timer, ElapsedCountsAccumulatedTimeAndTheRunningSpan) {
  tTimer stopped;
  stopped.accumulated = 5000000;  // 5 ms in nanosecond clock units
  stopped.unit = kMilliseconds;
  EXPECT_EQ(stopped.elapsed(), 5u);

  tTimer running = stopped;
  running.running = true;
  // 20 ms of running plus the 5 ms carried over give at least 25.
  running.start = getMonotonicTimeNs() - 20000000;
  EXPECT_GE(running.elapsed(), 25u);
  EXPECT_EQ(getClockUnits().unit, std::uint32_t(kNanoseconds));
}

TEST(Timer, WaitReturnsNoEarlierThanTheDeadline) {
  for (std::uint32_t unit : {std::uint32_t(kMilliseconds), std::uint32_t(kMicroseconds)}) {
    tTimer t;
    t.running = true;
    t.start = getMonotonicTimeNs() - 20000000;
    t.unit = unit;
    // With 20 ms already gone, 30500 us leaves about 10.5 ms, so a sleep cut to whole milliseconds
    // would end too early.
    t.timeout = unit == kMilliseconds ? 50 : 30500;  // the last fraction of a millisecond is waited out too
    t.sleepUntilExpired();
    EXPECT_GE(getMonotonicTimeNs() - t.start, std::int64_t(convertTime(t.timeout, unit, kNanoseconds)));
    EXPECT_GE(t.elapsed(), t.timeout);
  }
}

TEST(Timer, ExpiredOrStoppedTimerDoesNotWait) {
  tTimer expired;
  expired.running = true;
  expired.start = getMonotonicTimeNs() - 100000000;
  expired.timeout = 50;
  expired.unit = kMilliseconds;
  expired.sleepUntilExpired();  // returns at once
  EXPECT_GE(expired.elapsed(), expired.timeout);

  tTimer stopped;  // its elapsed time never grows: an endless wait otherwise
  stopped.timeout = 3600;
  stopped.unit = kSeconds;
  stopped.sleepUntilExpired();
  EXPECT_LT(stopped.elapsed(), stopped.timeout);
}
