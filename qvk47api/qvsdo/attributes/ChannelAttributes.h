// The per-channel attributes of a scope session.
#pragma once

#include <string>

#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// One input channel: front-end settings, the coefficients the rule graph
/// computes for the driver and the driver's channel-selection flag. Every
/// attribute carries the channel name, the decimal text of the index.
class ChannelAttributes {
public:
    /// Reads the maximum vertical range, the input impedance and the interleaving
    /// offset correction of the defaults.
    ChannelAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                      int channelIndex, const DeviceDefaults& defaults);

    int channelIndex;
    std::string channelName;
    AttributeContext context;
    StandardAttribute<bool> channelEnabled;                                ///< 1250005
    StandardAttribute<double> verticalRange;                               ///< 1250001
    StandardAttribute<double> verticalOffset;                              ///< 1250002
    StandardAttribute<double> probeAttenuation;                            ///< 1250004
    StandardAttribute<double> inputImpedance;                              ///< 1250103
    StandardAttribute<double> maxInputFrequency;                           ///< 1250006
    StandardAttribute<VerticalCoupling> verticalCoupling;                  ///< 1250003
    FetchAttribute<bool> fetchSelected;                                    ///< 1150501
    StandardAttribute<bool> hwCalibrationEnabled;                          ///< 1150299
    StandardAttribute<double> digitalRangeAdjust;                          ///< 1150506
    ReadOnlyAttribute<double> normalizationGain;                           ///< 1150507
    ReadOnlyAttribute<double> normalizationOffset;                         ///< 1150508
    ReadOnlyAttribute<double> scalingGain;                                 ///< 1150509
    ReadOnlyAttribute<double> scalingOffset;                               ///< 1150510
    StandardAttribute<bool> enableTimeInterleavedSampling;                 ///< 1150128
    StandardAttribute<ChannelTerminalConfiguration> terminalConfiguration; ///< 1150107
    StandardAttribute<bool> ditherEnabled;                                 ///< 1150319
    StandardAttribute<bool> bandpassFilterEnabled;                         ///< 1150318
    StandardAttribute<double> accessoryGain;                               ///< 1150279
    StandardAttribute<double> accessoryOffset;                             ///< 1150280
    StandardAttribute<bool> ddcEnabled;                                    ///< 1150300
    StandardAttribute<bool> interleavingOffsetCorrectionEnabled;           ///< 1150376
    StandardAttribute<double> highPassFilterFrequency;                     ///< 1150377
    ReadOnlyAttribute<double> cableSenseVoltage;                           ///< 1150137
    StandardAttribute<CableSenseMode> cableSenseMode;                      ///< 1150138
};

} // namespace qvsdo
