/*
 * Reduces the desired trigger attributes to the type, slope, window mode, time qualifier and
 * comparator codes that are passed on for the device. Each builder binds its accessors and lookup
 * lists in the constructor; resolve then reads the inputs that matter for the current trigger type
 * and writes the result nodes. Values outside a permitted list end in a rule error through the
 * shared helpers at the top, so no substitute is chosen for them. The analog level builder works
 * differently: it rounds the levels to the resolution and writes the rounded levels back to their
 * attributes.
 */
#include "qvsdo/builders/TriggerBuilders.h"

#include <algorithm>

#include "qvsdo/attributes/TriggerAttributes.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/TriggerRules.h"
#include "support/fxp.h"

namespace qvsdo {

namespace {

constexpr const char* kSiteFile = "qvsdo/builders/TriggerBuilders";

template <class E>
std::uint32_t idOf(const midt::AttributeDesiredReaderAccessor<E>& attribute) {
    return static_cast<std::uint32_t>(attribute.getAttribute().getId());
}

/// Refuses the desired value: attribute entries, the value and the allowed values.
template <class E>
[[noreturn]] void refuseNotAllowed(const RuleError& error, const qverr_ErrorSite* site,
                                   const midt::AttributeDesiredReaderAccessor<E>& attribute,
                                   E desired, const std::vector<E>& allowed) {
    const std::uint32_t id = idOf(attribute);
    // raiseRuleError has to leave by throwing or otherwise not return: this function is
    // [[noreturn]], and mapDesired would go on to index one past the end of its values.
    raiseRuleError(error, site, [&](const qverr::ErrorPayload& p) {
        return p.addUsageAttribute(attribute)
            .addUsage(qverr::kUsageTypeInvalidValue, id, desired)
            .addUsageList(qverr::kUsageTypeValidValues, id, allowed);
    });
}

/// values[i] for the key at index i that equals the desired value.
template <class K, class V>
V mapDesired(const std::vector<K>& keys, const std::vector<V>& values,
             const midt::AttributeDesiredReaderAccessor<K>& attribute) {
    // The lists run in parallel, so unequal lengths are a fault in the builder's own tables and
    // not in the user's value. The check comes before the attribute is read, and it keeps the
    // index below within values.
    if (keys.size() != values.size()) {
        raiseRuleError(kRuleSoftwareFault, QVSDO_RULE_SITE(kSiteFile, 44, kRuleSoftwareFault),
                       [](const qverr::ErrorPayload& p) {
                           return p.addComment(kCommentVectorSizesDoNotMatch);
                       });
    }
    const K desired = attribute.readDesired();
    const auto it = std::find(keys.begin(), keys.end(), desired);
    if (it == keys.end()) {
        refuseNotAllowed(kRuleInvalidAttributeValue,
                         QVSDO_RULE_SITE(kSiteFile, 52, kRuleInvalidAttributeValue), attribute,
                         desired, keys);
    }
    // With widthKeys and slopeValues, a desired WidthPolarity::Negative is found at index 1 and
    // gives TriggerSlope::Negative. A key listed twice would yield the value of its first
    // position.
    return values[static_cast<std::size_t>(it - keys.begin())];
}

// Returns the desired value unchanged when the list holds it and raises otherwise; an empty list
// therefore refuses every value.
template <class E>
E checkAllowed(const std::vector<E>& allowed, const midt::AttributeDesiredReaderAccessor<E>& attribute) {
    const E desired = attribute.readDesired();
    if (std::find(allowed.begin(), allowed.end(), desired) == allowed.end()) {
        refuseNotAllowed(kRuleInvalidAttributeValue,
                         QVSDO_RULE_SITE(kSiteFile, 64, kRuleInvalidAttributeValue), attribute,
                         desired, allowed);
    }
    return desired;
}

} // namespace

// The hardware pointer is used in every resolve, so it must be non-null and outlive the builder.
TriggerTypeBuilder::TriggerTypeBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::DesiredReaderAttributeRecruiterInterface<TriggerType>& triggerTypeObject,
    midt::CoercedWriterRecruiterInterface<TriggerType>& typeNodeObject)
    : BuilderBase(&root, "Trigger Type"), hardware(hardware_),
      triggerType(getDependencyEnabled(), triggerTypeObject),
      typeNode(getDependencyEnabled(), typeNodeObject) {}

