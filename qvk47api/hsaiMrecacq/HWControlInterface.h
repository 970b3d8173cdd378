// One multi-record acquisition engine as its facade drives it: settings and
// traits, transitions, status reads, waits and the record data.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hsaiMrecacq/FetchRecords.h"
#include "hsaiMrecacq/RecordStatus.h"

namespace qvmrecacq {

/// Trigger information and timestamps of a record, for the waits that give them.
struct FetchTimestamps {
    std::uint8_t triggerSeen;
    std::uint64_t triggerSample;
    std::uint64_t* timestampBuffer;
    std::uint64_t timestampCapacity;
    std::uint64_t timestampsWritten;
};

/// Operations marked "initiated" fail with 0xBFFA810B unless the engine is
/// initiated. Offsets are two's-complement int64 values carried as uint64.
class HWControlInterface {
public:
    // Settings: each is sent to the module and kept once the module took it.
    virtual void receiveSettings(const AcquisitionSettings& settings) = 0;
    virtual void receiveSettingsWithFlag(const AcquisitionSettings& settings) = 0;
    virtual void setRecordLayout(const RecordLayout& layout) = 0;
    virtual void setTriggerSamples(const TriggerSamples& samples) = 0;
    virtual void setImmediateTriggers(const ImmediateTriggers& triggers) = 0;
    virtual void setInitializeFlag(std::uint8_t flag) = 0;
    virtual void setMemoryReadGrantTime(std::uint32_t clocks) = 0;
    virtual void setMemoryWriteGrantTime(std::uint32_t clocks) = 0;
    virtual void passFetchFifoSetting(const FetchFifoSetting& setting) = 0;
    virtual void setStatusFifoRecordCapacity(const std::uint64_t& capacity) = 0;
    /// Property 8 of the data FIFO.
    virtual std::uint64_t readDataFifoProperty() = 0;
    /// restore: the module's own values (the ones passed are ignored); else
    /// the values passed, kept by the engine only. Either way every trait
    /// receiver gets the traits.
    virtual void setSampleTraits(std::uint32_t channelSampleBits,
                                 std::uint32_t inputSamplesPerClock, std::uint32_t channelCount,
                                 bool restore) = 0;
    virtual void setLaneTraits(std::uint32_t alignmentLanes, std::uint32_t reserved,
                               std::uint32_t sampleBytes, std::uint32_t sampleLanes,
                               bool restore) = 0;
    // Transitions of the state manager.
    virtual void commitPortion0(bool flag) = 0;
    virtual void commitPortion1(bool flag) = 0;
    virtual void commitPortion2(bool flag) = 0;
    virtual void commitPortion3(bool flag) = 0;
    virtual void commitInitialize(bool flag) = 0;
    virtual void commitPortion4(bool flag) = 0;
    virtual void commitPortion5(bool flag) = 0;
    virtual void fetchFifoSettingChanged() = 0;
    /// Sizes the record containers for the committed settings, then prepares.
    virtual void prepare() = 0;
    virtual void start() = 0;
    /// Stops, then empties the record containers.
    virtual void stop() = 0;
    virtual void abort() = 0;
    virtual void requestRecordProgress() = 0;
    /// Returns the records completed.
    virtual std::uint64_t getAcquisitionStatus(bool readOverflow, AcquisitionStatus& status) = 0;
    virtual void configureStatusFifo(std::uint64_t capacity) = 0;
    virtual void getRecordInfo(std::uint64_t record, RecordInfo& info) = 0;
    virtual void getMaxTimestampsPerRecord(std::uint64_t& count) = 0;
    /// Initiated.
    virtual void getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer,
                                     std::uint64_t capacity, std::uint64_t* count) = 0;
    virtual void setFetchFifoSetting(std::uint64_t depth) = 0;
    /// Initiated.
    virtual void adjustReferenceTrigger(std::uint64_t firstRecord, const std::int64_t* adjustments,
                                        std::uint64_t count, std::int32_t timeoutMs) = 0;
    /// Initiated.
    virtual void getReferenceTriggerCorrections(std::uint64_t firstRecord, std::uint32_t count,
                                                std::int32_t timeoutMs, std::int32_t* buffer,
                                                std::uint64_t capacity, std::uint64_t* written) = 0;
    // Fetch operations, forwarded to the fetch manager; initiated.
    virtual void requestRecord(std::uint64_t record, std::uint64_t firstSample,
                               std::uint64_t numSamples, const RecordRequestOptions& options) = 0;
    virtual void fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                           std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                           bool& chunkFinished, std::uint32_t& sampleLanes) = 0;
    virtual void retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow,
                                      std::int32_t timeoutMs, std::uint32_t& first,
                                      std::uint64_t& second, std::uint64_t& third,
                                      FetchChunkInfo& chunk, std::uint32_t& fourth) = 0;
    virtual void releaseData(std::uint64_t elements) = 0;
    virtual void getOutstandingRequestCount(std::uint64_t& count) = 0;
    virtual void waitForSamples(std::uint64_t record, std::uint32_t relativeTo,
                                std::uint64_t numSamples, std::uint64_t offset,
                                std::int32_t timeoutMs, std::uint64_t& start,
                                std::uint64_t& count) = 0;
    virtual bool waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                                     std::uint64_t numSamples, std::uint64_t offset,
                                     std::int64_t deadlineNs, std::uint64_t& start,
                                     std::uint64_t& count, FetchTimestamps& timestamps) = 0;
    virtual bool checkSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                       std::uint64_t numSamples, std::uint64_t offset,
                                       std::uint64_t& start, std::uint64_t& count,
                                       FetchTimestamps& timestamps) = 0;
    /// In any state.
    virtual void abortFetch() = 0;
    /// In any state.
    virtual void getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                     std::uint64_t offset, std::uint64_t& available) = 0;
    virtual void validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                               std::uint32_t relativeTo, std::uint64_t numSamples,
                               std::uint64_t offset) = 0;
    virtual void getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                              std::uint64_t& size) = 0;
    virtual void getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count,
                               std::uint64_t numSamples, std::uint64_t& bytes,
                               std::uint64_t& elements) = 0;
    virtual void getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                                     std::uint64_t& size) = 0;
    virtual void readOverflow(bool& overflow) = 0;
    virtual void setWaitStrategy(std::int32_t kind) = 0;
    virtual ~HWControlInterface() = default;
};

} // namespace qvmrecacq
