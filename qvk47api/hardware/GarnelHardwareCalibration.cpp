// Calibration-side operations of the real hardware: front end, converters, offset DAC,
// interleaving, equalization, overload, trigger and session requests.
#include <bit>
#include <cmath>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "devcaps/DevCapsInterface.h"
#include "devcaps/approximatelyEqual.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"

namespace qvK47API {
namespace {

// Slots in synxChangeMarkers. Clocking is raised by a new reference clock source or an ADC
// calibration, interleaving only when the interleaved setting really changes.
constexpr std::size_t kSynxMarkerClocking = 0;
constexpr std::size_t kSynxMarkerInterleaving = 3;
constexpr std::int32_t kTisOff = 1;
constexpr std::int32_t kTisOn = 2;
constexpr double kWideBandwidth = 350e6;

// Turns the interleaving mode into the index used for calibration lookups: mode 2 gives 1 and any
// other value gives 0, so an unknown mode reads the entries without interleaving.
std::uint16_t adcCoresOf(std::int32_t tisMode) {
    return tisMode == kTisOn ? 1 : 0;
}

} // namespace

// The bandwidths are doubles, hence the approximate comparison. Order matters: on a device whose
// maximum is itself 350 MHz, 350e6 matches the first test and gives code 0; where the maximum is
// different, it gives code 1. Other bandwidths raise an invalid parameter error instead of falling
// back to a neighbouring code.
std::uint16_t GarnelHardware::bandwidthToCalCode(double bandwidth) const {
    if (approximatelyEqual(bandwidth, kFilterBandwidth) ||
        approximatelyEqual(bandwidth, devCaps->getMaximumBandwidth())) {
        return 0;
    }
    if (approximatelyEqual(bandwidth, kWideBandwidth)) {
        return 1;
    }
    raiseHardwareError(kErrorInvalidParameter.code,
                       QV_HARDWARE_SITE(kHardwareSource, kBandwidthCodeLine,
                                        kErrorInvalidParameter.constant));
}

// --- front end and converter -----------------------------------------------------------------

void GarnelHardware::configureReferenceClockSource(std::uint16_t source) {
    // The current record is read first so that the other clock fields, the phase DAC value among
    // them, survive the write.
    SampleClockRecord record = readSampleClock();
    record.referenceClockSource = source;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setSampleClockSettings(record, s); });
    commit();
    // Raised after the commit, so a request that throws does not announce a clock change that
    // never took effect.
    synxChangeMarkers[kSynxMarkerClocking] = true;
}

// Same read, change and write as for the reference clock source, which stays as it was. No marker
// is raised for a new phase value.
void GarnelHardware::setPhaseDacValue(std::uint16_t value) {
    SampleClockRecord record = readSampleClock();
    record.phaseDacValue = value;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setSampleClockSettings(record, s); });
    commit();
}

void GarnelHardware::setAdcInputGainAndOffset(std::uint8_t adcInput, std::uint16_t gain,
                                              std::uint8_t offset, std::uint8_t offsetIsNegative) {
    requireAdcInputArgument(adcInput);
    // Works on a copy of the cached settings, so the other input and the interleaving choice are
    // sent back unchanged. Input 0 selects input0 and any other accepted value selects input1.
    AdcSettingsRecord record = adcSettings;
    (adcInput == 0 ? record.input0 : record.input1) = AdcInputTrio{offset, offsetIsNegative, gain};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setAdcSettings(record, s); });
    commit();
    // The cache follows only after write and commit succeeded. commitTisSettings builds on it and
    // compares against it, so it must match what the module was given.
    adcSettings = record;
}

void GarnelHardware::calibrateAdc() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->calibrateAdc(s); });
    synxChangeMarkers[kSynxMarkerClocking] = true;
}

void GarnelHardware::setAfeChannelSettings(std::uint32_t channel, std::uint16_t impedance,
                                           std::uint16_t coupling, std::uint8_t omicBandwidth,
                                           std::uint16_t omicCompensationDacValue,
                                           std::uint16_t inputAttenuation,
                                           std::uint8_t omicEnableAcPath,
                                           std::uint16_t offsetDacValue, std::uint16_t afeGain) {
    // All eight fields come from the arguments, so nothing is read back first. A caller who wants
    // to change one field must supply the present values of the others, as readAfeChannelSettings
    // returns them.
    AfeChannelSettings record{};
    record.impedance = impedance;
    record.coupling = coupling;
    record.omicCompensationDacValue = omicCompensationDacValue;
    record.omicBandwidth = omicBandwidth;
    record.inputAttenuation = static_cast<std::uint8_t>(inputAttenuation);
    record.omicEnableAcPath = omicEnableAcPath;
    record.offsetDacValue = offsetDacValue;
    record.afeGain = afeGain;
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setAfeChannelSettings(channel, record, s); });
    commit();
}

