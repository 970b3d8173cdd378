// Rules of multi-device synchronisation with Synx: pipeline depth, timebase period,
// duty cycle, record padding, holdoffs, alignment delay and the rounded clock rates
// the synchronisation layer derives its dividers from.
#pragma once

#include <cstdint>
#include <string>

#include "midt/Accessors.h"

namespace qvsdo {

/// The Synx pipeline depth: one and a half pipeline delays in FPGA clocks, moved up to
/// the next multiple of the step, never below the depth's default. The depth is
/// coerced before it is checked against the maximum, so a refused depth stays coerced.
void coerceSynxPipelineDepth(midt::CoercedReaderAccessor<double>& fpgaClockRate,
                             midt::CoercedReaderAccessor<double>& pipelineDelay,
                             midt::AttributeCoercedReaderAccessor<unsigned int>& step,
                             midt::AttributeCoercedReaderAccessor<unsigned int>& maximum,
                             midt::AttributeCoercedWriterAccessor<unsigned int>& depth);

/// The Synx timebase period, 1 / onboard sample clock rate; a zero rate is refused.
void setSynxTimebasePeriod(midt::CoercedReaderAccessor<double>& onboardRate,
                           midt::AttributeCoercedWriterAccessor<double>& period);

/// A Synx start or reference trigger requires the onboard sample clock.
void checkSynxSampleClockSource(midt::CoercedReaderAccessor<bool>& referenceTriggerIsSynx,
                                midt::CoercedReaderAccessor<bool>& startTriggerIsSynx,
                                midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                midt::AttributeDesiredReaderAccessor<std::string>& timebaseSource);

/// The Synx clock's high and low time in ticks of one Synx period; the high time is
/// kept within [0, ticks] so that both counts are real tick counts.
void computeSynxDutyCycle(midt::AttributeCoercedReaderAccessor<unsigned int>& ticks,
                          midt::AttributeDesiredReaderAccessor<double>& dutyCycle,
                          midt::CoercedWriterAccessor<unsigned int>& positive,
                          midt::CoercedWriterAccessor<unsigned int>& negative);

/// Samples added to each record when the reference trigger is a Synx trigger.
void computeRecordPadding(midt::CoercedReaderAccessor<bool>& referenceTriggerIsSynx,
                          midt::CoercedReaderAccessor<unsigned int>& ticks,
                          midt::CoercedReaderAccessor<int>& decimation,
                          midt::CoercedReaderAccessor<int>& samplesPerClock,
                          midt::CoercedWriterAccessor<std::uint64_t>& padding);

/// The start-to-reference holdoff, at least the time the pretrigger samples take plus
/// the time the hardware needs before it accepts the reference trigger.
void coerceSynxStartToRefHoldoff(midt::CoercedReaderAccessor<double>& actualSampleRate,
                                 midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                 midt::CoercedReaderAccessor<double>& startToRefHoldoff,
                                 midt::CoercedReaderAccessor<std::uint64_t>& pretriggerSamples,
                                 midt::CoercedReaderAccessor<unsigned int>& readyCycles,
                                 midt::AttributeCoercedWriterAccessor<double>& holdoff);

/// The delay that aligns the connector: pipeline stages in FPGA clocks plus the analog
/// delays of the bandwidth path and of the connector.
void computeConnectorAlignmentDelay(midt::CoercedReaderAccessor<double>& connectorDelay,
                                    midt::CoercedReaderAccessor<unsigned int>& pipelineStages,
                                    midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                    midt::CoercedReaderAccessor<double>& bandwidthDelay,
                                    midt::AttributeCoercedWriterAccessor<double>& alignmentDelay);

/// floor(x + 0.5) as an unsigned 64-bit integer, without a range check.
std::uint64_t roundToUnsigned(double x);

void computeSynxTimebaseRates(midt::CoercedReaderAccessor<double>& adcSampleRate,
                              midt::CoercedReaderAccessor<int>& decimation,
                              midt::CoercedReaderAccessor<double>& synxTimebaseRate,
                              midt::CoercedReaderAccessor<bool>& deriveFromSynxTimebase,
                              midt::AttributeCoercedWriterAccessor<std::uint64_t>& timebaseRate,
                              midt::AttributeCoercedWriterAccessor<std::uint64_t>& sampleRate);

void computeSynxSampleClockRates(midt::CoercedReaderAccessor<double>& adcSampleRate,
                                 midt::CoercedReaderAccessor<int>& decimation,
                                 midt::CoercedReaderAccessor<double>& referenceClockRate,
                                 midt::CoercedReaderAccessor<bool>& deriveFromSynxTimebase,
                                 midt::CoercedReaderAccessor<double>& synxTimebaseRate,
                                 midt::AttributeCoercedWriterAccessor<std::uint64_t>& sampleClockRate,
                                 midt::AttributeCoercedWriterAccessor<std::uint64_t>& referenceRate);

double intToDouble(int x);

} // namespace qvsdo
