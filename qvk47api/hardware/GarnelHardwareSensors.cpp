// Raw measurements for calibration procedures on the real hardware: board sensors and their
// thresholds, one record of raw samples from one channel, and the module's own average.
#include <cmath>
#include <cstring>

#include "atat/Session.h"
#include "devcaps/DevCapsInterface.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "hsaiMrecacq/DataConsumerStrategy.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"

namespace qvK47API {
namespace {

constexpr double kZeroCelsius = 273.15;
constexpr double kTemperatureCodesPerKelvin = 4096.0 / 503.975;
constexpr double kPowerCodesPerWatt = 100.0;
constexpr double kLargestThresholdCode = 0xFFFF;
// This constant and the three after it fill fixed positions in the acquisition->commit call of
// configureSingleRecordAcquisition, so a change here affects only single-record acquisitions.
constexpr std::uint64_t kSingleRecordPadding = 0;
constexpr bool kSingleRecordMustFit = true;
constexpr std::uint32_t kSingleRecordTimestamps = 0;
constexpr std::uint32_t kSingleRecordStatusCapacity = 100000;

/// A reading whose formula has no value: reported, never handed out as inf or NaN.
[[noreturn]] void raiseNoValue(const char* why) {
    raiseHardwareErrorWithComment(kErrorPlatformSoftwareFault.code,
                                  QV_HARDWARE_SITE(kHardwareSource, kNoValueLine,
                                                   kErrorPlatformSoftwareFault.constant),
                                  why);
}

// Turns a sensor's two raw words into a double quotient. The casts must come before the division:
// the words 0xFFFFFFFF and 2 mean -1 / 2 and give -0.5, where an unsigned reading would give about
// 2.1 billion. A double holds each 32-bit integer exactly, so only the division rounds.
double ratioOf(std::uint32_t numerator, std::uint32_t denominator) {
    // Both words are signed on the module.
    const auto n = static_cast<std::int32_t>(numerator);
    const auto d = static_cast<std::int32_t>(denominator);
    if (d == 0) {
        raiseNoValue(kMessageSensorWithoutDenominator);
    }
    return static_cast<double>(n) / static_cast<double>(d);
}

/// A threshold's 16-bit device code, trunc(`scaled`). A value that is not a number, or whose
/// code does not fit the field, is refused: the device would take another threshold. The
/// payload names the value and the thresholds of the codes 0 and 65535.
std::uint16_t thresholdCode(double threshold, double scaled, double lowest, double highest) {
    requireFiniteArgument("threshold", threshold);
    // Truncation comes before the range check, so fractions just outside the limits still pass: a
    // scaled value of -0.5 becomes code 0 and 65535.9 becomes 65535.
    const double code = std::trunc(scaled);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. A finite threshold that overflows to infinity during scaling also ends here.
    if (!(code >= 0.0 && code <= kLargestThresholdCode)) {
        raiseHardwareError(kErrorValueOutOfRange.code,
                           QV_HARDWARE_SITE(kHardwareSource, kCalValueRangeLine,
                                            kErrorValueOutOfRange.constant),
                           [&](const qverr::ErrorPayload& p) {
                               return p.addUsageString(qverr::kUsageTypeParameterName, "threshold")
                                   .addUsageFloat(qverr::kUsageTypeInvalidValue, threshold)
                                   .addUsageFloat(qverr::kUsageTypeMinValue, lowest)
                                   .addUsageFloat(qverr::kUsageTypeMaxValue, highest);
                           });
    }
    // The check above makes this conversion valid; converting a double outside the 16-bit range
    // would be undefined behaviour.
    return static_cast<std::uint16_t>(code);
}

/// The upper byte of a 16-bit extreme as a signed 8-bit sample.
double upperByteOf(std::uint16_t value) {
    // The low byte is dropped and the high byte is read as two's complement: 0x7FFF gives 127,
    // 0x8000 gives -128 and 0xFF80 gives -1.
    return static_cast<double>(static_cast<std::int8_t>(static_cast<std::uint8_t>(value >> 8)));
}

} // namespace

// Fetches the reading as two words and divides them in ratioOf. Both words start at zero, so a
// denominator the request leaves unwritten raises an error instead of producing a value from
// indeterminate memory.
double GarnelHardware::readTempSensor(std::uint8_t sensor) {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->readTempSensor(sensor, &numerator, &denominator, s);
    });
    return ratioOf(numerator, denominator);
}

double GarnelHardware::readPowerSensor(std::uint8_t sensor) {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->readPowerSensor(sensor, &numerator, &denominator, s);
    });
    return ratioOf(numerator, denominator);
}

