// What the engine knows of the records in the module's onboard memory and of
// the record requests it sent; shared by the status processor and the fetch
// manager.
#pragma once

#include <cstdint>
#include <vector>

namespace qvmrecacq {

/// The most samples a record may hold (more: kErrorTooManyRecordSamples).
inline constexpr std::uint64_t kLargestRecordSamples = 0xFFFFFFFFu;

/// States of a record number.
enum RecordState : std::uint32_t {
    kRecordNotAcquired = 0,
    kRecordInProgress = 1,
    kRecordAcquired = 2,
    kRecordOverwritten = 3,
};

/// One record slot of onboard memory; reset when a record starts in it.
/// Sample indices count from the record's first sample.
struct RecordEntry {
    /// Slot number times the record stride.
    std::uint64_t memoryOffset;
    /// The reference-trigger correction has arrived.
    bool triggerSeen;
    std::uint64_t triggerSample;
    bool complete;
    std::uint64_t samplesAcquired;
    /// Next sample after the range last requested by the fetch manager.
    std::uint64_t readPosition;
    /// The record's first sample in the acquired stream, in bits.
    std::uint64_t startPosition;
    /// triggerSample minus pretriggerSamples; never negative.
    std::int64_t firstPretriggerSample;
    /// First sample not yet overwritten.
    std::uint64_t firstAvailableSample;
    std::uint64_t lastSample;
    std::int32_t triggerCorrection;
    std::uint32_t timestampCount;
    /// Counts reported by the module.
    std::uint64_t pretriggerSamples;
    std::uint64_t posttriggerSamples;
};

/// A record request sent to the module and not yet reported complete.
struct RecordRequest {
    std::uint64_t numSamples;
    std::uint64_t numBytes;
    std::uint64_t recordNumber;
    std::uint64_t firstSample;
    std::uint64_t paddingBytes;
    std::vector<std::uint64_t> timestamps;
};

/// A record's information; the caller supplies the last four fields.
struct RecordInfo {
    std::uint32_t recordState;
    bool triggerSeen;
    std::uint64_t triggerSample;
    std::uint64_t firstPretriggerSample;
    std::uint64_t samplesAcquired;
    std::uint64_t readPosition;
    std::uint64_t firstAvailableSample;
    std::uint64_t lastSample;
    /// May be null when no timestamps are requested.
    std::uint64_t* timestampBuffer;
    std::uint64_t timestampCapacity;
    std::uint64_t timestampsRequested;
    /// Receives the number copied; may be null.
    std::uint64_t* timestampsWritten;
};

struct AcquisitionStatus {
    bool dataOverflow;
    bool acquisitionDone;
    std::uint64_t recordsAcquired;
    bool recordInProgress;
    bool currentTriggerSeen;
    std::uint64_t currentTriggerSample;
    std::uint64_t currentSamplesAcquired;
};

} // namespace qvmrecacq
