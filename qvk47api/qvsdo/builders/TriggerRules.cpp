/*
 * Validates and derives trigger settings through accessors: a rule reads desired or coerced
 * values, then raises an error or writes a result for later rules to read. The trigger type gates
 * much of this, since a level, hysteresis or threshold rule acts only when the type is one it
 * handles. Source texts are turned into that type and into a channel number, while times are
 * turned into clock or sample counts using a rate. No state is kept between calls, so the results
 * depend on the accessors and arguments alone. Where a rule both checks and writes, the checks
 * come first.
 */
#include "qvsdo/builders/TriggerRules.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

#include "qvsdo/builders/NumericConversions.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

namespace {

// Each error site in this file pairs this name with a literal number, so moving a rule leaves its
// reported site unchanged.
constexpr const char* kSiteFile = "qvsdo/builders/TriggerBuilders";

// Shared body of the six public level checks, which differ only in the type they pass as own. For
// one trigger type at most one of them looks at its level, so a level left over from another type
// cannot cause a refusal.
void checkLevelOfType(TriggerType own, midt::CoercedReaderAccessor<TriggerType>& type,
                      midt::CoercedReaderAccessor<Interval>& range,
                      midt::AttributeDesiredReaderAccessor<double>& level) {
    if (type.read() == own)
        checkDesiredInInterval(range, level);
}

// Decides for coerceHighResolutionTrigger. A type added to the enumeration counts as not analog
// until it is listed here.
bool comparesAnalogLevel(TriggerType t) {
    switch (t) {
    case TriggerType::Edge:
    case TriggerType::Hysteresis:
    case TriggerType::Window:
    case TriggerType::Glitch:
    case TriggerType::Width:
    case TriggerType::Runt:
        return true;
    default:
        return false;
    }
}

} // namespace

void checkEdgeTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                           midt::CoercedReaderAccessor<Interval>& range,
                           midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Edge, type, range, level);
}

void checkWidthTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                            midt::CoercedReaderAccessor<Interval>& range,
                            midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Width, type, range, level);
}

void checkRuntTriggerThreshold(midt::CoercedReaderAccessor<TriggerType>& type,
                               midt::CoercedReaderAccessor<Interval>& range,
                               midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Runt, type, range, level);
}

void checkGlitchTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                             midt::CoercedReaderAccessor<Interval>& range,
                             midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Glitch, type, range, level);
}

void checkHysteresisTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                                 midt::CoercedReaderAccessor<Interval>& range,
                                 midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Hysteresis, type, range, level);
}

void checkWindowTriggerLevel(midt::CoercedReaderAccessor<TriggerType>& type,
                             midt::CoercedReaderAccessor<Interval>& range,
                             midt::AttributeDesiredReaderAccessor<double>& level) {
    checkLevelOfType(TriggerType::Window, type, range, level);
}

// Works out how much room the band has and accepts a hysteresis from 0 to that. With a range of -5
// to 5 and a level of 2, a positive slope leaves 2 - (-5) = 7 and any other slope 5 - 2 = 3. The
// level itself is not checked here; checkHysteresisTriggerLevel does that, and a level outside the
// range can make the room negative.
void checkTriggerHysteresis(midt::CoercedReaderAccessor<TriggerType>& type,
                            midt::CoercedReaderAccessor<TriggerSlope>& slope,
                            midt::CoercedReaderAccessor<Interval>& range,
                            midt::AttributeDesiredReaderAccessor<double>& level,
                            midt::AttributeDesiredReaderAccessor<double>& hysteresis) {
    if (type.read() != TriggerType::Hysteresis)
        return;
    const Interval r = range.read();
    const double v = level.readDesired();
    const double room = slope.read() == TriggerSlope::Positive ? v - r.lower : r.upper - v;
    checkDesiredInRange(hysteresis, 0.0, room);
}

// For edge, glitch and width the desired hysteresis is not read: a range 10 wide and a default
// fraction of 0.025 give 0.25. The range and fraction are likewise left unread for a hysteresis
// trigger.
void computeTriggerHysteresis(midt::CoercedReaderAccessor<TriggerType>& type,
                              midt::CoercedReaderAccessor<Interval>& range,
                              midt::AttributeDesiredReaderAccessor<double>& hysteresis,
                              midt::CoercedWriterAccessor<double>& hysteresisNode,
                              midt::CoercedReaderAccessor<double>& defaultFraction) {
    switch (type.read()) {
    case TriggerType::Edge:
    case TriggerType::Glitch:
    case TriggerType::Width: {
        const Interval r = range.read();
        hysteresisNode.write((r.upper - r.lower) * defaultFraction.read());
        break;
    }
    case TriggerType::Hysteresis:
        hysteresisNode.write(hysteresis.readDesired());
        break;
    default:
        break;
    }
}

