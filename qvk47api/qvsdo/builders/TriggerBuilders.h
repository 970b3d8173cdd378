// Builders that reduce the reference trigger attributes to what the device takes:
// a supported trigger type, an optional slope and window mode, a time qualifier
// with two sample counts, and two comparator codes with the levels they stand for.
#pragma once

#include <boost/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

class TriggerAttributes;

/// Accepts the desired trigger type only when the device lists it.
class TriggerTypeBuilder : public midt::BuilderBase {
public:
    TriggerTypeBuilder(midt::Dependency& root, HardwareInterface* hardware,
                       midt::DesiredReaderAttributeRecruiterInterface<TriggerType>& triggerType,
                       midt::CoercedWriterRecruiterInterface<TriggerType>& typeNode);
    void resolve() override;

private:
    HardwareInterface* hardware; // not owned
    midt::AttributeDesiredReaderAccessor<TriggerType> triggerType;
    midt::CoercedWriterAccessor<TriggerType> typeNode;
};

/// The slope of the trigger types that have one: the slope attribute for edge,
/// hysteresis and digital triggers, the polarity of width, runt and glitch triggers
/// (Positive 1, Negative 0, Either 3); no slope for the other types.
class TriggerSlopeBuilder : public midt::BuilderBase {
public:
    TriggerSlopeBuilder(midt::Dependency& root,
                        midt::CoercedReaderRecruiterInterface<TriggerType>& typeNode,
                        midt::DesiredReaderAttributeRecruiterInterface<TriggerSlope>& slope,
                        midt::DesiredReaderAttributeRecruiterInterface<GlitchPolarity>& glitchPolarity,
                        midt::DesiredReaderAttributeRecruiterInterface<WidthPolarity>& widthPolarity,
                        midt::DesiredReaderAttributeRecruiterInterface<RuntPolarity>& runtPolarity,
                        midt::CoercedWriterRecruiterInterface<boost::optional<TriggerSlope>>& slopeNode);
    /// Over the slope and the three polarities of the trigger attribute group.
    TriggerSlopeBuilder(midt::Dependency& root, TriggerAttributes& trigger,
                        midt::CoercedReaderRecruiterInterface<TriggerType>& typeNode,
                        midt::CoercedWriterRecruiterInterface<boost::optional<TriggerSlope>>& slopeNode);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<TriggerType> typeNode;
    midt::AttributeDesiredReaderAccessor<TriggerSlope> slope;
    std::vector<TriggerSlope> slopeValues;
    std::vector<TriggerSlope> digitalSlopes;
    std::vector<TriggerSlope> edgeSlopes;
    midt::AttributeDesiredReaderAccessor<GlitchPolarity> glitchPolarity;
    std::vector<GlitchPolarity> glitchKeys;
    midt::AttributeDesiredReaderAccessor<WidthPolarity> widthPolarity;
    std::vector<WidthPolarity> widthKeys;
    midt::AttributeDesiredReaderAccessor<RuntPolarity> runtPolarity;
    std::vector<RuntPolarity> runtKeys;
    midt::CoercedWriterAccessor<boost::optional<TriggerSlope>> slopeNode;
};

/// The window mode of a window trigger; no mode for the other types.
class TriggerWindowModeBuilder : public midt::BuilderBase {
public:
    TriggerWindowModeBuilder(
        midt::Dependency& root,
        midt::DesiredReaderAttributeRecruiterInterface<TriggerWindowMode>& windowMode,
        midt::CoercedReaderRecruiterInterface<TriggerType>& typeNode,
        midt::CoercedWriterRecruiterInterface<boost::optional<TriggerWindowMode>>& modeNode);
    void resolve() override;

private:
    std::vector<TriggerWindowMode> allowedModes;
    midt::AttributeDesiredReaderAccessor<TriggerWindowMode> windowMode;
    midt::CoercedReaderAccessor<TriggerType> typeNode;
    midt::CoercedWriterAccessor<boost::optional<TriggerWindowMode>> modeNode;
};

/// The time qualifier of width, runt and glitch triggers: the condition kind and the
/// time limits in ADC samples (qvsdo::coerceTimeQualifier); kind 0 and no samples for
/// the other types.
class TimeQualifiedTriggerBuilder : public midt::BuilderBase {
public:
    struct Attributes {
        midt::CoercedReaderRecruiterInterface<TriggerType>& triggerType; // read coerced
        midt::DesiredReaderAttributeRecruiterInterface<GlitchCondition>& glitchCondition;
        midt::CoercedWriterAttributeRecruiterInterface<double>& glitchWidth;
        midt::DesiredReaderAttributeRecruiterInterface<WidthCondition>& widthCondition;
        midt::CoercedWriterAttributeRecruiterInterface<double>& widthLowThreshold;
        midt::CoercedWriterAttributeRecruiterInterface<double>& widthHighThreshold;
        midt::DesiredReaderAttributeRecruiterInterface<RuntTimeCondition>& runtTimeCondition;
        midt::CoercedWriterAttributeRecruiterInterface<double>& runtTimeLowLimit;
        midt::CoercedWriterAttributeRecruiterInterface<double>& runtTimeHighLimit;
    };

