// Fetches of one acquisition engine: validation, waiting for samples, record
// requests to the module and the data they bring through the data FIFO.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/FetchRecords.h"
#include "hsaiMrecacq/RecordStatus.h"

namespace qvmrecacq {

class FetchManagerInterface {
public:
    virtual void setWaitStrategy(std::int32_t kind) = 0;
    /// Asks the module for samples [firstSample, firstSample + numSamples) of a record.
    virtual void requestRecord(std::uint64_t record, std::uint64_t firstSample,
                               std::uint64_t numSamples, const RecordRequestOptions& options) = 0;
    /// The next chunk of the oldest request, in place in the data FIFO until
    /// releaseData; `chunkFinished` once the chunk's data is all taken.
    virtual void fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                           std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                           bool& chunkFinished, std::uint32_t& sampleLanes) = 0;
    /// A whole request into caller memory; the data FIFO does not support it.
    virtual void retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow,
                                      std::int32_t timeoutMs, std::uint32_t& first,
                                      std::uint64_t& second, std::uint64_t& third,
                                      FetchChunkInfo& chunk, std::uint32_t& fourth) = 0;
    virtual void releaseData(std::uint64_t elements) = 0;
    virtual std::uint64_t getOutstandingRequestCount() = 0;
    /// Waits up to the time-out (-1: no limit) until the samples exist; true
    /// when all of them are available. `start` and `count` give the range
    /// that can be requested.
    virtual bool waitForSamples(std::uint64_t record, std::uint32_t relativeTo,
                                std::uint64_t numSamples, std::int64_t offset,
                                std::int32_t timeoutMs, RecordInfo& info, std::uint64_t& start,
                                std::uint64_t& count) = 0;
    /// As waitForSamples with a deadline in monotonic nanoseconds; with noWait
    /// it looks once.
    virtual bool waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                                     std::uint64_t numSamples, std::int64_t offset,
                                     std::int64_t deadlineNs, bool noWait, RecordInfo& info,
                                     std::uint64_t& start, std::uint64_t& count) = 0;
    /// Ends a waiting fetch at its next poll; may be called from another thread.
    virtual void abortFetch() = 0;
    virtual std::uint64_t getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                              std::int64_t offset) = 0;
    virtual void validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                               std::uint32_t relativeTo, std::uint64_t numSamples,
                               std::int64_t offset) = 0;
    virtual void getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                              std::uint64_t& size) = 0;
    virtual void getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count,
                               std::uint64_t numSamples, std::uint64_t& bytes,
                               std::uint64_t& elements) = 0;
    /// A negative count stands for the samples of the next request.
    virtual void getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                                     std::uint64_t& size) = 0;
    virtual void setFetchFifoSetting(const FetchFifoSetting& setting) = 0;
    virtual void applyFetchFifoSetting() = 0;
    virtual ~FetchManagerInterface() = default;
};

} // namespace qvmrecacq