// Compares with a tolerance, so thresholds that differ by less than it count as equal and are
// refused like reversed ones.
void checkRuntThresholdsOrdered(midt::CoercedReaderAccessor<TriggerType>& type,
                                midt::AttributeDesiredReaderAccessor<double>& low,
                                midt::AttributeDesiredReaderAccessor<double>& high) {
    if (type.read() != TriggerType::Runt)
        return;
    const double l = low.readDesired();
    const double u = high.readDesired();
    // NaN has no order, so the rule passes it over instead of reporting a wrong order.
    if (std::isnan(l) || std::isnan(u))
        return;
    // Anything but -1 (low clearly below high) fails, which covers both equal and reversed
    // thresholds. The error then names both attributes with their values.
    if (compareWithTolerance(l, u) != -1) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 120, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(low)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, l)
                               .addUsageAttribute(high)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, u);
                       });
    }
}

// Looser than checkRuntThresholdsOrdered: only a low level clearly above the high one is refused,
// so equal levels pass. The error names the low attribute alone.
void checkWindowLevelsOrdered(midt::CoercedReaderAccessor<TriggerType>& type,
                              midt::AttributeDesiredReaderAccessor<double>& low,
                              midt::AttributeDesiredReaderAccessor<double>& high) {
    if (type.read() != TriggerType::Window)
        return;
    const double l = low.readDesired();
    const double u = high.readDesired();
    if (std::isnan(l) || std::isnan(u))
        return;
    if (compareWithTolerance(l, u) == 1) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 100, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(low).addUsageFloat(
                               qverr::kUsageTypeInvalidValue, l);
                       });
    }
}

// Writes the output on both paths, so readers of the code in use need not know where it came from.
// The attribute is coerced only on the computed path; a code set by the user goes to the output as
// it was desired.
void applyUserOverride(midt::AttributeCoercedWriterAccessor<int>& attribute,
                       midt::CoercedReaderAccessor<int>& computed,
                       midt::CoercedWriterAccessor<int>& output) {
    if (attribute.getAttribute().isAuthorApi()) {
        output.write(attribute.readDesired());
        return;
    }
    const int code = computed.read();
    output.write(code);
    attribute.writeCoerced(code);
}

// A request for high resolution with a type that compares no analog level is turned off without an
// error. Attribute and output receive the same value, so what the user reads back matches what is
// used.
void coerceHighResolutionTrigger(midt::AttributeCoercedWriterAccessor<bool>& enableTdc,
                                 midt::CoercedReaderAccessor<TriggerType>& type,
                                 midt::CoercedWriterAccessor<bool>& highResolution) {
    const bool analog = comparesAnalogLevel(type.read());
    // For the other types the short circuit leaves the desired value unread.
    const bool v = analog && enableTdc.readDesired();
    enableTdc.writeCoerced(v);
    highResolution.write(v);
}

// Digital is the fallback, so a misspelt or lower-case name such as "val_immediate" becomes a
// digital source here, and so does a channel name such as "0". No text is refused.
TriggerType triggerTypeOfSource(const std::string& source) {
    if (source.empty() || source == "VAL_IMMEDIATE" || source == "VAL_NO_SOURCE")
        return TriggerType::Immediate;
    if (source == "VAL_SW_TRIG_FUNC")
        return TriggerType::Software;
    return TriggerType::Digital;
}

void triggerTypeFromSource(midt::AttributeDesiredReaderAccessor<std::string>& source,
                           midt::CoercedWriterAccessor<TriggerType>& type) {
    type.write(triggerTypeOfSource(source.readDesired()));
}

// Writes the route source for every type, so a source from an earlier digital setting does not
// linger after the type changes.
void digitalTriggerSource(midt::CoercedReaderAccessor<std::string>& source,
                          midt::CoercedReaderAccessor<TriggerType>& type,
                          midt::CoercedWriterAccessor<std::string>& routeSource) {
    const std::string s = source.read();
    routeSource.write(type.read() == TriggerType::Digital ? s : std::string());
}

// The whole text must convert, so "3" gives 3 but "3 " gives 0. A result of 0 therefore does not
// tell channel 0 from a text that is no number.
std::uint32_t triggerChannelNumber(const std::string& source) noexcept {
    try {
        // lexical_cast reports a bad text by throwing; without the catch the exception would leave
        // a noexcept function and end the program.
        return boost::lexical_cast<std::uint32_t>(source);
    } catch (const std::exception&) {
        return 0;
    }
}