    TimeQualifiedTriggerBuilder(
        midt::Dependency& root, const Attributes& attributes,
        midt::CoercedReaderRecruiterInterface<double>& adcSampleRate,
        midt::CoercedWriterRecruiterInterface<boost::optional<DataTriggerTimeQualifier>>& condition,
        midt::CoercedWriterRecruiterInterface<std::uint64_t>& minimumSamples,
        midt::CoercedWriterRecruiterInterface<std::uint64_t>& maximumSamples);
    /// Over the trigger type, conditions and time limits of the trigger attribute group.
    TimeQualifiedTriggerBuilder(
        midt::Dependency& root, TriggerAttributes& trigger,
        midt::CoercedReaderRecruiterInterface<double>& adcSampleRate,
        midt::CoercedWriterRecruiterInterface<boost::optional<DataTriggerTimeQualifier>>& condition,
        midt::CoercedWriterRecruiterInterface<std::uint64_t>& minimumSamples,
        midt::CoercedWriterRecruiterInterface<std::uint64_t>& maximumSamples);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<TriggerType> triggerType;
    midt::CoercedReaderAccessor<double> adcSampleRate;
    midt::AttributeDesiredReaderAccessor<GlitchCondition> glitchCondition;
    midt::AttributeCoercedWriterAccessor<double> glitchWidth;
    midt::AttributeDesiredReaderAccessor<WidthCondition> widthCondition;
    midt::AttributeCoercedWriterAccessor<double> widthLowThreshold;
    midt::AttributeCoercedWriterAccessor<double> widthHighThreshold;
    midt::AttributeDesiredReaderAccessor<RuntTimeCondition> runtTimeCondition;
    midt::AttributeCoercedWriterAccessor<double> runtTimeLowLimit;
    midt::AttributeCoercedWriterAccessor<double> runtTimeHighLimit;
    midt::CoercedWriterAccessor<boost::optional<DataTriggerTimeQualifier>> condition;
    midt::CoercedWriterAccessor<std::uint64_t> minimumSamples;
    midt::CoercedWriterAccessor<std::uint64_t> maximumSamples;
    std::vector<GlitchCondition> glitchKeys;
    std::vector<std::uint32_t> glitchValues;
    std::vector<WidthCondition> widthKeys;
    std::vector<std::uint32_t> widthValues;
    std::vector<RuntTimeCondition> runtKeys;
    std::vector<std::uint32_t> runtValues;
};

/// Quantises the analog trigger levels into the comparator codes of the trigger
/// channel's range and resolution, coercing the level attributes to the levels the
/// codes stand for and the hysteresis to the band the two codes span.
class AnalogTriggerLevelBuilder : public midt::BuilderBase {
public:
    struct Inputs {
        midt::CoercedReaderRecruiterInterface<TriggerType>& triggerType;   // coerced attribute
        midt::CoercedReaderRecruiterInterface<TriggerSlope>& triggerSlope; // coerced attribute
        midt::CoercedReaderRecruiterInterface<double>& hysteresis;         // "Trigger Hysteresis Inode"
        midt::CoercedReaderRecruiterInterface<Interval>& actualRange;
        midt::CoercedReaderRecruiterInterface<unsigned int>& resolutionBits;
    };
    struct Levels {
        midt::CoercedWriterAttributeRecruiterInterface<double>& triggerLevel;
        midt::CoercedWriterAttributeRecruiterInterface<double>& triggerHysteresis;
        midt::CoercedWriterAttributeRecruiterInterface<double>& windowLowLevel;
        midt::CoercedWriterAttributeRecruiterInterface<double>& windowHighLevel;
        midt::CoercedWriterAttributeRecruiterInterface<double>& runtLowThreshold;
        midt::CoercedWriterAttributeRecruiterInterface<double>& runtHighThreshold;
    };

    AnalogTriggerLevelBuilder(midt::Dependency& root, const Inputs& inputs, const Levels& levels,
                              midt::CoercedWriterRecruiterInterface<int>& lowLevelNode,
                              midt::CoercedWriterRecruiterInterface<int>& highLevelNode);
    void resolve() override;

private:
    /// (left-justified n-bit code, the level it stands for).
    std::pair<int, double> quantizeLevel(double level) const;

    midt::CoercedReaderAccessor<TriggerType> triggerType;
    midt::CoercedReaderAccessor<TriggerSlope> triggerSlope;
    midt::CoercedReaderAccessor<double> hysteresis;
    midt::CoercedReaderAccessor<Interval> actualRange;
    midt::CoercedReaderAccessor<unsigned int> resolutionBits;
    midt::AttributeCoercedWriterAccessor<double> triggerLevel;
    midt::AttributeCoercedWriterAccessor<double> triggerHysteresis;
    midt::AttributeCoercedWriterAccessor<double> windowLowLevel;
    midt::AttributeCoercedWriterAccessor<double> windowHighLevel;
    midt::AttributeCoercedWriterAccessor<double> runtLowThreshold;
    midt::AttributeCoercedWriterAccessor<double> runtHighThreshold;
    midt::CoercedWriterAccessor<int> lowLevelNode;
    midt::CoercedWriterAccessor<int> highLevelNode;
};

} // namespace qvsdo
