#include "hardware/CalArgumentRules.h"

#include "devcaps/DevCapsInterface.h"
#include "hardware/DeviceSettingsRecords.h"
#include "hardware/HardwareErrors.h"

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
        requireFiniteArgument("coefficients", coefficients[i]);
    }
}

std::uint16_t digitalSclkSteps(std::uint32_t adjustment, const DevCapsInterface& devCaps) {
    const auto ratio = static_cast<std::uint32_t>(devCaps.getSampleClockAdjustmentClockRate() /
                                                  devCaps.getOnboardSampleClockRate());
    // The register takes 16 bits of steps: a larger adjustment would program another one.
    const std::uint32_t largest = ratio == 0 ? 0xFFFFFFFFu : kLargestSclkSteps / ratio;
    requireFittingArgument("adjustment", adjustment, largest);
    return static_cast<std::uint16_t>(adjustment * ratio);
}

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
        if (channels[i] >= modelChannels || (channelMask & (1u << channels[i])) != 0) {
            raiseInvalidParameterAt(site);
        }
        channelMask |= 1u << channels[i];
    }
    if (interleave != 0 && numberOfChannels != 1) {
        raiseInvalidParameterAt(site);
    }
    return channelMask;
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
    return static_cast<std::uint8_t>(letter);
}

} // namespace qvK47API
