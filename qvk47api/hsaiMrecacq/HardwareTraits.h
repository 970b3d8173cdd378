// The acquisition traits of a module as its driver reports them: a 64-byte
// little-endian record whose first 61 bytes carry data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvmrecacq {

struct HardwareTraits {
    /// Lanes of the padding unit of record requests (sampleBytes × alignmentLanes bytes).
    std::uint32_t alignmentLanes;
    /// Restored with the lane traits; not read here.
    std::uint32_t laneTraitReserved;
    /// Bytes of one sample lane in the data FIFO.
    std::uint32_t sampleBytes;
    /// Lanes per sample in the data FIFO.
    std::uint32_t sampleLanes;
    /// Bits one channel's sample occupies in memory.
    std::uint32_t channelSampleBits;
    /// Samples per clock and channel: record lengths are whole clocks.
    std::uint32_t inputSamplesPerClock;
    /// Channels interleaved in the acquired stream.
    std::uint32_t channelCount;
    /// Numbers in the names "acq.fetch fifo N" and "acq.status fifo N".
    std::uint8_t fetchFifoNumber;
    std::uint8_t statusFifoNumber;
    std::uint32_t transferGranuleBytes;
    /// Width of one onboard memory word.
    std::uint32_t memoryWordBits;
    std::uint64_t memorySizeBytes;
    std::uint32_t reserved48;
    /// Bits one sample time of all interleaved channels occupies in memory.
    std::uint32_t sampleBits;
    std::uint8_t reserved56;
    // Capabilities: non-zero when supported.
    std::uint8_t variableSizedRecordsCapable;
    std::uint8_t immediateStartCapable;
    std::uint8_t immediateAdvanceCapable;
    std::uint8_t immediateReferenceCapable;
};

/// Bytes of the record the driver fills; the rest is padding.
inline constexpr std::size_t kHardwareTraitsDataBytes = 61;

static_assert(sizeof(HardwareTraits) == 64);
static_assert(offsetof(HardwareTraits, fetchFifoNumber) == 28);
static_assert(offsetof(HardwareTraits, statusFifoNumber) == 29);
static_assert(offsetof(HardwareTraits, transferGranuleBytes) == 32);
static_assert(offsetof(HardwareTraits, memorySizeBytes) == 40);
static_assert(offsetof(HardwareTraits, sampleBits) == 52);
static_assert(offsetof(HardwareTraits, variableSizedRecordsCapable) == 57);
static_assert(offsetof(HardwareTraits, immediateReferenceCapable) == 60);

} // namespace qvmrecacq