void GarnelHardware::readAfeChannelSettings(std::uint32_t channel, std::uint16_t* impedance,
                                            std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                            std::uint16_t* omicCompensationDacValue,
                                            std::uint16_t* inputAttenuation,
                                            bool* omicEnableAcPath, std::uint16_t* offsetDacValue,
                                            std::uint16_t* afeGain) {
    // The outputs are filled after the request, so one that throws leaves the caller's variables
    // untouched. The AC path counts as enabled only when its byte is exactly 1.
    AfeChannelSettings record{};
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->getAfeChannelSettings(channel, &record, s); });
    *impedance = record.impedance;
    *coupling = record.coupling;
    *omicBandwidth = record.omicBandwidth;
    *omicCompensationDacValue = record.omicCompensationDacValue;
    *inputAttenuation = record.inputAttenuation;
    *omicEnableAcPath = record.omicEnableAcPath == 1;
    *offsetDacValue = record.offsetDacValue;
    *afeGain = record.afeGain;
}

void GarnelHardware::enableOmicSleep(std::uint8_t enable) {
    FrontEndControlRecord record{};
    // Sleep and the 1 Mohm connection share one front end record. Reading it first keeps this
    // method from undoing what connect1Mohm set.
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getFrontEndControl(&record, s); });
    record.omicSleep = enable;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setFrontEndControl(record, s); });
    commit();
}

void GarnelHardware::connect1Mohm(std::uint8_t connect) {
    FrontEndControlRecord record{};
    // Read first for the same reason as in enableOmicSleep: the sleep setting must survive this
    // write.
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getFrontEndControl(&record, s); });
    record.connect1Mohm = connect;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setFrontEndControl(record, s); });
    commit();
}

void GarnelHardware::setAcquisitionChannelOption(std::uint8_t value) {
    ChannelEnableRecord record{};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getChannelEnableSettings(&record, s); });
    record.option = value;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setChannelEnableSettings(record, s); });
    commit();
}

void GarnelHardware::setFilterSelect(std::uint32_t channel, std::uint8_t filter) {
    modifyFilterSelectByte(channel, false, filter);
    commit();
}

void GarnelHardware::calculateVerticalOffsetDacCode(double* actualOffset_V,
                                                    std::uint16_t* dacCode_code, double gain,
                                                    double offset, double wantedOffset_V) {
    // All three inputs are checked before the calculation, because a NaN or infinity has no
    // meaningful DAC code. The outputs are assigned last, from a single result, so the code and
    // the offset it really yields belong together.
    requireFiniteArgument("gain", gain);
    requireFiniteArgument("offset", offset);
    requireFiniteArgument("wantedOffset_V", wantedOffset_V);
    const VerticalOffsetDacCode result =
        verticalOffsetDacCode(gain, offset, wantedOffset_V, *devCaps);
    *actualOffset_V = result.actualOffset_V;
    *dacCode_code = result.code;
}

// Looks up the gain and code offset calibrated for this channel, mode, impedance, coupling and
// range, converts the wanted offset into a DAC code and changes only that field of the channel's
// front end settings.
void GarnelHardware::commitOffsetDac(std::uint32_t channel, std::int32_t coupling,
                                     std::int32_t tisMode, double impedance, double range,
                                     double verticalOffset) {
    // The code is used twice: as a key for the lookup and, when the entry is invalid, to choose
    // between the 1 Mohm and the 50 ohm error.
    const std::uint16_t impedanceCode = impedanceToCalCode(impedance);
    double gain = 0.0;
    double codeOffset = 0.0;
    bool valid = false;
    // Coupling is turned around for the lookup: 0 is passed as 1 and any other value as 0. The
    // range is passed as its index in the device's list, not in volts.
    calData->getDcReference(channel, adcCoresOf(tisMode), impedanceCode, coupling == 0 ? 1 : 0,
                            static_cast<std::uint16_t>(devCaps->getVerticalRangeIndex(range)),
                            gain, codeOffset, valid);
    // Judged before the front end is read or written, so a missing calibration leaves the channel
    // as it was.
    if (!valid) {
        if (impedanceCode == 1) {
            raiseHardwareError(kError1MOhmDcReferenceDataInvalid.code,
                               QV_HARDWARE_SITE(kHardwareSource, kDcReferenceInvalidLine,
                                                kError1MOhmDcReferenceDataInvalid.constant));
        }
        raiseHardwareError(kError50OhmDcReferenceDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kDcReferenceInvalidLine,
                                            kError50OhmDcReferenceDataInvalid.constant));
    }
    // The offset enters with its sign reversed: a vertical offset of 0.5 V asks the DAC for the
    // code of -0.5 V.
    const std::uint16_t code = offsetDacCode(gain, codeOffset, -verticalOffset, *devCaps);

    AfeChannelSettings settings{};
    // The settings are read from the module so that impedance, coupling, gain and the rest go back
    // unchanged along with the new code.
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->getAfeChannelSettings(channel, &settings, s); });
    settings.offsetDacValue = code;
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setAfeChannelSettings(channel, settings, s); });
    commit();
}

