/*
 * Gives every trigger setting of a session its identifier and starting value. All attributes are
 * built over one shared context, and the values together describe an immediate trigger with no
 * advance or arm-reference source. Nothing is checked or computed here.
 */
#include "qvsdo/attributes/TriggerAttributes.h"

namespace qvsdo {

// The identifier and the starting value are plain arguments, so two settings of the same type can
// be swapped without a compile error. Take care with the runt thresholds: low is 1250302 and high
// is 1250301, while the width thresholds run the other way, low 1250501 and high 1250502. The
// order of this list has no effect; the members are built in the order the class declares them.
TriggerAttributes::TriggerAttributes(atat::AttributeRegistry* registry,
                                     AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      triggerSource(context, 1250013, "VAL_IMMEDIATE"),
      advanceTriggerSource(context, 1150094, "VAL_NO_SOURCE"),
      armReferenceTriggerSource(context, 1150095, "VAL_NO_SOURCE"),
      triggerType(context, 1250012, TriggerType::Immediate),
      triggerSlope(context, 1250018, TriggerSlope::Positive),
      triggerCoupling(context, 1250014, TriggerCoupling::Dc),
      triggerWindowMode(context, 1150012, TriggerWindowMode::Entering),
      triggerLevel(context, 1250017, 0.0),
      triggerHysteresis(context, 1150006, 0.25),
      triggerWindowLowLevel(context, 1150013, 0.0),
      triggerWindowHighLevel(context, 1150014, 0.0),
      triggerModifier(context, 1250102, TriggerModifier::None),
      triggerHoldoff(context, 1250016, 0.0),
      triggerDelayTime(context, 1250015, 0.0),
      trigLowDac(context, 1150227, 0),
      trigHighDac(context, 1150228, 0),
      startToRefTriggerHoldoff(context, 1150103, 0.0),
      endOfRecordToAdvanceTriggerHoldoff(context, 1150366, 0.0),
      glitchCondition(context, 1250403, GlitchCondition::GreaterThan),
      glitchWidth(context, 1250401, 0.0),
      glitchPolarity(context, 1250402, GlitchPolarity::Positive),
      widthCondition(context, 1250504, WidthCondition::Within),
      widthLowThreshold(context, 1250501, 0.0),
      widthHighThreshold(context, 1250502, 0.0),
      widthPolarity(context, 1250503, WidthPolarity::Positive),
      runtLowThreshold(context, 1250302, 0.0),
      runtHighThreshold(context, 1250301, 0.0),
      runtPolarity(context, 1250303, RuntPolarity::Positive),
      runtTimeCondition(context, 1150132, RuntTimeCondition::None),
      runtTimeLowLimit(context, 1150133, 0.0),
      runtTimeHighLimit(context, 1150134, 0.0) {}

} // namespace qvsdo
