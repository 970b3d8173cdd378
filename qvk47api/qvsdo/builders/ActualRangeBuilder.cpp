/*
 * Turns the range and offset the device reports for a channel into the input interval at the
 * probe. The constructor binds one accessor to each input node and one to the output; resolve
 * reads the inputs, asks the hardware once and writes the interval.
 */
#include "qvsdo/builders/ActualRangeBuilder.h"

#include "qvsdo/expert/ExpertNodes.h"

namespace qvsdo {

ActualRangeBuilder::ActualRangeBuilder(
    midt::Dependency& root, std::uint32_t channel_, HardwareInterface* hardware_,
    CommitChannelNodes& settings,
    midt::CoercedReaderRecruiterInterface<double>& probeAttenuationObject,
    midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject,
    midt::CoercedWriterRecruiterInterface<Interval>& outputObject)
    : BuilderBase(&root, "ActualRangeBuilder"), channel(channel_), hardware(hardware_),
      impedance(getDependencyEnabled(), settings.impedance),
      range(getDependencyEnabled(), settings.verticalRange),
      offset(getDependencyEnabled(), settings.verticalOffset),
      bandwidth(getDependencyEnabled(), settings.bandwidth),
      coupling(getDependencyEnabled(), settings.coupling),
      digitalCorrectionEnabled(getDependencyEnabled(), settings.digitalCorrectionEnabled),
      digitalRangeAdjust(getDependencyEnabled(), settings.digitalRangeAdjust),
      probeAttenuation(getDependencyEnabled(), probeAttenuationObject),
      tisFactor(getDependencyEnabled(), tisFactorObject),
      output(getDependencyEnabled(), outputObject) {}

// If the hardware call throws, the write at the end is not reached and no new interval is stored.
void ActualRangeBuilder::resolve() {
    const double adjust = digitalRangeAdjust.read();
    const bool corrected = digitalCorrectionEnabled.read();
    const std::uint32_t factor = tisFactor.read();
    const VerticalCoupling c = coupling.read();
    const double bw = bandwidth.read();
    const double o = offset.read();
    const double r = range.read();
    const double z = impedance.read();
    // These values stand if the call returns without filling them in, giving an interval from
    // minus to plus the probe attenuation.
    double actualRange = 1.0;
    double actualOffset = 0.0;
    // The last five arguments are all doubles, so a wrong order would still compile: impedance,
    // range, offset, bandwidth, adjust.
    hardware->getActualRange(channel, static_cast<std::int32_t>(c), factor, corrected ? 1 : 0,
                             &actualRange, &actualOffset, z, r, o, bw, adjust);
    // The range counts as a half-width around the offset. With attenuation 10, range 1.0 and
    // offset 0.5 the scaled values are 10 and 5, and the interval is [-5, 15].
    const double scaledRange = probeAttenuation.read() * actualRange;
    const double scaledOffset = probeAttenuation.read() * actualOffset;
    output.write(Interval{scaledOffset - scaledRange, scaledOffset + scaledRange});
}

} // namespace qvsdo