// Shifts to kelvin, scales, then truncates: 85 becomes 358.15 K, scales to about 2910.8 and yields
// code 2910. The upper limit named in a refusal is the inverse of the same formula at code 65535,
// roughly 7790.3, so the formula and its limits must change together.
std::uint16_t temperatureThresholdCode(double threshold) {
    return thresholdCode(threshold, (threshold + kZeroCelsius) * kTemperatureCodesPerKelvin,
                         -kZeroCelsius,
                         kLargestThresholdCode / kTemperatureCodesPerKelvin - kZeroCelsius);
}

// One code step is 0.01, truncated rather than rounded: 12.349 scales to 1234.9 and yields 1234.
// The largest code corresponds to 655.35.
std::uint16_t powerThresholdCode(double threshold) {
    return thresholdCode(threshold, threshold * kPowerCodesPerWatt, 0.0,
                         kLargestThresholdCode / kPowerCodesPerWatt);
}

// The code is computed before the request, so a refused threshold leaves the device untouched.
// changePowerThreshold keeps the same order.
void GarnelHardware::changeTempThreshold(double threshold) {
    const std::uint16_t code = temperatureThresholdCode(threshold);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->changeTempThreshold(code, s); });
}

void GarnelHardware::changePowerThreshold(double threshold) {
    const std::uint16_t code = powerThresholdCode(threshold);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->changePowerThreshold(code, s); });
}

// Prepares the device for one record: decimation, ADC settings and channel enables are sent,
// committed and left to settle before the acquisition engine is committed. The members stored here
// are read later by fetchSingleBinaryRecord for its channel mask and sample interval, so this call
// must precede that fetch.
void GarnelHardware::configureSingleRecordAcquisition(const std::uint32_t* channels,
                                                      std::uint32_t numberOfChannels,
                                                      std::uint8_t interleave,
                                                      std::uint64_t recordLength,
                                                      std::uint16_t decimationFactor_) {
    // Computed ahead of the first request, so arguments refused here change nothing on the device.
    const std::uint32_t channelMask =
        singleRecordChannelMask(channels, numberOfChannels, interleave, recordLength,
                                decimationFactor_, getNumberOfChannels());

    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setDecimationFactor(decimationFactor_, s); });
    // Works on a copy, so the member keeps describing the last settled settings if a later request
    // throws.
    AdcSettingsRecord adc = adcSettings;
    adc.interleaved = interleave;
    // Without interleaving the copy keeps the earlier interleavedChannel. With it, channels must
    // hold at least one entry, because the first one is read here.
    if (interleave != 0) {
        adc.interleavedChannel = static_cast<std::uint16_t>(channels[0]);
    }
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setAdcSettings(adc, s); });
    const ChannelEnableRecord enable{static_cast<std::uint16_t>(numberOfChannels),
                                     static_cast<std::uint16_t>(channelMask), channelEnable.option};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setChannelEnableSettings(enable, s); });
    commit();
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });
    // The three members change together, and only after the device has settled, so they never mix
    // old and new settings.
    decimationFactor = decimationFactor_;
    channelEnable = enable;
    adcSettings = adc;

    // Asks for a single record and passes half its length as the next argument. The division is
    // integral, so a length of 1001 passes 500.
    acquisition->commit(true, true, 1, recordLength, recordLength / 2, kSingleRecordPadding,
                        kSingleRecordMustFit, kSingleRecordTimestamps, kSingleRecordStatusCapacity,
                        nullptr, nullptr);
}

void GarnelHardware::waitUntilSettled() {
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });
}

// engineInitiated runs only if initiate returns; an exception from the engine skips it.
void GarnelHardware::initiateAcquisition() {
    acquisition->initiate();
    engineInitiated();
}

// Selects one channel, waits for the device to settle and fetches its samples. The interval
// written to dt is doubled when interleaving is off: with decimation 4 and a maximum rate of 2e9
// it is 4e-9, or 2e-9 when interleaved. It is written last, so a failed fetch leaves dt unchanged.
void GarnelHardware::fetchSingleBinaryRecord(std::uint8_t channel, std::uint64_t numberOfSamples,
                                             std::uint64_t fetchArgument, std::uint32_t fetchLimit,
                                             double* dt, std::int16_t* waveform) {
    // The limit is the fetch's time-out in milliseconds, judged before anything is sent.
    const std::int32_t timeoutMs = timeoutArgument("fetchLimit", fetchLimit);
    requireSingleRecordFetchArguments(channel, numberOfSamples, channelEnable.enabledChannelMask);
    refuseFetchLeftAtFork();
    const FetchChannelSelectSettings selection = buildFetchChannelSelect(
        getNumberOfChannels(), channelEnable.enabledChannelMask, 1u << channel);
    // The named object lives until the method returns or throws, so the mark covers the selection,
    // the wait and the fetch. An unnamed temporary would end on this very line.
    const atat::HeldChange underway(&fetchUnderway);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setFetchChannelSelect(selection.toWord(), s); });
    commit();
    // Stored right after the commit, before the wait, so the member already names the new
    // selection if settling fails.
    fetchChannelSelect = selection;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });

    std::uint64_t copied = 0;
    std::unique_ptr<hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<short>> consumer;
    // With a null waveform no consumer is built and the fetch receives a null pointer; dt is still
    // written. Otherwise the buffer must have room for numberOfSamples values.
    if (waveform != nullptr) {
        consumer = std::make_unique<hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<short>>(
            waveform, numberOfSamples, 0, &copied);
    }
    acquisition->fetchSingleRecord(numberOfSamples, fetchArgument, timeoutMs, consumer.get());

    *dt = (adcSettings.interleaved == 0 ? 2.0 : 1.0) * decimationFactor /
          devCaps->getMaximumRisRate();
}