// With two channels "1" gives 1, while "2" gives 0. "-1" wraps to 4294967295, which is not below
// the count, and also gives 0.
void parseAnalogTriggerChannel(midt::CoercedReaderAccessor<std::string>& source,
                               midt::CoercedReaderAccessor<unsigned int>& channelCount,
                               midt::CoercedWriterAccessor<unsigned int>& channel) {
    const std::uint32_t n = triggerChannelNumber(source.read());
    // A number past the last channel would select a range that does not exist; only
    // the trigger types that never look at the channel let such a source through.
    channel.write(n < channelCount.read() ? n : 0u);
}

// Passes when there is no modifier, whatever the record count, or when the count is exactly 1,
// whatever the modifier. A count of 0 with a modifier is refused as well.
void checkAutoTriggerRecordCount(midt::AttributeCoercedReaderAccessor<TriggerModifier>& modifier,
                                 midt::AttributeDesiredReaderAccessor<long>& numberOfRecords) {
    const TriggerModifier m = modifier.readCoerced();
    const long n = numberOfRecords.readDesired();
    if (m == TriggerModifier::None || n == 1)
        return;
    const auto modifierId = static_cast<std::uint32_t>(modifier.getAttribute().getId());
    raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 527, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(modifier)
                           .addUsage(qverr::kUsageTypeInvalidValue, modifierId, m)
                           .addUsageAttribute(numberOfRecords)
                           .addUsageInt64(qverr::kUsageTypeInvalidValue, n)
                           .addUsageInt32(qverr::kUsageTypeMaxValue, 1);
                   });
}

// At 100 MHz a delay of 25 ns is 2.5 periods: 2 clocks are written and 5 ns remain as the
// residual.
void splitTriggerDelay(midt::AttributeDesiredReaderAccessor<double>& delay,
                       midt::CoercedWriterAccessor<std::uint64_t>& clocks,
                       midt::CoercedReaderAccessor<double>& fpgaClockRate,
                       midt::CoercedWriterAccessor<double>& residual) {
    // The rate is a divisor here and below, so it must not be zero.
    const double f = fpgaClockRate.read();
    // At most 2^51 - 1 clock periods.
    checkDesiredInRange(delay, 0.0, 2251799813685247.0 / f);
    // The delay is converted only after the range check, which keeps the product within the
    // integer type. Counts of this size are below 2^53, so turning them back into double for the
    // residual loses nothing.
    const double d = delay.readDesired();
    const std::uint64_t c = plainToUint64(f * d);
    residual.write(d - static_cast<double>(c) / f);
    clocks.write(c);
}

// With a minimum of 10 cycles, a rearm of 50 and a 100 MHz clock the holdoff is 500 ns in high
// resolution and 100 ns otherwise. A rearm count below the minimum changes nothing.
void computeMinimumRefToRefHoldoff(midt::CoercedReaderAccessor<bool>& highResolution,
                                   midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                   midt::CoercedReaderAccessor<unsigned int>& rearmCycles,
                                   midt::CoercedReaderAccessor<unsigned int>& minimumCycles,
                                   midt::CoercedWriterAccessor<double>& holdoff) {
    const bool h = highResolution.read();
    const double f = fpgaClockRate.read();
    const unsigned int a = rearmCycles.read();
    unsigned int c = minimumCycles.read();
    if (h)
        c = std::max(c, a);
    holdoff.write(c / f);
}

// Rounding up keeps a wait from being cut short: 2.5 clocks become 3.
void convertAutoTriggerWaitTimes(midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                 midt::CoercedReaderAccessor<double>& longWait,
                                 midt::CoercedReaderAccessor<double>& shortWait,
                                 midt::CoercedWriterAccessor<unsigned int>& longCount,
                                 midt::CoercedWriterAccessor<unsigned int>& shortCount) {
    const double f = fpgaClockRate.read();
    longCount.write(checkedToUnsigned<unsigned int>(std::ceil(longWait.read() * f)));
    shortCount.write(checkedToUnsigned<unsigned int>(std::ceil(shortWait.read() * f)));
}

