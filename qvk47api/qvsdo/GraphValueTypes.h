// Value types that only the rule graph's nodes carry (no attribute has them).
#pragma once

#include <cstdint>

#include "qvsdo/ChannelSet.h"

namespace qvsdo {

/// Clock terminal code; 0 stands for a text that names no terminal.
enum class ClockingTerminal : std::int32_t {
    Unrecognized = 0,
    NoSource = 1,
    InternalTimebase = 2,
    PxiClk = 3,
    ClkIn = 4,
    ClkOut = 5,
    PxieDstarA = 6,
    Aux0ClkIn = 7,
    Aux0ClkOut = 8,
    OnboardConfigurableRateClk = 9,
};

/// A closed range of doubles: lower bound, then upper bound.
struct Interval {
    double lower = 0.0;
    double upper = 0.0;
};

/// Condition of a time-qualified data trigger.
enum class DataTriggerTimeQualifier : std::int32_t {
    None = 0,
    LessThan = 1,
    GreaterThan = 2,
    Within = 3,
    Outside = 4,
};

} // namespace qvsdo
