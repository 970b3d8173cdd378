/*
 * Builds the value nodes of the settings graph: trigger values, intermediate results and the
 * values to commit. Trigger and intermediate nodes get only a label, while each fetch node is also
 * given the address of a field in a FetchSettings. The commit group first prepares a FetchSettings
 * sized to the channel count, then builds the fetch nodes over it, then adds one node set per
 * channel. That order matters, because the fetch nodes point into the settings' channel vector.
 */
#include "qvsdo/expert/ExpertNodes.h"

namespace qvsdo {

namespace {
// Sizes channelScaling up front, since FetchNodes makes one node set per entry and takes the
// entries' addresses. A count of 2 gives two entries with gain and offset 0.0; a count of 0 gives
// an empty vector. Fields not set here keep what constructing FetchSettings gives them.
FetchSettings preparedFetchSettings(uint32_t channelCount) {
    FetchSettings settings;
    settings.channels.reset();
    settings.channelScaling.assign(channelCount, ChannelScaling{0.0, 0.0});
    return settings;
}
} // namespace

// The nodes get no starting value here. The trigger delay is labelled in FPGA clocks but the time
// qualifier limits in samples, so they need converting before they are compared or added.
TriggerNodes::TriggerNodes()
    : triggerType("Trigger Type"), triggerSlope("Trigger Slope"), windowMode("Window Mode"),
      triggerSource("Trigger Source"), analogTriggerChannel("Analog trigger channel"),
      triggerChannelNominalRange("Nominal range for the trigger channel"),
      triggerChannelActualRange("Actual range for the trigger channel"),
      triggerLowLevel("Trigger Low Level"), triggerHighLevel("Trigger High Level"),
      highResolutionTrigger("High Resolution Trigger"),
      triggerDelayClocks("Trigger Delay (fpga clocks)"), autoTrigger("Auto Trigger"),
      autoTriggerLongWait("Auto Trigger Long Wait Time"),
      autoTriggerShortWait("Auto Trigger Short Wait Time"), triggerCoupling("Trigger Coupling"),
      timeQualifierCondition("Data trigger time qualifier condition"),
      timeQualifierMinimumSamples("Data trigger time qualifier minimum samples"),
      timeQualifierMaximumSamples("Data trigger time qualifier maximum samples") {}

// Both nodes point into one ChannelScaling, which must outlive them and stay at its address.
FetchChannelNodes::FetchChannelNodes(ChannelScaling& entry)
    : gain("Gain", &entry.gain), offset("Offset", &entry.offset) {}

// Each scalar node is given the address of a field of s, so s must outlive this object and stay
// where it is. A copy of s is a separate set of values that these nodes do not reach.
FetchNodes::FetchNodes(FetchSettings& s)
    : samplesPerRecord("Fetch number of samples", &s.samplesPerRecord),
      firstRecord("First record to fetch", &s.firstRecord),
      numberOfRecords("Number of records to fetch", &s.numberOfRecords),
      offset("Fetch Offset", &s.offset), channels("Fetch Bitmask", &s.channels),
      dataType("Fetch Data Type", &s.dataType), relativeTo("Fetch Relative To", &s.relativeTo),
      numberOfChannels("Number of channels to fetch", &s.numberOfChannels),
      decimatedSampleRate("Decimated Sample Rate", &s.decimatedSampleRate),
      timestampClockFrequency("Timestamp Clock Frequency", &s.timestampClockFrequency),
      residualDelay("Residual delay in seconds", &s.residualDelay),
      dmaTimeoutMs("DMA Timeout (ms)", &s.dmaTimeoutMs),
      binarySampleWidth("Binary sample width", &s.binarySampleWidth) {
    // Taken by reference, as a copy would give the nodes the address of a loop variable that dies
    // after each pass. Growing the vector later adds no nodes and may move the entries that the
    // existing ones point to.
    for (ChannelScaling& entry : s.channelScaling)
        channelScaling.add(std::make_unique<FetchChannelNodes>(entry));
}

IntermediateChannelNodes::IntermediateChannelNodes()
    : nominalRange("Nominal Range Inode"), maximumOffset("Maximum Offset Inode"),
      allowedVerticalRanges("Allowed vertical ranges"), allowedImpedances("Allowed Impedances"),
      allowedBandwidths("Allowed Bandwidths"), defaultBandwidth("Default Bandwidth"),
      nominalUserRange("Nominal User Range Inode"), probeAttenuation("Probe Attenuation Inode"),
      actualRange("Actual Range Inode"), datapathResolution("Channel Datapath Resolution Inode") {}

// The minimum reference-to-reference holdoff has two nodes, one in seconds and one in FPGA cycles;
// code that writes or reads either must keep to its unit. Only the channel sets depend on
// channelCount, the other nodes exist once.
IntermediateNodes::IntermediateNodes(uint32_t channelCount)
    : unqualifiedTriggerSource("Unqualified Trigger Source"),
      allowedTriggerSources("Allowed Trigger Sources"),
      allowedTriggerCouplings("Allowed TriggerCouplings"),
      allowedSampleClockSources("Allowed Sample Clock Sources"),
      allowedSampleClockDestinations("Allowed Sample Clock Destinations"),
      allowedReferenceClockSources("Allowed Reference Clock Sources"),
      allowedReferenceClockDestinations("Allowed Reference Clock Destinations"),
      allowedCableSenseModes("Allowed CableSense Modes"),
      pretriggerSamplesInode("Number of pretrig samples inode"),
      posttriggerSamplesInode("Number of posttrig samples inode"),
      triggerLowLevelInode("Trigger Low Level Inode"),
      triggerHighLevelInode("Trigger High Level Inode"),
      triggerLevelResolution("Resolution of trigger level in bits"),
      triggerHysteresisInode("Trigger Hysteresis Inode"), startTriggerType("Start Trigger Type"),
      advanceTriggerType("Advance Trigger Type"), armReferenceTriggerType("Advance Trigger Type"),
      bitsInFetch("Bits In Fetch"), userRequestedSampleRate("User Requested Sample Rate"),
      externalSampleClockInUse("External Sample Clock In Use"),
      validExternalSampleClockRange("Valid External Sample Clock Range"),
      sampleClockExportTerminal("Sample Clock Export Terminal"),
      referenceClockExportTerminal("Reference Clock Export Terminal"),
      referenceClockSource("Reference Clock Source"), sampleClockSource("Sample Clock Source"),
      internalDecimationFactor("Internal Decimation Factor"),
      minimumRefToRefHoldoffSeconds("Minimum Ref to Ref Holdoff Time in Seconds"),
      fetchFifoDepthBytes("Fetch FIFO Depth in Bytes"),
      recordPaddingSamples("Record Padding in Samples"),
      analogDelayForBandwidth("Analog Delay For Bandwidth"),
      ioConnectorAnalogDelay("IO Connector Analog Delay In Seconds"),
      triggerInterpolatorRearmCycles("Trigger Interpolator Rearm Time In FPGA Cycles"),
      minimumRefToRefHoldoffCycles("Minimum Ref To Ref Holdoff In FPGA Cycles"),
      lastPretriggerSampleToReadyForRefCycles(
          "Last Pre Trig Sample To Ready For Ref Time In FPGA Cycles"),
      deadTimeBetweenRecordsCycles("Dead Time Between Records In FPGA Cycles"),
      minimumStartToRefHoldoff("Minimum Start To Ref Holdoff"),
      pretriggerSamplesForSynx("Number of Pre-Trig Samples For Synx"),
      posttriggerSamplesForSynx("Number of Post-Trig Samples For Synx"),
      sampleClockToFpgaClockRatio("Sample clock to FPGA clock ratio"),
      onboardSampleClockRate("Onboard Sample Clock Rate"),
      externalClockRateRange("External Clock Rate Range"),
      samplesPerFpgaClockCyclePerChannel("Samples Per Fpga Clock Cycle Per Channel"),
      adcSampleRate("ADC Sample Rate"),
      defaultTriggerHysteresisFraction(
          "Default Trigger Hysteresis As Percentage Of Vertical Range"),
      tisFactor("TIS Factor") {
    // Added in channel order, since a set is not told its channel number. A count of 2 adds sets
    // for channels 0 and 1; a count of 0 adds none.
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        channels.add(std::make_unique<IntermediateChannelNodes>());
}

CommitChannelNodes::CommitChannelNodes()
    : verticalRange("VerticalRangeSetting"), verticalOffset("VerticalOffsetSetting"),
      impedance("impedance setting"), bandwidth("bandwidth setting"), coupling("coupling setting"),
      digitalCorrectionEnabled("digitalCorrectionEnabled"),
      digitalRangeAdjust("digitalRangeAdjust") {}

// The fetch nodes bind to fetchSettings, so that member must be declared before fetch: members are
// initialized in declaration order, whatever the order written here. The nodes hold addresses
// inside this very object, so a copied or moved one would have nodes pointing into the old one.
CommitNodes::CommitNodes(uint32_t channelCount)
    : numberOfRecords("Number of records"), pretriggerSamples("Number of pretrig samples"),
      posttriggerSamples("Number of posttrig samples"), sampleClockRate("Sample Clock Rate (Hz)"),
      referenceClockRate("Reference Clock Rate (Hz)"), fpgaClockRate("FPGA Clock Rate (Hz)"),
      decimationFactor("Decimation Factor"),
      refToRefHoldoffClocks("Reference-to-reference Holdoff (clocks)"),
      startToRefHoldoffClocks("Start-to-reference Holdoff (clocks)"),
      fetchSettings(preparedFetchSettings(channelCount)), fetch(fetchSettings),
      enabledChannelCount("enabled channels"), interleaveFactor("interleave factor"),
      enabledChannelMask("Bitmask of enabled channels"), synxDivisor("Synx Divisor"),
      synxPositiveDutyCycle("Synx Positive Duty Cycle"),
      synxNegativeDutyCycle("Synx Negative Duty Cycle"),
      startTriggerIsSynx("Start Trigger is Synxy"),
      startTriggerMaster("Device is Start Trigger Master"),
      referenceTriggerIsSynx("Reference Trigger is Synxy"),
      referenceTriggerMaster("Device is Reference Trigger Master"),
      absoluteSampleClockOffsetSeconds("Absolute Sample Clock Offset in Seconds") {
    // Uses the same channelCount as preparedFetchSettings, which keeps these sets and the fetch
    // scaling sets equal in number: a count of 8 gives eight of each.
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        channels.add(std::make_unique<CommitChannelNodes>());
}

} // namespace qvsdo
