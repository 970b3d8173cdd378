// The session's trigger settings.
#pragma once

#include <string>

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// Reference trigger, advance and arm-reference sources, holdoffs, comparator
/// codes and the glitch, width and runt parameters; session-wide and settable.
/// The attributes accept any value; the rules refuse what the device cannot do.
class TriggerAttributes {
public:
    // Passes both pointers on unchanged in the context; its third field is null.
    TriggerAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    // Must stay the first member: members are built in declaration order, and each attribute below
    // takes the context in its constructor.
    AttributeContext context;
    // Starts as "VAL_IMMEDIATE", while the two sources after it start as "VAL_NO_SOURCE".
    StandardAttribute<std::string> triggerSource;                   ///< 1250013
    StandardAttribute<std::string> advanceTriggerSource;            ///< 1150094
    StandardAttribute<std::string> armReferenceTriggerSource;       ///< 1150095
    // Starts as Immediate, in line with the starting source, but is stored separately: this class
    // does nothing to keep the two in step.
    StandardAttribute<TriggerType> triggerType;                     ///< 1250012
    StandardAttribute<TriggerSlope> triggerSlope;                   ///< 1250018
    StandardAttribute<TriggerCoupling> triggerCoupling;             ///< 1250014
    StandardAttribute<TriggerWindowMode> triggerWindowMode;         ///< 1150012
    StandardAttribute<double> triggerLevel;                         ///< 1250017
    // The only floating-point setting here that does not start at zero; it starts at 0.25.
    StandardAttribute<double> triggerHysteresis;                    ///< 1150006
    // Low and high are stored independently, so one may pass the other while a caller sets them in
    // turn: low 1.0 with high still 0.0 is held as it is.
    StandardAttribute<double> triggerWindowLowLevel;                ///< 1150013
    StandardAttribute<double> triggerWindowHighLevel;               ///< 1150014
    StandardAttribute<TriggerModifier> triggerModifier;             ///< 1250102
    StandardAttribute<double> triggerHoldoff;                       ///< 1250016
    StandardAttribute<double> triggerDelayTime;                     ///< 1250015
    // An integer, unlike the levels above, which are doubles.
    StandardAttribute<int> trigLowDac;                              ///< 1150227
    StandardAttribute<int> trigHighDac;                             ///< 1150228
    StandardAttribute<double> startToRefTriggerHoldoff;             ///< 1150103
    StandardAttribute<double> endOfRecordToAdvanceTriggerHoldoff;   ///< 1150366
    // Starts as GreaterThan with a width of 0.0.
    StandardAttribute<GlitchCondition> glitchCondition;             ///< 1250403
    StandardAttribute<double> glitchWidth;                          ///< 1250401
    StandardAttribute<GlitchPolarity> glitchPolarity;               ///< 1250402
    // Starts as Within while both thresholds are 0.0, so the interval has no extent until they are
    // set.
    StandardAttribute<WidthCondition> widthCondition;               ///< 1250504
    StandardAttribute<double> widthLowThreshold;                    ///< 1250501
    StandardAttribute<double> widthHighThreshold;                   ///< 1250502
    StandardAttribute<WidthPolarity> widthPolarity;                 ///< 1250503
    StandardAttribute<double> runtLowThreshold;                     ///< 1250302
    StandardAttribute<double> runtHighThreshold;                    ///< 1250301
    StandardAttribute<RuntPolarity> runtPolarity;                   ///< 1250303
    // Starts as None, with both time limits at 0.0.
    StandardAttribute<RuntTimeCondition> runtTimeCondition;         ///< 1150132
    StandardAttribute<double> runtTimeLowLimit;                     ///< 1150133
    StandardAttribute<double> runtTimeHighLimit;                    ///< 1150134
};

} // namespace qvsdo
