// Where the samples and waveform-information records of one fetch go.
// fetchCore asks the destination once, after it knows the waveform count,
// for one sample pointer and one record per waveform; the entry point that
// built the destination calls finish with the fetch's status afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "IviEngine.h"
#include "TarvexK47FetchTypes.h"

namespace tarvexcommon {

class iFetchDestination {
public:
    virtual ~iFetchDestination() = default;

    /// Resizes dataPointers to waveformCount entries, entry i pointing where
    /// waveform i's numSamples x samplesFactor samples go, and points
    /// waveformInfo at waveformCount records for the device to fill.
    /// 0xBFFF003C when memory runs out.
    virtual ViStatus prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                             ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                             WaveformInfo*& waveformInfo) noexcept = 0;
    /// Turns the filled records into the caller's results; status is the
    /// fetch's (negative: nothing valid was fetched).
    virtual void finish(ViStatus status) noexcept = 0;
};

/// The caller's plain arrays: the waveforms one after another in the sample
/// array, their records one after another in the record array. Neither is
/// owned.
class tFlatBuffer final : public iFetchDestination {
public:
    tFlatBuffer(ViSession vi, FetchDataType dataType, void* data,
                WaveformInfo* waveformInfo) noexcept
        : m_vi(vi), m_dataType(dataType), m_data(data), m_waveformInfo(waveformInfo) {}

    /// channelCount is not used: the layout depends on the waveform count.
    ViStatus prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                     ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                     WaveformInfo*& waveformInfo) noexcept override;
    /// The caller's arrays are already the results.
    void finish(ViStatus) noexcept override {}

private:
    ViSession m_vi;
    FetchDataType m_dataType;
    void* m_data;
    WaveformInfo* m_waveformInfo;
};

} // namespace tarvexcommon