void TriggerTypeBuilder::resolve() {
    std::vector<std::int32_t> supported;
    hardware->getSupportedTriggerTypes(supported);
    const TriggerType desired = triggerType.readDesired();
    // The device reports its types as plain integers, so the desired type is cast for the
    // comparison. The list is fetched anew in each resolve, and an empty one refuses every type.
    if (std::find(supported.begin(), supported.end(), static_cast<std::int32_t>(desired)) !=
        supported.end()) {
        typeNode.write(desired);
        return;
    }
    // refuseNotAllowed wants the allowed list in the attribute's own type, so the integers are
    // cast back here, on the refusal path only.
    std::vector<TriggerType> valid;
    valid.reserve(supported.size());
    for (std::int32_t t : supported)
        valid.push_back(static_cast<TriggerType>(t));
    refuseNotAllowed(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 86, kRuleInvalidValue),
                     triggerType, desired, valid);
}

// slopeValues is parallel to glitchKeys, widthKeys and runtKeys, so an entry moved in one list
// must move in the others. Its last entry, 3, is the slope for an Either polarity. It is absent
// from edgeSlopes and digitalSlopes, so only a polarity can produce it.
TriggerSlopeBuilder::TriggerSlopeBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<TriggerType>& typeNodeObject,
    midt::DesiredReaderAttributeRecruiterInterface<TriggerSlope>& slopeObject,
    midt::DesiredReaderAttributeRecruiterInterface<GlitchPolarity>& glitchPolarityObject,
    midt::DesiredReaderAttributeRecruiterInterface<WidthPolarity>& widthPolarityObject,
    midt::DesiredReaderAttributeRecruiterInterface<RuntPolarity>& runtPolarityObject,
    midt::CoercedWriterRecruiterInterface<boost::optional<TriggerSlope>>& slopeNodeObject)
    : BuilderBase(&root, "Trigger Slope Builder"),
      typeNode(getDependencyEnabled(), typeNodeObject),
      slope(getDependencyEnabled(), slopeObject),
      slopeValues{TriggerSlope::Positive, TriggerSlope::Negative, static_cast<TriggerSlope>(3)},
      digitalSlopes{TriggerSlope::Positive, TriggerSlope::Negative},
      edgeSlopes{TriggerSlope::Positive, TriggerSlope::Negative},
      glitchPolarity(getDependencyEnabled(), glitchPolarityObject),
      glitchKeys{GlitchPolarity::Positive, GlitchPolarity::Negative, GlitchPolarity::Either},
      widthPolarity(getDependencyEnabled(), widthPolarityObject),
      widthKeys{WidthPolarity::Positive, WidthPolarity::Negative, WidthPolarity::Either},
      runtPolarity(getDependencyEnabled(), runtPolarityObject),
      runtKeys{RuntPolarity::Positive, RuntPolarity::Negative, RuntPolarity::Either},
      slopeNode(getDependencyEnabled(), slopeNodeObject) {}

// Delegates so that the lookup lists are set up in one place.
TriggerSlopeBuilder::TriggerSlopeBuilder(
    midt::Dependency& root, TriggerAttributes& trigger,
    midt::CoercedReaderRecruiterInterface<TriggerType>& typeNodeObject,
    midt::CoercedWriterRecruiterInterface<boost::optional<TriggerSlope>>& slopeNodeObject)
    : TriggerSlopeBuilder(root, typeNodeObject, trigger.triggerSlope, trigger.glitchPolarity,
                          trigger.widthPolarity, trigger.runtPolarity, slopeNodeObject) {}

void TriggerSlopeBuilder::resolve() {
    TriggerSlope s;
    // Only the attribute that belongs to the current type is read: an unsuitable slope setting
    // does not disturb a glitch trigger, nor a polarity an edge trigger.
    switch (typeNode.read()) {
    case TriggerType::Edge:
    case TriggerType::Hysteresis:
        s = checkAllowed(edgeSlopes, slope);
        break;
    case TriggerType::Digital:
        s = checkAllowed(digitalSlopes, slope);
        break;
    case TriggerType::Width:
        s = mapDesired(widthKeys, slopeValues, widthPolarity);
        break;
    case TriggerType::Runt:
        s = mapDesired(runtKeys, slopeValues, runtPolarity);
        break;
    case TriggerType::Glitch:
        s = mapDesired(glitchKeys, slopeValues, glitchPolarity);
        break;
    default:
        // Window, Video and other types without a slope write none explicitly, so the node
        // receives a value on each path that does not raise.
        slopeNode.write(boost::none);
        return;
    }
    slopeNode.write(s);
}

