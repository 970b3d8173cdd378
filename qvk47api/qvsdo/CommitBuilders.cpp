/*
 * Passes settled acquisition, trigger and simulation settings to the device, and computes one
 * holdoff value that goes back into the graph instead. The four committing rules read their inputs
 * into locals, convert them where the device wants another form, and finish with a single hardware
 * call. The holdoff rule has no hardware pointer; its result leaves through an attribute writer.
 */
#include "qvsdo/CommitBuilders.h"

#include "qvsdo/expert/ExpertNodes.h"

namespace qvsdo {

RecordsCommitBuilder::RecordsCommitBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<uint64_t>& recordsObject,
    midt::CoercedReaderRecruiterInterface<uint64_t>& pretriggerObject,
    midt::CoercedReaderRecruiterInterface<uint64_t>& posttriggerObject,
    midt::CoercedReaderRecruiterInterface<bool>& recordsBeyondMemoryObject,
    midt::CoercedReaderRecruiterInterface<ChannelSet>& channelsObject,
    midt::CoercedReaderRecruiterInterface<uint64_t>& paddingObject)
    : BuilderBase(&root, "RecordsCommitBuilder"), hardware(hardware_),
      records(getDependencyEnabled(), recordsObject),
      pretrigger(getDependencyEnabled(), pretriggerObject),
      posttrigger(getDependencyEnabled(), posttriggerObject),
      recordsBeyondMemory(getDependencyEnabled(), recordsBeyondMemoryObject),
      channels(getDependencyEnabled(), channelsObject),
      padding(getDependencyEnabled(), paddingObject) {}

// The device gets the record length, not the posttrigger count: pretrigger 100 and posttrigger 900
// are sent as 1000 samples with 100 before the trigger.
void RecordsCommitBuilder::resolve() {
    const uint64_t n = records.read();
    const uint64_t pre = pretrigger.read();
    const uint64_t post = posttrigger.read();
    // The sense is inverted here: the node says records may exceed the memory, the device argument
    // says they must fit.
    const bool limitToMemory = !recordsBeyondMemory.read();
    // ChannelSet holds 32 bits, so the conversion loses nothing. Channels 0 and 2 give mask 5.
    uint32_t mask = static_cast<uint32_t>(channels.read().to_ulong());
    if (mask == 0)
        mask = 1; // the device acquires at least channel 0
    const uint64_t pad = padding.read();
    hardware->commitRecords(n, pre + post, pre, limitToMemory, mask, pad);
}

// Takes every input from the one TriggerNodes group. The nodes are bound by reference, so they
// have to outlive this rule.
ReferenceTriggerCommitBuilder::ReferenceTriggerCommitBuilder(midt::Dependency& root,
                                                             HardwareInterface* hardware_,
                                                             TriggerNodes& nodes)
    : BuilderBase(&root, "ReferenceTriggerCommitBuilder"), hardware(hardware_),
      type(getDependencyEnabled(), nodes.triggerType),
      slope(getDependencyEnabled(), nodes.triggerSlope),
      windowMode(getDependencyEnabled(), nodes.windowMode),
      lowLevel(getDependencyEnabled(), nodes.triggerLowLevel),
      highLevel(getDependencyEnabled(), nodes.triggerHighLevel),
      highResolution(getDependencyEnabled(), nodes.highResolutionTrigger),
      analogChannel(getDependencyEnabled(), nodes.analogTriggerChannel),
      autoTrigger(getDependencyEnabled(), nodes.autoTrigger),
      longWait(getDependencyEnabled(), nodes.autoTriggerLongWait),
      shortWait(getDependencyEnabled(), nodes.autoTriggerShortWait),
      coupling(getDependencyEnabled(), nodes.triggerCoupling) {}

