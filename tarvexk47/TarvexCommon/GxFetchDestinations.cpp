// Fetch destinations in the graphical host's memory: array handles, clusters
// and waveform objects.
#include <algorithm>
#include <cstring>
#include <limits>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/fetchDataTypes.h"
#include "TarvexK47.h"

namespace tarvexcommon {
namespace {

using u128 = unsigned __int128;

// Room for two 32-bit counts. A one-dimensional array uses the first four bytes and leaves the
// rest as padding, so its elements start at offset 8 like those of a two-dimensional one.
constexpr std::size_t kRecordHeader = 8;
constexpr std::size_t kRecordSize = sizeof(GxWaveformInfo);
constexpr std::size_t kClusterSize = sizeof(GxWaveformCluster);
// A new cluster's empty sample handle: its count, padded to 8.
constexpr std::size_t kEmptySampleHandle = 16;

// Joins the four words with words[0] as the least significant, so {5, 1, 0, 0} becomes 2^32 + 5.
// fromU128() splits in the same order, and the two must stay in step.
u128 toU128(const GxTimestamp& t) noexcept {
    u128 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 32) | t.words[i];
    return v;
}

GxTimestamp fromU128(u128 v) noexcept {
    GxTimestamp t{};
    for (std::uint32_t& word : t.words) {
        word = static_cast<std::uint32_t>(v);
        v >>= 32;
    }
    return t;
}

char* blockOf(GxHandle handle) noexcept {
    return handle != nullptr ? static_cast<char*>(*handle) : nullptr;
}

std::int32_t countAt(GxHandle handle, int dimension) noexcept {
    char* block = blockOf(handle);
    if (block == nullptr)
        return 0;
    std::int32_t count = 0;
    std::memcpy(&count, block + 4 * dimension, sizeof count);
    return count;
}

// The clusters an array's block holds: its count, but no more than its bytes
// reach to (a count alone may claim more than the host allocated).
std::int32_t heldClusters(GxHandle clusters) noexcept {
    const GxHandleFunctions& host = gxHandleFunctions();
    if (blockOf(clusters) == nullptr || host.getHandleSize == nullptr)
        return 0;
    const std::size_t bytes = host.getHandleSize(clusters);
    if (bytes < kRecordHeader)
        return 0;
    const std::size_t room = (bytes - kRecordHeader) / kClusterSize;
    const std::int32_t count = std::max<std::int32_t>(countAt(clusters, 0), 0);
    return static_cast<std::size_t>(count) < room ? count : static_cast<std::int32_t>(room);
}

std::int32_t toCount(std::int64_t n) noexcept {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

// A waveform counts when it delivered samples, or, when none were asked
// for, when it has a time base (a NaN increment counts).
bool isPresent(const WaveformInfo& record, std::int64_t samplesRequested) noexcept {
    return record.actualSamples != 0 || (samplesRequested == 0 && !(record.xIncrement == 0.0));
}

// The samples a waveform delivered, never more than its row holds.
std::int64_t deliveredElements(const WaveformInfo& record, ViInt32 factor,
                               std::int64_t capacity) noexcept {
    // Widened to 64 bits before multiplying, as 2,000,000,000 samples with a factor of 2 would
    // overflow 32 bits. A negative sample count gives 0.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(record.actualSamples) * factor, 0,
                                    capacity);
}

bool multiply(std::int64_t a, std::int64_t b, std::int64_t& product) noexcept {
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

void toGxWaveformInfo(const WaveformInfo& record, GxWaveformInfo& info) noexcept {
    info.actualSamples = record.actualSamples;
    info.absoluteInitialX = record.absoluteInitialX;
    info.relativeInitialX = record.relativeInitialX;
    info.xIncrement = record.xIncrement;
    info.offset = record.offset;
    info.gain = record.gain;
    info.reserved1 = record.reserved1;
    info.reserved2 = record.reserved2;
}

void clearGxWaveformInfo(GxWaveformInfo& info) noexcept {
    toGxWaveformInfo(WaveformInfo{}, info);
}

// Converts seconds to signed 128-bit fixed point with 64 fraction bits by shifting the double's
// significand into place. 1.0 gives 2^64, so words[2] is 1 and the other words are 0. A negative
// value is converted by magnitude and then negated.
GxTimestamp toGxTimestamp(ViReal64 seconds) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    // An exponent field of all ones means infinity or NaN, which has no fixed-point value; the
    // sign bit picks 2^127 - 1 or -2^127 instead.
    if (exponent == 0x7FF) {
        const u128 largest = ~u128{0} >> 1;
        return fromU128(negative ? ~largest : largest);
    }
    const u128 significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // A normal double is its 53-bit significand times 2^(exponent - 1075); scaled by 2^64 this
    // leaves 2^(exponent - 1011). For 0.5 the exponent field is 1022, so shift is -11 and 2^52
    // becomes 2^63.
    const int shift = 1011 - exponent;
    u128 value = 0;
    // Shifting a 128-bit value by 128 or more is undefined, hence the bounds. Zero has exponent
    // field 0 and so shift 1011, which skips both branches and leaves 0.
    if (shift >= 0 && shift < 128)
        value = significand >> shift;
    else if (shift < 0 && shift > -128)
        value = significand << -shift;
    return fromU128(negative ? -value : value);
}

GxTimestamp addGxTimestamps(const GxTimestamp& a, const GxTimestamp& b) noexcept {
    return fromU128(toU128(a) + toU128(b));
}

// Makes room for n elements behind the header and returns their address through elements, which is
// null on failure. A block that is already large enough is kept, so nothing shrinks here. On
// success the counts are zero, and the caller sets them once the data is in.
ViStatus growGxHandle(GxHandle handle, int dimensions, std::size_t header, std::int64_t n,
                      std::size_t elementSize, void*& elements) noexcept {
    elements = nullptr;
    if (handle == nullptr)
        return kErrorNullPointer;
    const GxHandleFunctions& host = gxHandleFunctions();
    if (host.getHandleSize == nullptr || host.setHandleSize == nullptr)
        return kErrorOutOfMemory;
    const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    // Without this check a huge count would wrap the byte size around to a small one, and the
    // fetch would then write past the block. The test on elementSize avoids a division by zero.
    if (elementSize != 0 &&
        count > (std::numeric_limits<std::size_t>::max() - header) / elementSize)
        return kErrorOutOfMemory;
    const std::size_t bytes = count * elementSize + header;
    // The block's size decides, not its counts: counts of elements of another
    // size or layout say nothing about the bytes behind them.
    if (*handle == nullptr || host.getHandleSize(handle) < bytes) {
        if (host.setHandleSize(handle, bytes) != 0 || *handle == nullptr)
            return kErrorOutOfMemory;
    }
    // Read after the resize, which may have put another block behind the handle. The header must
    // hold at least 4 bytes per dimension for the clearing that follows.
    char* block = static_cast<char*>(*handle);
    std::memset(block, 0, 4 * static_cast<std::size_t>(dimensions));
    elements = block + header;
    return VI_SUCCESS;
}

ViStatus resizeGxWaveformInfoHandle(GxHandle handle, std::int64_t n, void*& elements) noexcept {
    return growGxHandle(handle, 1, kRecordHeader, n, kRecordSize, elements);
}

ViStatus resizeGx2DArrayHandle(GxHandle handle, std::int64_t n, void*& elements) noexcept {
    return growGxHandle(handle, 2, kRecordHeader, n, kRecordSize, elements);
}

ViStatus resizeGxArrayHandle(GxHandle handle, std::int64_t n, std::size_t elementSize,
                             void*& elements) noexcept {
    return growGxHandle(handle, 1, kRecordHeader, n, elementSize, elements);
}

// Writes the counts from the start of the block in the order given, outermost dimension first, and
// leaves the elements alone. A null handle, one without a block or a failed resize is passed over
// silently, so cleanup paths can call it without checks.
void setGxCounts(GxHandle handle, std::initializer_list<std::int32_t> counts) noexcept {
    if (blockOf(handle) == nullptr)
        return;
    // A refused call meets the handle as the host made it, maybe smaller than
    // its counts: asked for its size and grown first, as a fetch grows it.
    const GxHandleFunctions& host = gxHandleFunctions();
    const std::size_t bytes = counts.size() * sizeof(std::int32_t);
    if (host.getHandleSize == nullptr)
        return;
    if (host.getHandleSize(handle) < bytes &&
        (host.setHandleSize == nullptr || host.setHandleSize(handle, bytes) != 0))
        return;
    char* block = blockOf(handle);
    if (block == nullptr)
        return;
    for (std::int32_t count : counts) {
        std::memcpy(block, &count, sizeof count);
        block += sizeof count;
    }
}

// ---- tGxNDBuffer -----------------------------------------------------------

template <int N, class T> char* tGxNDBuffer<N, T>::elementsOf() const noexcept {
    char* block = blockOf(m_data);
    return block != nullptr ? block + kHeader : nullptr;
}

// Lays the waveforms out as equal rows in one block and gives the fetch a pointer to the start of
// each row. Rows are spaced for the requested size. The info records are collected in m_records
// and reach the host's memory in finish(), which also sets the counts from what was delivered.
template <int N, class T>
ViStatus tGxNDBuffer<N, T>::prepare(ViInt32 channelCount, ViInt64 numSamples, ViInt64 waveformCount,
                                    ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                                    WaveformInfo*& waveformInfo) noexcept {
    m_channelCount = channelCount;
    m_numSamples = std::max<ViInt64>(numSamples, 0);
    m_samplesFactor = std::max<ViInt32>(samplesFactor, 0);
    if (N == 1 && waveformCount > 1)
        return recordError(m_vi, kErrorSingleWaveformOnly);
    const std::int64_t count = std::max<ViInt64>(waveformCount, 0);
    const std::size_t elementSize = fetchElementSize(m_dataType);
    std::int64_t elements = 0;
    void* start = nullptr;
    if (!multiply(rowCapacity(), count, elements))
        return recordError(m_vi, kErrorOutOfMemory);
    const ViStatus grown = growGxHandle(m_data, N, kHeader, elements, elementSize, start);
    if (grown < 0)
        return recordError(m_vi, grown);
    try {
        dataPointers.resize(static_cast<std::size_t>(count));
        m_records.assign(static_cast<std::size_t>(count), WaveformInfo{});
    } catch (...) {
        return recordError(m_vi, kErrorOutOfMemory);
    }
    // With a row capacity of 1000 and 8-byte elements the stride is 8000 bytes, so the third
    // waveform starts 16000 bytes into the elements.
    const std::size_t stride = static_cast<std::size_t>(rowCapacity()) * elementSize;
    for (std::size_t i = 0; i < dataPointers.size(); ++i)
        dataPointers[i] = static_cast<char*>(start) + i * stride;
    // Set last, so that finish() delivers data only if the steps above succeeded.
    m_prepared = true;
    waveformInfo = m_records.data();
    return VI_SUCCESS;
}

// ---- tGx1DBuffer, tClusterBuffer -------------------------------------------

template <class T> void tGx1DBuffer<T>::finish(ViStatus status) noexcept {
    // Warnings are positive and still deliver data. A negative status, a prepare() that did not
    // complete or a fetch of no waveforms gives an empty result.
    const bool fetched = status >= 0 && this->m_prepared && !this->m_records.empty();
    if (m_info != nullptr)
        toGxWaveformInfo(fetched ? this->m_records[0] : WaveformInfo{}, *m_info);
    // Counts elements, not samples: 600 delivered samples with a factor of 2 give 1200, cut to the
    // row capacity.
    const std::int64_t count =
        fetched ? deliveredElements(this->m_records[0], this->m_samplesFactor, this->rowCapacity())
                : 0;
    setGxCounts(this->m_data, {toCount(count)});
}

void tClusterBuffer::finish(ViStatus status) noexcept {
    tGx1DBuffer<double>::finish(status);
    if (m_cluster == nullptr)
        return;
    const bool fetched = status >= 0 && m_prepared && !m_records.empty();
    m_cluster->x0 = fetched ? m_records[0].relativeInitialX : 0.0;
    m_cluster->dx = fetched ? m_records[0].xIncrement : 0.0;
}

// ---- tGxMultiBuffer ----------------------------------------------------------

template <int N, class T> void tGxMultiBuffer<N, T>::finish(ViStatus status) noexcept {
    // Grows the host's info array, copies the records into it, works out the counts and finally
    // closes the gaps between rows. With N of 2 the result is waveforms by elements; with 3 it is
    // records by waveforms per record by elements, in the same flat order in memory.
    const std::vector<WaveformInfo>& records = this->m_records;
    void* start = nullptr;
    if (status >= 0 && this->m_prepared) {
        const ViStatus grown =
            N == 2
                ? resizeGxWaveformInfoHandle(m_info, static_cast<std::int64_t>(records.size()),
                                             start)
                : resizeGx2DArrayHandle(m_info, static_cast<std::int64_t>(records.size()), start);
        if (grown < 0)
            this->m_completion = grown;
    }
    // A failed fetch, or records the caller cannot be given, leave no stale
    // rows or records visible.
    if (status < 0 || !this->m_prepared || this->m_completion < 0) {
        if (N == 2) {
            setGxCounts(this->m_data, {0, 0});
            setGxCounts(m_info, {0});
        } else {
            setGxCounts(this->m_data, {0, 0, 0});
            setGxCounts(m_info, {0, 0});
        }
        return;
    }
    const std::int64_t capacity = this->rowCapacity();
    GxWaveformInfo* infos = static_cast<GxWaveformInfo*>(start);

    // Waveforms without data at the end are dropped, while one in the middle keeps its row so that
    // row numbers match waveform numbers. If only the second of four has samples, lastPresent is 1
    // and two rows remain in the two-dimensional case.
    std::int64_t lastPresent = -1;
    std::int64_t longest = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        toGxWaveformInfo(records[i], infos[i]);
        if (isPresent(records[i], this->m_numSamples))
            lastPresent = static_cast<std::int64_t>(i);
        longest = std::max<std::int64_t>(longest, records[i].actualSamples);
    }
    // The rows share the width of the longest waveform: 300 samples with a factor of 2 and a
    // capacity of 2000 give 600 columns. The unused tail of a shorter row is not cleared here.
    const std::int64_t columns =
        std::clamp<std::int64_t>(longest * this->m_samplesFactor, 0, capacity);

