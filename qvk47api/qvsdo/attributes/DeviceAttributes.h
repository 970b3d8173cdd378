// Device-level settings of a scope session.
#pragma once

#include <string>

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// The channel count the driver reports (fixed, outside the rule graph), the
/// cache switch, the calibration signal, the data-transfer limits, the 5 V
/// output terminal, the onboard-memory switch and four private attributes.
class DeviceAttributes {
public:
    DeviceAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                     int channelCount);

    AttributeContext context;
    ConstantAttribute<int> channelCount;                         ///< 1050203
    StandardAttribute<bool> cache;                               ///< 1050004
    StandardAttribute<CalSignal> calSignal;                      ///< 1150234
    StandardAttribute<double> simulationNoiseLevel;              ///< 1100124
    StandardAttribute<double> dataTransferMaximumBandwidth;      ///< 1150321
    StandardAttribute<int> dataTransferPreferredPacketSize;      ///< 1150322
    StandardAttribute<std::string> fiveVoltOutputTerminal;       ///< 1150129
    StandardAttribute<bool> onboardMemoryEnabled;                ///< 1150355
    StandardAttribute<long> simulationOnboardMemorySize;         ///< 1100143, -1: not set
    StandardAttribute<bool> skipOffsetSettlingTime;              ///< 1100147
    StandardAttribute<bool> freezeAdcInterleavingEngine;         ///< 1100149
};

} // namespace qvsdo
