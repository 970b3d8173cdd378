/*
 * Sends clock settings to the device from three rules. Each reads its inputs through accessors and
 * makes at most one device call per resolution. Two of them may return without a call, depending
 * on their inputs; the exported clock rule also remembers whether it has committed before.
 */
#include "qvsdo/ClockingBuilders.h"

#include <cstdint>

namespace qvsdo {

namespace {
std::uint32_t code(ClockingTerminal terminal) {
    return static_cast<std::uint32_t>(terminal);
}
} // namespace

ExportedReferenceClockBuilder::ExportedReferenceClockBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<ClockingTerminal>& terminalObject)
    : BuilderBase(&root, "ExportedReferenceClockBuilder"), hardware(hardware_),
      terminal(getDependencyEnabled(), terminalObject) {}

void ExportedReferenceClockBuilder::resolve() {
    const ClockingTerminal t = terminal.read();
    // Starting with NoSource makes no call. After a real terminal was committed, NoSource no
    // longer returns here and is sent like any other terminal.
    if (!programmed && t == ClockingTerminal::NoSource)
        return;
    hardware->commitExportedReferenceClock(code(t));
    // Set after the call, so an exception from the device leaves the flag as it was.
    programmed = true;
}

AbsoluteSampleClockOffsetCommitBuilder::AbsoluteSampleClockOffsetCommitBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<double>& offsetObject,
    midt::CoercedReaderRecruiterInterface<ClockingTerminal>& terminalObject,
    midt::CoercedReaderRecruiterInterface<bool>& skipObject)
    : BuilderBase(&root, "Absolute Sample Clock Offset Commit Builder"), hardware(hardware_),
      offset(getDependencyEnabled(), offsetObject),
      terminal(getDependencyEnabled(), terminalObject), skip(getDependencyEnabled(), skipObject) {}

void AbsoluteSampleClockOffsetCommitBuilder::resolve() {
    // Tested first: when skipping, neither the terminal nor the offset is read.
    if (skip.read())
        return;
    if (terminal.read() == ClockingTerminal::NoSource)
        return;
    hardware->commitPhaseDacAdjustment(true, offset.read());
}

// Built on InvalidatableBuilder, so the owner can request another commit through invalidate() even
// though no input changed.
ClockingCommitBuilder::ClockingCommitBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<ClockingTerminal>& firstTerminalObject,
    midt::CoercedReaderRecruiterInterface<double>& firstRateObject,
    midt::CoercedReaderRecruiterInterface<ClockingTerminal>& secondTerminalObject,
    midt::CoercedReaderRecruiterInterface<double>& secondRateObject)
    : InvalidatableBuilder(&root, "Clocking Commit Builder"), hardware(hardware_),
      firstTerminal(getDependencyEnabled(), firstTerminalObject),
      firstRate(getDependencyEnabled(), firstRateObject),
      secondTerminal(getDependencyEnabled(), secondTerminalObject),
      secondRate(getDependencyEnabled(), secondRateObject) {}

void ClockingCommitBuilder::resolve() {
    const ClockingTerminal first = firstTerminal.read();
    const double rate1 = firstRate.read();
    const ClockingTerminal second = secondTerminal.read();
    const double rate2 = secondRate.read();
    // Both terminals come first, then both rates, whereas the reads above go pair by pair.
    hardware->commitClocking(code(first), code(second), rate1, rate2);
}

} // namespace qvsdo
