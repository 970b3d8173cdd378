// Checks shared by the rules of the settings graph.
#pragma once

#include "midt/Accessors.h"
#include "qvsdo/GraphValueTypes.h"

namespace qvsdo {

/// Refuses the attribute's desired value v with 0xBFFA0010 (attribute entries, then v,
/// minimum and maximum as doubles) when v is tolerantly below the minimum, NaN, tolerantly
/// above the maximum (unless the maximum is NaN) or infinite. A value beyond a bound by less
/// than the tolerance passes; nothing is ever coerced.
void checkDesiredInRange(const midt::AttributeDesiredReaderAccessor<double>& accessor,
                         double minimum, double maximum);
void checkDesiredInRange(const midt::AttributeCoercedWriterAccessor<double>& accessor,
                         double minimum, double maximum);

/// checkDesiredInRange with the interval's lower and upper bound.
void checkDesiredInInterval(const midt::CoercedReaderAccessor<Interval>& interval,
                            const midt::AttributeDesiredReaderAccessor<double>& desired);

} // namespace qvsdo
