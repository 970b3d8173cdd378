// The graphical host as the plug-in's tests play it: a tracked heap behind
// the four handle functions the test program exports (DSNewHandle,
// DSSetHandleSize, DSGetHandleSize, DSDisposeHandle), and waveform objects
// as a C host makes them: a table of plain functions at the positions the
// host fixes. As a host, it refuses a block or a waveform above 1 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TarvexCommon/GxHost.h"

namespace gxhost {

using Handle = tarvexcommon::GxHandle;

/// What the heap saw since the last reset.
struct HeapReport {
    std::size_t live;           ///< handles created and not disposed of
    std::size_t doubleDisposed; ///< disposals of a handle already disposed of
    std::size_t foreign;        ///< handles the heap never made
    std::size_t resizes;        ///< DSSetHandleSize calls
};
HeapReport heapReport();
/// Forgets every handle (and frees their blocks) and the counters.
void resetHeap();
/// The next `count` DSSetHandleSize calls fail (non-zero) and change nothing.
void failSetHandleSize(int count);

/// A handle made as the host makes them: counts first, zero-filled block.
Handle newArray(std::initializer_list<std::int32_t> counts, std::size_t bytes);
std::int32_t count(Handle handle, int dimension = 0);
std::size_t blockSize(Handle handle);
template <class T> T* elements(Handle handle, std::size_t header) {
    return reinterpret_cast<T*>(static_cast<char*>(*handle) + header);
}
void dispose(Handle handle);

/// One entry of a host object's table: the host calls its entries with the
/// object first and casts each to the function it is.
using HostFunction = void (*)();

/// A host waveform of doubles (two per sample, room for complex data), laid
/// out as a host written in C lays out its objects: the table of functions
/// first, then the host's own data. It is of no type of the plug-in's.
struct TestWaveform {
    TestWaveform();

    const HostFunction* functions; ///< entries 2, 3, 18, 19; the others the host's own
    std::vector<std::string> calls;
    std::vector<double> samples;
    ViInt64 sampleCount = 0;
    tarvexcommon::GxTimestamp t0{};
    ViReal64 dt = 0.0;
    ViStatus resizeAnswer = 0;
    ViStatus timingAnswer = 0; ///< what setTiming answers
};

/// A host array of waveforms: entries 4 (element) and 6 (resize).
struct TestWaveformArray {
    TestWaveformArray();

    const HostFunction* functions;
    std::vector<std::unique_ptr<TestWaveform>> waveforms;
    std::vector<std::string> calls;
};

/// The objects as the plug-in's destinations take them: by address.
inline tarvexcommon::HostWaveform* hostObject(TestWaveform& waveform) {
    return reinterpret_cast<tarvexcommon::HostWaveform*>(&waveform);
}
inline tarvexcommon::HostWaveformArray* hostObject(TestWaveformArray& array) {
    return reinterpret_cast<tarvexcommon::HostWaveformArray*>(&array);
}

} // namespace gxhost