void GarnelHardware::getAcquisitionStatus(bool* overflowOccurred, bool* acquisitionDone,
                                          std::uint64_t* numberOfRecordsDone, bool* recordStarted,
                                          bool* referenceTriggerDetected,
                                          std::uint64_t* referenceTriggerSampleNum,
                                          std::uint64_t* numberOfSamplesWritten) {
    // One snapshot feeds all seven outputs, so they belong to the same status query. Each pointer
    // is written unconditionally and must not be null.
    const qvmrecacq::AcquisitionStatus status = acquisition->getAcquisitionStatus();
    *overflowOccurred = status.dataOverflow;
    *acquisitionDone = status.acquisitionDone;
    *numberOfRecordsDone = status.recordsAcquired;
    *recordStarted = status.recordInProgress;
    *referenceTriggerDetected = status.currentTriggerSeen;
    *referenceTriggerSampleNum = status.currentTriggerSample;
    *numberOfSamplesWritten = status.currentSamplesAcquired;
}

// Lets the module average one channel itself and returns only the mean and the extremes. It
// replaces the stored ADC and channel settings, so a record fetch afterwards needs
// configureSingleRecordAcquisition again if it relied on the earlier ones.
void GarnelHardware::fetchAverage(std::uint8_t channel, std::uint8_t interleave,
                                  std::uint32_t numberOfSamples, std::uint32_t averageArgument,
                                  double* average, double* maxValue, double* minValue) {
    // Judged as given, before anything is sent: the channel becomes a bit of the enable mask.
    requireChannelArgument("channel", channel, getNumberOfChannels());
    std::uint32_t blockLength = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command37(&blockLength, s); });
    // The block length divides the sample count below, so zero is refused here, before any setting
    // is sent.
    if (blockLength == 0) {
        raiseHardwareErrorWithComment(kErrorInvalidParameter.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kAverageBlockLengthLine,
                                                       kErrorInvalidParameter.constant),
                                      kMessageNoBlockLength);
    }
    AdcSettingsRecord adc = adcSettings;
    adc.interleavedChannel = channel;
    adc.interleaved = interleave;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setAdcSettings(adc, s); });
    // Channel, blocks and a cleared sync-pulse wrap-back, three little-endian uint64 words.
    const std::uint64_t blocks = (std::uint64_t{numberOfSamples} + blockLength - 1) / blockLength;
    // The block count is rounded up: 1000 samples in blocks of 256 give (1000 + 255) / 256 = 4,
    // and zero samples give 0. The 64-bit sum cannot wrap. enableSyncPulseWrapback sends its
    // record through the same command, so the zero here undoes a wrap-back enabled there.
    const std::uint64_t averaging[3] = {channel, blocks, 0};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command34(averaging, s); });
    const ChannelEnableRecord enable{channelEnable.enabledChannelCount,
                                     static_cast<std::uint16_t>(1u << channel),
                                     channelEnable.option};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setChannelEnableSettings(enable, s); });
    commit();
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->waitUntilSettled(s); });
    adcSettings = adc;
    channelEnable = enable;

    // Sum and count arrive as unsigned words but are read as signed below: a sum of
    // 0xFFFFFFFFFFFFFFF6 is -10, and with a count of 4 the average is -2.5.
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    std::uint16_t maximum = 0;
    std::uint16_t minimum = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->command35(averageArgument, &sum, &count, &maximum, &minimum, s);
    });
    // Checked before the outputs are written, so a result without samples leaves all three
    // untouched.
    if (count == 0) {
        raiseNoValue(kMessageAverageWithoutSamples);
    }
    *average = static_cast<double>(static_cast<std::int64_t>(sum)) /
               static_cast<double>(static_cast<std::int64_t>(count));
    *maxValue = upperByteOf(maximum);
    *minValue = upperByteOf(minimum);
}

} // namespace qvK47API
