// Rules of the horizontal settings: sample rate, decimation and record geometry.
#pragma once

#include "midt/Accessors.h"

namespace qvsdo {

/// Checks the minimum sample rate, the time per record and the minimum number of points.
/// A minimum sample rate set through the API wins (the time per record follows it);
/// otherwise the time per record wins and the requested rate follows.
void coerceTimePerRecord(midt::AttributeDesiredReaderAccessor<double>& minSampleRate,
                         midt::AttributeDesiredReaderAccessor<long>& minNumberOfPoints,
                         midt::AttributeCoercedWriterAccessor<double>& timePerRecord,
                         midt::CoercedWriterAccessor<double>& requestedSampleRate);

/// The largest decimation, at most the allowed maximum, whose decimated rate is not below
/// the requested rate. Writes nothing while an external sample clock is in use.
void computeInternalDecimation(midt::CoercedReaderAccessor<double>& requestedSampleRate,
                               midt::CoercedReaderAccessor<int>& maximumDecimation,
                               midt::CoercedReaderAccessor<bool>& externalSampleClock,
                               midt::CoercedReaderAccessor<double>& adcSampleRate,
                               midt::CoercedWriterAccessor<int>& decimation);

/// Samples at the actual rate that cover the requested record time; with an external
/// sample clock the minimum number of points itself.
void coerceActualRecordLength(midt::CoercedReaderAccessor<bool>& externalSampleClock,
                              midt::CoercedReaderAccessor<double>& requestedSampleRate,
                              midt::CoercedReaderAccessor<double>& actualSampleRate,
                              midt::AttributeCoercedReaderAccessor<long>& minNumberOfPoints,
                              midt::AttributeCoercedWriterAccessor<long>& actualRecordLength);

/// x / count.
void divideByCount(midt::CoercedReaderAccessor<double>& x, midt::CoercedReaderAccessor<int>& count,
                   midt::CoercedWriterAccessor<double>& quotient);

/// 1 / x.
void computeReciprocal(midt::CoercedReaderAccessor<double>& x,
                       midt::CoercedWriterAccessor<double>& reciprocal);

/// The smallest power of two not below x; 0 for 0 and for x above 2^31.
void roundUpToPowerOfTwo(midt::CoercedReaderAccessor<unsigned int>& x,
                         midt::CoercedWriterAccessor<unsigned int>& power);

/// Refuses a reference position outside [0, 100].
void checkPercentage(midt::AttributeDesiredReaderAccessor<double>& referencePosition);

/// Pretrigger samples (the reference position's share of the record, truncated) and the
/// posttrigger rest. A share that is no sample count (a position that is no number,
/// infinite, or 1 sample or more below the record) is refused as a position out of 0 to
/// 100, naming it.
void splitRecordAtReference(midt::AttributeCoercedReaderAccessor<double>& referencePosition,
                            midt::CoercedReaderAccessor<long>& recordLength,
                            midt::CoercedWriterAccessor<unsigned long>& pretriggerSamples,
                            midt::CoercedWriterAccessor<unsigned long>& posttriggerSamples);

/// Posttrigger samples plus the residual trigger delay in whole samples (half up); at
/// least 1.
void addResidualDelaySamples(midt::CoercedReaderAccessor<unsigned long>& posttriggerSamples,
                             midt::CoercedReaderAccessor<double>& actualSampleRate,
                             midt::CoercedReaderAccessor<double>& residualDelay,
                             midt::CoercedWriterAccessor<unsigned long>& samples);

} // namespace qvsdo