    std::int64_t rows = 0;
    if (N == 2) {
        rows = lastPresent + 1;
        setGxCounts(this->m_data, {toCount(rows), toCount(columns)});
        setGxCounts(m_info, {toCount(rows)});
    } else {
        // A record holds one waveform per channel and component, so 2 channels with 3 components
        // make 6. A failed read gives 0 and ends in the empty result below.
        ViInt32 components = 0;
        const ViStatus read = Ivi_GetAttributeViInt32(
            this->m_vi, VI_NULL, TARVEXK47_ATTR_ACTUAL_NUM_COMPONENTS, 0, &components);
        const std::int64_t perRecord =
            read >= 0 ? static_cast<std::int64_t>(this->m_channelCount) * components : 0;
        if (perRecord <= 0) {
            // No way to split the waveforms into records: none.
            setGxCounts(this->m_data, {0, 0, 0});
            setGxCounts(m_info, {0, 0});
            return;
        }
        // Rounds to the nearest whole record: with 6 waveforms per record, 9 present ones give 1.5
        // + 0.5 and so 2 records, while 8 give 1.
        std::int64_t recordCount = static_cast<std::int64_t>(
            static_cast<float>(lastPresent + 1) / static_cast<float>(perRecord) + 0.5f);
        // Rounding up must not reach past the waveforms that were fetched.
        recordCount = std::min<std::int64_t>(recordCount,
                                             static_cast<std::int64_t>(records.size()) / perRecord);
        rows = recordCount * perRecord;
        setGxCounts(this->m_data, {toCount(recordCount), toCount(perRecord), toCount(columns)});
        setGxCounts(m_info, {toCount(recordCount), toCount(perRecord)});
    }
    char* elements = this->elementsOf();
    // The fetch wrote rows a full capacity apart, but the counts just set place them columns
    // apart. With capacity 1000, 600 columns and 8-byte elements, row 1 moves from byte 8000 to
    // 4800 and row 2 from 16000 to 9600. Row 0 is already in place.
    if (rows > 1 && columns != capacity && elements != nullptr) {
        const std::size_t elementSize = fetchElementSize(this->m_dataType);
        const std::size_t row = static_cast<std::size_t>(columns) * elementSize;
        const std::size_t stride = static_cast<std::size_t>(capacity) * elementSize;
        // Ascending order matters: a moved row ends before the next row's source begins, so rows
        // still to be moved are not overwritten. A row may overlap its own source, hence memmove.
        for (std::size_t r = 1; r < static_cast<std::size_t>(rows); ++r)
            std::memmove(elements + r * row, elements + r * stride, row);
    }
}

