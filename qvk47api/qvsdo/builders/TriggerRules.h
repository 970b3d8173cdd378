// Rules of the reference, start, advance and arm-reference triggers: levels against
// the trigger channel's range, hysteresis, comparator-code overrides, trigger types
// from source texts, the analog trigger channel, delays, holdoffs, auto-trigger
// wait times and the time limits of time-qualified triggers.
#pragma once

#include <cstdint>
#include <string>

#include "midt/Accessors.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

// Levels against the nominal range of the trigger channel; each checks only when the
// trigger type is its own.
void checkEdgeTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                           midt::CoercedReaderAccessor<Interval>& range,
                           midt::AttributeDesiredReaderAccessor<double>& level);
void checkWidthTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                            midt::CoercedReaderAccessor<Interval>& range,
                            midt::AttributeDesiredReaderAccessor<double>& level);
void checkRuntTriggerThreshold(midt::CoercedReaderAccessor<TriggerType>& type,
                               midt::CoercedReaderAccessor<Interval>& range,
                               midt::AttributeDesiredReaderAccessor<double>& level);
void checkGlitchTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                             midt::CoercedReaderAccessor<Interval>& range,
                             midt::AttributeDesiredReaderAccessor<double>& level);
void checkHysteresisTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                                 midt::CoercedReaderAccessor<Interval>& range,
                                 midt::AttributeDesiredReaderAccessor<double>& level);
void checkWindowTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                             midt::CoercedReaderAccessor<Interval>& range,
                             midt::AttributeDesiredReaderAccessor<double>& level);

/// Hysteresis triggers: the band must fit between the level and the end of the range
/// on the side it extends to (below the level for a positive slope).
void checkTriggerHysteresis(midt::CoercedReaderAccessor<TriggerType>& type,
                            midt::CoercedReaderAccessor<TriggerSlope>& slope,
                            midt::CoercedReaderAccessor<Interval>& range,
                            midt::AttributeDesiredReaderAccessor<double>& level,
                            midt::AttributeDesiredReaderAccessor<double>& hysteresis);

/// The hysteresis the level builder uses: a fraction of the range for edge, glitch and
/// width triggers, the desired one for hysteresis triggers, nothing written otherwise.
void computeTriggerHysteresis(midt::CoercedReaderAccessor<TriggerType>& type,
                              midt::CoercedReaderAccessor<Interval>& range,
                              midt::AttributeDesiredReaderAccessor<double>& hysteresis,
                              midt::CoercedWriterAccessor<double>& hysteresisNode,
                              midt::CoercedReaderAccessor<double>& defaultFraction);

/// Runt thresholds: low strictly below high.
void checkRuntThresholdsOrdered(midt::CoercedReaderAccessor<TriggerType>& type,
                                midt::AttributeDesiredReaderAccessor<double>& low,
                                midt::AttributeDesiredReaderAccessor<double>& high);
/// Window levels: low not above high.
void checkWindowLevelsOrdered(midt::CoercedReaderAccessor<TriggerType>& type,
                              midt::AttributeDesiredReaderAccessor<double>& low,
                              midt::AttributeDesiredReaderAccessor<double>& high);

/// A comparator code set through the public API replaces the computed one; otherwise
/// the attribute is coerced to the computed code so that it reads the code in use.
void applyUserOverride(midt::AttributeCoercedWriterAccessor<int>& attribute,
                       midt::CoercedReaderAccessor<int>& computed,
                       midt::CoercedWriterAccessor<int>& output);

/// The high-resolution trigger only for the trigger types that compare an analog level.
void coerceHighResolutionTrigger(midt::AttributeCoercedWriterAccessor<bool>& enableTdc,
                                 midt::CoercedReaderAccessor<TriggerType>& type,
                                 midt::CoercedWriterAccessor<bool>& highResolution);

/// Immediate for "", "VAL_IMMEDIATE" and "VAL_NO_SOURCE", Software for
/// "VAL_SW_TRIG_FUNC", Digital for every other text (exact, case-sensitive).
TriggerType triggerTypeOfSource(const std::string& source);
void triggerTypeFromSource(midt::AttributeDesiredReaderAccessor<std::string>& source,
                           midt::CoercedWriterAccessor<TriggerType>& type);

/// The source text for the imported-trigger route: only digital triggers have one.
void digitalTriggerSource(midt::CoercedReaderAccessor<std::string>& source,
                          midt::CoercedReaderAccessor<TriggerType>& type,
                          midt::CoercedWriterAccessor<std::string>& routeSource);

/// The decimal number a trigger source text names (an optional sign, then digits;
/// "-" negates modulo 2^32); 0 for any text that is not such a number.
std::uint32_t triggerChannelNumber(const std::string& source) noexcept;
/// The analog trigger channel; 0 when the source names no channel of the session
/// (not a number, or a number not below the channel count). Trigger types that take
/// any source do not use the channel; the others only let channel names through.
void parseAnalogTriggerChannel(midt::CoercedReaderAccessor<std::string>& source,
                               midt::CoercedReaderAccessor<unsigned int>& channelCount,
                               midt::CoercedWriterAccessor<unsigned int>& channel);

/// Auto trigger needs a single record.
void checkAutoTriggerRecordCount(midt::AttributeCoercedReaderAccessor<TriggerModifier>& modifier,
                                 midt::AttributeDesiredReaderAccessor<long>& numberOfRecords);

/// The trigger delay as whole FPGA clocks plus the residual below one clock.
void splitTriggerDelay(midt::AttributeDesiredReaderAccessor<double>& delay,
                       midt::CoercedWriterAccessor<std::uint64_t>& clocks,
                       midt::CoercedReaderAccessor<double>& fpgaClockRate,
                       midt::CoercedWriterAccessor<double>& residual);

/// The shortest holdoff between reference triggers, in seconds; the high-resolution
/// trigger needs at least its rearm time.
void computeMinimumRefToRefHoldoff(midt::CoercedReaderAccessor<bool>& highResolution,
                                   midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                   midt::CoercedReaderAccessor<unsigned int>& rearmCycles,
                                   midt::CoercedReaderAccessor<unsigned int>& minimumCycles,
                                   midt::CoercedWriterAccessor<double>& holdoff);

/// The auto-trigger waits in FPGA clocks, rounded up. The long count is written before
/// the short one is converted; a count that does not fit 32 bits raises
/// boost::numeric::positive_overflow.
void convertAutoTriggerWaitTimes(midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                 midt::CoercedReaderAccessor<double>& longWait,
                                 midt::CoercedReaderAccessor<double>& shortWait,
                                 midt::CoercedWriterAccessor<unsigned int>& longCount,
                                 midt::CoercedWriterAccessor<unsigned int>& shortCount);

/// Largest sample count of a time-qualifier limit (2^36 - 1).
inline constexpr std::uint64_t kMaxTimeQualifierSamples = 68719476735ULL;

/// Turns the time limits of a time-qualified trigger into sample counts at `rate` by
/// condition kind: 0 none, 1 maximum only, 2 minimum only, 3 both strictly ordered,
/// 4 both ordered. Writes the counts after every check passed, then coerces the time
/// attributes to the times the counts stand for (the same attribute may be both).
void coerceTimeQualifier(std::uint32_t kind, midt::AttributeCoercedWriterAccessor<double>& minimumTime,
                         midt::CoercedWriterAccessor<std::uint64_t>& minimumSamples,
                         midt::AttributeCoercedWriterAccessor<double>& maximumTime,
                         midt::CoercedWriterAccessor<std::uint64_t>& maximumSamples, double rate);

} // namespace qvsdo
