// Channel, clocking and trigger commits of the real hardware, and the small device queries
// beside them. Every change ends with the commitSettings request that makes it effective.
#include <cmath>
#include <cstring>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "devcaps/DevCapsInterface.h"
#include "devcaps/approximatelyEqual.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "support/fxp.h"

namespace qvK47API {
namespace {

// This is the one source value for which commitClocking passes 1 to configureReferenceClockSource.
constexpr std::uint32_t kPxiReferenceClock = 3;
constexpr std::int32_t kAutoTriggerModifier = 2;
constexpr std::int32_t kHfRejectCoupling = 3;
constexpr std::int32_t kLfRejectCoupling = 4;
constexpr std::uint8_t kTemperatureSensor = 2;
// Index into the capability list of the trigger engine. When this entry is false,
// commitReferenceTrigger does nothing.
constexpr std::size_t kTriggerBlockPresent = 0;
/// Equalization words: signed, 18 bits, 1 integer bit.
constexpr FXP::Format kEqualizationFormat{true, 18, 1};
// Eighteen one bits, matching the width in kEqualizationFormat. If the format's width changes,
// this mask must change with it.
constexpr std::uint32_t kEqualizationWordMask = 0x3FFFF;

/// Calibration coupling key: 1 for a coupling argument of 0 (AC), else 0.
std::uint16_t couplingKey(std::int32_t coupling) {
    // The same key selects the DC calibration in getActualRange and is written to the channel
    // settings in commitChannel, so one mapping serves both. A coupling of 0 gives 1; a coupling
    // of 1 or 3 gives 0.
    return coupling == 0 ? 1 : 0;
}

} // namespace

// Gives the impedance key used for the calibration lookups and also written to the channel
// settings. The comparison with 50 ohms has a tolerance, so a rounded double still matches; any
// other impedance, such as 1000000.0, gives 1.
std::uint16_t GarnelHardware::impedanceToCalCode(double impedance) {
    return approximatelyEqual(impedance, 50.0) ? 0 : 1;
}

void GarnelHardware::commit() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->commitSettings(s); });
}

SampleClockRecord GarnelHardware::readSampleClock() {
    SampleClockRecord record{};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getSampleClockSettings(&record, s); });
    return record;
}

// Replaces one of four filter bytes by read, modify and write: command3D fetches the current word
// and command3C sends it back with the new byte, so the other three filters keep their settings.
// The method does not commit; commitChannel and commitReferenceTrigger both call commit() after
// it.
void GarnelHardware::modifyFilterSelectByte(std::uint32_t channel, bool triggerFilter,
                                            std::uint8_t value) {
    std::uint32_t word = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command3D(&word, s); });
    // Channel 2 would address byte 4, one past the end of the array. The check comes before the
    // array is touched and before anything is written. Each kind of filter has its own error site,
    // so the report tells which caller failed.
    if (channel > 1) {
        if (triggerFilter) {
            raiseHardwareError(kErrorInvalidParameter.code,
                               QV_HARDWARE_SITE(kHardwareSource, kTriggerFilterChannelLine,
                                                kErrorInvalidParameter.constant));
        }
        raiseHardwareError(kErrorInvalidParameter.code,
                           QV_HARDWARE_SITE(kHardwareSource, kFilterSelectChannelLine,
                                            kErrorInvalidParameter.constant));
    }
    // Bytes: bandwidth filter of channel 0, its trigger filter, the same for channel 1.
    std::uint8_t bytes[4];
    // The copy follows memory order in both directions, so no shifts are involved and the bytes
    // return to the places they came from.
    std::memcpy(bytes, &word, sizeof bytes);
    // For example, channel 1 with the trigger filter gives index 2 * 1 + 1 = 3, the last byte, and
    // channel 0 with the bandwidth filter gives 0.
    bytes[2 * channel + (triggerFilter ? 1 : 0)] = value;
    FilterSelectRegister record{};
    std::memcpy(&record, bytes, sizeof record);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command3C(record, s); });
}

