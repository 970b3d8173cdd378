// Running Simpson-weighted integral.
#pragma once

#include <cstdint>

/// Cumulative integral of m samples s (the record from its second sample on) with
/// sample interval dt, `before` the value before s[0] and `after` the value after
/// s[m-1]: y[0] = (before + 4 s[0] + s[1]) dt / 6, y[i] = y[i-1] + (s[i-1] + 4 s[i] +
/// s[i+1]) dt / 6, the last term taking `after` for s[m]. s[m] is never read.
/// Returns 0, -20003 for m <= 0, -20016 for dt not above 0.
std::int32_t dspRunningIntegral(const double* s, std::int64_t m, double* output, double dt,
                                double before, double after);
