// Rules of a channel's vertical settings: probe attenuation, voltage intervals and the
// coefficients that fetched codes are scaled with.
#pragma once

#include "midt/Accessors.h"
#include "qvsdo/GraphValueTypes.h"

namespace qvsdo {

/// Forwards the desired value when it is finite and tolerantly above 0; refuses it
/// otherwise.
void requireGreaterThanZero(midt::AttributeDesiredReaderAccessor<double>& desired,
                            midt::CoercedWriterAccessor<double>& output);

/// The interval of the given width centred on the offset.
Interval rangeToInterval(double range, double offset);

/// Code size (width / 2^bits) and centre of the interval.
void computeScalingFromRange(midt::CoercedReaderAccessor<Interval>& range,
                             midt::CoercedReaderAccessor<int>& bits,
                             midt::CoercedWriterAccessor<double>& codeSize,
                             midt::CoercedWriterAccessor<double>& centre);

/// Gain (actual width over nominal width) and offset (distance of the centres in codes of
/// the nominal range) that map the actual input range onto the nominal one.
void computeRangeNormalization(midt::CoercedReaderAccessor<Interval>& actual,
                               midt::CoercedReaderAccessor<Interval>& nominal,
                               midt::CoercedReaderAccessor<int>& bits,
                               midt::CoercedWriterAccessor<double>& gain,
                               midt::CoercedWriterAccessor<double>& offset);

} // namespace qvsdo
