/*
 * Builds the attribute group of one input channel. The constructor turns the index into text, puts
 * that text in a shared context and passes the context to each attribute with its identifier and
 * starting value. Three starting values come from the device record, the others are fixed here.
 */
#include "qvsdo/attributes/ChannelAttributes.h"

#include "qvsdo/attributes/FetchParameterAttributes.h"

namespace qvsdo {

// Members initialise in declaration order, so channelName must stay declared before context, and
// context before the attributes. The context keeps only a pointer into channelName: index 0 gives
// the text "0", which must stay unchanged while that pointer is in use. An absent range, input
// impedance or interleaving correction throws from value() and abandons the construction.
ChannelAttributes::ChannelAttributes(atat::AttributeRegistry* registry,
                                     AccessStrategySet* strategies, int channelIndex,
                                     const DeviceDefaults& defaults)
    : channelIndex(channelIndex),
      channelName(std::to_string(channelIndex)),
      context{registry, strategies, channelName.c_str()},
      channelEnabled(context, 1250005, false),
      verticalRange(context, 1250001, defaults.maxVerticalRange.value()),
      verticalOffset(context, 1250002, 0.0),
      probeAttenuation(context, 1250004, 1.0),
      inputImpedance(context, 1250103, defaults.inputImpedance.value()),
      maxInputFrequency(context, 1250006, 0.0),
      verticalCoupling(context, 1250003, VerticalCoupling::Dc),
      fetchSelected(context, kFetchSelectedId, false),
      hwCalibrationEnabled(context, 1150299, false),
      digitalRangeAdjust(context, 1150506, 1.0),
      normalizationGain(context, 1150507, 1.0),
      normalizationOffset(context, 1150508, 0.0),
      scalingGain(context, 1150509, 1.0),
      scalingOffset(context, 1150510, 0.0),
      enableTimeInterleavedSampling(context, 1150128, false),
      terminalConfiguration(context, 1150107, ChannelTerminalConfiguration::SingleEnded),
      ditherEnabled(context, 1150319, false),
      bandpassFilterEnabled(context, 1150318, false),
      accessoryGain(context, 1150279, 1.0),
      accessoryOffset(context, 1150280, 0.0),
      ddcEnabled(context, 1150300, false),
      interleavingOffsetCorrectionEnabled(context, 1150376,
                                          defaults.interleavingOffsetCorrection.value()),
      highPassFilterFrequency(context, 1150377, 0.0),
      cableSenseVoltage(context, 1150137, 0.0),
      cableSenseMode(context, 1150138, CableSenseMode::Disabled) {}

} // namespace qvsdo
