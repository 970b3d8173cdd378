// The argument rules of the calibration operations that a module and its simulation judge
// alike: the real hardware and the simulated module call these before they do anything, so
// that a calibration session refuses the same arguments whether its module is simulated or
// not.
#pragma once

#include <cstdint>
#include <string>

#include "qvsdo/ScopeTypes.h"

namespace qvK47API {

class DevCapsInterface;

/// A channel (or trigger source) below the model's `channels`, judged whole: a request may
/// carry it in one byte, where 256 would be channel 0. Else -52005 naming `parameter`.
void requireChannelArgument(const char* parameter, std::uint32_t channel, std::uint32_t channels);

/// ADC input 0 or 1, else -52005.
void requireAdcInputArgument(std::uint8_t adcInput);

/// Health-pulse modes 0 (disabled), 1 (on demand) and 2, else -52005.
void requireHealthPulseModeArgument(std::uint16_t mode);

/// The reference trigger of a calibration trigger kind: 0 immediate, 1 edge; else -52005.
qvsdo::TriggerType calTriggerType(std::uint16_t kind);

/// 1 to 16 equalization coefficients (the count judged before the array is read, -52005
/// naming "count"), each a number (-52005 naming "coefficients").
void requireEqualizationArguments(const double* coefficients, std::uint32_t count);

/// The adjustment clock's steps of a digital sample-clock adjustment: the adjustment times
/// the steps per sample clock of the model, which must fit the 16-bit register (else
/// 0xBFFA0010 naming "adjustment" and the largest adjustment that fits).
std::uint16_t digitalSclkSteps(std::uint32_t adjustment, const DevCapsInterface& devCaps);

/// The enable mask of a single-record acquisition's channels: 1 to `modelChannels` channels,
/// each below `modelChannels` and listed once, one channel when interleaved, a record length
/// and a decimation factor above 0; else -52005. A record longer than the acquisition engine
/// takes is its 0xBFFA811A.
std::uint32_t singleRecordChannelMask(const std::uint32_t* channels,
                                      std::uint32_t numberOfChannels, std::uint8_t interleave,
                                      std::uint64_t recordLength, std::uint16_t decimationFactor,
                                      std::uint32_t modelChannels);

/// A single-record fetch of a channel in `acquiredMask` and of at least one sample; else
/// -52005.
void requireSingleRecordFetchArguments(std::uint8_t channel, std::uint64_t numberOfSamples,
                                       std::uint32_t acquiredMask);

/// round(wantedOffset_V x gain + offset) within the model's offset DAC codes, else 0xBFFA9178
/// "Invalid Dac Code Result".
std::uint16_t offsetDacCode(double gain, double offset, double wantedOffset_V,
                            const DevCapsInterface& devCaps);

/// The offset DAC code of `wantedOffset_V` and the offset in volts it gives; a gain that gives
/// no offset (0, or one so small that the quotient overflows) is refused, -52005 naming
/// "gain".
struct VerticalOffsetDacCode {
    std::uint16_t code;
    double actualOffset_V;
};
VerticalOffsetDacCode verticalOffsetDacCode(double gain, double offset, double wantedOffset_V,
                                            const DevCapsInterface& devCaps);

/// The EEPROM byte of a hardware revision: exactly one capital letter A to Z, else -52005 with
/// kMessageHardwareRevision (an empty text fails with the standard out-of-range error).
std::uint8_t hardwareRevisionByte(const std::string& hardwareRevision);

} // namespace qvK47API