// ---- tClusterArrayBuffer ------------------------------------------------------

tClusterArrayBuffer::tClusterArrayBuffer(ViSession vi, FetchDataType dataType, GxHandle clusters,
                                         GxHandle info) noexcept
    : m_vi(vi), m_dataType(dataType), m_clusters(clusters), m_info(info),
      m_owned(heldClusters(clusters)) {}

GxWaveformCluster* tClusterArrayBuffer::clusterElements() const noexcept {
    char* block = blockOf(m_clusters);
    return block != nullptr ? reinterpret_cast<GxWaveformCluster*>(block + kRecordHeader) : nullptr;
}

// Gives each waveform its own sample handle inside a cluster instead of a row in one block. An
// array that already holds enough clusters is reused with its handles; a smaller one has them
// disposed of and is built anew. m_owned tells how many leading clusters finish() must keep or
// dispose of.
ViStatus tClusterArrayBuffer::prepare(ViInt32, ViInt64 numSamples, ViInt64 waveformCount,
                                      ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                                      WaveformInfo*& waveformInfo) noexcept {
    m_numSamples = std::max<ViInt64>(numSamples, 0);
    m_samplesFactor = std::max<ViInt32>(samplesFactor, 0);
    const std::int64_t count = std::max<ViInt64>(waveformCount, 0);
    if (m_clusters == nullptr || *m_clusters == nullptr)
        return recordError(m_vi, kErrorNullPointer);
    const GxHandleFunctions& host = gxHandleFunctions();
    if (heldClusters(m_clusters) < count) {
        GxWaveformCluster* clusters = clusterElements();
        for (std::int32_t i = 0; i < m_owned; ++i)
            if (clusters[i].samples != nullptr && host.disposeHandle != nullptr)
                host.disposeHandle(clusters[i].samples);
        // The disposed handles must not stay visible, whatever follows.
        setGxCounts(m_clusters, {0});
        // With the old handles gone, an early return from here on must not let finish() dispose of
        // them again.
        m_owned = 0;
        void* start = nullptr;
        const ViStatus grown = resizeGxArrayHandle(m_clusters, count, kClusterSize, start);
        if (grown < 0)
            return recordError(m_vi, grown);
        std::memset(start, 0, static_cast<std::size_t>(count) * kClusterSize);
        clusters = static_cast<GxWaveformCluster*>(start);
        for (std::int64_t i = 0; i < count; ++i) {
            GxHandle samples =
                host.newHandle != nullptr ? host.newHandle(kEmptySampleHandle) : nullptr;
            if (samples == nullptr)
                return recordError(m_vi, kErrorOutOfMemory);
            setGxCounts(samples, {0});
            clusters[i].samples = samples;
            // Raised one at a time, so that finish() covers just the handles that exist if a later
            // one cannot be made. When the fourth fails, m_owned is 3.
            m_owned = static_cast<std::int32_t>(i + 1);
        }
    }
    try {
        dataPointers.resize(static_cast<std::size_t>(count));
    } catch (...) {
        return recordError(m_vi, kErrorOutOfMemory);
    }
    GxWaveformCluster* clusters = clusterElements();
    const std::size_t elementSize = fetchElementSize(m_dataType);
    for (std::size_t i = 0; i < dataPointers.size(); ++i) {
        void* start = nullptr;
        const ViStatus grown = growGxHandle(clusters[i].samples, 1, kRecordHeader,
                                            m_numSamples * m_samplesFactor, elementSize, start);
        if (grown < 0)
            return recordError(m_vi, grown);
        dataPointers[i] = start;
    }
    // Filled last, since finish() takes an empty m_records as the sign that there is nothing to
    // deliver.
    try {
        m_records.assign(static_cast<std::size_t>(count), WaveformInfo{});
    } catch (...) {
        return recordError(m_vi, kErrorOutOfMemory);
    }
    waveformInfo = m_records.data();
    return VI_SUCCESS;
}

