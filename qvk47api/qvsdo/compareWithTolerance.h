// Tolerant three-way comparison of doubles.
#pragma once

#include <cstdint>

namespace qvsdo {

/// 0 when a and b are equal within a relative tolerance of 1e-12 (against an
/// exact zero the other value must be below 1e-12 in magnitude), otherwise -1
/// when a < b and 1 when not. A NaN on either side never compares equal.
int32_t compareWithTolerance(double a, double b);

} // namespace qvsdo