void ReferenceTriggerCommitBuilder::resolve() {
    // 2^32 - 1, not 2^32: the device's level format.
    constexpr int64_t kLevelScale = 4294967295LL;
    // Widened to 64 bits before multiplying, since the product exceeds 32 bits for most codes:
    // code 2 gives 8589934590. Every 32-bit code fits the signed 64-bit result. Negative levels
    // reach the device as their two's complement bit pattern through the unsigned casts in the
    // call.
    const int64_t high = static_cast<int64_t>(highLevel.read()) * kLevelScale;
    const int64_t low = static_cast<int64_t>(lowLevel.read()) * kLevelScale;

    const boost::optional<TriggerSlope> s = slope.read();
    int32_t condition = s ? static_cast<int32_t>(*s) : 1;
    // A window trigger replaces the slope condition entirely, so the slope has no effect for this
    // type.
    if (type.read() == TriggerType::Window) {
        const boost::optional<TriggerWindowMode> mode = windowMode.read();
        const int32_t m = mode ? static_cast<int32_t>(*mode) : 0;
        // Mode 0 or no mode gives condition 0, mode 1 gives 1, and any other mode gives 3; a mode
        // of 2 is therefore sent as 3, not 2.
        condition = m == 0 ? 0 : m == 1 ? 1 : 3;
    }

    const TriggerCoupling c = coupling.read();
    const uint32_t shortCycles = shortWait.read();
    const uint32_t longCycles = longWait.read();
    const TriggerModifier modifier = autoTrigger.read();
    const bool hr = highResolution.read();
    const TriggerType t = type.read();
    const uint32_t channel = analogChannel.read();
    // The order matters in two places where the types cannot reveal a swap: the high level goes
    // before the low level, and the long wait before the short wait.
    hardware->commitReferenceTrigger(static_cast<int32_t>(channel), static_cast<int32_t>(t),
                                     static_cast<uint64_t>(high), static_cast<uint64_t>(low),
                                     hr ? 1 : 0, condition, static_cast<int32_t>(modifier),
                                     static_cast<int32_t>(longCycles),
                                     static_cast<int32_t>(shortCycles), static_cast<int32_t>(c));
}

SynxTriggerCommitBuilder::SynxTriggerCommitBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<bool>& startIsSynxObject,
    midt::CoercedReaderRecruiterInterface<bool>& startMasterObject,
    midt::CoercedReaderRecruiterInterface<bool>& referenceIsSynxObject,
    midt::CoercedReaderRecruiterInterface<bool>& referenceMasterObject)
    : BuilderBase(&root, "Synx Trigger Commit Builder"), hardware(hardware_),
      startIsSynx(getDependencyEnabled(), startIsSynxObject),
      startMaster(getDependencyEnabled(), startMasterObject),
      referenceIsSynx(getDependencyEnabled(), referenceIsSynxObject),
      referenceMaster(getDependencyEnabled(), referenceMasterObject) {}

void SynxTriggerCommitBuilder::resolve() {
    const bool refMaster = referenceMaster.read();
    const bool refSynx = referenceIsSynx.read();
    const bool startM = startMaster.read();
    const bool startSynx = startIsSynx.read();
    // Four bools in a row: the start pair, then the reference pair, each with the Synx flag before
    // the master flag. The reads above run in the opposite order.
    hardware->commitSynxTrigger(startSynx, startM, refSynx, refMaster);
}

SimulationBuilder::SimulationBuilder(
    midt::Dependency& root, HardwareInterface* hardware_,
    midt::CoercedReaderRecruiterInterface<int32_t>& resolutionObject,
    midt::CoercedReaderRecruiterInterface<double>& noiseObject,
    midt::CoercedReaderRecruiterInterface<int64_t>& memorySizeObject)
    : BuilderBase(&root, "Simulation Builder"), hardware(hardware_),
      resolution(getDependencyEnabled(), resolutionObject),
      noise(getDependencyEnabled(), noiseObject),
      memorySize(getDependencyEnabled(), memorySizeObject) {}

void SimulationBuilder::resolve() {
    const int32_t bits = resolution.read();
    const double level = noise.read();
    const int64_t size = memorySize.read();
    // The memory size is passed between resolution and noise level, unlike the constructor, which
    // takes it last.
    hardware->commitSimulation(bits, size, level);
}

