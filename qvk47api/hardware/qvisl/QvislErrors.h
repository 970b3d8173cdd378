// Errors and constants of the FPGA resource wrappers (DMA FIFOs, bitfile look-ups).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvisl {

/// Sites the wrappers' reports name.
inline constexpr const char* kFifoSource = "qvisl/FifoFpgaHw";
inline constexpr const char* kBitfileSource = "qvisl/BitfileFpxShared";

/// A session handle with this bit set is not an FPGA session of the library.
inline constexpr std::uint32_t kInvalidHandleBit = 0x2000;
/// Raised for such a handle, with the payload member kInvalidHandleKey.
inline constexpr std::int32_t kErrorInvalidFpxHandle = -52;
inline constexpr const char* kErrorInvalidFpxHandleConstant = "-52";
inline constexpr const char* kInvalidHandleKey = "reason:";
inline constexpr const char* kInvalidHandleReason = "Invalid FPX handle!";

/// Resource kinds 36 to 71 are DMA FIFOs (four ranges of nine); every other
/// kind is a register.
inline constexpr std::int32_t kFirstFifoKind = 36;
inline constexpr std::int32_t kLastFifoKind = 71;
/// Kinds the acquisition engine looks its two FIFOs up with.
inline constexpr std::int32_t kDataFifoKind = 38;   ///< uint8 elements
inline constexpr std::int32_t kStatusFifoKind = 44; ///< uint64 elements

/// Words of a bitfile signature.
inline constexpr std::size_t kSignatureWords = 4;

} // namespace qvisl