// Fills the info records, time bases and sample counts, then trims the array to the last waveform
// present. On a failure valid stays 0, so the trimming below covers all owned clusters and both
// arrays end up empty.
void tClusterArrayBuffer::finish(ViStatus status) noexcept {
    std::int64_t valid = 0;
    GxWaveformCluster* clusters = clusterElements();
    if (status >= 0 && !m_records.empty() && clusters != nullptr) {
        void* start = nullptr;
        const ViStatus grown = resizeGxArrayHandle(
            m_info, static_cast<std::int64_t>(m_records.size()), kRecordSize, start);
        if (grown < 0) {
            m_completion = grown;
        } else {
            GxWaveformInfo* infos = static_cast<GxWaveformInfo*>(start);
            const std::int64_t capacity = m_numSamples * m_samplesFactor;
            for (std::size_t i = 0; i < m_records.size(); ++i) {
                const WaveformInfo& record = m_records[i];
                toGxWaveformInfo(record, infos[i]);
                clusters[i].x0 = record.relativeInitialX;
                clusters[i].dx = record.xIncrement;
                setGxCounts(clusters[i].samples,
                            {toCount(deliveredElements(record, m_samplesFactor, capacity))});
                if (isPresent(record, m_numSamples))
                    valid = static_cast<std::int64_t>(i) + 1;
            }
        }
    }
    const GxHandleFunctions& host = gxHandleFunctions();
    // With five owned clusters and valid at 3, the handles of clusters 3 and 4 are disposed of.
    // This also covers clusters left from an earlier, longer result, since m_owned can exceed the
    // number just fetched. Nulling the pointers keeps dead handles from being used again.
    if (clusters != nullptr)
        for (std::int64_t i = valid; i < m_owned; ++i) {
            if (clusters[i].samples != nullptr && host.disposeHandle != nullptr)
                host.disposeHandle(clusters[i].samples);
            clusters[i].samples = nullptr;
        }
    setGxCounts(m_clusters, {toCount(valid)});
    setGxCounts(m_info, {toCount(valid)});
}