// Quantizes the coefficients to fixed-point words and sends them in one request. The caller must
// supply at least count readable values, since the pointer carries no length of its own.
void GarnelHardware::writeEqualizationCoefficients(std::uint32_t channel,
                                                   const double* coefficients,
                                                   std::uint32_t count) {
    std::vector<std::int32_t> words;
    words.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        FXP::Value value;
        (void)kEqualizationFormat.quantizeDefault(value, coefficients[i]);
        // Keeps the low 18 bits and clears the rest, so a negative coefficient travels without
        // sign extension: the bits of -1 become 0x3FFFF, not 0xFFFFFFFF.
        words.push_back(static_cast<std::int32_t>(value.bits() & kEqualizationWordMask));
    }
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        // The length is given in bytes, four for each word: 10 coefficients make a length of 40.
        proxy->command3F(words.data(), static_cast<std::uint32_t>(4 * words.size()),
                         static_cast<std::uint8_t>(channel), 1, s);
    });
}

// --- vertical --------------------------------------------------------------------------------

void GarnelHardware::commitChannel(std::uint32_t channel, std::int32_t coupling, std::int32_t,
                                   double impedance, double range, double, double bandwidth,
                                   double) {
    // All codes are derived from the arguments before the first request. The one range value
    // decides attenuation, gain and calibration row, so the three stay consistent with each other.
    const std::uint16_t impedanceCode = impedanceToCalCode(impedance);
    const std::uint32_t attenuationCode = devCaps->getFrontEndAttenuationCode(range);
    const std::uint32_t gainCode = devCaps->getFrontEndGainCode(range);
    const auto rangeIndex = static_cast<std::uint16_t>(devCaps->getVerticalRangeIndex(range));

    // Both calibration values before anything reaches the device.
    std::uint8_t omicBandwidth = 0;
    // Both lookups below share this flag, and the second overwrites it, so it has to be tested
    // after each call.
    bool valid = false;
    calData->getOmicBwCalData(channel, impedanceCode, rangeIndex, omicBandwidth, valid);
    if (!valid) {
        raiseHardwareError(kErrorEepromDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kOmicBandwidthMissingLine,
                                            kErrorEepromDataInvalid.constant));
    }
    std::uint16_t compensationCode = 0;
    // This lookup is keyed by channel and range alone, while the bandwidth value above also
    // depends on the impedance.
    calData->getCompensatedAttenuation(channel, rangeIndex, compensationCode, valid);
    if (!valid) {
        raiseHardwareError(kErrorCompensationAttenuatorDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kCompensatedAttenuationMissingLine,
                                            kErrorCompensationAttenuatorDataInvalid.constant));
    }

    // The current settings are read first because the write sends the whole record. The seven
    // fields assigned below change, and whatever else the record holds goes back as the device
    // reported it.
    AfeChannelSettings settings{};
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->getAfeChannelSettings(channel, &settings, s); });
    settings.impedance = impedanceCode;
    settings.coupling = couplingKey(coupling);
    settings.omicCompensationDacValue = compensationCode;
    settings.omicBandwidth = omicBandwidth;
    settings.inputAttenuation = static_cast<std::uint8_t>(attenuationCode);
    // Set to 1 whatever the coupling argument is; the coupling itself travels in its own field.
    settings.omicEnableAcPath = 1;
    settings.afeGain = static_cast<std::uint16_t>(gainCode);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setAfeChannelSettings(channel, settings, s); });

    // The same fixed record is sent for each channel and for any arguments.
    const FrontEndControlRecord frontEnd{0, 0, 1};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setFrontEndControl(frontEnd, s); });

    // Switches the bandwidth filter on only when the requested bandwidth matches kFilterBandwidth
    // within the comparison's tolerance. Any other bandwidth stores 0, which also clears a filter
    // left on by an earlier commit.
    modifyFilterSelectByte(channel, false, approximatelyEqual(bandwidth, kFilterBandwidth) ? 1 : 0);
    // One commit at the end covers the channel settings, the front-end control and the filter
    // byte, so they become effective together.
    commit();
}

