// Rules of the clocking settings: the reference clock rate by source, the checks of
// an external sample clock, compatible clock sources and the sample clock offset.
#pragma once

#include "midt/Accessors.h"
#include "qvsdo/GraphValueTypes.h"

namespace qvsdo {

/// The reference clock is 10 MHz from the PXI clock (coerced) or a clock input (the
/// desired rate must be 10 MHz); without a reference source the rule reports 100 MHz.
void coerceReferenceClockRate(midt::CoercedReaderAccessor<ClockingTerminal>& source,
                              midt::AttributeCoercedWriterAccessor<double>& rate,
                              midt::CoercedWriterAccessor<double>& rateHz);

/// An external sample clock on the internal timebase must run at the onboard rate, on
/// any other terminal within the external clock range.
void checkSampleClockTimebaseRate(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                  midt::CoercedReaderAccessor<ClockingTerminal>& sampleClockSource,
                                  midt::CoercedReaderAccessor<double>& onboardRate,
                                  midt::CoercedReaderAccessor<Interval>& externalRange,
                                  midt::AttributeCoercedWriterAccessor<double>& timebaseRate);

/// With an external sample clock the divisor lies in [1, maximum decimation].
void checkSampleClockTimebaseDivisor(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                     midt::CoercedReaderAccessor<int>& maximumDecimation,
                                     midt::AttributeDesiredReaderAccessor<int>& divisor);

/// With an external sample clock the multiplier is 1.
void checkSampleClockTimebaseMultiplier(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                        midt::AttributeDesiredReaderAccessor<int>& multiplier);

/// Two clock terminals that must not both be real sources.
void checkClockSourcePair(midt::CoercedReaderAccessor<ClockingTerminal>& first,
                          midt::CoercedReaderAccessor<ClockingTerminal>& second);

/// The offset may be at most half an onboard sample period either way.
void checkAbsoluteSampleClockOffset(midt::CoercedReaderAccessor<double>& onboardRate,
                                    midt::AttributeDesiredReaderAccessor<double>& offset,
                                    midt::CoercedWriterAccessor<double>& offsetSeconds);

} // namespace qvsdo
