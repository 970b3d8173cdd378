// Arrays of doubles on a cache line: the measurement arrays and the work buffers.
#pragma once

#include <cstddef>
#include <cstdint>

/// The transforms run fastest on arrays that start on this boundary (a cache line):
/// off it, every vector of the passes is split over two lines (5-20 % slower).
inline constexpr std::size_t kDspArrayAlignment = 64;

/// n doubles (at least one) on kDspArrayAlignment, released with dspFreeAligned; null
/// without memory. Blocks of 128 KiB and more live in regions of their own (mappings),
/// so that none leaves a hole in the C heap; freed regions stay, up to 64 MiB in all, for
/// the next requests of about their size.
double* dspAllocateAligned(std::size_t n);

/// Releases a block of dspAllocateAligned (null does nothing).
void dspFreeAligned(double* block);

namespace dspInternal {
/// The regions of dspAllocateAligned's large blocks (under a sanitizer, from its
/// allocator): the bytes held now, kept ones included, the bytes of the kept ones, and
/// how many regions were ever made.
struct Mappings {
    std::size_t bytes;
    std::size_t kept;
    std::uint64_t made;
};
Mappings mappings();
} // namespace dspInternal