// ---- tWDTNBuffer, tWDTBuffer, tWDCBuffer -----------------------------------------

template <int N>
ViStatus tWDTNBuffer<N>::prepare(ViInt32, ViInt64 numSamples, ViInt64 waveformCount,
                                 ViInt32 samplesFactor, std::vector<void*>& dataPointers,
                                 WaveformInfo*& waveformInfo) noexcept {
    m_numSamples = std::max<ViInt64>(numSamples, 0);
    m_samplesFactor = std::max<ViInt32>(samplesFactor, 0);
    if (N == 1 && waveformCount > 1)
        return recordError(m_vi, kErrorSingleWaveformOnly);
    const std::size_t count = static_cast<std::size_t>(std::max<ViInt64>(waveformCount, 0));
    try {
        dataPointers.resize(count);
        m_waveforms.assign(count, nullptr);
        m_descriptors.assign(count, HostSampleDescriptor{});
        m_records.assign(count, WaveformInfo{});
    } catch (...) {
        return recordError(m_vi, kErrorOutOfMemory);
    }
    const ViStatus bound = bindHostWaveforms(m_numSamples * m_samplesFactor,
                                             static_cast<ViInt64>(count), dataPointers);
    if (bound < 0)
        return recordError(m_vi, bound);
    m_prepared = true;
    waveformInfo = m_records.data();
    // Returned as it is, not as VI_SUCCESS, so that a warning from the binding reaches the caller.
    return bound;
}