// Chooses which channel feeds each ADC input and loads the matching gain and offset. A mode and
// channel count that fit neither branch, such as interleaving on with two channels, leave the
// record equal to the cached one, which is then written again.
void GarnelHardware::commitTisSettings(std::int32_t mode, std::uint32_t channelMask) {
    const int channels = std::popcount(channelMask);
    AdcSettingsRecord record = adcSettings;
    bool valid = true;
    // Fetches one input's calibration and folds its validity into the shared flag, so a single bad
    // entry spoils the whole record and is reported once, after the branches.
    const auto trioOf = [&](std::uint32_t channel, std::uint16_t adcCores) {
        bool negative = false;
        bool entryValid = false;
        AdcInputTrio trio{};
        calData->getAdcCalData(channel, adcCores, trio.gain, trio.offset, negative, entryValid);
        trio.offsetIsNegative = negative ? 1 : 0;
        valid = valid && entryValid;
        return trio;
    };
    // Interleaving off gives each input its own channel, whether one or two are enabled: a
    // single channel after an interleaved run must not keep the cores interleaved.
    if (mode == kTisOff && (channels == 1 || channels == 2)) {
        // Both inputs are loaded even when one channel is enabled, so both calibration entries
        // must be valid for the commit to go through.
        record.interleaved = 0;
        record.input0 = trioOf(0, 0);
        record.input1 = trioOf(1, 0);
    } else if (mode == kTisOn && channels == 1) {
        record.interleaved = 1;
        // The position of the lowest set bit is the channel number: mask 0b01 gives 0 and mask
        // 0b10 gives 1. Exactly one bit is set in this branch, so the result is always a real
        // channel.
        record.interleavedChannel = static_cast<std::uint16_t>(std::countr_zero(channelMask));
        record.input0 = trioOf(record.interleavedChannel, 1);
        // Both inputs digitize the same channel when interleaved, so one lookup serves the two.
        record.input1 = record.input0;
    }
    // Raised before the request, so neither the module nor the cache sees a record built from
    // invalid data.
    if (!valid) {
        raiseHardwareError(kErrorEepromDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kTisCalibrationInvalidLine,
                                            kErrorEepromDataInvalid.constant));
    }
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setAdcSettings(record, s); });
    commit();
    // Compared while adcSettings still holds the previous state; after the assignment below the
    // two would always be equal. Going from one channel to two without interleaving raises no
    // marker.
    if (record.interleaved != adcSettings.interleaved) {
        synxChangeMarkers[kSynxMarkerInterleaving] = true;
    }
    adcSettings = record;
}

// --- equalization ----------------------------------------------------------------------------

void GarnelHardware::configureEqualization(std::uint32_t channel, const double* coefficients,
                                           std::uint32_t count) {
    // Channel and coefficients are both judged before the first coefficient is written.
    requireChannelArgument("channel", channel, getNumberOfChannels());
    requireEqualizationArguments(coefficients, count);
    writeEqualizationCoefficients(channel, coefficients, count);
    commit();
}

void GarnelHardware::enableEqualization(std::uint32_t channel, bool enable) {
    requireChannelArgument("channel", channel, getNumberOfChannels());
    EqualizationFilterWords filter{};
    std::uint8_t enabled = 0;
    // The filter words are read back because the enable flag can only be written together with
    // them. The previous flag is fetched too but does not matter, since the new one replaces it.
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->command40(filter.words, sizeof filter.words, static_cast<std::uint8_t>(channel),
                         &enabled, s);
    });
    // Sends the same words back with the new flag, so switching the filter leaves its coefficients
    // intact.
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->command3F(filter.words, sizeof filter.words, static_cast<std::uint8_t>(channel),
                         enable ? 1 : 0, s);
    });
    commit();
}

