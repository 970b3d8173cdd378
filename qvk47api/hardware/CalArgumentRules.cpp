/*
 * Judges the arguments of calibration operations and converts some of them to the form the
 * hardware takes: a channel mask, clock steps, DAC codes, a revision byte. The functions keep no
 * state and touch no device; they work from their arguments and the model's capabilities. A
 * refused argument leaves as an exception, so a caller that gets a value back can use it without
 * checking again.
 */
#include "hardware/CalArgumentRules.h"

#include <cmath>

#include "devcaps/DevCapsInterface.h"
#include "hardware/DeviceSettingsRecords.h"
#include "hardware/HardwareErrors.h"
#include "hsaiMrecacq/RecordStatus.h"
#include "qvmrecacq/EngineErrors.h"

namespace qvK47API {
namespace {

constexpr std::uint32_t kLargestSclkSteps = 0xFFFF;
constexpr std::uint16_t kLargestHealthPulseMode = 2;

[[noreturn]] void raiseInvalidParameterAt(const qverr_ErrorSite* site) {
    raiseHardwareError(kErrorInvalidParameter.code, site);
}

} // namespace

void requireChannelArgument(const char* parameter, std::uint32_t channel, std::uint32_t channels) {
    if (channel >= channels) {
        raiseInvalidArgument(parameter);
    }
}

void requireAdcInputArgument(std::uint8_t adcInput) {
    if (adcInput > 1) {
        raiseInvalidParameterAt(
            QV_HARDWARE_SITE(kHardwareSource, kAdcInputLine, kErrorInvalidParameter.constant));
    }
}

void requireHealthPulseModeArgument(std::uint16_t mode) {
    if (mode > kLargestHealthPulseMode) {
        raiseInvalidParameterAt(QV_HARDWARE_SITE(kHardwareSource, kHealthPulseModeLine,
                                                 kErrorInvalidParameter.constant));
    }
}

qvsdo::TriggerType calTriggerType(std::uint16_t kind) {
    if (kind == 0) {
        return qvsdo::TriggerType::Immediate;
    }
    if (kind != 1) {
        raiseInvalidParameterAt(
            QV_HARDWARE_SITE(kHardwareSource, kTriggerKindLine, kErrorInvalidParameter.constant));
    }
    return qvsdo::TriggerType::Edge;
}

void requireEqualizationArguments(const double* coefficients, std::uint32_t count) {
    // The count before the array: the caller's array may hold fewer elements than it says.
    if (count == 0 || count > kEqualizationFilterWords) {
        raiseInvalidArgument("count", kMessageEqualizationCount);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // NaN and the infinities are refused at the first element that holds one; later elements
        // are not read.
        requireFiniteArgument("coefficients", coefficients[i]);
    }
}

// With an adjustment clock four times the sample clock the ratio is 4 and the largest adjustment
// 65535 / 4 = 16383, giving 65532 steps. An adjustment of 16384 would give 65536, which wraps to 0
// in 16 bits. The cast drops any fraction of the ratio; a ratio of 0 sets no limit, as the product
// is then 0.
std::uint16_t digitalSclkSteps(std::uint32_t adjustment, const DevCapsInterface& devCaps) {
    const auto ratio = static_cast<std::uint32_t>(devCaps.getSampleClockAdjustmentClockRate() /
                                                  devCaps.getOnboardSampleClockRate());
    // The register takes 16 bits of steps: a larger adjustment would program another one.
    const std::uint32_t largest = ratio == 0 ? 0xFFFFFFFFu : kLargestSclkSteps / ratio;
    requireFittingArgument("adjustment", adjustment, largest);
    return static_cast<std::uint16_t>(adjustment * ratio);
}

// Builds the mask bit by bit: channels 0 and 2 give 1 + 4 = 5. The counts are judged before the
// array is read, so an oversized count never causes a read past the model's channels.
std::uint32_t singleRecordChannelMask(const std::uint32_t* channels,
                                      std::uint32_t numberOfChannels, std::uint8_t interleave,
                                      std::uint64_t recordLength, std::uint16_t decimationFactor,
                                      std::uint32_t modelChannels) {
    const auto* site = QV_HARDWARE_SITE(kHardwareSource, kSingleRecordArgumentLine,
                                        kErrorInvalidParameter.constant);
    if (numberOfChannels == 0 || numberOfChannels > modelChannels || decimationFactor == 0 ||
        recordLength == 0) {
        raiseInvalidParameterAt(site);
    }
    std::uint32_t channelMask = 0;
    for (std::uint32_t i = 0; i < numberOfChannels; ++i) {
        // The range test comes first so that the shift stays below modelChannels, which must not
        // exceed 32. A repeated channel finds its bit already set: the list 1, 1 is refused at its
        // second entry.
        if (channels[i] >= modelChannels || (channelMask & (1u << channels[i])) != 0) {
            raiseInvalidParameterAt(site);
        }
        channelMask |= 1u << channels[i];
    }
    // Any nonzero value counts as interleaved.
    if (interleave != 0 && numberOfChannels != 1) {
        raiseInvalidParameterAt(site);
    }
    // Judged before anything is programmed: the engine would refuse it only after the
    // front end had been set for it.
    if (recordLength > qvmrecacq::kLargestRecordSamples) {
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorTooManyRecordSamples,
            QVMRECACQ_SITE(kHardwareSource, qvmrecacq::kErrorTooManyRecordSamples),
            qvmrecacq::kDebugTooManyRecordSamples);
    }
    return channelMask;
}