template <int N> ViInt32 tWDTNBuffer<N>::hostElementType() const noexcept {
    return m_dataType == TARVEXK47_VAL_FETCH_COMPLEX_REAL64 ? kHostElementComplexDouble
                                                            : kHostElementDouble;
}

// Keeps one status for the whole finish: the first error wins over warnings, and the first warning
// over success. A warning 5, then -3, then a warning 7 leave -3, though both warnings are still
// recorded in the session.
template <int N> void tWDTNBuffer<N>::noteCompletion(ViStatus status) noexcept {
    if (status > 0)
        recordError(m_vi, status);
    if ((status < 0 && m_completion >= 0) || (status > 0 && m_completion == VI_SUCCESS))
        m_completion = status;
}

template <int N> void tWDTNBuffer<N>::applyTiming(std::size_t i, HostWaveform& waveform) noexcept {
    const WaveformInfo& record = m_records[i];
    HostSampleDescriptor& descriptor = m_descriptors[i];
    // The host's waveform was sized for the requested samples, so it is cut to those delivered:
    // 600 of 1000 with a factor of 2 leave 1200 elements.
    if (m_numSamples != 0 && m_numSamples != record.actualSamples)
        noteCompletion(resizeHostSamples(
            &waveform, static_cast<ViInt64>(std::max<ViInt32>(record.actualSamples, 0)) *
                           m_samplesFactor));
    GxTimestamp start{};
    ViReal64 startSeconds = 0.0;
    if (TarvexK47_GetStartTimestampInformation(m_vi, &start.words[0], &start.words[1],
                                               &start.words[2], &start.words[3],
                                               &startSeconds) < 0) {
        // Clears whatever a failed call may have written; with zeros, mode 1 below falls back to
        // absoluteInitialX by itself.
        start = GxTimestamp{};
        startSeconds = 0.0;
    }
    // In mode 1 only the distance from the start passes through a double, while the start is added
    // from its 128-bit words at full resolution. With a start of 100 s and absoluteInitialX at
    // 100.25, 0.25 is converted and added. Other modes leave t0 as it is.
    if (m_timestampMode == 0)
        descriptor.t0 = toGxTimestamp(record.relativeInitialX);
    else if (m_timestampMode == 1)
        descriptor.t0 =
            addGxTimestamps(start, toGxTimestamp(record.absoluteInitialX - startSeconds));
    descriptor.dt = record.xIncrement;
    if (m_prepared)
        noteCompletion(setHostTiming(&waveform, &descriptor, descriptor.dt));
}

