/*
 * Gathers seven settings of one channel and passes them to the device together. The constructor
 * binds a reader to each settings node, and resolve() reads them all before its single device
 * call.
 */
#include "qvsdo/ChannelCommitBuilder.h"

#include "qvsdo/expert/ExpertNodes.h"

namespace qvsdo {

// The hardware pointer is kept without ownership and used unchecked in resolve(), so it must be
// valid whenever the rule resolves.
ChannelCommitBuilder::ChannelCommitBuilder(midt::Dependency& root, std::uint32_t channel_,
                                           HardwareInterface* hardware_,
                                           CommitChannelNodes& settings)
    : BuilderBase(&root, "ChannelCommitBuilder"), channel(channel_), hardware(hardware_),
      impedance(getDependencyEnabled(), settings.impedance),
      range(getDependencyEnabled(), settings.verticalRange),
      offset(getDependencyEnabled(), settings.verticalOffset),
      bandwidth(getDependencyEnabled(), settings.bandwidth),
      coupling(getDependencyEnabled(), settings.coupling),
      digitalCorrectionEnabled(getDependencyEnabled(), settings.digitalCorrectionEnabled),
      digitalRangeAdjust(getDependencyEnabled(), settings.digitalRangeAdjust) {}

void ChannelCommitBuilder::resolve() {
    const double adjust = digitalRangeAdjust.read();
    const bool corrected = digitalCorrectionEnabled.read();
    const VerticalCoupling c = coupling.read();
    const double bw = bandwidth.read();
    const double o = offset.read();
    const double r = range.read();
    const double z = impedance.read();
    // The last five arguments are all doubles, so a changed order would compile; it is not the
    // order of the reads above.
    hardware->commitChannel(channel, static_cast<std::int32_t>(c), corrected ? 1 : 0, z, r, o, bw,
                            adjust);
}

} // namespace qvsdo
