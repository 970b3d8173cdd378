// What the graphical host supplies: its memory handle functions, found in the
// running program, and its waveform objects, called by their positions in the
// host's table of virtual operations.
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

/// A host waveform object. The host fixes the positions of the operations in
/// its table: finish at 2, resizing the samples at 3, their storage at 18,
/// the timing at 19; the other positions are the host's own.
class HostWaveform {
public:
    virtual void hostOperation0() {}
    virtual void hostOperation1() {}
    /// Done with this element of a waveform array.
    virtual void complete() = 0;
    /// A negative status is a failure, a positive one a warning.
    virtual ViStatus resizeSamples(ViInt64 count) = 0;
    virtual void hostOperation4() {}
    virtual void hostOperation5() {}
    virtual void hostOperation6() {}
    virtual void hostOperation7() {}
    virtual void hostOperation8() {}
    virtual void hostOperation9() {}
    virtual void hostOperation10() {}
    virtual void hostOperation11() {}
    virtual void hostOperation12() {}
    virtual void hostOperation13() {}
    virtual void hostOperation14() {}
    virtual void hostOperation15() {}
    virtual void hostOperation16() {}
    virtual void hostOperation17() {}
    /// Fills the descriptor (kind 2), its sample pointer included.
    virtual ViStatus describeSamples(ViInt32 kind, HostSampleDescriptor* descriptor) = 0;
    /// Applies the descriptor's t0 and dt.
    virtual ViStatus setTiming(const HostSampleDescriptor* descriptor, ViReal64 dt) = 0;

protected:
    ~HostWaveform() = default;
};

/// A host array of waveform objects: element at 4, resize at 6.
class HostWaveformArray {
public:
    virtual void hostOperation0() {}
    virtual void hostOperation1() {}
    virtual void hostOperation2() {}
    virtual void hostOperation3() {}
    virtual ViStatus element(ViInt32 index, HostWaveform** waveform) = 0;
    virtual void hostOperation5() {}
    /// Element type 6 (doubles) or 19 (complex doubles).
    virtual ViStatus resize(ViInt32 elementType, ViInt32 count, ViInt64 samples) = 0;

protected:
    ~HostWaveformArray() = default;
};

inline constexpr ViInt32 kHostElementDouble = 6;
inline constexpr ViInt32 kHostElementComplexDouble = 19;
/// The kind of storage description the destinations ask for.
inline constexpr ViInt32 kHostDescribeSamples = 2;

} // namespace tarvexcommon
