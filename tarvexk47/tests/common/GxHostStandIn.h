// The graphical host as the plug-in's tests play it: a tracked heap behind
// the four handle functions the test program exports (DSNewHandle,
// DSSetHandleSize, DSGetHandleSize, DSDisposeHandle), and waveform objects
// with the host's operations at their positions.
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

/// A host waveform of doubles (two per sample, room for complex data).
class TestWaveform final : public tarvexcommon::HostWaveform {
public:
    void complete() override { calls.push_back("complete"); }
    ViStatus resizeSamples(ViInt64 count) override;
    ViStatus describeSamples(ViInt32 kind, tarvexcommon::HostSampleDescriptor* d) override;
    ViStatus setTiming(const tarvexcommon::HostSampleDescriptor* d, ViReal64 dt) override;

    std::vector<std::string> calls;
    std::vector<double> samples;
    ViInt64 sampleCount = 0;
    tarvexcommon::GxTimestamp t0{};
    ViReal64 dt = 0.0;
    ViStatus resizeAnswer = 0;
};

class TestWaveformArray final : public tarvexcommon::HostWaveformArray {
public:
    ViStatus element(ViInt32 index, tarvexcommon::HostWaveform** waveform) override;
    ViStatus resize(ViInt32 elementType, ViInt32 count, ViInt64 samples) override;

    std::vector<std::unique_ptr<TestWaveform>> waveforms;
    std::vector<std::string> calls;
};

} // namespace gxhost
