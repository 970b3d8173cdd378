// What the graphical host supplies: its memory handle functions, found in the
// running program, and its waveform objects, called by their positions in the
// host's table of operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IviEngine.h"
#include "TarvexK47.h"

namespace tarvexcommon {

using GxHandle = TarvexK47_GxHandle;

/// The host's handle functions; null where the program has none.
struct GxHandleFunctions {
    GxHandle (*newHandle)(std::size_t bytes);
    std::int32_t (*setHandleSize)(GxHandle handle, std::size_t bytes); ///< 0 on success
    std::size_t (*getHandleSize)(GxHandle handle);
    std::int32_t (*disposeHandle)(GxHandle handle);
};

/// Looked up once, in the program that loaded the plug-in.
const GxHandleFunctions& gxHandleFunctions() noexcept;

enum GxHandleFunction : unsigned {
    kGxNewHandle = 0x1,
    kGxSetHandleSize = 0x2,
    kGxGetHandleSize = 0x4,
    kGxDisposeHandle = 0x8,
    kGxResizeHandles = kGxSetHandleSize | kGxGetHandleSize,
    kGxAllHandleFunctions = 0xF,
};

/// 0 when FUNCTIONS (the program's) hold every function of NEEDED; else
/// -52005 recorded for the session with the missing function's name, and
/// returned.
ViStatus
requireGxHandleFunctions(ViSession vi, unsigned needed,
                         const GxHandleFunctions& functions = gxHandleFunctions()) noexcept;

/// The host's 128-bit time: two's complement, 64 integer and 64 fraction
/// bits of seconds, in 32-bit words, least significant first.
struct GxTimestamp {
    std::uint32_t words[4];
};

/// Exchanged with a host waveform object (80 bytes); the bytes not named
/// belong to the host.
struct HostSampleDescriptor {
    GxTimestamp t0;
    ViReal64 dt;
    std::uint8_t host24[8];
    std::int32_t word32; ///< 0 before describeSamples
    std::uint8_t host36[12];
    void* samples; ///< null before describeSamples, the sample storage after it
    std::uint8_t host56[24];
};
static_assert(sizeof(HostSampleDescriptor) == 80);
static_assert(offsetof(HostSampleDescriptor, dt) == 16);
static_assert(offsetof(HostSampleDescriptor, word32) == 32);
static_assert(offsetof(HostSampleDescriptor, samples) == 48);

/// One entry of a host object's table of operations. Each operation takes
/// the object as its first argument; its other arguments and result are
/// those of its position (below).
using HostOperation = void (*)();

/// A host waveform object, as far as the plug-in knows it: its first word
/// points at the host's table of operations. The host fixes the positions the
/// destinations call (complete at 2, resizeSamples at 3, describeSamples at
/// 18, setTiming at 19); the other entries are the host's own. The objects
/// are the host's, of no type of the plug-in's: they are called through the
/// table only.
struct HostWaveform {
    const HostOperation* operations;
};

/// A host array of waveform objects: element at 4, resize at 6.
struct HostWaveformArray {
    const HostOperation* operations;
};

/// 0 when the object holds a table with the operations a fetch into it
/// calls before the samples come (resizeSamples, describeSamples); else
/// 0xBFFA000F, which the fetch would answer.
ViStatus checkHostWaveform(const HostWaveform* waveform) noexcept;
/// The same for an array: its table with resize and element. Its elements
/// are the host's to give only once it is resized.
ViStatus checkHostWaveformArray(const HostWaveformArray* array) noexcept;
/// Done with this element of a waveform array. A missing object, table or
/// entry gives 0xBFFA000F (the host cannot be told).
ViStatus completeHostWaveform(HostWaveform* waveform) noexcept;
/// Sizes the samples; a negative status is a failure, a positive one a
/// warning.
ViStatus resizeHostSamples(HostWaveform* waveform, ViInt64 count) noexcept;
/// Fills the descriptor (kind 2), its sample pointer included.
ViStatus describeHostSamples(HostWaveform* waveform, ViInt32 kind,
                             HostSampleDescriptor* descriptor) noexcept;
/// Applies the descriptor's t0 and dt.
ViStatus setHostTiming(HostWaveform* waveform, const HostSampleDescriptor* descriptor,
                       ViReal64 dt) noexcept;
/// Element `index` of the array.
ViStatus hostWaveformElement(HostWaveformArray* array, ViInt32 index,
                             HostWaveform** waveform) noexcept;
/// Element type 6 (doubles) or 19 (complex doubles).
ViStatus resizeHostWaveformArray(HostWaveformArray* array, ViInt32 elementType, ViInt32 count,
                                 ViInt64 samples) noexcept;
// The answers above are 0xBFFA000F for a missing object, table or entry.

inline constexpr ViInt32 kHostElementDouble = 6;
inline constexpr ViInt32 kHostElementComplexDouble = 19;
/// The kind of storage description the destinations ask for.
inline constexpr ViInt32 kHostDescribeSamples = 2;

} // namespace tarvexcommon
