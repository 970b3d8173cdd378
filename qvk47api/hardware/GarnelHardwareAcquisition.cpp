// Acquisition operations of the real hardware: record settings, arming, starting and
// stopping, progress and the device status words an acquisition depends on.
#include <sched.h>

#include <bit>

#include "devcaps/DevCapsInterface.h"
#include "hardware/GarnelHardware.h"
#include "hardware/SyncEngine.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "support/qvapal_clock.h"

namespace qvK47API {
namespace {

constexpr std::uint32_t kQueryStatusFifoCapacity = 10000;
constexpr std::uint32_t kTimestampsPerRecord = 4;
// One second in nanoseconds: 1000 ms times 1,000,000 ns. It caps the polling in
// prepareForInitiate, so an engine that never reports done cannot hang the caller.
constexpr std::int64_t kArmWaitNs = 1000 * 1000000LL;
// Half a second, spent in initiate only when an overload is still reported after it has been
// cleared.
constexpr std::uint64_t kOverloadSettleNs = 500 * 1000000ULL;
// Slot of synxChangeMarkers shared by both PLL queries and getDeviceStatus, so the marker tells
// that a PLL was seen unlocked but not which one.
constexpr std::size_t kSynxMarkerPll = 1;

// Bytes of the device status.
constexpr std::size_t kFrontEndNotAlive = 0;
// An index into the five bytes from readDeviceStatus, not a bit mask. A byte other than zero means
// the condition holds.
constexpr std::size_t kLmkPllUnlocked = 1;
constexpr std::size_t kDataClockPllUnlocked = 2;
constexpr std::size_t kRecommitRequired = 3;

} // namespace

void GarnelHardware::configureAcquisition(
    std::uint64_t numberOfRecords, std::uint64_t pretriggerSamples, std::uint64_t numberOfSamples,
    std::uint32_t channelDivisor, std::uint64_t extraSamplesPerRecord, std::int32_t,
    std::uint64_t& longestRecordThatFits, std::uint64_t& recordsThatFit,
    std::uint64_t& coercedNumberOfSamples, std::uint64_t& coercedPretriggerSamples) {
    // The engine takes numberOfSamples before pretriggerSamples, the reverse of this method's own
    // order. Both are 64-bit unsigned, so swapping them would compile without complaint. The four
    // trailing pointers let the engine write its limits and coerced values straight into the
    // caller's references.
    acquisition->configure(true, true, numberOfRecords, numberOfSamples, pretriggerSamples,
                           extraSamplesPerRecord, true, 0, kQueryStatusFifoCapacity, channelDivisor,
                           false, nullptr, nullptr, nullptr, &recordsThatFit,
                           &longestRecordThatFits, &coercedNumberOfSamples,
                           &coercedPretriggerSamples);
}

std::uint64_t GarnelHardware::getMemorySize() {
    return acquisition->calculateSettings();
}

// The module gets its channel settings first and the engine its records second. If either request
// throws, channelEnable and the engine's records keep their previous state.
void GarnelHardware::commitRecords(std::uint64_t numberOfRecords, std::uint64_t recordLength,
                                   std::uint64_t pretriggerSamples, bool recordsMustFit,
                                   std::uint32_t enabledChannelMask,
                                   std::uint64_t recordPaddingSamples) {
    // The record carries both the channel count and the mask: mask 0b11 gives count 2 and mask 3,
    // mask 0b10 gives count 1 and mask 2. The option is taken over from the cached record because
    // the caller does not supply it.
    const ChannelEnableRecord record{static_cast<std::uint16_t>(std::popcount(enabledChannelMask)),
                                     static_cast<std::uint16_t>(enabledChannelMask),
                                     channelEnable.option};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setChannelEnableSettings(record, s); });
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->commitSettings(s); });
    // Cached only after the settings were committed, because the overload checks use this mask to
    // decide which channels count as enabled.
    channelEnable = record;
    commitEngineRecords(
        {numberOfRecords, recordLength, pretriggerSamples, recordPaddingSamples, recordsMustFit});
}

// The records must come in by value: initiate passes the content of committedRecords, which the
// first statement here destroys. A reference parameter would be left pointing at a dead object.
void GarnelHardware::commitEngineRecords(EngineRecords records) {
    // Cleared before the engine is touched, so that a commit that throws leaves no records for
    // initiate to replay.
    committedRecords.reset();
    acquisition->commit(true, true, records.numberOfRecords, records.recordLength,
                        records.pretriggerSamples, records.recordPaddingSamples,
                        records.recordsMustFit, kTimestampsPerRecord,
                        devCaps->getMaximumNumberOfRecords(), nullptr, nullptr);
    committedRecords = records;
    // Cleared last, once the engine holds a configuration again. From here on initiate skips its
    // recommit until the next abort.
    engineAborted = false;
}

void GarnelHardware::prepareForInitiate() {
    acquisition->prepareForInitiate();
    // The engine reports done once the module stopped; a module that does not is armed anyway.
    const std::int64_t deadline = nQVAPAL000::getMonotonicTimeNs() + kArmWaitNs;
    // The done flag is tested before the clock, so an engine that is already idle costs one status
    // read and no wait. Running out of time is not reported to the caller.
    while (!acquisition->getAcquisitionStatus().acquisitionDone &&
           nQVAPAL000::getMonotonicTimeNs() < deadline) {
        ::sched_yield();
    }
}

