// Synchronisation operations of the real hardware: Synx dividers, trigger lines and coarse
// adjustment, the sample clock's fine adjustment and the time-to-digital converter.
#include <cstdint>
#include <cstring>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "devcaps/DevCapsInterface.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/SyncEngine.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"

namespace qvK47API {
namespace {

// Index in synxChangeMarkers of the mark that configureSynxDividers sets and
// makeSynxCoarseAdjustment clears.
constexpr std::size_t kSynxMarkerDividers = 2;
constexpr std::uint16_t kPxiReferenceClockField = 1;
constexpr std::uint32_t kLargestPhaseDacCode = 0xFFFF;

/// One Synx trigger line: whether it carries the Synx trigger, then two fixed bytes.
struct SynxLineRecord {
    std::uint8_t synx;
    std::uint8_t one;
    std::uint8_t zero;
};
// Records go to the proxy by address, so their byte layout matters; a wider field or padding would
// stop the build here.
static_assert(sizeof(SynxLineRecord) == 3);

} // namespace

double GarnelHardware::fetchTdcMeasurement(std::uint32_t value) {
    return syncEngine->fetchTdcMeasurement(value);
}

// Sends both dividers and gives the sync engine their sum as the Synx divisor. With first at
// 0xFFFFFFF0 the largest second accepted is 15, since 16 would wrap the sum to 0.
void GarnelHardware::configureSynxDividers(std::uint32_t first, std::uint32_t second) {
    // Judged before the request: a wrapped sum would be another Synx period.
    requireFittingArgument("second", second, UINT32_MAX - first, kMessageSynxDividerSum);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->configureSynxDividers(first, second, s); });
    // Follows the request, so dividers the device refuses change neither the engine's divisor nor
    // the change marker.
    syncEngine->setSynxDivisor(first + second);
    synxChangeMarkers[kSynxMarkerDividers] = true;
}

// Clears every change marker, not just the divider one, and only once the adjustment request has
// succeeded.
void GarnelHardware::makeSynxCoarseAdjustment(std::uint32_t first, std::uint32_t second) {
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->makeSynxCoarseAdjustment(first, second, s); });
    synxChangeMarkers.fill(false);
}

void GarnelHardware::enableTdc() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->enableTdc(1, s); });
}

void GarnelHardware::disableTdc() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->enableTdc(0, s); });
}

void GarnelHardware::sendTdcSyncPulse() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->sendTdcSyncPulse(s); });
}

// Writes the start line as index 0 and the reference line as index 1, then commits both at once.
// If the second request throws, the first line has been sent, but the master flags stay as they
// were and no commit follows.
void GarnelHardware::commitSynxTrigger(std::uint8_t startTriggerIsSynx,
                                       std::uint8_t startTriggerMaster,
                                       std::uint8_t referenceTriggerIsSynx,
                                       std::uint8_t referenceTriggerMaster) {
    // The initiate's Synx wait follows the setting even when the device refuses the lines.
    syncEngine->setSynxTriggerEnabled(startTriggerIsSynx != 0);
    const SynxLineRecord lines[2] = {{startTriggerIsSynx, 1, 0}, {referenceTriggerIsSynx, 1, 0}};
    for (std::uint32_t line = 0; line < 2; ++line) {
        checkedRequest(
            [&](nQVAPALS100::tStatus& s) { proxy->commitSynxTrigger(line, &lines[line], s); });
    }
    triggerEngine->setSynxMasterFlags(startTriggerMaster, referenceTriggerMaster);
    commit();
}

// Shifts the sample clock's phase by reading the current clock record, changing its offset and DAC
// code, and writing it back, so the other fields survive. An absolute adjustment starts from 0, a
// relative one from the offset already in the record.
void GarnelHardware::commitPhaseDacAdjustment(bool absolute, double offset) {
    SampleClockRecord record = readSampleClock();
    if (record.referenceClockSource != kPxiReferenceClockField) {
        raiseHardwareErrorWithComment(
            kErrorInvalidClockConfigForPhaseDac.code,
            QV_HARDWARE_SITE(kHardwareSource, kPhaseDacClockLine,
                             kErrorInvalidClockConfigForPhaseDac.constant),
            kMessagePhaseDacNeedsPxiClock);
    }
    const double base = absolute ? 0.0 : record.sampleClockOffset;
    double applied = 0.0;
    const std::uint32_t code =
        calData->computePhaseDacCode(&applied, base, offset, devCaps->getSampleClockPeriod());
    // The DAC takes 16 bits: a larger code would program another phase.
    if (code > kLargestPhaseDacCode) {
        raiseHardwareError(kErrorValueOutOfRange.code,
                           QV_HARDWARE_SITE(kHardwareSource, kPhaseDacCodeLine,
                                            kErrorValueOutOfRange.constant),
                           [&](const qverr::ErrorPayload& p) {
                               return p.addUsageUint32(qverr::kUsageTypeInvalidValue, code)
                                   .addUsageUint32(qverr::kUsageTypeMaxValue,
                                                   kLargestPhaseDacCode);
                           });
    }
    // Stores the offset reported through applied, not the one requested, so later relative
    // adjustments build on it. With a base of 2.0 and 0.5 applied the record holds 2.5; an
    // absolute call would hold 0.5.
    record.sampleClockOffset = base + applied;
    // The range check above keeps this cast lossless; 65536 would otherwise become 0.
    record.phaseDacValue = static_cast<std::uint16_t>(code);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setSampleClockSettings(record, s); });
    commit();
}

void GarnelHardware::commitDigitalSclkAdjustment(std::uint32_t adjustment) {
    // Zero means no adjustment and returns before any conversion or request.
    if (adjustment == 0) {
        return;
    }
    const std::uint16_t steps = digitalSclkSteps(adjustment, *devCaps);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->commitDigitalSclkAdjustment(steps, s); });
}

void GarnelHardware::enableSynx(std::uint8_t enable) {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->enableSynx(enable, s); });
}

// Changes one field of a shared record by reading it, editing it and writing it back. The first
// two fields are the channel and block count that fetchAverage writes through command34; sending
// zeros instead would erase them.
void GarnelHardware::enableSyncPulseWrapback(bool enable) {
    // Averaging and sync-pulse record: three 8-byte fields, the third the wrap-back.
    std::uint64_t fields[3] = {};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command52(fields, s); });
    fields[2] = enable ? 1 : 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command34(fields, s); });
    commit();
}

// Converts a delay counted in clock cycles to time by dividing by the default FPGA clock rate: 20
// cycles at 200e6 per second are 100 nanoseconds.
double GarnelHardware::readIoConnectorDelay() {
    std::uint16_t cycles = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getIoConnectorDelay(&cycles, s); });
    return cycles / devCaps->getDefaultFpgaClockRate();
}

} // namespace qvK47API
