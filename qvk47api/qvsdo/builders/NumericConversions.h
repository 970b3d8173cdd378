// Conversions of doubles to unsigned integers used by the rules.
//
// The checked form refuses what the target cannot hold with Boost's numeric
// conversion exceptions, which reach the session boundary as foreign standard
// exceptions. The plain form never throws and is defined for every input.
#pragma once

#include <boost/numeric/conversion/cast.hpp>

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace qvsdo {

/// x truncated toward zero; -1 or less raises boost::numeric::negative_overflow,
/// 2^N or more (N the target's bits) boost::numeric::positive_overflow, NaN
/// boost::numeric::bad_numeric_cast.
template <class Target>
Target checkedToUnsigned(double x) {
    static_assert(std::is_unsigned_v<Target>);
    if (std::isnan(x))
        throw boost::numeric::bad_numeric_cast();
    return boost::numeric_cast<Target>(x);
}

/// x truncated toward zero into 64 bits without a check: values from 2^63 on keep
/// their top bit, negatives wrap as their signed truncation does, and what no
/// 64-bit integer holds (NaN, beyond 2^64 or below -2^63) gives 2^63.
inline std::uint64_t plainToUint64(double x) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(x > -kTwo63 && x < 2 * kTwo63))
        return std::uint64_t{1} << 63;
    if (x >= kTwo63)
        return static_cast<std::uint64_t>(x - kTwo63) | (std::uint64_t{1} << 63);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
}

} // namespace qvsdo
