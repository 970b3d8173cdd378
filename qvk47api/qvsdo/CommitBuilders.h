// Rules that hand settled settings to the device in one call each, and the
// verify rules that feed the simulation and the Synx holdoff. They check and
// coerce nothing: verification did that. A device error passes out unchanged.
#pragma once

#include <boost/optional.hpp>

#include <cstdint>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

struct TriggerNodes;

/// Records, samples per record (pretrigger plus posttrigger), pretrigger,
/// whether the records must fit the memory, the channel mask (channel 0 when
/// empty) and the record padding.
class RecordsCommitBuilder : public midt::BuilderBase {
public:
    RecordsCommitBuilder(midt::Dependency& root, HardwareInterface* hardware,
                         midt::CoercedReaderRecruiterInterface<uint64_t>& recordsObject,
                         midt::CoercedReaderRecruiterInterface<uint64_t>& pretriggerObject,
                         midt::CoercedReaderRecruiterInterface<uint64_t>& posttriggerObject,
                         midt::CoercedReaderRecruiterInterface<bool>& recordsBeyondMemoryObject,
                         midt::CoercedReaderRecruiterInterface<ChannelSet>& channelsObject,
                         midt::CoercedReaderRecruiterInterface<uint64_t>& paddingObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<uint64_t> records;
    midt::CoercedReaderAccessor<uint64_t> pretrigger;
    midt::CoercedReaderAccessor<uint64_t> posttrigger;
    midt::CoercedReaderAccessor<bool> recordsBeyondMemory;
    midt::CoercedReaderAccessor<ChannelSet> channels;
    midt::CoercedReaderAccessor<uint64_t> padding;
};

/// The reference trigger from the trigger nodes. The level words are the
/// trigger codes times 2^32 - 1, the form the device takes; the condition is
/// the slope (positive when none), or for a window trigger the window code.
class ReferenceTriggerCommitBuilder : public midt::BuilderBase {
public:
    ReferenceTriggerCommitBuilder(midt::Dependency& root, HardwareInterface* hardware,
                                  TriggerNodes& nodes);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<TriggerType> type;
    midt::CoercedReaderAccessor<boost::optional<TriggerSlope>> slope;
    midt::CoercedReaderAccessor<boost::optional<TriggerWindowMode>> windowMode;
    midt::CoercedReaderAccessor<int32_t> lowLevel;
    midt::CoercedReaderAccessor<int32_t> highLevel;
    midt::CoercedReaderAccessor<bool> highResolution;
    midt::CoercedReaderAccessor<uint32_t> analogChannel;
    midt::CoercedReaderAccessor<TriggerModifier> autoTrigger;
    midt::CoercedReaderAccessor<uint32_t> longWait;
    midt::CoercedReaderAccessor<uint32_t> shortWait;
    midt::CoercedReaderAccessor<TriggerCoupling> coupling;
};

class SynxTriggerCommitBuilder : public midt::BuilderBase {
public:
    SynxTriggerCommitBuilder(midt::Dependency& root, HardwareInterface* hardware,
                             midt::CoercedReaderRecruiterInterface<bool>& startIsSynxObject,
                             midt::CoercedReaderRecruiterInterface<bool>& startMasterObject,
                             midt::CoercedReaderRecruiterInterface<bool>& referenceIsSynxObject,
                             midt::CoercedReaderRecruiterInterface<bool>& referenceMasterObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<bool> startIsSynx;
    midt::CoercedReaderAccessor<bool> startMaster;
    midt::CoercedReaderAccessor<bool> referenceIsSynx;
    midt::CoercedReaderAccessor<bool> referenceMaster;
};

/// Hands resolution, noise level and simulated memory size to the device
/// whenever one of them changed (a real device ignores them).
class SimulationBuilder : public midt::BuilderBase {
public:
    SimulationBuilder(midt::Dependency& root, HardwareInterface* hardware,
                      midt::CoercedReaderRecruiterInterface<int32_t>& resolutionObject,
                      midt::CoercedReaderRecruiterInterface<double>& noiseObject,
                      midt::CoercedReaderRecruiterInterface<int64_t>& memorySizeObject);
    void resolve() override;

private:
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<int32_t> resolution;
    midt::CoercedReaderAccessor<double> noise;
    midt::CoercedReaderAccessor<int64_t> memorySize;
};

/// The Synx start-to-reference holdoff: at least the time one record with its
/// dead time and the ready-for-reference delay takes, else the trigger holdoff.
class SynxRefToRefHoldoffBuilder : public midt::BuilderBase {
public:
    SynxRefToRefHoldoffBuilder(
        midt::Dependency& root, midt::CoercedReaderRecruiterInterface<double>& sampleRateObject,
        midt::CoercedReaderRecruiterInterface<double>& fpgaClockRateObject,
        midt::CoercedReaderRecruiterInterface<double>& triggerHoldoffObject,
        midt::CoercedReaderRecruiterInterface<uint64_t>& pretriggerObject,
        midt::CoercedReaderRecruiterInterface<uint64_t>& posttriggerObject,
        midt::CoercedReaderRecruiterInterface<uint32_t>& readyForRefCyclesObject,
        midt::CoercedReaderRecruiterInterface<uint32_t>& deadTimeCyclesObject,
        midt::CoercedWriterAttributeRecruiterInterface<double>& holdoffObject, int32_t channelCount,
        midt::CoercedReaderRecruiterInterface<int32_t>& samplesPerCycleObject,
        midt::CoercedReaderRecruiterInterface<uint32_t>& interleaveFactorObject);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<double> sampleRate;
    midt::CoercedReaderAccessor<double> fpgaClockRate;
    midt::CoercedReaderAccessor<double> triggerHoldoff;
    midt::CoercedReaderAccessor<uint64_t> pretrigger;
    midt::CoercedReaderAccessor<uint64_t> posttrigger;
    midt::CoercedReaderAccessor<uint32_t> readyForRefCycles;
    midt::CoercedReaderAccessor<uint32_t> deadTimeCycles;
    midt::AttributeCoercedWriterAccessor<double> holdoff;
    int32_t channelCount;
    midt::CoercedReaderAccessor<int32_t> samplesPerCycle;
    midt::CoercedReaderAccessor<uint32_t> interleaveFactor;
};

} // namespace qvsdo
