/*
 * Builds the session-wide device settings from fixed starting values, apart from the channel
 * count, which the caller supplies.
 */
#include "qvsdo/attributes/DeviceAttributes.h"

namespace qvsdo {

// channelCount takes the registry directly instead of the context, so it gets no strategies.
// Inside its initialiser the name means the parameter, not the member.
DeviceAttributes::DeviceAttributes(atat::AttributeRegistry* registry,
                                   AccessStrategySet* strategies, int channelCount)
    : context{registry, strategies, nullptr},
      channelCount(registry, 1050203, channelCount),
      cache(context, 1050004, true),
      calSignal(context, 1150234, static_cast<CalSignal>(5)),
      simulationNoiseLevel(context, 1100124, 0.04),
      dataTransferMaximumBandwidth(context, 1150321, 4000000000.0),
      dataTransferPreferredPacketSize(context, 1150322, 512),
      fiveVoltOutputTerminal(context, 1150129, "VAL_NO_SOURCE"),
      onboardMemoryEnabled(context, 1150355, true),
      simulationOnboardMemorySize(context, 1100143, -1L),
      skipOffsetSettlingTime(context, 1100147, false),
      freezeAdcInterleavingEngine(context, 1100149, false) {}

} // namespace qvsdo