ViStatus tWDTBuffer::bindHostWaveforms(ViInt64 samples, ViInt64 waveformCount,
                                       std::vector<void*>& dataPointers) noexcept {
    if (m_dataType != TARVEXK47_VAL_FETCH_REAL64 &&
        m_dataType != TARVEXK47_VAL_FETCH_COMPLEX_REAL64)
        return kErrorInvalidDataType;
    // A fetch of no waveforms succeeds even with a null waveform, so this test has to come before
    // the null check.
    if (waveformCount == 0)
        return VI_SUCCESS;
    if (m_waveform == nullptr)
        return kErrorNullPointer;
    m_waveforms[0] = m_waveform;
    HostSampleDescriptor& descriptor = m_descriptors[0];
    descriptor.word32 = 0;
    descriptor.samples = nullptr;
    StatusRule rule;
    const ViStatus resized = resizeHostSamples(m_waveform, samples);
    if (resized > 0)
        recordError(m_vi, resized);
    // The samples are described after the resize, so that the pointer handed to the fetch belongs
    // to the new size. The || skips the description when the resize was refused.
    if (!rule.add(resized) ||
        !rule.add(describeHostSamples(m_waveform, kHostDescribeSamples, &descriptor)))
        return rule.status();
    dataPointers[0] = descriptor.samples;
    return rule.status();
}

void tWDTBuffer::finish(ViStatus status) noexcept {
    if (status >= 0 && m_prepared && !m_waveforms.empty()) {
        applyTiming(0, *m_waveforms[0]);
        if (m_info != nullptr)
            toGxWaveformInfo(m_records[0], *m_info);
        return;
    }
    // Reached on failure and also when no waveforms were fetched. The host's waveform is emptied
    // in both cases. Timing and info are still written if a record exists; without one only
    // actualSamples is reset and the other info fields keep their values.
    if (m_waveform != nullptr)
        resizeHostSamples(m_waveform, 0);
    if (m_prepared && !m_records.empty()) {
        if (m_waveform != nullptr)
            setHostTiming(m_waveform, &m_descriptors[0], m_descriptors[0].dt);
        if (m_info != nullptr)
            toGxWaveformInfo(m_records[0], *m_info);
    } else if (m_info != nullptr) {
        m_info->actualSamples = 0;
    }
}