// Limits are rounded up to whole samples, and the conditions are then judged on the counts, not on
// the times. At 1 GHz a limit of 2.5 ns becomes 3 samples and the attribute reads back 3 ns. Both
// times are range-checked and coerced for kinds 1 to 4, even the one whose count is written as 0.
void coerceTimeQualifier(std::uint32_t kind, midt::AttributeCoercedWriterAccessor<double>& minimumTime,
                         midt::CoercedWriterAccessor<std::uint64_t>& minimumSamples,
                         midt::AttributeCoercedWriterAccessor<double>& maximumTime,
                         midt::CoercedWriterAccessor<std::uint64_t>& maximumSamples, double rate) {
    constexpr std::uint64_t M = kMaxTimeQualifierSamples;
    // Without a condition the times are neither read, checked nor coerced, so values out of range
    // are tolerated.
    if (kind == 0) {
        minimumSamples.write(0);
        maximumSamples.write(0);
        return;
    }
    checkDesiredInRange(minimumTime, 0.0, static_cast<double>(M) / rate);
    checkDesiredInRange(maximumTime, 0.0, static_cast<double>(M) / rate);

    const double a = minimumTime.readDesired();
    const double b = maximumTime.readDesired();
    const std::uint64_t h = checkedToUnsigned<std::uint64_t>(std::ceil(a * rate));
    const std::uint64_t g = checkedToUnsigned<std::uint64_t>(std::ceil(b * rate));

    auto refuseOne = [](const qverr_ErrorSite* site,
                        midt::AttributeCoercedWriterAccessor<double>& attribute, double value) {
        raiseRuleError(kRuleInvalidValue, site, [&](const qverr::ErrorPayload& p) {
            return p.addUsageAttribute(attribute).addUsageFloat(qverr::kUsageTypeInvalidValue,
                                                                value);
        });
    };
    auto refuseBoth = [&](const qverr_ErrorSite* site) {
        raiseRuleError(kRuleInvalidValue, site, [&](const qverr::ErrorPayload& p) {
            return p.addUsageAttribute(minimumTime)
                .addUsageFloat(qverr::kUsageTypeInvalidValue, a)
                .addUsageAttribute(maximumTime)
                .addUsageFloat(qverr::kUsageTypeInvalidValue, b);
        });
    };

    // Needed despite the range checks above: the product with the rate can round to just over the
    // largest count, and ceil then lifts it to the next integer.
    if (h > M)
        refuseOne(QVSDO_RULE_SITE(kSiteFile, 619, kRuleInvalidValue), minimumTime, a);
    if (g > M)
        refuseOne(QVSDO_RULE_SITE(kSiteFile, 626, kRuleInvalidValue), maximumTime, b);

    switch (kind) {
    case 1: // no lower limit: a maximum at the largest count would be no limit at all
        if (g == M)
            refuseOne(QVSDO_RULE_SITE(kSiteFile, 637, kRuleInvalidValue), maximumTime, b);
        minimumSamples.write(0);
        maximumSamples.write(g);
        break;
    case 2: // no upper limit: a minimum of 0 would be no limit at all
        if (h == 0)
            refuseOne(QVSDO_RULE_SITE(kSiteFile, 649, kRuleInvalidValue), minimumTime, a);
        minimumSamples.write(h);
        maximumSamples.write(0);
        break;
    // Counts decide the order: at 1 GHz, 2.1 ns and 2.9 ns both become 3 samples and are refused
    // here, although the times differ. Kind 4 accepts the same pair.
    case 3:
        if (h >= g)
            refuseBoth(QVSDO_RULE_SITE(kSiteFile, 663, kRuleInvalidValue));
        minimumSamples.write(h);
        maximumSamples.write(g);
        break;
    case 4:
        if (h > g)
            refuseBoth(QVSDO_RULE_SITE(kSiteFile, 677, kRuleInvalidValue));
        // From 0 to the largest count every duration would qualify, so the condition would limit
        // nothing.
        if (h == 0 && g == M)
            refuseBoth(QVSDO_RULE_SITE(kSiteFile, 686, kRuleInvalidValue));
        minimumSamples.write(h);
        maximumSamples.write(g);
        break;
    // An unknown kind is raised as a software fault, not as an invalid value, since no attribute
    // of the user is to blame.
    default:
        raiseRuleError(kRuleSoftwareFault, QVSDO_RULE_SITE(kSiteFile, 693, kRuleSoftwareFault),
                       [](const qverr::ErrorPayload& p) {
                           return p.addComment(kCommentInvalidTimeQualifierCondition);
                       });
    }
    // Both desired times were read before this point, so coercing one cannot affect the other. If
    // one attribute serves as both limits, the two counts are equal and so are the two writes.
    minimumTime.writeCoerced(static_cast<double>(h) / rate);
    maximumTime.writeCoerced(static_cast<double>(g) / rate);
}

} // namespace qvsdo
