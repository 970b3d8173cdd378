/*
 * Builds the whole attribute set of a session in one registry, taking initial values partly from
 * constants here and partly from the device defaults. `context` carries a null channel name, which
 * the attribute classes turn into an empty channel key. Initialisers run in the header's
 * declaration order, whatever order is written here, so `context` must stay declared ahead of the
 * attributes built from it, and `mappedContext` ahead of `startTriggerSource`.
 */
#include "qvsdo/attributes/ScopeSessionAttributes.h"

namespace qvsdo {

// Reads of absoluteSampleClockOffset go through deviceOffsetGetter, which is built from
// deviceOffset. Declaring them in the order function, getter, attribute means each exists before
// its user and, as destruction runs in reverse, outlives it. With null hardware the function is
// empty, and calling an empty boost::function throws instead of dereferencing the null pointer.
ScopeSessionAttributes::ScopeSessionAttributes(atat::AttributeRegistry* registry,
                                               AccessStrategySet* strategies,
                                               MappedSourceStrategySet* triggerSourcePair,
                                               int channelCount, const DeviceDefaults& defaults,
                                               HardwareInterface* hardware)
    : channelCount(channelCount),
      fetchParameters(registry, strategies),
      context{registry, strategies, nullptr},
      horzMinNumPts(context, 1250009, 1000L),
      numberOfSamplesIsFinite(context, 1150120, true),
      horzNumRecords(context, 1150001, 1L),
      numberOfRecordsIsFinite(context, 1150119, true),
      horzTimePerRecord(context, 1250007, 0.001),
      horzRecordRefPosition(context, 1250011, 0.0),
      minSampleRate(context, 1150009, 1000000.0),
      horzRecordLength(1250008, nullptr, registry, 0L, strategies->getterLong(),
                       strategies->notSettableLong()),
      horzSampleRate(context, 1250010, defaults.maxRealTimeSampleRate.value()),
      maxRealTimeSamplingRate(registry, 1150073, defaults.maxRealTimeSampleRate.value()),
      allowMoreRecordsThanMemory(context, 1150068, false),
      refTrigTdcEnable(context, 1150096, true),
      deviceTimeScale(context, 1150512, 0.0),
      trigger(registry, strategies),
      videoTrigger(registry, strategies),
      deviceOffset(hardware ? boost::function<double()>(
                                [hardware] { return hardware->getAbsoluteSampleClockOffset(); })
                          : boost::function<double()>()),
      deviceOffsetGetter(deviceOffset),
      internal8581(context, 8581, 1u),
      absoluteSampleClockOffset(1150374, nullptr, registry, 0.0, &deviceOffsetGetter,
                                strategies->setterDouble()),
      internal12237(context, 12237, 1),
      sampClkRelativeDelay(context, 1100119, 0.0),
      synx(registry, strategies, defaults),
      internalClocking(registry, strategies),
      internal8790(context, 8790, 0ul),
      internal8791(context, 8791, 1ul),
      connectorAlignmentDelay(context, 1150261, 0.0),
      deriveSynxFromSynxTimebase(context, 1100145, false),
      acquisitionType(context, 1250101, AcquisitionType::Normal),
      binarySampleWidth(context, 1150005, defaults.binarySampleWidth.value()),
      resolution(context, 1150102, defaults.resolution.value()),
      sampleMode(context, 1250106, SampleMode::RealTime),
      dataTransferBlockSize(context, 1150316, 8388608L),
      enabledChannels(context, 1150140, ""),
      device(registry, strategies, channelCount),
      clock(registry, strategies, defaults),
      p2pFifoEndpointCount(context, 1150345, 0),
      p2pOnboardMemoryEnabled(context, 1150354, false),
      maxRisRate(context, 1150074, defaults.maxRisRate.value()),
      horzEnforceRealtime(context, 1150004, true),
      risNumAverages(context, 1150070, 4),
      risMethod(context, 1150071, RisMethod::ExactNumAverages),
      mappedContext{registry, triggerSourcePair, nullptr},
      startTriggerSource(mappedContext, 1150053, "VAL_IMMEDIATE"),
      signalExport(registry, strategies),
      terminalNames(registry, strategies) {
    // Channel groups come last, in ascending order; a failure here leaves the
    // groups already built to the members' destructors.
    for (int i = 0; i < channelCount; ++i) {
        // A group is complete before it is added, so if building group 2 throws, `channels` holds
        // groups 0 and 1. A channelCount of zero or less adds none. `channels` is declared ahead
        // of `device`, so although the groups are built last, they are destroyed after `device`
        // and the members that follow it.
        channels.add(std::make_unique<ChannelAttributes>(registry, strategies, i, defaults));
    }
}

} // namespace qvsdo
