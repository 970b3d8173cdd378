// The rules of a scope expert, in creation order: twenty per channel, then the
// shared ones. Creation order is the order a root visits its flagged rules in,
// and so decides which refusal surfaces first when several settings are bad.
#include <memory>
#include <string>
#include <vector>

#include "dsi/builders/VectorChoiceBuilder.h"
#include "dsi/builders/VerticalBuilders.h"
#include "midt/builders/DefaultEnforcer.h"
#include "midt/builders/FunctionBuilders.h"
#include "qvsdo/BooleanMuxBuilder.h"
#include "qvsdo/ChannelBuilders.h"
#include "qvsdo/ClockTerminal.h"
#include "qvsdo/ClockingBuilders.h"
#include "qvsdo/CommitBuilders.h"
#include "qvsdo/SynxBuilders.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "qvsdo/builders/BuilderAdapter.h"
#include "qvsdo/builders/ClockingRules.h"
#include "qvsdo/builders/EnabledChannelsBuilder.h"
#include "qvsdo/builders/FetchBuilders.h"
#include "qvsdo/builders/HoldoffBuilder.h"
#include "qvsdo/builders/HorizontalBuilders.h"
#include "qvsdo/builders/MemoryVerificationBuilder.h"
#include "qvsdo/builders/MuxBuilder.h"
#include "qvsdo/builders/SynxRules.h"
#include "qvsdo/builders/TerminalRules.h"
#include "qvsdo/builders/TriggerBuilders.h"
#include "qvsdo/builders/TriggerRules.h"
#include "qvsdo/builders/VerticalBuilders.h"
#include "qvsdo/expert/ScopeExpert.h"
#include "support/errorCodes.h"

