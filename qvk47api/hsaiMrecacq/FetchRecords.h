// What a fetch carries between the engine's fetch manager, its fetch FIFO
// and their callers.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/RecordStatus.h"

namespace qvmrecacq {

/// The most samples one record request may ask for (more: kErrorFetchSizeTooLarge).
inline constexpr std::uint64_t kLargestFetchSamples = 0xFFFFFFFFu;

/// Depth and FIFO property 4 of the data FIFO, applied when they change.
struct FetchFifoSetting {
    /// Elements.
    std::uint64_t depth;
    std::uint64_t propertyValue;
};

/// Passed to the module with a record request, unchanged.
struct RecordRequestOptions {
    std::uint8_t requestFlag;
    std::uint32_t requestParameter;
};

/// One chunk handed out by fetchData; the caller supplies the last four fields.
struct FetchChunkInfo {
    std::uint64_t chunkSamples;
    /// The request's first sample plus the samples of its completed chunks.
    std::uint64_t chunkFirstSample;
    std::uint32_t sampleBytes;
    std::uint64_t* timestampBuffer;
    std::uint64_t timestampCapacity;
    std::uint64_t timestampsRequested;
    /// May be null.
    std::uint64_t* timestampsWritten;
};

/// The record request whose data is being taken, with its chunk counters.
struct CurrentRequest {
    /// Samples of the chunk being taken.
    std::uint64_t chunkSamples;
    /// Data bytes of the request taken so far.
    std::uint64_t bytesTaken;
    /// Samples of the request in completed chunks.
    std::uint64_t samplesDone;
    std::uint64_t chunkBytesRemaining;
    /// The request has chunks left.
    bool active;
    RecordRequest request;
};

/// Fetch sample data types.
enum FetchSampleDataType : std::uint32_t {
    kFetchNative = 0,
    kFetchTwoByte = 1,
    kFetchFourByte = 2,
    kFetchEightByte = 3,
};

/// Positions a fetch offset is counted from.
enum FetchRelativeTo : std::uint32_t {
    kRelativeToFirstSample = 0,
    kRelativeToReferenceTrigger = 1,
    kRelativeToFirstPretriggerSample = 2,
    kRelativeToMostRecentSample = 3,
    kRelativeToReadPosition = 4,
};

/// Whether a requested range can be fetched.
enum SampleStatus : std::uint32_t {
    kSamplesNotYetAvailable = 0,
    kSamplesAvailable = 1,
    kSamplesOverwritten = 2,
};

} // namespace qvmrecacq
