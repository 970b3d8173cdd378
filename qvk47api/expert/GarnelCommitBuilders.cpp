/*
 * Hands resolved channel, interleaving and trigger settings to the hardware. A resolve method
 * reads its nodes, converts enums and sets to plain integers, and makes one call on the hardware
 * interface; it writes no node, so that call is its whole effect. The builders do not check the
 * values they pass, so limits have to be enforced before these run.
 */
#include "expert/GarnelCommitBuilders.h"

#include "qvsdo/expert/ExpertNodes.h"

namespace qvK47API {

// The hardware pointer is not owned and is used without a null test, so it must outlive the
// builder. The channel number is fixed here and not compared with settings, so the caller must
// pass the nodes of that same channel.
OffsetDacCommitBuilder::OffsetDacCommitBuilder(
    midt::Dependency& root, GarnelHardwareInterface* hardware_, std::uint32_t channel_,
    qvsdo::CommitChannelNodes& settings,
    midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject)
    : BuilderBase(&root, "OffsetDacCommitBuilder"), hardware(hardware_), channel(channel_),
      impedance(getDependencyEnabled(), settings.impedance),
      range(getDependencyEnabled(), settings.verticalRange),
      offset(getDependencyEnabled(), settings.verticalOffset),
      coupling(getDependencyEnabled(), settings.coupling),
      tisFactor(getDependencyEnabled(), tisFactorObject) {}

void OffsetDacCommitBuilder::resolve() {
    const std::uint32_t factor = tisFactor.read();
    const qvsdo::VerticalCoupling c = coupling.read();
    const double o = offset.read();
    const double r = range.read();
    const double z = impedance.read();
    // Impedance, range and offset are all doubles, so swapping them would compile unnoticed. The
    // coupling goes out as its enumerator's number, so renumbering that enum changes what the
    // hardware call receives.
    hardware->commitOffsetDac(channel, static_cast<std::int32_t>(c),
                              static_cast<std::int32_t>(factor), z, r, o);
}

EqualizatonFilterCoefficientsCommitBuilder::EqualizatonFilterCoefficientsCommitBuilder(
    midt::Dependency& root, GarnelHardwareInterface* hardware_, std::uint32_t channel_,
    qvsdo::CommitChannelNodes& settings,
    midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject)
    : BuilderBase(&root, "EqualizatonFilterCoefficientsCommitBuilder"), hardware(hardware_),
      channel(channel_), impedance(getDependencyEnabled(), settings.impedance),
      range(getDependencyEnabled(), settings.verticalRange),
      bandwidth(getDependencyEnabled(), settings.bandwidth),
      tisFactor(getDependencyEnabled(), tisFactorObject) {}

// The coefficients are chosen by bandwidth where the offset commit uses offset and coupling;
// factor, impedance and range go into both calls, so a change of one of these concerns both
// commits.
void EqualizatonFilterCoefficientsCommitBuilder::resolve() {
    const std::uint32_t factor = tisFactor.read();
    const double bw = bandwidth.read();
    const double r = range.read();
    const double z = impedance.read();
    hardware->commitEqualizationFilterCoefficients(channel, static_cast<std::int32_t>(factor), z, r,
                                                   bw);
}

TisSettingsCommitBuilder::TisSettingsCommitBuilder(
    midt::Dependency& root, GarnelHardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<qvsdo::ChannelSet>& enabledChannelsObject,
    midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject)
    : BuilderBase(&root, "TisSettingsCommitBuilder"), hardware(hardware_),
      enabledChannels(getDependencyEnabled(), enabledChannelsObject),
      tisFactor(getDependencyEnabled(), tisFactorObject) {}

// Bit i of the mask stands for channel i: channels 0 and 1 give 3, channel 1 alone gives 2, and an
// empty set ends up as 1.
void TisSettingsCommitBuilder::resolve() {
    std::uint32_t mask = static_cast<std::uint32_t>(enabledChannels.read().to_ulong());
    const std::uint32_t factor = tisFactor.read();
    // With none enabled the device acquires channel 0 (as the records commit
    // counts it): its converters are set up for channel 0 alone.
    if (mask == 0)
        mask = 1;
    hardware->commitTisSettings(static_cast<std::int32_t>(factor), mask);
}

TimeQualifiedTriggerSettingsCommitBuilder::TimeQualifiedTriggerSettingsCommitBuilder(
    midt::Dependency& root, GarnelHardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<boost::optional<qvsdo::DataTriggerTimeQualifier>>&
        conditionObject,
    midt::CoercedReaderRecruiterInterface<std::uint64_t>& minimumSamplesObject,
    midt::CoercedReaderRecruiterInterface<std::uint64_t>& maximumSamplesObject)
    : BuilderBase(&root, "TimeQualifiedTriggerSettingsCommitBuilder"), hardware(hardware_),
      condition(getDependencyEnabled(), conditionObject),
      minimumSamples(getDependencyEnabled(), minimumSamplesObject),
      maximumSamples(getDependencyEnabled(), maximumSamplesObject) {}

void TimeQualifiedTriggerSettingsCommitBuilder::resolve() {
    const std::uint64_t maximum = maximumSamples.read();
    const std::uint64_t minimum = minimumSamples.read();
    const boost::optional<qvsdo::DataTriggerTimeQualifier> c = condition.read();
    // An empty optional is sent as None, so the call is made even without a condition, and the two
    // sample limits go along as read. The minimum comes before the maximum; both have the same
    // type, so a swap would not be caught by the compiler.
    hardware->commitTimeQualifiedTriggerSettings(c.value_or(qvsdo::DataTriggerTimeQualifier::None),
                                                 minimum, maximum);
}

} // namespace qvK47API