// The list admits Entering, Leaving and the mode numbered 2; resolve refuses other values.
TriggerWindowModeBuilder::TriggerWindowModeBuilder(
    midt::Dependency& root,
    midt::DesiredReaderAttributeRecruiterInterface<TriggerWindowMode>& windowModeObject,
    midt::CoercedReaderRecruiterInterface<TriggerType>& typeNodeObject,
    midt::CoercedWriterRecruiterInterface<boost::optional<TriggerWindowMode>>& modeNodeObject)
    : BuilderBase(&root, "Trigger Window Mode"),
      allowedModes{TriggerWindowMode::Entering, TriggerWindowMode::Leaving,
                   static_cast<TriggerWindowMode>(2)},
      windowMode(getDependencyEnabled(), windowModeObject),
      typeNode(getDependencyEnabled(), typeNodeObject),
      modeNode(getDependencyEnabled(), modeNodeObject) {}

void TriggerWindowModeBuilder::resolve() {
    // The mode attribute is not read for other types, so its desired value can cause a refusal
    // only with a window trigger.
    if (typeNode.read() != TriggerType::Window) {
        modeNode.write(boost::none);
        return;
    }
    modeNode.write(checkAllowed(allowedModes, windowMode));
}

// The value lists hold the condition kinds: 0 none, 1 greater than, 2 less than, 3 within, 4
// outside. They reach coerceTimeQualifier and the condition node as numbers. Each list must match
// its key list in order as well as length; mapDesired detects a wrong length but not two swapped
// entries.
TimeQualifiedTriggerBuilder::TimeQualifiedTriggerBuilder(
    midt::Dependency& root, const Attributes& a,
    midt::CoercedReaderRecruiterInterface<double>& adcSampleRateObject,
    midt::CoercedWriterRecruiterInterface<boost::optional<DataTriggerTimeQualifier>>& conditionObject,
    midt::CoercedWriterRecruiterInterface<std::uint64_t>& minimumSamplesObject,
    midt::CoercedWriterRecruiterInterface<std::uint64_t>& maximumSamplesObject)
    : BuilderBase(&root, "Time Qualified Trigger Builder"),
      triggerType(getDependencyEnabled(), a.triggerType),
      adcSampleRate(getDependencyEnabled(), adcSampleRateObject),
      glitchCondition(getDependencyEnabled(), a.glitchCondition),
      glitchWidth(getDependencyEnabled(), a.glitchWidth),
      widthCondition(getDependencyEnabled(), a.widthCondition),
      widthLowThreshold(getDependencyEnabled(), a.widthLowThreshold),
      widthHighThreshold(getDependencyEnabled(), a.widthHighThreshold),
      runtTimeCondition(getDependencyEnabled(), a.runtTimeCondition),
      runtTimeLowLimit(getDependencyEnabled(), a.runtTimeLowLimit),
      runtTimeHighLimit(getDependencyEnabled(), a.runtTimeHighLimit),
      condition(getDependencyEnabled(), conditionObject),
      minimumSamples(getDependencyEnabled(), minimumSamplesObject),
      maximumSamples(getDependencyEnabled(), maximumSamplesObject),
      glitchKeys{GlitchCondition::GreaterThan, GlitchCondition::LessThan}, glitchValues{1, 2},
      widthKeys{WidthCondition::Within, WidthCondition::Outside}, widthValues{3, 4},
      runtKeys{RuntTimeCondition::None, RuntTimeCondition::Within, RuntTimeCondition::Outside},
      runtValues{0, 3, 4} {}

// Attributes is filled by position, so these references must follow the order of its fields.
// Several have the same type, and swapping, say, the two width thresholds would still compile.
TimeQualifiedTriggerBuilder::TimeQualifiedTriggerBuilder(
    midt::Dependency& root, TriggerAttributes& trigger,
    midt::CoercedReaderRecruiterInterface<double>& adcSampleRateObject,
    midt::CoercedWriterRecruiterInterface<boost::optional<DataTriggerTimeQualifier>>& conditionObject,
    midt::CoercedWriterRecruiterInterface<std::uint64_t>& minimumSamplesObject,
    midt::CoercedWriterRecruiterInterface<std::uint64_t>& maximumSamplesObject)
    : TimeQualifiedTriggerBuilder(
          root,
          Attributes{trigger.triggerType, trigger.glitchCondition, trigger.glitchWidth,
                     trigger.widthCondition, trigger.widthLowThreshold, trigger.widthHighThreshold,
                     trigger.runtTimeCondition, trigger.runtTimeLowLimit, trigger.runtTimeHighLimit},
          adcSampleRateObject, conditionObject, minimumSamplesObject, maximumSamplesObject) {}