namespace qvsdo {

namespace {

// Error code handed to each default enforcer, so a setting refused for differing from its default
// is reported as an invalid value.
constexpr int32_t kDefaultEnforced = qverr::kErrorInvalidValue;

// Attaches a default check to the given root. T has to be spelled out at the call, because only
// Attribute can be deduced from the arguments. The result is a bare pointer that the caller passes
// straight to addBuilder of the same root; another root would pair the rule with the wrong
// dependency.
template <class T, class Attribute>
midt::BuilderBase* enforceDefault(BuilderGroup& root, Attribute& attribute) {
    return new midt::DefaultEnforcerBuilder<T>(root.getNode(), attribute, kDefaultEnforced);
}

// Links two nodes through an identity function. It reads the coerced side of `from`, which places
// it after whatever rule settles that node, and it runs again when that value changes.
template <class T>
midt::BuilderBase* copy(BuilderGroup& root, midt::CoercedReaderRecruiterInterface<T>& from,
                        midt::CoercedWriterRecruiterInterface<T>& to) {
    return new midt::UnaryFunctionBuilder<T, T>(root.getNode(), midt::internal::id<T>(), from, to);
}

} // namespace

// Builds one channel's part of the graph. The aliases point into the channel's attribute,
// intermediate, commit and fetch blocks, so `channel` has to be below the count those blocks were
// made with. The rules only hold on to nodes here; nothing is computed until a root is resolved.
// All of them join the verify root except the fetch scaling.
void ScopeExpert::createChannelBuilders(uint32_t channel) {
    ChannelAttributes& a = attributes->channels[channel];
    IntermediateChannelNodes& in = intermediateNodes.channels[channel];
    CommitChannelNodes& out = commitNodes.channels[channel];
    FetchChannelNodes& fetch = commitNodes.fetch.channelScaling[channel];
    BuilderGroup& v = verifyRoot;

    // The checked attenuation goes to a node of its own. The range and offset rules below read
    // that node and not the attribute, so they cannot work with a value refused here.
    v.addBuilder(createBuilderAdapter(v.getNode(), &requireGreaterThanZero, a.probeAttenuation,
                                      in.probeAttenuation));
    // The allowed ranges are a node the device family fills, so one rule serves devices with
    // different ranges. The attenuation is an input too: changing the probe alone makes this rule
    // and the offset rule run again.
    v.addBuilder(new dsi::VerticalRangeBuilder(v.getNode(), a.verticalRange,
                                               in.allowedVerticalRanges, in.probeAttenuation,
                                               out.verticalRange));
    v.addBuilder(new dsi::VerticalOffsetBuilder(v.getNode(), a.verticalOffset, in.maximumOffset,
                                                in.probeAttenuation, out.verticalOffset));
    // This rule has no separate output node. It settles the bandwidth in the attribute itself, and
    // the copy after it carries the settled value to the commit node.
    v.addBuilder(new dsi::BandwidthBuilder(v.getNode(), a.maxInputFrequency, in.allowedBandwidths,
                                           in.defaultBandwidth));
    v.addBuilder(copy<double>(v, a.maxInputFrequency, out.bandwidth));
    v.addBuilder(new dsi::VectorChoiceBuilder<VerticalCoupling>(
        v.getNode(), a.verticalCoupling, constants.allowedCouplings, out.coupling));
    v.addBuilder(new dsi::VectorChoiceBuilder<double>(v.getNode(), a.inputImpedance,
                                                      in.allowedImpedances, out.impedance));
    // Each channel keeps two intervals. This one is built from the values meant for the device,
    // the next one from the attributes. Trigger levels are checked against the second, because
    // they are attributes as well.
    v.addBuilder(new midt::BinaryFunctionBuilder<double, double, Interval>(
        v.getNode(), &rangeToInterval, out.verticalRange, out.verticalOffset, in.nominalRange));
    v.addBuilder(new midt::BinaryFunctionBuilder<double, double, Interval>(
        v.getNode(), &rangeToInterval, a.verticalRange, a.verticalOffset, in.nominalUserRange));
    // Same function as the rule after it, but with another width: bitsInFetch follows the data
    // type chosen for a fetch, binarySampleWidth does not. On the fetch root, gain and offset can
    // follow a new data type without another verification.
    fetchRoot.addBuilder(createBuilderAdapter(fetchRoot.getNode(), &computeScalingFromRange,
                                              in.actualRange, intermediateNodes.bitsInFetch,
                                              fetch.gain, fetch.offset));
    v.addBuilder(createBuilderAdapter(v.getNode(), &computeScalingFromRange, in.actualRange,
                                      attributes->binarySampleWidth, a.scalingGain,
                                      a.scalingOffset));
    // Takes the actual and the nominal user range together, so a change to either, or to the
    // sample width, renews the normalization the attributes report.
    v.addBuilder(createBuilderAdapter(v.getNode(), &computeRangeNormalization, in.actualRange,
                                      in.nominalUserRange, attributes->binarySampleWidth,
                                      a.normalizationGain, a.normalizationOffset));
    v.addBuilder(copy<bool>(v, a.hwCalibrationEnabled, out.digitalCorrectionEnabled));
    v.addBuilder(copy<double>(v, a.digitalRangeAdjust, out.digitalRangeAdjust));
    // The last six settings of a channel have no commit node, so the check against the default is
    // all that is done with them here.
    v.addBuilder(enforceDefault<bool>(v, a.ddcEnabled));
    v.addBuilder(enforceDefault<ChannelTerminalConfiguration>(v, a.terminalConfiguration));
    v.addBuilder(enforceDefault<bool>(v, a.ditherEnabled));
    v.addBuilder(enforceDefault<bool>(v, a.bandpassFilterEnabled));
    v.addBuilder(enforceDefault<double>(v, a.accessoryGain));
    v.addBuilder(enforceDefault<double>(v, a.accessoryOffset));
}

// Builds the rules that exist once per session. `v`, `c` and `f` are the verify, commit and fetch
// roots, and `vn`, `cnode` and `fnode` are their nodes. Each rule takes the node of the root it is
// added to, so the two have to be changed together. A rule that reads a node waits for the rule
// that writes it, wherever the two stand, which is why several rules below come ahead of the ones
// that feed them.
void ScopeExpert::createSharedBuilders(const std::string& routingDeviceName) {
    ScopeSessionAttributes& a = *attributes;
    TriggerAttributes& t = a.trigger;
    SynxAttributes& synx = a.synx;
    InternalClockingAttributes& ic = a.internalClocking;
    FetchParameterAttributes& fp = a.fetchParameters;
    ExpertConstants& k = constants;
    IntermediateNodes& in = intermediateNodes;
    CommitNodes& cn = commitNodes;
    TriggerNodes& tn = cn.trigger;
    FetchNodes& fn = cn.fetch;
    BuilderGroup& v = verifyRoot;
    BuilderGroup& c = commitRoot;
    BuilderGroup& f = fetchRoot;
    midt::Dependency& vn = v.getNode();
    midt::Dependency& cnode = c.getNode();
    midt::Dependency& fnode = f.getNode();
    // A local copy of the pointer, because the commit lambdas capture it by value and run long
    // after this method has returned.
    HardwareInterface* hw = hardware;
    const uint32_t channelCount = static_cast<uint32_t>(a.channels.size());

    // The channel scaling, the fetch FIFO depth and the memory check all read this width, so it is
    // settled by one rule instead of by each reader.
    v.addBuilder(enforceDefault<int>(v, a.binarySampleWidth));
    v.addBuilder(enforceDefault<double>(v, a.device.dataTransferMaximumBandwidth));
    v.addBuilder(enforceDefault<int>(v, a.device.dataTransferPreferredPacketSize));
    v.addBuilder(enforceDefault<bool>(v, a.numberOfRecordsIsFinite));
    v.addBuilder(enforceDefault<bool>(v, a.device.onboardMemoryEnabled));
    v.addBuilder(enforceDefault<double>(v, a.sampClkRelativeDelay));
    v.addBuilder(
        createBuilderAdapter(vn, &clockingTerminalChoice, in.allowedSampleClockDestinations,
                             a.clock.exportSampClkOutputTerm, in.sampleClockExportTerminal));
    // Reads the resolved trigger type, not the requested one. The flag also enters the minimum
    // holdoff between reference triggers below, so it affects timing as well as the trigger
    // itself.
    v.addBuilder(createBuilderAdapter(vn, &coerceHighResolutionTrigger, a.refTrigTdcEnable,
                                      tn.triggerType, tn.highResolutionTrigger));
    // The position has a check of its own, created ahead of the split that uses it, so a bad
    // percentage is refused by this rule first.
    v.addBuilder(createBuilderAdapter(vn, &checkPercentage, a.horzRecordRefPosition));
    v.addBuilder(createBuilderAdapter(vn, &splitRecordAtReference, a.horzRecordRefPosition,
                                      a.horzRecordLength, in.pretriggerSamplesInode,
                                      in.posttriggerSamplesInode));
    v.addBuilder(createBuilderAdapter(vn, &computeReciprocal, in.adcSampleRate, a.deviceTimeScale));
    v.addBuilder(copy<uint64_t>(v, in.pretriggerSamplesInode, cn.pretriggerSamples));
    // The part of the trigger delay that whole clocks cannot express arrives here as residualDelay
    // and is accounted for in the posttrigger samples. The pretrigger count needs no such step and
    // is copied unchanged by the rule above.
    v.addBuilder(createBuilderAdapter(vn, &addResidualDelaySamples, in.posttriggerSamplesInode,
                                      a.horzSampleRate, fn.residualDelay, cn.posttriggerSamples));
    // One reader is collected per channel, so switching a single channel on or off is enough to
    // renew the count.
    v.addBuilder(new NumberOfEnabledChannels(
        vn, collectChannelReaders<bool>(a.channels, &ChannelAttributes::channelEnabled),
        cn.enabledChannelCount));
    // The minimum is given in cycles but leaves this rule in seconds, so it moves with the FPGA
    // clock rate. The next rule holds the requested trigger holdoff against it.
    v.addBuilder(createBuilderAdapter(vn, &computeMinimumRefToRefHoldoff, tn.highResolutionTrigger,
                                      cn.fpgaClockRate, in.triggerInterpolatorRearmCycles,
                                      in.minimumRefToRefHoldoffCycles,
                                      in.minimumRefToRefHoldoffSeconds));
    v.addBuilder(new HoldoffBuilder<unsigned long, 64u>(
        vn, in.minimumRefToRefHoldoffSeconds, in.adcSampleRate, in.sampleClockToFpgaClockRatio,
        t.triggerHoldoff, cn.refToRefHoldoffClocks));
    // Works like the rule above, except that its minimum is not computed from cycles in this
    // method but taken directly from a node.
    v.addBuilder(new HoldoffBuilder<unsigned long, 64u>(
        vn, in.minimumStartToRefHoldoff, in.adcSampleRate, in.sampleClockToFpgaClockRatio,
        t.startToRefTriggerHoldoff, cn.startToRefHoldoffClocks));
    v.addBuilder(enforceDefault<double>(v, t.endOfRecordToAdvanceTriggerHoldoff));
    // The result is split between two consumers. The whole clocks go to the device through the
    // commit rule below, while the remainder lands in the fetch settings. residualDelay is
    // therefore a fetch field that verification settles, not the fetch root.
    v.addBuilder(createBuilderAdapter(vn, &splitTriggerDelay, t.triggerDelayTime,
                                      tn.triggerDelayClocks, cn.fpgaClockRate, fn.residualDelay));
    // The simple commit rules are a single device call wrapped in a lambda. They run when an input
    // has changed or the committed state was forgotten, so an unchanged delay is not sent again.
    c.addBuilder(new midt::UnaryActionBuilder<uint64_t>(
        cnode, [hw](uint64_t clocks) { hw->commitTriggerDelay(clocks); }, tn.triggerDelayClocks));
    // The waits are constants in seconds, but the trigger commit reads them as counts. Converting
    // them by rule renews both counts whenever the FPGA clock rate changes.
    v.addBuilder(createBuilderAdapter(vn, &convertAutoTriggerWaitTimes, cn.fpgaClockRate,
                                      k.autoTriggerLongWaitSeconds, k.autoTriggerShortWaitSeconds,
                                      tn.autoTriggerLongWait, tn.autoTriggerShortWait));
    v.addBuilder(createBuilderAdapter(vn, &checkAutoTriggerRecordCount, t.triggerModifier,
                                      a.horzNumRecords));
    // The channel mask and the padding are inputs next to the counts, so enabling another channel
    // programs the records again even when their number and length stay the same.
    c.addBuilder(new RecordsCommitBuilder(cnode, hw, cn.numberOfRecords, cn.pretriggerSamples,
                                          cn.posttriggerSamples, a.allowMoreRecordsThanMemory,
                                          cn.enabledChannelMask, in.recordPaddingSamples));
    // Takes the whole group of trigger nodes, which verify rules spread over the rest of this
    // method fill one by one.
    c.addBuilder(new ReferenceTriggerCommitBuilder(cnode, hw, tn));
    c.addBuilder(new midt::UnaryActionBuilder<CalSignal>(
        cnode, [hw](CalSignal s) { hw->commitCalSignal(s); }, a.device.calSignal));
    // Three enabled channels give an interleave factor of 4, and four give 4 as well. The memory
    // check uses this factor, not the plain channel count.
    v.addBuilder(createBuilderAdapter(vn, &roundUpToPowerOfTwo, cn.enabledChannelCount,
                                      cn.interleaveFactor));
    // The slope and window mode rules read the type resolved here, so they wait until the
    // hardware-dependent choice of type has been made.
    v.addBuilder(new TriggerTypeBuilder(vn, hw, t.triggerType, tn.triggerType));
    v.addBuilder(new TriggerSlopeBuilder(vn, t, tn.triggerType, tn.triggerSlope));
    v.addBuilder(
        new TriggerWindowModeBuilder(vn, t.triggerWindowMode, tn.triggerType, tn.windowMode));
    v.addBuilder(new dsi::VectorChoiceBuilder<TriggerCoupling>(
        vn, t.triggerCoupling, in.allowedTriggerCouplings, tn.triggerCoupling));
    v.addBuilder(new dsi::VectorChoiceBuilder<TriggerModifier>(
        vn, t.triggerModifier, k.allowedTriggerModifiers, tn.autoTrigger));
    // The attribute is both input and output: the accepted value is written back to it, and the
    // cal signal commit above reads it from there. The acquisition type below is handled the same
    // way but has no commit rule here.
    v.addBuilder(new dsi::VectorChoiceBuilder<CalSignal>(vn, a.device.calSignal,
                                                         k.allowedCalSignals, a.device.calSignal));
    v.addBuilder(new dsi::VectorChoiceBuilder<AcquisitionType>(
        vn, a.acquisitionType, k.allowedAcquisitionTypes, a.acquisitionType));
    // The trigger source is settled by a chain. This rule lists the names valid for the trigger
    // type and channel count, the next one derives the unqualified form of the requested name, and
    // the third accepts only a listed name into tn.triggerSource. Later rules read that node
    // twice: as a terminal for the imported route, and as an analog channel for the muxes.
    v.addBuilder(new AllowedTriggerSourcesBuilder(vn, channelCount, t.triggerType,
                                                  in.allowedTriggerSources));
    v.addBuilder(createBuilderAdapter(vn, &unqualifiedTriggerSource, t.triggerSource,
                                      resourceDescriptor, in.unqualifiedTriggerSource));
    v.addBuilder(new dsi::NonAttributeVectorChoiceBuilder<std::string>(
        vn, in.unqualifiedTriggerSource, in.allowedTriggerSources, tn.triggerSource));
    // Only stores the source in the route. A commit programs it when it calls update() on the
    // imported routes, so verifying alone leaves the programmed route as it is.
    v.addBuilder(createBuilderAdapter(vn, &digitalTriggerSource, tn.triggerSource, tn.triggerType,
                                      importedTriggerRoutes.reference.getSourceNode()));
    v.addBuilder(enforceDefault<std::string>(v, a.device.fiveVoltOutputTerminal));
    // Compares the two window levels with each other, as the next rule does for the runt
    // thresholds. The checks further down hold each level against the channel's range, so a pair
    // has to pass both kinds.
    v.addBuilder(createBuilderAdapter(vn, &checkWindowLevelsOrdered, t.triggerType,
                                      t.triggerWindowLowLevel, t.triggerWindowHighLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkRuntThresholdsOrdered, t.triggerType,
                                      t.runtLowThreshold, t.runtHighThreshold));
    // The parsed number is the selector of the three muxes below, which is why the channel count
    // is an input here.
    v.addBuilder(createBuilderAdapter(vn, &parseAnalogTriggerChannel, tn.triggerSource,
                                      channelCountNode, tn.analogTriggerChannel));
    // The time limits become sample counts at the ADC rate, so a change of that rate renews both
    // counts even if the trigger attributes stay the same.
    v.addBuilder(new TimeQualifiedTriggerBuilder(vn, t, in.adcSampleRate, tn.timeQualifierCondition,
                                                 tn.timeQualifierMinimumSamples,
                                                 tn.timeQualifierMaximumSamples));
    // The readers are collected in channel order, which lets the channel number serve as an index.
    // With analogTriggerChannel at 1, the three muxes deliver the nominal user range, the actual
    // range and the datapath resolution of channels[1].
    v.addBuilder(new MuxBuilder<Interval>(
        vn, tn.analogTriggerChannel,
        collectChannelNodes(in.channels, &IntermediateChannelNodes::nominalUserRange),
        tn.triggerChannelNominalRange));
    v.addBuilder(new MuxBuilder<Interval>(
        vn, tn.analogTriggerChannel,
        collectChannelNodes(in.channels, &IntermediateChannelNodes::actualRange),
        tn.triggerChannelActualRange));
    v.addBuilder(new MuxBuilder<uint32_t>(
        vn, tn.analogTriggerChannel,
        collectChannelNodes(in.channels, &IntermediateChannelNodes::datapathResolution),
        in.triggerLevelResolution));
    // All level checks are created whatever the trigger type, because the rules are fixed at
    // construction while the type may change between verifications. The type is therefore an input
    // of each check, and changing it makes them run again.
    v.addBuilder(createBuilderAdapter(vn, &checkEdgeTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkHysteresisTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkWindowTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerWindowLowLevel));
    // The same check as above, now for the high level, since one rule reads one level. The runt
    // thresholds below are paired in the same way.
    v.addBuilder(createBuilderAdapter(vn, &checkWindowTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerWindowHighLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkGlitchTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkWidthTriggerLevel, t.triggerType,
                                      tn.triggerChannelNominalRange, t.triggerLevel));
    v.addBuilder(createBuilderAdapter(vn, &checkRuntTriggerThreshold, t.triggerType,
                                      tn.triggerChannelNominalRange, t.runtLowThreshold));
    v.addBuilder(createBuilderAdapter(vn, &checkRuntTriggerThreshold, t.triggerType,
                                      tn.triggerChannelNominalRange, t.runtHighThreshold));
    v.addBuilder(createBuilderAdapter(vn, &checkTriggerHysteresis, t.triggerType, t.triggerSlope,
                                      tn.triggerChannelNominalRange, t.triggerLevel,
                                      t.triggerHysteresis));
    v.addBuilder(createBuilderAdapter(
        vn, &computeTriggerHysteresis, t.triggerType, tn.triggerChannelNominalRange,
        t.triggerHysteresis, in.triggerHysteresisInode, in.defaultTriggerHysteresisFraction));
    // The computed level waits in triggerLowLevelInode while the commit reads tn.triggerLowLevel,
    // so this rule is the one place where trigLowDac can take the computed value's place. The rule
    // that computes it is created further down but still runs first, because this one reads its
    // output.
    v.addBuilder(createBuilderAdapter(vn, &applyUserOverride, t.trigLowDac, in.triggerLowLevelInode,
                                      tn.triggerLowLevel));
    v.addBuilder(createBuilderAdapter(vn, &applyUserOverride, t.trigHighDac,
                                      in.triggerHighLevelInode, tn.triggerHighLevel));
    // Both structs are filled by position, and the low and high entries share a type, so a swapped
    // pair would still compile. The range used here is the actual one, unlike in the checks above,
    // because the results are levels meant for the device.
    v.addBuilder(new AnalogTriggerLevelBuilder(
        vn,
        AnalogTriggerLevelBuilder::Inputs{t.triggerType, t.triggerSlope, in.triggerHysteresisInode,
                                          tn.triggerChannelActualRange, in.triggerLevelResolution},
        AnalogTriggerLevelBuilder::Levels{t.triggerLevel, t.triggerHysteresis,
                                          t.triggerWindowLowLevel, t.triggerWindowHighLevel,
                                          t.runtLowThreshold, t.runtHighThreshold},
        in.triggerLowLevelInode, in.triggerHighLevelInode));
    // Built from the same flags as the count above, but it tells which channels are on. The
    // records commit reads it, and so does the rule that derives the enabledChannels attribute.
    v.addBuilder(new EnabledChannelMask(
        vn, collectChannelReaders<bool>(a.channels, &ChannelAttributes::channelEnabled),
        cn.enabledChannelMask));
    // The fetch rules start here, with a few verify and commit rules in between. On a root of
    // their own, they let fetch attributes change between fetches without a new commit.
    f.addBuilder(new dsi::VectorChoiceBuilder<FetchRelativeTo>(
        fnode, fp.fetchRelativeTo, k.allowedFetchRelativeTo, fn.relativeTo));
    // Being on the fetch root, a refused record mode fails the fetch and not verify(). The same
    // holds for the two interleave settings below.
    f.addBuilder(enforceDefault<FetchRecordMode>(f, fp.fetchRecordMode));
    f.addBuilder(new dsi::VectorChoiceBuilder<FetchDataType>(fnode, fp.fetchDataType,
                                                             k.allowedFetchDataTypes, fn.dataType));
    // The width found here feeds the fetch gain and offset rule of each channel, created earlier
    // in createChannelBuilders.
    f.addBuilder(createBuilderAdapter(fnode, &bitsForFetchDataType, fp.fetchDataType,
                                      a.binarySampleWidth, in.bitsInFetch));
    // Uses the record count the memory check has settled, not the requested attribute, so a fetch
    // is resolved against the records the device was given.
    f.addBuilder(createBuilderAdapter(fnode, &resolveFetchRecords, fp.fetchRecordNumber,
                                      fp.fetchNumRecords, cn.numberOfRecords, fn.firstRecord,
                                      fn.numberOfRecords));
    f.addBuilder(createBuilderAdapter(fnode, &resolveFetchNumberOfSamples, fp.fetchNumSamples,
                                      a.horzRecordLength, fn.samplesPerRecord));
    f.addBuilder(copy<int64_t>(f, fp.fetchOffset, fn.offset));
    // The channels of a fetch are flagged by fetchSelected, apart from the channels enabled for
    // acquisition; hence a second mask and a second count.
    f.addBuilder(new EnabledChannelMask(
        fnode, collectChannelReaders<bool>(a.channels, &ChannelAttributes::fetchSelected),
        fn.channels));
    f.addBuilder(new NumberOfEnabledChannels(
        fnode, collectChannelReaders<bool>(a.channels, &ChannelAttributes::fetchSelected),
        fn.numberOfChannels));
    // The depth has two readers: the commit rule after it, which sends it to the device, and the
    // DMA timeout rule further down.
    v.addBuilder(createBuilderAdapter(vn, &computeFetchFifoDepth, a.dataTransferBlockSize,
                                      a.binarySampleWidth, in.fetchFifoDepthBytes));
    c.addBuilder(new midt::UnaryActionBuilder<uint32_t>(
        cnode, [hw](uint32_t bytes) { hw->setFetchFifoSetting(bytes); }, in.fetchFifoDepthBytes));
    // Ten records from two channels make 20 waveforms. The product is written to an attribute,
    // where it can be read back after the fetch settings are resolved.
    f.addBuilder(createBuilderAdapter(fnode, &multiplyToSigned, fn.numberOfRecords,
                                      fn.numberOfChannels, fp.fetchNumWaveforms));
    // Samples and timestamps run at different rates: samples follow the decimated rate, timestamps
    // the ADC rate, so the fetch settings carry both.
    f.addBuilder(copy<double>(f, a.horzSampleRate, fn.decimatedSampleRate));
    f.addBuilder(copy<double>(f, in.adcSampleRate, fn.timestampClockFrequency));
    f.addBuilder(copy<int32_t>(f, a.binarySampleWidth, fn.binarySampleWidth));
    f.addBuilder(enforceDefault<bool>(f, fp.fetchInterleavedData));
    f.addBuilder(enforceDefault<bool>(f, fp.fetchInterleavedIqData));
    v.addBuilder(createBuilderAdapter(vn, &clockingTerminalChoice, in.allowedReferenceClockSources,
                                      a.clock.inputClockSource, in.referenceClockSource));
    // True exactly when there is no reference clock source. A later rule fills ic.internal12110
    // from the same node with the opposite test.
    v.addBuilder(new midt::UnaryFunctionBuilder<ClockingTerminal, bool>(
        vn, midt::internal::EqualTo<ClockingTerminal>{ClockingTerminal::NoSource},
        in.referenceClockSource, synx.internal12240));
    // Besides residualDelay, this is the other fetch settings field that a verify rule writes,
    // since it depends on the FIFO depth and not on the fetch attributes.
    v.addBuilder(new midt::UnaryFunctionBuilder<uint32_t, int32_t>(
        vn, &dmaTimeoutFromFifoDepth, in.fetchFifoDepthBytes, fn.dmaTimeoutMs));
    v.addBuilder(createBuilderAdapter(vn, &coerceReferenceClockRate, in.referenceClockSource,
                                      a.clock.refClkRate, cn.referenceClockRate));
    v.addBuilder(createBuilderAdapter(vn, &clockingTerminalChoice, in.allowedSampleClockSources,
                                      a.clock.sampClkTimebaseSrc, in.sampleClockSource));
    // Turns the requested record count into cn.numberOfRecords, which the records commit and the
    // fetch rules read. Padding, interleave factor and sample width are inputs, so a change to one
    // of them repeats the check. The pretrigger and posttrigger counts for Synx leave through the
    // last two nodes and feed the holdoff rules below.
    v.addBuilder(new MemoryVerificationBuilder(
        vn, hw, a.horzRecordLength, cn.pretriggerSamples, a.allowMoreRecordsThanMemory,
        in.recordPaddingSamples, cn.interleaveFactor, a.binarySampleWidth, a.horzNumRecords,
        cn.numberOfRecords, in.pretriggerSamplesForSynx, in.posttriggerSamplesForSynx));
    // The start, advance and arm triggers share one constant slope, so only their type varies from
    // one commit to the next.
    c.addBuilder(new midt::BinaryActionBuilder<TriggerType, TriggerSlope>(
        cnode, [hw](TriggerType type, TriggerSlope slope) { hw->commitStartTrigger(type, slope); },
        in.startTriggerType, k.defaultTriggerSlope));
    c.addBuilder(new midt::BinaryActionBuilder<TriggerType, TriggerSlope>(
        cnode,
        [hw](TriggerType type, TriggerSlope slope) { hw->commitAdvanceTrigger(type, slope); },
        in.advanceTriggerType, k.defaultTriggerSlope));
    c.addBuilder(new midt::BinaryActionBuilder<TriggerType, TriggerSlope>(
        cnode,
        [hw](TriggerType type, TriggerSlope slope) { hw->commitReferenceArmTrigger(type, slope); },
        in.armReferenceTriggerType, k.defaultTriggerSlope));
    // The source string decides the type, and the next rule combines the two to set the source of
    // the imported route. The same pair of rules follows for the advance and arm triggers.
    v.addBuilder(createBuilderAdapter(vn, &triggerTypeFromSource, a.startTriggerSource,
                                      in.startTriggerType));
    v.addBuilder(createBuilderAdapter(vn, &digitalTriggerSource, a.startTriggerSource,
                                      in.startTriggerType,
                                      importedTriggerRoutes.start.getSourceNode()));
    v.addBuilder(createBuilderAdapter(vn, &triggerTypeFromSource, t.advanceTriggerSource,
                                      in.advanceTriggerType));
    v.addBuilder(createBuilderAdapter(vn, &digitalTriggerSource, t.advanceTriggerSource,
                                      in.advanceTriggerType,
                                      importedTriggerRoutes.advance.getSourceNode()));
    v.addBuilder(createBuilderAdapter(vn, &triggerTypeFromSource, t.armReferenceTriggerSource,
                                      in.armReferenceTriggerType));
    v.addBuilder(createBuilderAdapter(vn, &digitalTriggerSource, t.armReferenceTriggerSource,
                                      in.armReferenceTriggerType,
                                      importedTriggerRoutes.arm.getSourceNode()));
    v.addBuilder(createBuilderAdapter(vn, &checkAbsoluteSampleClockOffset,
                                      in.onboardSampleClockRate, a.absoluteSampleClockOffset,
                                      cn.absoluteSampleClockOffsetSeconds));
    // Its result, the requested sample rate, starts the clock calculation: the decimation and the
    // final record length are both derived from it below.
    v.addBuilder(createBuilderAdapter(vn, &coerceTimePerRecord, a.minSampleRate, a.horzMinNumPts,
                                      a.horzTimePerRecord, in.userRequestedSampleRate));
    // This flag steers the rest of the clocking. It chooses between onboard and external values in
    // the two muxes below and is an input of the timebase checks.
    v.addBuilder(new midt::UnaryFunctionBuilder<ClockingTerminal, bool>(
        vn, [](ClockingTerminal t) { return isRoutedClockTerminal(t); }, in.sampleClockSource,
        in.externalSampleClockInUse));
    // Comparing with false hands the flag on unchanged: true stays true and false stays false. The
    // next rule does the same for a second Synx node.
    v.addBuilder(new midt::UnaryFunctionBuilder<bool, bool>(
        vn, midt::internal::NotEqualTo<bool>{false}, in.externalSampleClockInUse,
        synx.internal12238));
    v.addBuilder(new midt::UnaryFunctionBuilder<bool, bool>(
        vn, midt::internal::NotEqualTo<bool>{false}, in.externalSampleClockInUse,
        synx.internal12239));
    // One check serves two pairs: first the reference source with the sample clock source, then
    // the sample clock source with the terminal that exports the reference clock.
    v.addBuilder(createBuilderAdapter(vn, &checkClockSourcePair, in.referenceClockSource,
                                      in.sampleClockSource));
    v.addBuilder(createBuilderAdapter(vn, &checkClockSourcePair, in.sampleClockSource,
                                      in.referenceClockExportTerminal));
    v.addBuilder(createBuilderAdapter(vn, &computeInternalDecimation, in.userRequestedSampleRate,
                                      k.maximumAllowableDecimation, in.externalSampleClockInUse,
                                      in.adcSampleRate, in.internalDecimationFactor));
    // With an external sample clock the decimation is the sampClkTimebaseDiv attribute, otherwise
    // the factor computed above. The clock rate below is chosen in the same order, onboard value
    // first and external value second.
    v.addBuilder(new BooleanMuxBuilder<int32_t>(vn, in.externalSampleClockInUse,
                                                in.internalDecimationFactor,
                                                a.clock.sampClkTimebaseDiv, cn.decimationFactor));
    v.addBuilder(new BooleanMuxBuilder<double>(vn, in.externalSampleClockInUse,
                                               in.onboardSampleClockRate,
                                               a.clock.sampClkTimebaseRate, cn.sampleClockRate));
    // Many rules created earlier read this rate, among them the holdoff, trigger delay and auto
    // trigger rules. They wait for it, so a new clock source reaches all of them in one resolve.
    v.addBuilder(createBuilderAdapter(vn, &divideByCount, cn.sampleClockRate,
                                      in.sampleClockToFpgaClockRatio, cn.fpgaClockRate));
    // An ADC rate of 200e6 with a decimation of 4 gives 50e6. The quotient is written to the
    // attribute, so reading horzSampleRate after verification gives the achieved rate and not the
    // requested one.
    v.addBuilder(createBuilderAdapter(vn, &divideByCount, in.adcSampleRate, cn.decimationFactor,
                                      a.horzSampleRate));
    // Needs the requested and the achieved rate, so it runs after the division above. The record
    // length it settles is the one the reference split and the memory check work with.
    v.addBuilder(createBuilderAdapter(vn, &coerceActualRecordLength, in.externalSampleClockInUse,
                                      in.userRequestedSampleRate, a.horzSampleRate, a.horzMinNumPts,
                                      a.horzRecordLength));
    // This rule and the next two check the timebase rate, multiplier and divisor. Each takes the
    // external clock flag as an input, so switching the clock source checks all three again.
    v.addBuilder(createBuilderAdapter(
        vn, &checkSampleClockTimebaseRate, in.externalSampleClockInUse, in.sampleClockSource,
        in.onboardSampleClockRate, in.externalClockRateRange, a.clock.sampClkTimebaseRate));
    v.addBuilder(createBuilderAdapter(vn, &checkSampleClockTimebaseMultiplier,
                                      in.externalSampleClockInUse, a.clock.sampClkTimebaseMult));
    v.addBuilder(createBuilderAdapter(vn, &checkSampleClockTimebaseDivisor,
                                      in.externalSampleClockInUse, k.maximumAllowableDecimation,
                                      a.clock.sampClkTimebaseDiv));
    // Chooses the source of the imported sync pulse route. As with the trigger routes, the value
    // is only stored until a commit updates the route.
    v.addBuilder(new BooleanMuxBuilder<std::string>(
        vn, ic.internal12195, a.clock.clockSyncPulseSource, ic.internal12196,
        importedTriggerRoutes.syncPulse.getSourceNode()));
    // Both halves of the duty cycle come from one rule and are sent by one commit call, so the
    // device is not given a new half next to an old one.
    v.addBuilder(createBuilderAdapter(vn, &computeSynxDutyCycle, synx.internal8546,
                                      synx.internal12226, cn.synxPositiveDutyCycle,
                                      cn.synxNegativeDutyCycle));
    v.addBuilder(new midt::UnaryFunctionBuilder<ClockingTerminal, bool>(
        vn, midt::internal::NotEqualTo<ClockingTerminal>{ClockingTerminal::NoSource},
        in.referenceClockSource, ic.internal12110));
    // Reads synx.internal10735, which a copy further down fills with the FPGA clock rate. The
    // decimation and reference clock rate are inputs too, so these rates follow changes of the
    // clocking.
    v.addBuilder(createBuilderAdapter(vn, &computeSynxSampleClockRates, in.adcSampleRate,
                                      cn.decimationFactor, cn.referenceClockRate,
                                      a.deriveSynxFromSynxTimebase, synx.internal10735,
                                      a.internal8790, a.internal8791));
    v.addBuilder(createBuilderAdapter(
        vn, &computeSynxTimebaseRates, in.adcSampleRate, cn.decimationFactor, synx.internal10735,
        a.deriveSynxFromSynxTimebase, synx.internal10736, synx.internal10737));
    v.addBuilder(new BooleanMuxBuilder<double>(vn, a.deriveSynxFromSynxTimebase, a.horzSampleRate,
                                               synx.internal10735, synx.internal10734));
    // This copy makes the FPGA clock rate the alternative that deriveSynxFromSynxTimebase selects
    // in the muxes before and after it.
    v.addBuilder(copy<double>(v, cn.fpgaClockRate, synx.internal10735));
    v.addBuilder(new BooleanMuxBuilder<double>(vn, a.deriveSynxFromSynxTimebase, cn.sampleClockRate,
                                               synx.internal10735, synx.internal4867));
    v.addBuilder(createBuilderAdapter(vn, &coerceSynxPipelineDepth, cn.fpgaClockRate,
                                      k.pipelineDelay, synx.internal6469, synx.internal6471,
                                      synx.internal6470));
    // The pipeline stages are counted in cycles and the analog delays are not, so the FPGA clock
    // rate is needed to bring them together. A new bandwidth or clock rate therefore changes the
    // alignment delay.
    v.addBuilder(createBuilderAdapter(
        vn, &computeConnectorAlignmentDelay, in.ioConnectorAnalogDelay, k.pipelinedStages,
        cn.fpgaClockRate, in.analogDelayForBandwidth, a.connectorAlignmentDelay));
    // The period is stored for the timebase adjustment rule near the end of this method, which
    // reads it with the absolute sample clock offset.
    v.addBuilder(createBuilderAdapter(vn, &setSynxTimebasePeriod, in.onboardSampleClockRate,
                                      synx.internal12380));
    v.addBuilder(new midt::UnaryFunctionBuilder<int32_t, double>(
        vn, &intToDouble, in.sampleClockToFpgaClockRatio, synx.internal10706));
    // Captures the device name by value, because the rules keep the lambda after the reference
    // parameter is gone. The names built here carry the routing device name, unlike the published
    // event names, which carry the resource descriptor.
    const auto qualify = [routingDeviceName](std::string name) {
        return qualifiedTerminalName(routingDeviceName, name);
    };
    v.addBuilder(new midt::UnaryFunctionBuilder<std::string, std::string>(
        vn, qualify, k.syncPulseTerminal, ic.internal8550));
    v.addBuilder(new midt::UnaryFunctionBuilder<std::string, std::string>(
        vn, qualify, k.startTriggerEvent, ic.internal8622));
    v.addBuilder(new midt::UnaryFunctionBuilder<std::string, std::string>(
        vn, qualify, k.referenceTriggerEvent, ic.internal8623));
    // The session number is fixed for the expert's lifetime, so only a change of synx.internal8633
    // can alter the two start trigger flags. The next rule does the same for the reference
    // trigger.
    v.addBuilder(new SynxTriggerBuilder(vn, synx.internal8633, sessionNumber, cn.startTriggerIsSynx,
                                        cn.startTriggerMaster));
    v.addBuilder(new SynxTriggerBuilder(vn, synx.internal8634, sessionNumber,
                                        cn.referenceTriggerIsSynx, cn.referenceTriggerMaster));
    v.addBuilder(copy<double>(v, cn.referenceClockRate, synx.internal10882));
    v.addBuilder(new midt::UnaryFunctionBuilder<ClockingTerminal, bool>(
        vn, midt::internal::NotEqualTo<ClockingTerminal>{ClockingTerminal::NoSource},
        in.referenceClockExportTerminal, ic.internal12111));
    // Works with the pretrigger count from the memory check, not with the requested record split,
    // as does the holdoff rule after it.
    v.addBuilder(
        createBuilderAdapter(vn, &coerceSynxStartToRefHoldoff, a.horzSampleRate, cn.fpgaClockRate,
                             t.startToRefTriggerHoldoff, in.pretriggerSamplesForSynx,
                             in.lastPretriggerSampleToReadyForRefCycles, synx.internal8638));
    v.addBuilder(new SynxRefToRefHoldoffBuilder(
        vn, a.horzSampleRate, cn.fpgaClockRate, t.triggerHoldoff, in.pretriggerSamplesForSynx,
        in.posttriggerSamplesForSynx, in.lastPretriggerSampleToReadyForRefCycles,
        in.deadTimeBetweenRecordsCycles, synx.internal8639, static_cast<int32_t>(channelCount),
        in.samplesPerFpgaClockCyclePerChannel, cn.interleaveFactor));
    // The padding goes to the memory check and to the records commit, so both work with the same
    // record size. Whether the reference trigger is Synx is an input, so that setting can change
    // how records are laid out.
    v.addBuilder(createBuilderAdapter(
        vn, &computeRecordPadding, cn.referenceTriggerIsSynx, synx.internal8546,
        cn.decimationFactor, in.samplesPerFpgaClockCyclePerChannel, in.recordPaddingSamples));
    v.addBuilder(createBuilderAdapter(vn, &checkSynxSampleClockSource, cn.referenceTriggerIsSynx,
                                      cn.startTriggerIsSynx, in.externalSampleClockInUse,
                                      a.clock.sampClkTimebaseSrc));
    v.addBuilder(new minSynxTimebaseAdjustmentBuilder(vn, a.absoluteSampleClockOffset,
                                                      synx.internal12380, synx.internal8982));
    // The exported terminal chosen here has three readers: the source pair check and the Synx flag
    // above, and the commit rule below.
    v.addBuilder(createBuilderAdapter(vn, &clockingTerminalChoice,
                                      in.allowedReferenceClockDestinations,
                                      a.clock.outputClockSource, in.referenceClockExportTerminal));
    v.addBuilder(new SimulationBuilder(vn, hw, a.resolution, a.device.simulationNoiseLevel,
                                       a.device.simulationOnboardMemorySize));
    c.addBuilder(new ExportedReferenceClockBuilder(cnode, hw, in.referenceClockExportTerminal));
    // The device call takes 16 bits, so the factor has to stay within 65535; 65536 would arrive as
    // 0.
    c.addBuilder(new midt::UnaryActionBuilder<int32_t>(
        cnode, [hw](int32_t factor) { hw->commitDecimationFactor(static_cast<uint16_t>(factor)); },
        cn.decimationFactor));
    // Both holdoffs travel in one call, so a change to either sends the pair again.
    c.addBuilder(new midt::BinaryActionBuilder<uint64_t, uint64_t>(
        cnode,
        [hw](uint64_t startToRef, uint64_t refToRef) {
            hw->commitTriggerHoldoffs(startToRef, refToRef);
        },
        cn.startToRefHoldoffClocks, cn.refToRefHoldoffClocks));
    c.addBuilder(new midt::BinaryActionBuilder<uint32_t, uint32_t>(
        cnode, [hw](uint32_t high, uint32_t low) { hw->configureSynxDividers(high, low); },
        cn.synxPositiveDutyCycle, cn.synxNegativeDutyCycle));
    // All four flags go to one rule, so a changed role of the start trigger also sends the
    // settings of the reference trigger again.
    c.addBuilder(new SynxTriggerCommitBuilder(cnode, hw, cn.startTriggerIsSynx,
                                              cn.startTriggerMaster, cn.referenceTriggerIsSynx,
                                              cn.referenceTriggerMaster));
    // The clock source and the external clock flag are inputs next to the offset, so switching
    // clocks applies the offset again even when its value is unchanged.
    c.addBuilder(new AbsoluteSampleClockOffsetCommitBuilder(
        cnode, hw, cn.absoluteSampleClockOffsetSeconds, in.referenceClockSource,
        in.externalSampleClockInUse));
    // Clocking first: every commit rule of the root depends on it.
    c.setPrerequisite(new ClockingCommitBuilder(cnode, hw, in.referenceClockSource,
                                                cn.referenceClockRate, in.sampleClockSource,
                                                cn.sampleClockRate));
}

// Adds the rules that report results back to attributes. They are created after all the others of
// this class, so the other verify rules are visited before them.
void ScopeExpert::createLastBuilders() {
    ScopeSessionAttributes& a = *attributes;
    TerminalNameAttributes& names = a.terminalNames;
    midt::Dependency& vn = verifyRoot.getNode();
    // Derives the enabledChannels attribute from the same mask the records commit uses, so the
    // attribute and the device agree on the channels.
    verifyRoot.addBuilder(
        new EnabledChannelsBuilder(vn, commitNodes.enabledChannelMask, a.enabledChannels));
    // The names depend only on the resource descriptor, a constant node, so they do not change
    // once they have been resolved. The outputs are filled by position and have to keep the order
    // the function expects.
    verifyRoot.addBuilder(createBuilderAdapter(
        vn, &exportedSignalTerminalNames, resourceDescriptor, names.startTriggerTerminalName,
        names.advanceTriggerTerminalName, names.refTriggerTerminalName,
        names.endOfAcquisitionEventTerminalName, names.endOfRecordEventTerminalName,
        names.readyForStartEventTerminalName, names.readyForAdvanceEventTerminalName,
        names.readyForRefEventTerminalName));
}

} // namespace qvsdo
