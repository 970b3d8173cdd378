// The flat fetch destination.
#include "TarvexCommon/FetchDestination.h"

#include <cstdint>
#include <new>

#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/fetchDataTypes.h"

namespace tarvexcommon {

ViStatus tFlatBuffer::prepare(ViInt32, ViInt64 numSamples, ViInt64 waveformCount,
                              ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                              WaveformInfo*& waveformInfo) noexcept {
    const std::size_t count = waveformCount > 0 ? static_cast<std::size_t>(waveformCount) : 0;
    try {
        dataPointers.resize(count);
    } catch (...) {
        return kErrorOutOfMemory;
    }
    // Addresses are computed as integers: a null array (nothing to fetch)
    // or a negative count must not become pointer arithmetic on nothing.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(m_data);
    const std::uintptr_t stride = static_cast<std::uintptr_t>(numSamples) *
                                  static_cast<std::uintptr_t>(samplesFactor) *
                                  fetchElementSize(m_dataType);
    for (std::size_t i = 0; i < count; ++i)
        dataPointers[i] = m_data == nullptr ? nullptr : reinterpret_cast<void*>(base + i * stride);
    waveformInfo = m_waveformInfo;
    return VI_SUCCESS;
}

} // namespace tarvexcommon
