// A range that passes every value unchanged, a NaN included.
#pragma once

#include "atat/Strategies.h"

namespace qvsdo {

/// Attributes built with it accept any value; the rule graph validates later.
template <class T, class Comparison = atat::DefaultComparison<T>>
class ActuallyNullRange : public atat::Range<T> {
public:
    constexpr ActuallyNullRange() = default;
    T coerce(const T& value) override { return value; }
    bool isEqual(const T& a, const T& b) override { return Comparison::isEqual(a, b); }
};

template <class T>
inline constinit ActuallyNullRange<T> sharedActuallyNullRange{};

} // namespace qvsdo
