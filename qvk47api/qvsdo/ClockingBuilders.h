// Commit rules that program the clock settings of the device.
#pragma once

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

/// Programs the exported reference clock. Until something was programmed, "no source"
/// programs nothing; from then on every resolution programs the terminal, "no source"
/// included, so that turning the export off reaches the device.
class ExportedReferenceClockBuilder : public midt::BuilderBase {
public:
    ExportedReferenceClockBuilder(
        midt::Dependency& root, HardwareInterface* hardware,
        midt::CoercedReaderRecruiterInterface<ClockingTerminal>& terminalObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<ClockingTerminal> terminal;
    bool programmed = false; // set only after the device accepted a terminal
};

/// Programs the absolute sample clock offset unless told to skip it or no reference
/// clock source is selected.
class AbsoluteSampleClockOffsetCommitBuilder : public midt::BuilderBase {
public:
    AbsoluteSampleClockOffsetCommitBuilder(
        midt::Dependency& root, HardwareInterface* hardware,
        midt::CoercedReaderRecruiterInterface<double>& offsetObject,
        midt::CoercedReaderRecruiterInterface<ClockingTerminal>& terminalObject,
        midt::CoercedReaderRecruiterInterface<bool>& skipObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<double> offset;
    midt::CoercedReaderAccessor<ClockingTerminal> terminal;
    midt::CoercedReaderAccessor<bool> skip;
};

/// A rule its owner can mark for resolution again when the device lost what it committed.
class InvalidatableBuilder : public midt::BuilderBase {
public:
    using BuilderBase::BuilderBase;
    void invalidate() { getDependency()->markResolveRequired(); }
};

/// Programs the clocking: the device takes (first terminal, second terminal, first rate,
/// second rate), the first terminal being the reference clock source.
class ClockingCommitBuilder : public InvalidatableBuilder {
public:
    ClockingCommitBuilder(
        midt::Dependency& root, HardwareInterface* hardware,
        midt::CoercedReaderRecruiterInterface<ClockingTerminal>& firstTerminalObject,
        midt::CoercedReaderRecruiterInterface<double>& firstRateObject,
        midt::CoercedReaderRecruiterInterface<ClockingTerminal>& secondTerminalObject,
        midt::CoercedReaderRecruiterInterface<double>& secondRateObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<ClockingTerminal> firstTerminal;
    midt::CoercedReaderAccessor<double> firstRate;
    midt::CoercedReaderAccessor<ClockingTerminal> secondTerminal;
    midt::CoercedReaderAccessor<double> secondRate;
};

} // namespace qvsdo
