// Where the samples and waveform-information records of one fetch go.
// fetchCore asks the destination once, after it knows the waveform count,
// for one sample pointer and one record per waveform; the entry point that
// built the destination calls finish with the fetch's status afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/GxHost.h"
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
    [[maybe_unused]] ViSession m_vi; // taken as every destination takes it; unused here
    FetchDataType m_dataType;
    void* m_data;
    WaveformInfo* m_waveformInfo;
};

// ---- destinations in the graphical host's memory ---------------------------

using ::GxWaveformInfo;
using GxWaveformCluster = TarvexK47_GxWaveformCluster;

/// Copies every field by name; the padding is left alone.
void toGxWaveformInfo(const WaveformInfo& record, GxWaveformInfo& info) noexcept;
/// The count and the seven values 0; the padding is left alone.
void clearGxWaveformInfo(GxWaveformInfo& info) noexcept;

/// x seconds as host time: x x 2^64 truncated toward zero; infinities and
/// NaN saturate by their sign.
GxTimestamp toGxTimestamp(ViReal64 seconds) noexcept;
/// The 128-bit sum (carry from the fraction into the seconds).
GxTimestamp addGxTimestamps(const GxTimestamp& a, const GxTimestamp& b) noexcept;

/// Make a handle hold n 64-byte records after an 8-byte header (one count,
/// or two for the 2-D form), counts 0; the records' address in elements.
/// 0xBFFF003C when it cannot grow.
ViStatus resizeGxWaveformInfoHandle(GxHandle handle, std::int64_t n, void*& elements) noexcept;
ViStatus resizeGx2DArrayHandle(GxHandle handle, std::int64_t n, void*& elements) noexcept;
/// The same for n elements of elementSize bytes.
ViStatus resizeGxArrayHandle(GxHandle handle, std::int64_t n, std::size_t elementSize,
                             void*& elements) noexcept;
/// The general form: DIMENSIONS counts, elements from byte HEADER.
ViStatus growGxHandle(GxHandle handle, int dimensions, std::size_t header, std::int64_t n,
                      std::size_t elementSize, void*& elements) noexcept;
/// Sets a handle's counts (no-op for a null handle or block), first growing a
/// block too small for them through the host; where it cannot grow, or the
/// host cannot tell its size, nothing is written.
void setGxCounts(GxHandle handle, std::initializer_list<std::int32_t> counts) noexcept;

/// One N-dimensional sample handle. T (double or signed char) decides where
/// the elements start: after the counts, aligned for doubles or not.
template <int N, class T> class tGxNDBuffer : public iFetchDestination {
public:
    static constexpr std::size_t kHeader =
        sizeof(T) == 8 ? (4 * N + 7) / 8 * 8 : 4 * static_cast<std::size_t>(N);

    tGxNDBuffer(ViSession vi, FetchDataType dataType, GxHandle data) noexcept
        : m_vi(vi), m_dataType(dataType), m_data(data) {}

    /// Grows the handle to numSamples x samplesFactor x waveformCount elements
    /// (counts 0) and lays the waveforms out one after another.
    ViStatus prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                     ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                     WaveformInfo*& waveformInfo) noexcept override;
    /// 0xBFFF003C when finish could not grow the information handle.
    ViStatus completionStatus() const noexcept { return m_completion; }

protected:
    /// Elements the handle was prepared to hold per waveform.
    std::int64_t rowCapacity() const noexcept { return m_numSamples * m_samplesFactor; }
    char* elementsOf() const noexcept;

    ViSession m_vi;
    ViInt64 m_numSamples = 0;
    ViInt32 m_channelCount = 0;
    ViInt32 m_samplesFactor = 1;
    FetchDataType m_dataType;
    GxHandle m_data;
    bool m_prepared = false;
    ViStatus m_completion = VI_SUCCESS;
    std::vector<WaveformInfo> m_records;
};

/// One waveform into a 1-D handle and one GxWaveformInfo.
template <class T> class tGx1DBuffer : public tGxNDBuffer<1, T> {
public:
    tGx1DBuffer(ViSession vi, FetchDataType dataType, GxHandle data, GxWaveformInfo* info) noexcept
        : tGxNDBuffer<1, T>(vi, dataType, data), m_info(info) {}
    void finish(ViStatus status) noexcept override;

protected:
    GxWaveformInfo* m_info;
};

/// A waveform cluster: its sample handle, then t0 and dt of the record.
class tClusterBuffer final : public tGx1DBuffer<double> {
public:
    tClusterBuffer(ViSession vi, FetchDataType dataType, GxWaveformCluster* cluster,
                   GxWaveformInfo* info) noexcept
        : tGx1DBuffer<double>(vi, dataType, cluster ? cluster->samples : nullptr, info),
          m_cluster(cluster) {}
    void finish(ViStatus status) noexcept override;

private:
    GxWaveformCluster* m_cluster;
};

/// Several waveforms into one 2-D (waveforms x samples) or 3-D (records x
/// waveforms per record x samples) handle and a handle of GxWaveformInfo
/// (1-D, or 2-D records x waveforms per record). finish drops the trailing
/// waveforms without samples and moves the rows back to back; when the
/// information handle cannot grow, every count is 0.
template <int N, class T> class tGxMultiBuffer final : public tGxNDBuffer<N, T> {
public:
    tGxMultiBuffer(ViSession vi, FetchDataType dataType, GxHandle data, GxHandle info) noexcept
        : tGxNDBuffer<N, T>(vi, dataType, data), m_info(info) {}
    void finish(ViStatus status) noexcept override;

private:
    GxHandle m_info;
};