void TimeQualifiedTriggerBuilder::resolve() {
    std::uint32_t kind = 0;
    switch (triggerType.read()) {
    case TriggerType::Runt:
        // The condition is mapped first, so a refused one raises before the sample counts or the
        // condition node are written.
        kind = mapDesired(runtKeys, runtValues, runtTimeCondition);
        coerceTimeQualifier(kind, runtTimeLowLimit, minimumSamples, runtTimeHighLimit, maximumSamples,
                            adcSampleRate.read());
        break;
    case TriggerType::Glitch:
        kind = mapDesired(glitchKeys, glitchValues, glitchCondition);
        // A glitch has a single width, which is passed as both the low and the high limit; kind 1
        // or 2 tells greater-than from less-than.
        coerceTimeQualifier(kind, glitchWidth, minimumSamples, glitchWidth, maximumSamples,
                            adcSampleRate.read());
        break;
    case TriggerType::Width:
        kind = mapDesired(widthKeys, widthValues, widthCondition);
        coerceTimeQualifier(kind, widthLowThreshold, minimumSamples, widthHighThreshold,
                            maximumSamples, adcSampleRate.read());
        break;
    default:
        // In this branch the counts are written directly; in the others the two writers are handed
        // to coerceTimeQualifier.
        minimumSamples.write(0);
        maximumSamples.write(0);
        kind = 0;
        break;
    }
    // The optional is filled on this path even without a qualifier: kind 0 is written as a value,
    // not as boost::none, unlike the slope and window mode nodes. A runt trigger with condition
    // None also ends up as 0.
    condition.write(static_cast<DataTriggerTimeQualifier>(kind));
}

// The level attributes are bound as coerced writers, but resolve also takes the desired levels
// from them, so they are input and output at once.
AnalogTriggerLevelBuilder::AnalogTriggerLevelBuilder(
    midt::Dependency& root, const Inputs& in, const Levels& out,
    midt::CoercedWriterRecruiterInterface<int>& lowLevelNodeObject,
    midt::CoercedWriterRecruiterInterface<int>& highLevelNodeObject)
    : BuilderBase(&root, "Analog Trigger Level Builder"),
      triggerType(getDependencyEnabled(), in.triggerType),
      triggerSlope(getDependencyEnabled(), in.triggerSlope),
      hysteresis(getDependencyEnabled(), in.hysteresis),
      actualRange(getDependencyEnabled(), in.actualRange),
      resolutionBits(getDependencyEnabled(), in.resolutionBits),
      triggerLevel(getDependencyEnabled(), out.triggerLevel),
      triggerHysteresis(getDependencyEnabled(), out.triggerHysteresis),
      windowLowLevel(getDependencyEnabled(), out.windowLowLevel),
      windowHighLevel(getDependencyEnabled(), out.windowHighLevel),
      runtLowThreshold(getDependencyEnabled(), out.runtLowThreshold),
      runtHighThreshold(getDependencyEnabled(), out.runtHighThreshold),
      lowLevelNode(getDependencyEnabled(), lowLevelNodeObject),
      highLevelNode(getDependencyEnabled(), highLevelNodeObject) {}