// Works out the true range and offset from the calibration data, without a request to the device
// here. With a gain of 0.0001 volts per code, a calibration offset of 100 codes and a 14-bit
// converter, a requested offset of 0 gives -0.01 V, and the range is 0.0001 * 2^13 = 0.8192 V.
// Both outputs are left untouched when the calibration is missing.
void GarnelHardware::getActualRange(std::uint32_t channel, std::int32_t coupling,
                                    std::uint32_t tisFactor, std::int32_t, double* actualRange,
                                    double* actualOffset, double impedance, double range,
                                    double offset, double, double) {
    const auto rangeIndex = static_cast<std::uint16_t>(devCaps->getVerticalRangeIndex(range));
    double gain = 0.0;
    double calibrationOffset = 0.0;
    bool valid = false;
    // Only a factor of exactly 2 selects the calibration set with key 1; any other factor uses key
    // 0. The impedance and coupling keys are the ones commitChannel programs, so the lookup
    // matches the committed channel.
    calData->getDcGainOffset(channel, tisFactor == 2 ? 1 : 0, impedanceToCalCode(impedance),
                             couplingKey(coupling), rangeIndex, gain, calibrationOffset, valid);
    if (!valid) {
        raiseHardwareError(kErrorDcCalibrationInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kDcGainOffsetMissingLine,
                                            kErrorDcCalibrationInvalid.constant));
    }
    *actualOffset = offset - calibrationOffset * gain;
    // The gain is in volts per code: the full scale is half the codes of the converter.
    *actualRange = std::ldexp(gain, static_cast<int>(devCaps->getAdcResolutionInBits()) - 1);
}

// --- clocking and timing ---------------------------------------------------------------------

void GarnelHardware::commitClocking(std::uint32_t referenceClockSource, std::uint32_t, double,
                                    double) {
    // The reference source is chosen before the calibration below, so the converter is calibrated
    // on the clock it is going to use.
    configureReferenceClockSource(referenceClockSource == kPxiReferenceClock ? 1 : 0);
    // The converter is calibrated once in the object's life, on its first clocking.
    if (!adcCalibrated) {
        calibrateAdc();
        // Set after calibrateAdc has returned: if that call throws, the flag stays false and the
        // next clocking commit tries again.
        adcCalibrated = true;
    }
}

// Accepts the call and sends nothing, as do the two methods that follow.
void GarnelHardware::commitExportedReferenceClock(std::uint32_t) {}

void GarnelHardware::commitCalSignal(qvsdo::CalSignal) {}

void GarnelHardware::commitSimulation(std::int32_t, std::int64_t, double) {}

void GarnelHardware::commitDecimationFactor(std::uint16_t factor) {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setDecimationFactor(factor, s); });
    commit();
    // The cached factor changes after both requests have returned, so an exception from either one
    // leaves the previous value in place.
    decimationFactor = factor;
}

double GarnelHardware::getAbsoluteSampleClockOffset() {
    return readSampleClock().sampleClockOffset;
}

// --- triggers --------------------------------------------------------------------------------

void GarnelHardware::getSupportedTriggerTypes(std::vector<std::int32_t>& types) {
    triggerEngine->getSupportedTriggerTypes(types);
}