void requireSingleRecordFetchArguments(std::uint8_t channel, std::uint64_t numberOfSamples,
                                       std::uint32_t acquiredMask) {
    // Shifting a 32-bit value by 32 or more is undefined, so the channel is bounded before the
    // mask is tested. With a mask of 5, channels 0 and 2 pass and 1 is refused; a mask of 0
    // refuses every channel.
    if (channel >= 32 || (acquiredMask & (1u << channel)) == 0 || numberOfSamples == 0) {
        raiseInvalidParameterAt(QV_HARDWARE_SITE(kHardwareSource, kSingleRecordFetchLine,
                                                 kErrorInvalidParameter.constant));
    }
}

std::uint16_t offsetDacCode(double gain, double offset, double wantedOffset_V,
                            const DevCapsInterface& devCaps) {
    // Halves round away from zero: gain 1000, offset 32768 and 0.0625 V give 32830.5, hence code
    // 32831.
    const double code = std::round(wantedOffset_V * gain + offset);
    // Written this way round so that a NaN is refused too.
    if (!(code >= devCaps.getMinimumOffsetDacCode() && code <= devCaps.getMaximumOffsetDacCode())) {
        raiseHardwareErrorWithComment(kErrorSoftwareFault.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kDacCodeRangeLine,
                                                       kErrorSoftwareFault.constant),
                                      kMessageInvalidDacCode);
    }
    // The value is whole and within the model's limits here; the cast relies on those limits
    // fitting 16 bits.
    return static_cast<std::uint16_t>(code);
}

VerticalOffsetDacCode verticalOffsetDacCode(double gain, double offset, double wantedOffset_V,
                                            const DevCapsInterface& devCaps) {
    // The code is judged before the gain, so an offset outside the DAC range is reported as a bad
    // code even when the gain is 0. The offset returned is computed back from the rounded code:
    // code 32831 with gain 1000 and offset 32768 gives 0.063 V where 0.0625 V was wanted.
    const std::uint16_t code = offsetDacCode(gain, offset, wantedOffset_V, devCaps);
    // A gain of 0 (or one so small that the quotient overflows) gives no offset at all.
    const double actualOffset = (code - offset) / gain;
    // A gain of 0 makes the quotient infinite, or NaN when the offset is a whole number; this test
    // catches both.
    if (!std::isfinite(actualOffset)) {
        raiseInvalidArgument("gain");
    }
    return {code, actualOffset};
}

std::uint8_t hardwareRevisionByte(const std::string& hardwareRevision) {
    // An empty text fails here with the standard out-of-range error.
    const char letter = hardwareRevision.at(0);
    if (hardwareRevision.size() != 1 || letter < 'A' || letter > 'Z') {
        raiseHardwareErrorWithComment(kErrorInvalidParameter.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kHardwareRevisionLine,
                                                       kErrorInvalidParameter.constant),
                                      kMessageHardwareRevision);
    }
    // The byte is the character code itself, so revision C is stored as 67.
    return static_cast<std::uint8_t>(letter);
}

} // namespace qvK47API
