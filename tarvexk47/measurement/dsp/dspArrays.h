// Arrays of doubles on a cache line: the measurement arrays and the work buffers.
#pragma once

#include <cstddef>
#include <cstdint>

/// The transforms run fastest on arrays that start on this boundary (a cache line):
/// off it, every vector of the passes is split over two lines (5-20 % slower).
inline constexpr std::size_t kDspArrayAlignment = 64;

/// n doubles (at least one) on kDspArrayAlignment, released with dspFreeAligned; null
/// without memory. Blocks of 128 KiB and more are mapped on their own, so that none
/// leaves a hole in the C heap; a few freed ones of up to 4 MiB are kept mapped for
/// the next request of about their size.
double* dspAllocateAligned(std::size_t n);

/// Releases a block of dspAllocateAligned (null does nothing).
void dspFreeAligned(double* block);

namespace dspInternal {
/// The blocks of dspAllocateAligned mapped on their own: the bytes mapped now (kept
/// ones included), and how many mappings were ever made.
struct Mappings {
    std::size_t bytes;
    std::uint64_t made;
};
Mappings mappings();
} // namespace dspInternal