void GarnelHardware::commitReferenceTrigger(std::int32_t source, std::int32_t type,
                                            std::uint64_t highLevelWord,
                                            std::uint64_t lowLevelWord,
                                            std::int32_t highResolution,
                                            std::int32_t slopeOrCondition,
                                            std::int32_t triggerModifier, std::int32_t longWait,
                                            std::int32_t shortWait, std::int32_t coupling) {
    // Without a trigger block the call returns quietly: no error is raised, and neither the filter
    // nor the commit request is sent.
    if (!triggerEngine->getCapabilities()[kTriggerBlockPresent]) {
        return;
    }
    triggerEngine->commitReferenceTrigger(
        static_cast<std::uint32_t>(source), static_cast<qvsdo::TriggerType>(type), highLevelWord,
        lowLevelWord, static_cast<std::uint8_t>(highResolution), slopeOrCondition,
        triggerModifier == kAutoTriggerModifier, static_cast<std::uint32_t>(longWait),
        static_cast<std::uint32_t>(shortWait));
    // A coupling of 3 gives 1 and a coupling of 4 gives 2. Any other coupling gives 0, which
    // overwrites a filter chosen by an earlier trigger.
    const std::uint8_t filter = coupling == kHfRejectCoupling   ? 1
                                : coupling == kLfRejectCoupling ? 2
                                                                : 0;
    // The trigger source serves as the channel index here, so it must be 0 or 1. Source 1 with a
    // coupling of 4 stores 2 in byte 3.
    modifyFilterSelectByte(static_cast<std::uint32_t>(source), true, filter);
    commit();
}

void GarnelHardware::commitTriggerHoldoffs(std::uint64_t startToReferenceHoldoff,
                                           std::uint64_t referenceToReferenceHoldoff) {
    // The engine takes the values first and commit() then makes them effective. The other trigger
    // setters below follow the same two steps, in the same order.
    triggerEngine->setTriggerHoldoffs(startToReferenceHoldoff, referenceToReferenceHoldoff);
    commit();
}

void GarnelHardware::commitTriggerDelay(std::uint64_t delay) {
    // The delay counts FPGA clock ticks: getRecordTimestamp reads it back from the engine and
    // divides it by the default FPGA clock rate to get seconds.
    triggerEngine->setTriggerDelay(delay);
    commit();
}

void GarnelHardware::commitStartTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope) {
    triggerEngine->setStartTrigger(type, slope);
    commit();
}

void GarnelHardware::commitAdvanceTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope) {
    triggerEngine->setAdvanceTrigger(type, slope);
    commit();
}

void GarnelHardware::commitReferenceArmTrigger(qvsdo::TriggerType type,
                                               qvsdo::TriggerSlope slope) {
    triggerEngine->setReferenceArmTrigger(type, slope);
    commit();
}

bool GarnelHardware::readTriggerFlag() {
    return triggerEngine->readTriggerFlag();
}

// --- device queries --------------------------------------------------------------------------

double GarnelHardware::getTemperature() {
    return readTempSensor(kTemperatureSensor);
}

std::uint64_t GarnelHardware::reservedQuery() {
    // A constant answer, given without asking the device.
    return 0;
}

void GarnelHardware::enableProbeCompensationSignal(std::uint8_t enable) {
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setProbeCompensationSignal(enable, s); });
}

bool GarnelHardware::isSystemLevelHealthEnabled() {
    bool enabled = false;
    bool valid = false;
    calData->getSystemLevelHealthEnabled(enabled, valid);
    // A calibration field that is missing or invalid counts as disabled, not as an error.
    return valid && enabled;
}

void GarnelHardware::configureSystemLevelHealthPulse(std::uint32_t channel, std::uint16_t mode) {
    // The feature is tested before the mode, so a module without it reports an unsupported feature
    // even when the mode is wrong too.
    if (!isSystemLevelHealthEnabled()) {
        raiseHardwareError(kErrorPlatformFeatureUnsupported.code,
                           QV_HARDWARE_SITE(kHardwareSource, kHealthPulseDisabledLine,
                                            kErrorPlatformFeatureUnsupported.constant));
    }
    // The mode is judged on its full 16 bits, before the cast below would reduce 0x0101 to 1.
    requireHealthPulseModeArgument(mode);
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->configureSystemLevelHealthPulse(channel, static_cast<std::uint8_t>(mode), s);
    });
}

} // namespace qvK47API