// The channel count is a plain number fixed at construction, so unlike the other inputs it has no
// node that could trigger a new resolution.
SynxRefToRefHoldoffBuilder::SynxRefToRefHoldoffBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<double>& sampleRateObject,
    midt::CoercedReaderRecruiterInterface<double>& fpgaClockRateObject,
    midt::CoercedReaderRecruiterInterface<double>& triggerHoldoffObject,
    midt::CoercedReaderRecruiterInterface<uint64_t>& pretriggerObject,
    midt::CoercedReaderRecruiterInterface<uint64_t>& posttriggerObject,
    midt::CoercedReaderRecruiterInterface<uint32_t>& readyForRefCyclesObject,
    midt::CoercedReaderRecruiterInterface<uint32_t>& deadTimeCyclesObject,
    midt::CoercedWriterAttributeRecruiterInterface<double>& holdoffObject, int32_t channelCount_,
    midt::CoercedReaderRecruiterInterface<int32_t>& samplesPerCycleObject,
    midt::CoercedReaderRecruiterInterface<uint32_t>& interleaveFactorObject)
    : BuilderBase(&root, "Synx Start Trigger To Reference Trigger Holdoff Builder"),
      sampleRate(getDependencyEnabled(), sampleRateObject),
      fpgaClockRate(getDependencyEnabled(), fpgaClockRateObject),
      triggerHoldoff(getDependencyEnabled(), triggerHoldoffObject),
      pretrigger(getDependencyEnabled(), pretriggerObject),
      posttrigger(getDependencyEnabled(), posttriggerObject),
      readyForRefCycles(getDependencyEnabled(), readyForRefCyclesObject),
      deadTimeCycles(getDependencyEnabled(), deadTimeCyclesObject),
      holdoff(getDependencyEnabled(), holdoffObject), channelCount(channelCount_),
      samplesPerCycle(getDependencyEnabled(), samplesPerCycleObject),
      interleaveFactor(getDependencyEnabled(), interleaveFactorObject) {}

// Computes the duration of one record plus its two delays and writes the larger of that and the
// trigger holdoff. Both clock rates are divisors and must be nonzero for a meaningful time.
void SynxRefToRefHoldoffBuilder::resolve() {
    double result = triggerHoldoff.read();

    // The samples the FPGA delivers per clock cycle and enabled channel, in the
    // device's 32-bit arithmetic.
    uint32_t extra = 0;
    const uint32_t interleave = interleaveFactor.read();
    // A zero interleave factor would divide by zero, so extra stays 0 then. Otherwise the product
    // is formed first and the integer division truncates: 2 channels with 5 samples per cycle and
    // factor 4 give 10 / 4 = 2.
    if (interleave != 0)
        extra = static_cast<uint32_t>(channelCount) *
                static_cast<uint32_t>(samplesPerCycle.read()) / interleave;

    uint64_t pre = pretrigger.read();
    // The extra samples are added separately to each nonzero part, so a record with samples on
    // both sides of the trigger gets them twice, and an empty part stays empty.
    if (pre != 0)
        pre += extra;
    uint64_t post = posttrigger.read();
    if (post != 0)
        post += extra;

    // With 100 and 900 samples and extra 2, this is 1004 samples, or 1.004 ms at 1 MHz.
    double t = static_cast<double>(pre + post) / sampleRate.read();
    const double fpga = fpgaClockRate.read();
    // Cycle counts become seconds through the FPGA clock, not the sample rate: 50 dead-time and 50
    // ready cycles at 100 MHz add 1 microsecond, for 1.005 ms in all.
    t += static_cast<double>(deadTimeCycles.read()) / fpga;
    t += static_cast<double>(readyForRefCycles.read()) / fpga;
    // The trigger holdoff is the lower limit: with 2 ms requested, 2 ms is written; with 0
    // requested, the 1.005 ms is.
    if (t > result)
        result = t;
    holdoff.writeCoerced(result);
}

} // namespace qvsdo