/// An array handle of waveform clusters and one of GxWaveformInfo; sample
/// handles of clusters beyond the fetched waveforms are disposed of.
class tClusterArrayBuffer final : public iFetchDestination {
public:
    tClusterArrayBuffer(ViSession vi, FetchDataType dataType, GxHandle clusters,
                        GxHandle info) noexcept;
    ViStatus prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                     ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                     WaveformInfo*& waveformInfo) noexcept override;
    void finish(ViStatus status) noexcept override;
    /// 0xBFFF003C when finish could not grow the information handle.
    ViStatus completionStatus() const noexcept { return m_completion; }

private:
    GxWaveformCluster* clusterElements() const noexcept;

    ViSession m_vi;
    ViInt64 m_numSamples = 0;
    ViInt32 m_samplesFactor = 1;
    FetchDataType m_dataType;
    GxHandle m_clusters;
    GxHandle m_info;
    std::int32_t m_owned = 0;
    ViStatus m_completion = VI_SUCCESS;
    std::vector<WaveformInfo> m_records;
};

/// Host waveform objects: N = 1 one HostWaveform, N = 2 a HostWaveformArray.
/// Data types 8 and 1003 only.
template <int N> class tWDTNBuffer : public iFetchDestination {
public:
    ViStatus prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                     ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                     WaveformInfo*& waveformInfo) noexcept override;
    /// Sizes the host objects to samples per waveform and points the data
    /// pointers at their storage.
    virtual ViStatus bindHostWaveforms(ViInt64 samples, ViInt64 waveformCount,
                                       std::vector<void*>& dataPointers) noexcept = 0;
    /// What finish met after a fetch that succeeded: the first failure of the
    /// host's objects (0xBFFF003C when the information handle cannot grow),
    /// else their first warning, else 0.
    ViStatus completionStatus() const noexcept { return m_completion; }

protected:
    tWDTNBuffer(ViSession vi, FetchDataType dataType, ViInt32 timestampMode) noexcept
        : m_vi(vi), m_dataType(dataType), m_timestampMode(timestampMode) {}
    ~tWDTNBuffer() override = default;
    /// Waveform i's samples resized to what arrived, its t0 by the mode and
    /// its dt, given to the host object when prepared; the host's answers go
    /// to the completion status.
    void applyTiming(std::size_t i, HostWaveform& waveform) noexcept;
    ViInt32 hostElementType() const noexcept;
    /// Keeps a host answer for completionStatus (a warning is also recorded).
    void noteCompletion(ViStatus status) noexcept;

    ViSession m_vi;
    ViInt64 m_numSamples = 0;
    FetchDataType m_dataType;
    ViInt32 m_samplesFactor = 1;
    ViInt32 m_timestampMode;
    bool m_prepared = false;
    std::vector<WaveformInfo> m_records;
    std::vector<HostSampleDescriptor> m_descriptors;
    std::vector<HostWaveform*> m_waveforms;
    ViStatus m_completion = VI_SUCCESS;
};

class tWDTBuffer final : public tWDTNBuffer<1> {
public:
    tWDTBuffer(ViSession vi, FetchDataType dataType, ViInt32 timestampMode, HostWaveform* waveform,
               GxWaveformInfo* info) noexcept
        : tWDTNBuffer<1>(vi, dataType, timestampMode), m_waveform(waveform), m_info(info) {}
    ViStatus bindHostWaveforms(ViInt64 samples, ViInt64 waveformCount,
                               std::vector<void*>& dataPointers) noexcept override;
    void finish(ViStatus status) noexcept override;

private:
    HostWaveform* m_waveform;
    GxWaveformInfo* m_info;
};

class tWDCBuffer final : public tWDTNBuffer<2> {
public:
    tWDCBuffer(ViSession vi, FetchDataType dataType, ViInt32 timestampMode,
               HostWaveformArray* waveforms, GxHandle info) noexcept
        : tWDTNBuffer<2>(vi, dataType, timestampMode), m_array(waveforms), m_info(info) {}
    ViStatus bindHostWaveforms(ViInt64 samples, ViInt64 waveformCount,
                               std::vector<void*>& dataPointers) noexcept override;
    void finish(ViStatus status) noexcept override;

private:
    HostWaveformArray* m_array;
    GxHandle m_info;
};

extern template class tGxNDBuffer<1, double>;
extern template class tGxNDBuffer<1, signed char>;
extern template class tGxNDBuffer<2, double>;
extern template class tGxNDBuffer<2, signed char>;
extern template class tGxNDBuffer<3, double>;
extern template class tGxNDBuffer<3, signed char>;
extern template class tGx1DBuffer<double>;
extern template class tGx1DBuffer<signed char>;
extern template class tGxMultiBuffer<2, double>;
extern template class tGxMultiBuffer<2, signed char>;
extern template class tGxMultiBuffer<3, double>;
extern template class tGxMultiBuffer<3, signed char>;
extern template class tWDTNBuffer<1>;
extern template class tWDTNBuffer<2>;

} // namespace tarvexcommon
