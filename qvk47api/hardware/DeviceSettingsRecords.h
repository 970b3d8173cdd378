// Settings records the module exchanges with its kernel driver, one block of a
// request each. Their bytes go to the driver as they lie in memory, so the
// layouts are fixed (little-endian, natural alignment, no padding). A record that
// is read starts from its defaults: a field the driver does not write reads as
// its default.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qvK47API {

static_assert(std::endian::native == std::endian::little, "the driver's records are little-endian");

/// Sample clock settings (16 bytes).
struct SampleClockRecord {
    double sampleClockOffset = 0.0;       ///< seconds
    std::uint16_t phaseDacValue = 0x8000; ///< phase DAC code
    /// 1: onboard sample clock locked to the PXI reference clock; 0: any other clocking.
    std::uint16_t referenceClockSource = 0;
    std::uint32_t reserved = 0; ///< written back as read
};

/// Gain and offset of one ADC input (4 bytes).
struct AdcInputTrio {
    std::uint8_t offset = 0;
    std::uint8_t offsetIsNegative = 0;
    std::uint16_t gain = 0;
};

/// ADC settings (12 bytes); always written whole.
struct AdcSettingsRecord {
    std::uint16_t interleavedChannel = 0; ///< channel sampled by both cores when interleaved
    std::uint16_t interleaved = 0;        ///< 1: both cores on one channel
    AdcInputTrio input0;
    AdcInputTrio input1;
};

/// Analog front end of one channel (14 bytes).
struct AfeChannelSettings {
    std::uint16_t impedance = 1; ///< 0: 50 ohm, 1: 1 Mohm
    std::uint16_t coupling = 0;
    std::uint16_t omicCompensationDacValue = 920;
    std::uint8_t omicBandwidth = 6;
    std::uint8_t inputAttenuation = 2;
    std::uint16_t omicEnableAcPath = 0;
    std::uint16_t offsetDacValue = 0x8000;
    std::uint16_t afeGain = 3;
};

/// Front-end control (6 bytes).
struct FrontEndControlRecord {
    std::uint16_t omicSleep = 0;
    std::uint16_t reserved = 0; ///< written back unchanged
    std::uint16_t connect1Mohm = 0;
};

/// Enabled channels (6 bytes).
struct ChannelEnableRecord {
    std::uint16_t enabledChannelCount = 0;
    std::uint16_t enabledChannelMask = 0; ///< bit n: channel n
    std::uint16_t option = 0;
};

/// Filter-select register (4 bytes): one byte per channel; the bytes between
/// are written back as read.
struct FilterSelectRegister {
    std::uint8_t channel0 = 0;
    std::uint8_t reserved1 = 0;
    std::uint8_t channel1 = 0;
    std::uint8_t reserved3 = 0;
};

/// Equalization filter of a channel as read back: up to 16 signed words, zero
/// where the driver writes none.
inline constexpr std::size_t kEqualizationFilterWords = 16;
struct EqualizationFilterWords {
    std::int32_t words[kEqualizationFilterWords] = {};
};

static_assert(sizeof(SampleClockRecord) == 16);
static_assert(offsetof(SampleClockRecord, sampleClockOffset) == 0);
static_assert(offsetof(SampleClockRecord, phaseDacValue) == 8);
static_assert(offsetof(SampleClockRecord, referenceClockSource) == 10);
static_assert(offsetof(SampleClockRecord, reserved) == 12);

static_assert(sizeof(AdcInputTrio) == 4);
static_assert(offsetof(AdcInputTrio, offset) == 0);
static_assert(offsetof(AdcInputTrio, offsetIsNegative) == 1);
static_assert(offsetof(AdcInputTrio, gain) == 2);

static_assert(sizeof(AdcSettingsRecord) == 12);
static_assert(offsetof(AdcSettingsRecord, interleavedChannel) == 0);
static_assert(offsetof(AdcSettingsRecord, interleaved) == 2);
static_assert(offsetof(AdcSettingsRecord, input0) == 4);
static_assert(offsetof(AdcSettingsRecord, input1) == 8);

static_assert(sizeof(AfeChannelSettings) == 14);
static_assert(offsetof(AfeChannelSettings, impedance) == 0);
static_assert(offsetof(AfeChannelSettings, coupling) == 2);
static_assert(offsetof(AfeChannelSettings, omicCompensationDacValue) == 4);
static_assert(offsetof(AfeChannelSettings, omicBandwidth) == 6);
static_assert(offsetof(AfeChannelSettings, inputAttenuation) == 7);
static_assert(offsetof(AfeChannelSettings, omicEnableAcPath) == 8);
static_assert(offsetof(AfeChannelSettings, offsetDacValue) == 10);
static_assert(offsetof(AfeChannelSettings, afeGain) == 12);

static_assert(sizeof(FrontEndControlRecord) == 6);
static_assert(offsetof(FrontEndControlRecord, omicSleep) == 0);
static_assert(offsetof(FrontEndControlRecord, reserved) == 2);
static_assert(offsetof(FrontEndControlRecord, connect1Mohm) == 4);

static_assert(sizeof(ChannelEnableRecord) == 6);
static_assert(offsetof(ChannelEnableRecord, enabledChannelCount) == 0);
static_assert(offsetof(ChannelEnableRecord, enabledChannelMask) == 2);
static_assert(offsetof(ChannelEnableRecord, option) == 4);

static_assert(sizeof(FilterSelectRegister) == 4);
static_assert(offsetof(FilterSelectRegister, channel0) == 0);
static_assert(offsetof(FilterSelectRegister, channel1) == 2);

static_assert(sizeof(EqualizationFilterWords) == 4 * kEqualizationFilterWords);

} // namespace qvK47API