// Starts the module before the engine. On the way it repairs what an abort left behind and gives a
// latched overload one chance to clear.
void GarnelHardware::initiate() {
    // An abort left the engine unconfigured while the session stayed committed: commit the
    // same records again and arm, as a commit would have.
    if (engineAborted && committedRecords) {
        commitEngineRecords(*committedRecords);
        // The engine has just been given a fresh configuration, so it must be prepared again
        // before it can be started below.
        prepareForInitiate();
    }
    // The mask covers only enabled channels without a 1 Mohm input, so an overload elsewhere does
    // not delay the start. Computing it sends one request for the overload bits and one for each
    // channel's settings.
    if (getChannelOverloadMask() != 0) {
        clearChannelOverload();
        // The second reading of the mask is meaningful only after the clear has taken effect,
        // hence the wait between them.
        checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });
        // An overload that persists is the input's; the acquisition starts anyway.
        if (getChannelOverloadMask() != 0) {
            nQVAPAL000::sleepFor(kOverloadSettleNs);
        }
    }
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->initiate(s); });
    // The module gets one period and then a settled check before the engine starts. Moving the
    // engine's initiate ahead of these waits would start it while the module is still changing
    // state.
    waitSynxPeriod(*syncEngine);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });
    acquisition->initiate();
    // Reached only if the engine's start did not throw.
    engineInitiated();
    (void)acquisition->getAcquisitionStatus();
}

void GarnelHardware::abort() {
    // Set before the engine call, so that even an abort that throws makes the next initiate commit
    // again. The committed records are kept for that purpose.
    engineAborted = true;
    acquisition->abort();
}

bool GarnelHardware::isAcquisitionDone() {
    return acquisition->getAcquisitionStatus().acquisitionDone;
}

// This reads the status anew, separately from isAcquisitionDone, so two calls in a row may
// describe different moments of the same acquisition.
std::uint64_t GarnelHardware::recordsAcquired() {
    return acquisition->getAcquisitionStatus().recordsAcquired;
}

void GarnelHardware::sendSoftwareTrigger(std::uint32_t which) {
    triggerEngine->sendSoftwareTrigger(which);
}

std::uint64_t GarnelHardware::readDeviceTimestamp() {
    std::uint64_t timestamp = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->readDeviceTimestamp(&timestamp, s); });
    return timestamp;
}

std::uint8_t GarnelHardware::getChannelOverloadMask() {
    std::uint8_t overload = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getChannelOverloadMask(&overload, s); });
    overload &= static_cast<std::uint8_t>(channelEnable.enabledChannelMask);
    // With overload bits 0b11, both channels enabled and channel 0 at 1 Mohm, the result is 0b10.
    // The complement is computed in 32 bits, which is why the result is narrowed back to a byte.
    return static_cast<std::uint8_t>(overload & ~highImpedanceChannels());
}

std::uint32_t GarnelHardware::highImpedanceChannels() {
    // A 1 Mohm input is not protected by the overload detection: its bit says nothing.
    std::uint32_t highImpedance = 0;
    const std::uint32_t channels = getNumberOfChannels();
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        AfeChannelSettings settings{};
        checkedRequest(
            [&](nQVAPALS100::tStatus& s) { proxy->getAfeChannelSettings(channel, &settings, s); });
        // The impedance field serves directly as the channel's bit, which relies on it being 0 or
        // 1: channel 1 with impedance 1 contributes 0b10.
        highImpedance |= std::uint32_t{settings.impedance} << channel;
    }
    return highImpedance;
}

std::array<std::uint8_t, 5> GarnelHardware::readDeviceStatus() {
    std::array<std::uint8_t, 5> bytes{};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getDeviceStatus(bytes.data(), s); });
    return bytes;
}

bool GarnelHardware::isLmkPllLocked() {
    const bool unlocked = readDeviceStatus()[kLmkPllUnlocked] != 0;
    // The marker is only ever raised here; a later locked reading does not take it back.
    if (unlocked) {
        synxChangeMarkers[kSynxMarkerPll] = true;
    }
    return !unlocked;
}

void GarnelHardware::getDeviceStatus(qvsdo::DeviceStatusFlags& flags) {
    const std::array<std::uint8_t, 5> bytes = readDeviceStatus();
    flags.reserved = false;
    flags.lmkPllUnlocked = bytes[kLmkPllUnlocked] != 0;
    flags.dataClockPllUnlocked = bytes[kDataClockPllUnlocked] != 0;
    flags.frontEndNotAlive = bytes[kFrontEndNotAlive] != 0;
    // The overload mask comes from requests of its own, after the status bytes were read, so the
    // flags are not one single snapshot.
    flags.channelOverloadMask = getChannelOverloadMask();
    flags.recommitRequired = bytes[kRecommitRequired] != 0;
    if (flags.lmkPllUnlocked || flags.dataClockPllUnlocked) {
        synxChangeMarkers[kSynxMarkerPll] = true;
    }
}

bool GarnelHardware::isDataClockPllLocked() {
    const bool unlocked = readDeviceStatus()[kDataClockPllUnlocked] != 0;
    if (unlocked) {
        synxChangeMarkers[kSynxMarkerPll] = true;
    }
    return !unlocked;
}

void GarnelHardware::clearChannelOverload() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->clearChannelOverload(s); });
}

} // namespace qvK47API