// Scales the level so that the range runs from -1 to 1, cuts it to n bits and returns the code
// with the level it stands for. Take a range of -5 to 5 and n = 8: level 2.53 scales to 0.506,
// which is 64.77 steps of 1/128. It is cut to 64 steps, so the code is 64 << 24 = 0x40000000 and
// the level 2.5.
std::pair<int, double> AnalogTriggerLevelBuilder::quantizeLevel(double level) const {
    const unsigned int n = resolutionBits.read();
    const Interval range = actualRange.read();
    // Checked before n is used: a larger n would be cut by the uint8_t cast (264 would turn into
    // 8), and n = 0 would make the 32 - n shift below undefined.
    if (n < 1 || n > static_cast<unsigned int>(FXP::kMaxWordLength)) {
        raiseRuleError(kRuleSoftwareFault, QVSDO_RULE_SITE(kSiteFile, 235, kRuleSoftwareFault),
                       [](const qverr::ErrorPayload& p) {
                           return p.addComment("Invalid trigger level resolution");
                       });
    }
    // Signed with one integer bit: -1 up to 1 - 2^(1-n) spans the whole range.
    const FXP::Format format(true, static_cast<std::uint8_t>(n), 1);
    // The range must have a width above zero, since half is a divisor.
    const double half = (range.upper - range.lower) / 2.0;
    const double mid = 0.5 * (range.lower + range.upper);
    FXP::Value value;
    double quantizedX = 0.0;
    // Cutting toward zero moves a level toward the middle of the range, so with the figures above
    // -2.53 becomes -2.5 and not a step lower.
    format.quantize(value, quantizedX, FXP::kTowardZero, (level - mid) / half);
    // The n-bit two's-complement code, left-justified in 32 bits; 32 bits and more
    // leave no room for a code.
    std::uint32_t code = 0;
    // The mask removes the sign bits above bit n - 1: for n = 8, -64 is 0xFFFFFFC0, masked to 0xC0
    // and shifted to 0xC0000000. With n from 1 to 31 both shift counts stay below 32, as a 32-bit
    // shift requires.
    if (n < 32) {
        const std::uint32_t mask = (std::uint32_t{1} << n) - 1;
        code = (static_cast<std::uint32_t>(value.bits()) & mask) << (32 - n);
    }
    return {static_cast<int>(code), value.toDouble() * half + mid};
}

void AnalogTriggerLevelBuilder::resolve() {
    // Stays 0 for types without a hysteresis band. It is written after the switch for every type,
    // so going from Edge to Width sets the coerced hysteresis to 0.
    double h = 0.0;
    const TriggerType type = triggerType.read();
    switch (type) {
    case TriggerType::Edge:
    case TriggerType::Hysteresis: {
        const double level = triggerLevel.readDesired();
        const double band = hysteresis.read();
        std::pair<int, double> low, high;
        // For a positive slope the level is the upper end and the band lies below it; for any
        // other slope it is the lower end and the band lies above. Level 1.0 with band 0.2 asks
        // for 0.8 and 1.0 in the first case, 1.0 and 1.2 in the second. Only the end that comes
        // from the level itself is written back to the attribute.
        if (triggerSlope.read() == TriggerSlope::Positive) {
            high = quantizeLevel(level);
            low = quantizeLevel(level - band);
            triggerLevel.writeCoerced(high.second);
        } else {
            high = quantizeLevel(level + band);
            low = quantizeLevel(level);
            triggerLevel.writeCoerced(low.second);
        }
        lowLevelNode.write(low.first);
        highLevelNode.write(high.first);
        // The band is taken between the two rounded levels, so it can differ from the one
        // requested. With a range of -5 to 5 and 8 bits, 1.0 becomes 0.9765625 and 0.8 becomes
        // 0.78125, a band of 0.1953125 instead of 0.2. A band narrower than one step can come out
        // as 0.
        h = high.second - low.second;
        break;
    }
    case TriggerType::Width:
    case TriggerType::Glitch: {
        // One threshold serves both comparators, so the two nodes get the same code.
        const auto [code, quantized] = quantizeLevel(triggerLevel.readDesired());
        triggerLevel.writeCoerced(quantized);
        lowLevelNode.write(code);
        highLevelNode.write(code);
        break;
    }
    case TriggerType::Runt:
    case TriggerType::Window: {
        // Runt and window triggers differ only in which pair of attributes they use. The
        // references select that pair, and the other one is neither read nor coerced. Low and high
        // are rounded independently of each other.
        const bool runt = type == TriggerType::Runt;
        midt::AttributeCoercedWriterAccessor<double>& lowAttribute =
            runt ? runtLowThreshold : windowLowLevel;
        midt::AttributeCoercedWriterAccessor<double>& highAttribute =
            runt ? runtHighThreshold : windowHighLevel;
        const auto [lowCode, lowLevel] = quantizeLevel(lowAttribute.readDesired());
        lowLevelNode.write(lowCode);
        lowAttribute.writeCoerced(lowLevel);
        const auto [highCode, highLevel] = quantizeLevel(highAttribute.readDesired());
        highLevelNode.write(highCode);
        highAttribute.writeCoerced(highLevel);
        break;
    }
    default:
        // Zero is also the code of a level in the middle of the range, so a reader of these nodes
        // must go by the trigger type to tell whether they matter. The level attributes are not
        // coerced here.
        lowLevelNode.write(0);
        highLevelNode.write(0);
        break;
    }
    triggerHysteresis.writeCoerced(h);
}

} // namespace qvsdo
