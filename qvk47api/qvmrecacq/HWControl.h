// One multi-record acquisition engine: the state-checked command control
// every command goes through, the engine's copies of the traits and of the
// settings the module took, the record containers, and the status processor,
// state manager and fetch manager wired together.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "hardware/qvisl/Fifo.h"
#include "hsaiMrecacq/HWControlInterface.h"
#include "hsaiMrecacq/SettingInterfaces.h"
#include "qvmrecacq/AcquisitionStatusProcessor.h"
#include "qvmrecacq/DataConsumerStrategyInterface.h"
#include "qvmrecacq/FetchManager.h"
#include "qvmrecacq/StateManager.h"
#include "qvmrecacq/TransitionableCommandControl.h"

namespace qvmrecacq {

/// Holds the device's command control and both FIFOs without owning them;
/// its facade keeps them alive longer. A failed command is thrown with the
/// driver's status and leaves the kept values as they were.
class HWControl : public HWControlInterface,
                  public SettingProviderInterface,
                  public SettingReceiverInterface,
                  public HWTraitProviderInterface {
public:
    /// Reads the traits from the module (directly through `commandControl`);
    /// a failed read is thrown.
    HWControl(CommandControlInterface* commandControl, qvisl::Fifo<unsigned long>* statusFifo,
              qvisl::Fifo<unsigned char>* dataFifo);
    HWControl(const HWControl&) = delete;
    HWControl& operator=(const HWControl&) = delete;

    void receiveSettings(const AcquisitionSettings& settings) override;
    void receiveSettingsWithFlag(const AcquisitionSettings& settings) override;
    void setRecordLayout(const RecordLayout& layout) override;
    void setTriggerSamples(const TriggerSamples& samples) override;
    void setImmediateTriggers(const ImmediateTriggers& triggers) override;
    void setInitializeFlag(std::uint8_t flag) override;
    void setMemoryReadGrantTime(std::uint32_t clocks) override;
    void setMemoryWriteGrantTime(std::uint32_t clocks) override;
    void passFetchFifoSetting(const FetchFifoSetting& setting) override;
    void setStatusFifoRecordCapacity(const std::uint64_t& capacity) override;
    std::uint64_t readDataFifoProperty() override;
    void setSampleTraits(std::uint32_t channelSampleBits, std::uint32_t inputSamplesPerClock,
                         std::uint32_t channelCount, bool restore) override;
    void setLaneTraits(std::uint32_t alignmentLanes, std::uint32_t reserved,
                       std::uint32_t sampleBytes, std::uint32_t sampleLanes, bool restore) override;
    void commitPortion0(bool flag) override { stateManager.commitPortion0(flag); }
    void commitPortion1(bool flag) override { stateManager.commitPortion1(flag); }
    void commitPortion2(bool flag) override { stateManager.commitPortion2(flag); }
    void commitPortion3(bool flag) override { stateManager.commitPortion3(flag); }
    void commitInitialize(bool flag) override { stateManager.commitInitialize(flag); }
    void commitPortion4(bool flag) override { stateManager.commitPortion4(flag); }
    void commitPortion5(bool flag) override { stateManager.commitPortion5(flag); }
    void fetchFifoSettingChanged() override { stateManager.fetchFifoSettingChanged(); }
    void prepare() override;
    void start() override { stateManager.start(); }
    void stop() override;
    void abort() override { stateManager.abort(); }
    void requestRecordProgress() override;
    std::uint64_t getAcquisitionStatus(bool readOverflow, AcquisitionStatus& status) override;
    void configureStatusFifo(std::uint64_t capacity) override;
    void getRecordInfo(std::uint64_t record, RecordInfo& info) override;
    void getMaxTimestampsPerRecord(std::uint64_t& count) override;
    void getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer, std::uint64_t capacity,
                             std::uint64_t* count) override;
    void setFetchFifoSetting(std::uint64_t depth) override;
    void adjustReferenceTrigger(std::uint64_t firstRecord, const std::int64_t* adjustments,
                                std::uint64_t count, std::int32_t timeoutMs) override;
    void getReferenceTriggerCorrections(std::uint64_t firstRecord, std::uint32_t count,
                                        std::int32_t timeoutMs, std::int32_t* buffer,
                                        std::uint64_t capacity, std::uint64_t* written) override;
    void requestRecord(std::uint64_t record, std::uint64_t firstSample, std::uint64_t numSamples,
                       const RecordRequestOptions& options) override;
    void fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                   std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                   bool& chunkFinished, std::uint32_t& sampleLanes) override;
    void retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                              std::uint32_t& first, std::uint64_t& second, std::uint64_t& third,
                              FetchChunkInfo& chunk, std::uint32_t& fourth) override;
    void releaseData(std::uint64_t elements) override;
    void getOutstandingRequestCount(std::uint64_t& count) override;
    void waitForSamples(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
                        std::uint64_t offset, std::int32_t timeoutMs, std::uint64_t& start,
                        std::uint64_t& count) override;
    bool waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                             std::uint64_t numSamples, std::uint64_t offset,
                             std::int64_t deadlineNs, std::uint64_t& start, std::uint64_t& count,
                             FetchTimestamps& timestamps) override;
    bool checkSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                               std::uint64_t numSamples, std::uint64_t offset, std::uint64_t& start,
                               std::uint64_t& count, FetchTimestamps& timestamps) override;
    void abortFetch() override { fetchManager.abortFetch(); }
    void dropFetchLeftAtFork() noexcept { fetchManager.dropFetchLeftAtFork(); }
    void getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t offset,
                             std::uint64_t& available) override;
    void validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                       std::uint32_t relativeTo, std::uint64_t numSamples,
                       std::uint64_t offset) override;
    void getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                      std::uint64_t& size) override;
    void getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count, std::uint64_t numSamples,
                       std::uint64_t& bytes, std::uint64_t& elements) override;
    void getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                             std::uint64_t& size) override;
    void readOverflow(bool& overflow) override;
    void setWaitStrategy(std::int32_t kind) override;

    /// Read from the module every time.
    void getTraits(HardwareTraits& traits, bool flag) override;
    /// Without the initialise flag.
    void getSettings(AcquisitionSettings& settings) override;
    void getSettingsWithFlag(AcquisitionSettings& settings) override;
    /// Initiated.
    virtual void getPendingRequestCount(std::uint64_t& count);

    /// Moves the data of the current record request into the consumer: one
    /// fetchData and nothing consumed when maxSamples is 0, else chunk by
    /// chunk until the chunk in progress is finished.
    void fetchRequestedData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                            DataConsumerStrategyInterface* consumer, FetchChunkInfo& chunk);
    /// Waits for the samples, requests the range that is there and moves it
    /// into the consumer; nothing when no sample can be fetched.
    void fetchBinary(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
                     std::uint64_t offset, const RecordRequestOptions& options, bool checkOverflow,
                     std::int32_t timeoutMs, DataConsumerStrategyInterface* consumer,
                     FetchChunkInfo& chunk);

    /// The record containers as the last prepare sized them, for inspection.
    const std::vector<RecordEntry>& recordTableView() const { return recordTable; }
    const std::vector<std::vector<std::uint64_t>>& timestampListsView() const {
        return recordTimestamps;
    }

private:
    void checkInitiated() { stateManager.checkState(kCheckInitiated); }

    TransitionableCommandControl commandControl;
    HardwareTraits traits{};
    AcquisitionSettings settings{};
    [[maybe_unused]] qvisl::Fifo<unsigned long>* statusFifo;
    qvisl::Fifo<unsigned char>* dataFifo;
    std::deque<RecordRequest> pendingRequests;
    std::vector<RecordEntry> recordTable;
    std::vector<std::vector<std::uint64_t>> recordTimestamps;
    AcquisitionStatusProcessor statusProcessor;
    StateManager stateManager;
    FetchManager fetchManager;
};

} // namespace qvmrecacq
