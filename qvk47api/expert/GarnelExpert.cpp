// The family's rules in creation order: fifteen per channel, then twenty-seven for the
// device. A root visits its flagged rules in that order, so it decides which refusal
// surfaces first and in which order the family's commits reach the device.
#include "expert/GarnelExpert.h"

#include <utility>
#include <vector>

#include "dsi/builders/VectorChoiceBuilder.h"
#include "expert/GarnelBuilders.h"
#include "expert/GarnelCommitBuilders.h"
#include "midt/builders/DefaultEnforcer.h"
#include "qvsdo/ChannelCommitBuilder.h"
#include "qvsdo/ConstBuilder.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "qvsdo/builders/ActualRangeBuilder.h"
#include "qvsdo/builders/CableSenseBuilders.h"
#include "support/errorCodes.h"

namespace qvK47API {

namespace {

// One refusal code serves both the bool and the double settings that enforceDefault holds, so a
// caller cannot tell from the code alone which attribute was refused.
constexpr std::int32_t kDefaultEnforced = qverr::kErrorInvalidValue;
constexpr std::uint16_t kHealthPulseDisabled =
    static_cast<std::uint16_t>(qvsdo::CableSenseMode::Disabled);

// Given to the scope expert as a plain function pointer. The terminal name comes in by value and
// goes back unchanged, so names reach the routing code exactly as the session spelled them.
std::string unchangedTerminal(std::string terminal) {
    return terminal;
}

/// A rule that writes a value read once, at build.
template <class T>
void addConstant(qvsdo::BuilderGroup& root, T value,
                 midt::CoercedWriterRecruiterInterface<T>& target) {
    // The group takes over the raw pointer and deletes the rule later. T is deduced from both the
    // value and the target, so the two must agree exactly; a value of another arithmetic type
    // needs a cast at the call. The value is moved, which spares the list constants a second copy.
    root.addBuilder(new qvsdo::ConstBuilder<T>(root.getNode(), std::move(value), target));
}

// T cannot be deduced from Attribute, so each call names the value type itself, and it has to be
// the attribute's own.
template <class T, class Attribute>
void enforceDefault(qvsdo::BuilderGroup& root, Attribute& attribute) {
    root.addBuilder(
        new midt::DefaultEnforcerBuilder<T>(root.getNode(), attribute, kDefaultEnforced));
}

} // namespace

// The constructor is private, so sessions come through here. The constructor call is returned
// directly, without a named local, which lets the expert be built in the caller's storage.
GarnelExpert GarnelExpert::build(qvsdo::ScopeSessionAttributes* attributes,
                                 GarnelHardwareInterface* hardware,
                                 const DevCapsInterface* deviceCapabilities,
                                 rocout::RoCoSessionInterface* routeSession,
                                 const std::string& resourceDescriptor,
                                 const std::string& routingDeviceName, int sessionNumber) {
    return GarnelExpert(attributes, hardware, deviceCapabilities, routeSession, resourceDescriptor,
                        routingDeviceName, sessionNumber);
}

// The base is constructed first because the roots and nodes used below belong to it, and both
// pointers are set before the body since the two add functions read them. A device with two
// channels gets 2 x 15 + 27 = 57 family rules.
GarnelExpert::GarnelExpert(qvsdo::ScopeSessionAttributes* attributes,
                           GarnelHardwareInterface* hardware_,
                           const DevCapsInterface* deviceCapabilities_,
                           rocout::RoCoSessionInterface* routeSession,
                           const std::string& resourceDescriptor,
                           const std::string& routingDeviceName, int sessionNumber)
    : ScopeExpert(attributes, hardware_, routeSession, resourceDescriptor, routingDeviceName,
                  sessionNumber, &unchangedTerminal),
      hardware(hardware_), deviceCapabilities(deviceCapabilities_) {
    // A throw from here on leaves the rules already added to the roots, which the scope
    // expert's destructor deletes before the nodes they bind.
    for (std::size_t i = 0; i < attributes->channels.size(); ++i)
        addChannelRules(static_cast<std::uint32_t>(i));
    addDeviceRules();
}

GarnelExpert::~GarnelExpert() {
    // This body runs before the base destructor, so the rules are deleted while the nodes they are
    // bound to still exist.
    getCommitRoot().clear();
    getVerifyRoot().clear();
}

// The health pulses are written at each successful commit, whether or not a setting changed,
// because no rule tracks them.
void GarnelExpert::commit() {
    // This must come first: if it throws, the pulses are left as they were and the caller sees the
    // error of the settings commit.
    ScopeExpert::commit();
    if (!hardware->isSystemLevelHealthEnabled())
        return;
    // The session's on-demand CableSense operation is what turns a channel's pulse on.
    for (std::uint32_t channel = 0; channel < hardware->getNumberOfChannels(); ++channel)
        hardware->configureSystemLevelHealthPulse(channel, kHealthPulseDisabled);
}

// Adds twelve verify rules and three commit rules. The total is kept by hand in kChannelRules, so
// adding or removing a rule here means changing that constant too.
void GarnelExpert::addChannelRules(std::uint32_t channel) {
    qvsdo::ChannelAttributes& a = getAttributes()->channels[channel];
    qvsdo::IntermediateChannelNodes& in = getIntermediateNodes().channels[channel];
    qvsdo::CommitChannelNodes& settings = getCommitNodes().channels[channel];
    // This is the device's single node, not one per channel: each channel's rules read the same
    // factor, and a change of it concerns the commits of all channels.
    midt::IntermediateNode<std::uint32_t>& tisFactor = getIntermediateNodes().tisFactor;
    const DevCapsInterface* caps = deviceCapabilities;
    qvsdo::BuilderGroup& v = getVerifyRoot();
    qvsdo::BuilderGroup& c = getCommitRoot();

    // The limits follow the settled values in the commit nodes, not the raw attributes. Maximum
    // offset depends on range and impedance, the allowed ranges on impedance alone, so an
    // impedance change affects both.
    v.addBuilder(new MaximumOffsetBuilder(v.getNode(), caps, settings.verticalRange,
                                          settings.impedance, in.maximumOffset));
    v.addBuilder(
        new AllowedRangesBuilder(v.getNode(), caps, settings.impedance, in.allowedVerticalRanges));
    addConstant(v, caps->getAllowedInputImpedances(), in.allowedImpedances);
    addConstant(v, caps->getAllowedBandwidths(), in.allowedBandwidths);
    addConstant(v, caps->getDefaultBandwidth(), in.defaultBandwidth);
    addConstant(v, caps->getDatapathResolutionInBits(), in.datapathResolution);
    enforceDefault<double>(v, a.highPassFilterFrequency);
    enforceDefault<bool>(v, a.interleavingOffsetCorrectionEnabled);
    // Read from the hardware once per channel and written straight to the attribute, so later
    // reads of the attribute do not touch the device.
    addConstant(v, hardware->getSystemLevelHealthVoltageLevel(channel), a.cableSenseVoltage);
    // The attribute is both the request and the result. The list of choices is a device-wide node,
    // filled by a constant rule in addDeviceRules, so the channels share one list.
    v.addBuilder(new dsi::VectorChoiceBuilder<qvsdo::CableSenseMode>(
        v.getNode(), a.cableSenseMode, getIntermediateNodes().allowedCableSenseModes,
        a.cableSenseMode));
    v.addBuilder(new qvsdo::CableSenseModeBuilder(v.getNode(), a.cableSenseMode, a.inputImpedance));
    v.addBuilder(new qvsdo::ActualRangeBuilder(v.getNode(), channel, hardware, settings,
                                               in.probeAttenuation, tisFactor, in.actualRange));

    // The three commit rules share the settings but bind different parts of them. A new offset
    // flags the offset DAC rule and not the equalization rule; a new bandwidth does the reverse;
    // range, impedance and the TIS factor concern both.
    c.addBuilder(new OffsetDacCommitBuilder(c.getNode(), hardware, channel, settings, tisFactor));
    c.addBuilder(new EqualizatonFilterCoefficientsCommitBuilder(c.getNode(), hardware, channel,
                                                                settings, tisFactor));
    c.addBuilder(new qvsdo::ChannelCommitBuilder(c.getNode(), channel, hardware, settings));
}

// Adds twenty-five verify rules and two commit rules, matching kDeviceRules. They come after the
// rules of every channel, so a refusal by a channel rule surfaces before one from here.
void GarnelExpert::addDeviceRules() {
    qvsdo::ScopeSessionAttributes& a = *getAttributes();
    qvsdo::IntermediateNodes& in = getIntermediateNodes();
    qvsdo::CommitNodes& cn = getCommitNodes();
    qvsdo::TriggerNodes& tn = cn.trigger;
    const DevCapsInterface* caps = deviceCapabilities;
    qvsdo::BuilderGroup& v = getVerifyRoot();
    qvsdo::BuilderGroup& c = getCommitRoot();
    midt::Dependency& vn = v.getNode();

    enforceDefault<bool>(v, a.device.skipOffsetSettlingTime);
    enforceDefault<bool>(v, a.device.freezeAdcInterleavingEngine);
    // The cast makes the value's type match the int node; without it addConstant would deduce two
    // different types and not compile.
    addConstant(v, static_cast<int>(caps->getSampleClockToFpgaClockRatio()),
                in.sampleClockToFpgaClockRatio);
    addConstant(v, caps->getOnboardSampleClockRate(), in.onboardSampleClockRate);
    addConstant(v,
                qvsdo::Interval{caps->getMinimumExternalSampleClockRate(),
                                caps->getMaximumExternalSampleClockRate()},
                in.externalClockRateRange);
    // The TIS factor node is bound here, and the next four rules take the same node, so they stay
    // behind this one.
    v.addBuilder(new TimeInterleavedSamplingBuilder(vn, caps, a.minSampleRate, cn.interleaveFactor,
                                                    in.userRequestedSampleRate, in.tisFactor));
    v.addBuilder(new ValidateTisTriggerSource(vn, tn.triggerType, tn.analogTriggerChannel,
                                              cn.enabledChannelMask, in.tisFactor));
    v.addBuilder(new AdcSampleRateBuilder(vn, cn.sampleClockRate, in.tisFactor, in.adcSampleRate));
    v.addBuilder(new SamplesPerFpgaClockCyclePerChannelBuilder(
        vn, caps, in.tisFactor, in.samplesPerFpgaClockCyclePerChannel));
    v.addBuilder(new SynxDivisorIncrementBuilder(vn, in.tisFactor, a.synx.internal6469));
    addConstant(v, caps->getAnalogDelayForBandwidth(), in.analogDelayForBandwidth);
    const double connectorDelay = caps->getIoConnectorAnalogDelay();
    // The node holds the model's share plus the share read from the hardware, summed once at
    // build. A failed read throws out of the constructor.
    addConstant(v, connectorDelay + hardware->readIoConnectorDelay(), in.ioConnectorAnalogDelay);
    // addConstant converts nothing, so the capabilities must already deliver each of these times
    // in the unit its node expects.
    addConstant(v, caps->getTriggerInterpolatorRearmTime(), in.triggerInterpolatorRearmCycles);
    addConstant(v, caps->getMinimumReferenceToReferenceHoldoff(), in.minimumRefToRefHoldoffCycles);
    addConstant(v, caps->getLastPretriggerSampleToReadyForReferenceTime(),
                in.lastPretriggerSampleToReadyForRefCycles);
    addConstant(v, caps->getDeadTimeBetweenRecords(), in.deadTimeBetweenRecordsCycles);
    addConstant(v, caps->getMinimumStartToReferenceHoldoff(), in.minimumStartToRefHoldoff);
    addConstant(v, caps->getAllowedReferenceClockDestinations(),
                in.allowedReferenceClockDestinations);
    addConstant(v, caps->getAllowedReferenceClockSources(), in.allowedReferenceClockSources);
    addConstant(v, caps->getAllowedSampleClockSources(), in.allowedSampleClockSources);
    addConstant(v, caps->getAllowedSampleClockDestinations(), in.allowedSampleClockDestinations);
    addConstant(v, caps->getAllowedCableSenseModes(), in.allowedCableSenseModes);
    addConstant(v, caps->getAllowedTriggerCouplings(), in.allowedTriggerCouplings);
    addConstant(v, caps->getDefaultTriggerHysteresisFraction(),
                in.defaultTriggerHysteresisFraction);
    v.addBuilder(new MaxRecordsBuilder(vn, caps, a.horzNumRecords, cn.numberOfRecords,
                                       a.allowMoreRecordsThanMemory));

    // Created after the channel commits: when everything is flagged, the offset DACs and filters
    // of all channels are programmed before the interleaving settings, and the time qualifier
    // follows last.
    c.addBuilder(
        new TisSettingsCommitBuilder(c.getNode(), hardware, cn.enabledChannelMask, in.tisFactor));
    c.addBuilder(new TimeQualifiedTriggerSettingsCommitBuilder(
        c.getNode(), hardware, tn.timeQualifierCondition, tn.timeQualifierMinimumSamples,
        tn.timeQualifierMaximumSamples));
}

} // namespace qvK47API