void GarnelHardware::commitEqualizationFilterCoefficients(std::uint32_t channel,
                                                          std::int32_t tisMode, double impedance,
                                                          double range, double bandwidth) {
    // A device without the filter is not an error: the call returns with no lookup, no write and
    // no commit, so callers need not ask first.
    if (!devCaps->hasEqualizationFilter()) {
        return;
    }
    std::vector<double> coefficients;
    double timeDelay = 0.0;
    bool valid = false;
    calData->getEqualization(channel, adcCoresOf(tisMode), impedanceToCalCode(impedance),
                             bandwidthToCalCode(bandwidth),
                             static_cast<std::uint16_t>(devCaps->getVerticalRangeIndex(range)),
                             coefficients, timeDelay, valid);
    // Checked before writing, so the filter keeps its earlier coefficients when the calibration
    // entry is invalid.
    if (!valid) {
        raiseHardwareError(kErrorEepromDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kEqualizationInvalidLine,
                                            kErrorEepromDataInvalid.constant));
    }
    // Uses the same writer as configureEqualization, but with coefficients from the calibration
    // data in place of the caller's.
    writeEqualizationCoefficients(channel, coefficients.data(),
                                  static_cast<std::uint32_t>(coefficients.size()));
    commit();
}

// --- overload, trigger and session -----------------------------------------------------------

void GarnelHardware::checkChannelOverload(std::uint8_t* channelOverloadMask_enabledChannels,
                                          std::uint8_t* channelOverloadMask_allChannels) {
    std::uint8_t overload = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getChannelOverloadMask(&overload, s); });
    // Channels at 1 Mohm are removed from both results. With overload bits 0b11, no 1 Mohm input
    // and only channel 0 enabled, the mask for all channels is 0b11 and the one for enabled
    // channels 0b01.
    const auto all = static_cast<std::uint8_t>(overload & ~highImpedanceChannels());
    *channelOverloadMask_allChannels = all;
    *channelOverloadMask_enabledChannels =
        static_cast<std::uint8_t>(all & channelEnable.enabledChannelMask);
}

void GarnelHardware::commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier condition,
                                                        std::uint64_t minimumSamples,
                                                        std::uint64_t maximumSamples) {
    // The trigger engine takes the condition and the sample limits first; the commit that follows
    // puts them into effect.
    triggerEngine->commitTimeQualifiedTrigger(condition, minimumSamples, maximumSamples);
    commit();
}

void GarnelHardware::configureTrigger(std::uint16_t kind, std::uint32_t source,
                                      std::int8_t levelA, std::int8_t levelB, std::uint8_t flag) {
    // The source is a channel: judged before anything is written.
    requireChannelArgument("source", source, getNumberOfChannels());
    // The kind is translated before the trigger is committed, so a kind that is refused changes
    // nothing. Widening the levels through a signed 64-bit value extends the sign: -1 becomes a
    // word with all bits set, where a detour through an unsigned byte would give 255.
    const qvsdo::TriggerType type = calTriggerType(kind);
    // The signed levels keep their value in the 64-bit level words.
    commitReferenceTrigger(static_cast<std::int32_t>(source), static_cast<std::int32_t>(type),
                           static_cast<std::uint64_t>(std::int64_t{levelA}),
                           static_cast<std::uint64_t>(std::int64_t{levelB}), 0, flag, 1, 0, 0, 1);
}

void GarnelHardware::beginSession() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->beginSession(s); });
}

void GarnelHardware::endSession() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->endSession(s); });
}

double GarnelHardware::getSystemLevelHealthVoltageLevel(std::uint32_t channel) {
    // With the feature disabled the answer is 0.0 and the calibration data is not consulted, so a
    // caller cannot tell this zero from a stored level of zero.
    if (!isSystemLevelHealthEnabled()) {
        return 0.0;
    }
    double level = 0.0;
    bool valid = false;
    calData->getSystemLevelHealthVoltageLevel(channel, level, valid);
    // An invalid entry raises an error and does not return the initial 0.0, which would look like
    // the disabled case above.
    if (!valid) {
        raiseHardwareError(kErrorPlatformSoftwareFault.code,
                           QV_HARDWARE_SITE(kHardwareSource, kHealthLevelInvalidLine,
                                            kErrorPlatformSoftwareFault.constant));
    }
    return level;
}

} // namespace qvK47API