ViStatus tWDCBuffer::bindHostWaveforms(ViInt64 samples, ViInt64 waveformCount,
                                       std::vector<void*>& dataPointers) noexcept {
    if (m_dataType != TARVEXK47_VAL_FETCH_REAL64 &&
        m_dataType != TARVEXK47_VAL_FETCH_COMPLEX_REAL64)
        return kErrorInvalidDataType;
    if (m_array == nullptr)
        return kErrorNullPointer;
    StatusRule rule;
    // Warnings are reported as they come; the first one is the result.
    auto step = [&](ViStatus status) {
        if (status > 0)
            recordError(m_vi, status);
        return rule.add(status);
    };
    if (!step(resizeHostWaveformArray(m_array, hostElementType(), toCount(waveformCount), samples)))
        return rule.status();
    // The array gets its new length first, and then the element pointers are taken from it. They
    // are kept in m_waveforms because finish() applies the timing through them.
    for (std::size_t i = 0; i < m_waveforms.size(); ++i) {
        HostWaveform* waveform = nullptr;
        if (!step(hostWaveformElement(m_array, static_cast<ViInt32>(i), &waveform)))
            return rule.status();
        if (waveform == nullptr)
            return kErrorNullPointer;
        m_waveforms[i] = waveform;
        HostSampleDescriptor& descriptor = m_descriptors[i];
        descriptor.word32 = 0;
        descriptor.samples = nullptr;
        if (!step(resizeHostSamples(waveform, samples)) ||
            !step(describeHostSamples(waveform, kHostDescribeSamples, &descriptor)))
            return rule.status();
        dataPointers[i] = descriptor.samples;
    }
    return rule.status();
}

void tWDCBuffer::finish(ViStatus status) noexcept {
    // The info array is grown before anything is delivered, so that a failure there can still
    // empty the waveform array along with it.
    void* start = nullptr;
    if (status >= 0 && m_prepared) {
        const ViStatus grown =
            resizeGxWaveformInfoHandle(m_info, static_cast<std::int64_t>(m_records.size()), start);
        if (grown < 0)
            m_completion = grown;
    }
    if (status < 0 || !m_prepared || m_completion < 0) {
        if (m_array != nullptr)
            resizeHostWaveformArray(m_array, hostElementType(), 0, 0);
        setGxCounts(m_info, {0});
        return;
    }
    GxWaveformInfo* infos = static_cast<GxWaveformInfo*>(start);
    // growGxHandle() already made room for the count, so this does not resize the block and infos
    // stays valid. Waveforms without samples keep their place, since the count is the number
    // fetched.
    setGxCounts(m_info, {toCount(static_cast<std::int64_t>(m_records.size()))});
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        applyTiming(i, *m_waveforms[i]);
        noteCompletion(completeHostWaveform(m_waveforms[i]));
        toGxWaveformInfo(m_records[i], infos[i]);
    }
}

// The template members are defined in this source file, so other files can link just the
// combinations listed here. A new dimension count or element type needs its own line.
template class tGxNDBuffer<1, double>;
template class tGxNDBuffer<1, signed char>;
template class tGxNDBuffer<2, double>;
template class tGxNDBuffer<2, signed char>;
template class tGxNDBuffer<3, double>;
template class tGxNDBuffer<3, signed char>;
template class tGx1DBuffer<double>;
template class tGx1DBuffer<signed char>;
template class tGxMultiBuffer<2, double>;
template class tGxMultiBuffer<2, signed char>;
template class tGxMultiBuffer<3, double>;
template class tGxMultiBuffer<3, signed char>;
template class tWDTNBuffer<1>;
template class tWDTNBuffer<2>;

} // namespace tarvexcommon
