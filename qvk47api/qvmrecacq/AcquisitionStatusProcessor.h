// The software side of the module's record status stream: reads the status
// FIFO without blocking, keeps the table of records held in onboard memory,
// matches the completion reports of record requests and answers the
// engine's status queries and waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "hardware/qvisl/Fifo.h"
#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hsaiMrecacq/AcquisitionStatusProcessorInterface.h"
#include "hsaiMrecacq/CommandControlInterface.h"
#include "hsaiMrecacq/HardwareTraits.h"
#include "hsaiMrecacq/SettingInterfaces.h"
#include "hsaiMrecacq/TransitionableInterface.h"
#include "qvmrecacq/WaitStrategy.h"

namespace qvmrecacq {

/// Record status messages: two 64-bit elements, the type in the low 32 bits
/// of the first, the payload in the second. Types up to kLastIgnoredMessage
/// that are not listed have no effect.
enum StatusMessage : std::uint32_t {
    kMessageRequestDone = 0,       ///< payload bit 0: the request's data was overwritten
    kMessageTimestamp = 1,         ///< payload: a timestamp
    kMessageRecordStart = 2,       ///< payload: stream position of the record's first sample (bits)
    kMessageRecordComplete = 3,    ///< payload unused
    kMessageReferenceTrigger = 4,  ///< payload: stream position of the trigger sample (bits)
    kMessageSampleProgress = 5,    ///< payload: stream position reached (bits)
    kMessageTriggerCorrection = 6, ///< payload low 32 bits: the correction
    kMessageTriggerCounts = 7,     ///< payload: pretrigger (low 32 bits) and posttrigger samples
    kLastIgnoredMessage = 17,
};

/// Record number n lives in slot n modulo recordSlots of the record table.
/// Holds the command interface, the status FIFO and the engine's shared
/// containers without owning them; the engine keeps them alive longer.
/// Errors of the FIFO and of the commands are thrown with their own status.
class AcquisitionStatusProcessor : public AcquisitionStatusProcessorInterface,
                                   public TransitionableInterface,
                                   public SettingReceiverInterface,
                                   public HWTraitReceiverInterface {
public:
    using StatusFifo = qvisl::Fifo<unsigned long>;

    AcquisitionStatusProcessor(CommandControlInterface* commandControl, StatusFifo* statusFifo,
                               std::deque<RecordRequest>* pendingRequests,
                               std::vector<RecordEntry>* recordTable,
                               std::vector<std::vector<std::uint64_t>>* recordTimestamps,
                               std::int32_t waitKind);

    /// Asks for the progress of the record in progress and waits for it.
    std::uint64_t getAcquisitionStatus(bool readOverflow, AcquisitionStatus& status) override;
    void getRecordInfo(std::uint64_t record, bool requestProgress, RecordInfo& info) override;
    /// Works on the state as last read; reads no status.
    void getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer, std::uint64_t capacity,
                             std::uint64_t* written) override;
    void waitForRequestStatus(bool wait, bool checkOverflow) override;
    bool readOverflow() override;
    bool isRunning() override { return running; }
    void adjustReferenceTrigger(std::uint64_t firstRecord, const std::int64_t* adjustments,
                                std::uint64_t count, std::int32_t timeoutMs) override;
    void getReferenceTriggerCorrections(std::uint64_t firstRecord, std::uint32_t count,
                                        std::int32_t timeoutMs, std::int32_t* buffer,
                                        std::uint64_t capacity, std::uint64_t* written) override;
    void setWaitStrategy(std::int32_t kind) override { waitStrategy.setStrategy(kind); }

    /// commitPortion0 configures the status FIFO; prepare and stop reset;
    /// start and abort set and clear running.
    void commitPortion0(bool flag) override;
    void commitPortion1(bool) override {}
    void commitPortion2(bool) override {}
    void commitPortion3(bool) override {}
    void commitInitialize(bool) override {}
    void commitPortion4(bool) override {}
    void commitPortion5(bool) override {}
    void fetchFifoSettingChanged() override {}
    void prepare() override { reset(); }
    void start() override { running = true; }
    void stop() override { reset(); }
    void abort() override { running = false; }

    void receiveSettings(const AcquisitionSettings& settings) override;
    void receiveSettingsWithFlag(const AcquisitionSettings& settings) override;
    void receiveTraits(const HardwareTraits& traits) override;

    /// Sizes the status FIFO for the record capacity; an unchanged depth
    /// leaves the FIFO alone.
    virtual void configureStatusFifo();
    virtual void setStatusFifoRecordCapacity(const std::uint64_t& capacity);

private:
    /// Takes the whole messages waiting in the FIFO and processes them;
    /// true when a sample-progress message was among them.
    bool readStatus();
    bool processMessages(std::size_t elements);
    void reset();
    void requestProgress();
    void waitForTrigger(std::uint64_t record, std::int32_t timeoutMs);
    std::uint32_t recordState(std::uint64_t record) const;
    RecordEntry& entryOf(std::uint64_t record);
    std::uint64_t sampleBitsChecked() const;
    void copyTimestamps(std::uint64_t record, std::uint64_t count, std::uint64_t* buffer) const;
    std::uint64_t firstAvailable(const RecordEntry& entry, std::uint64_t samples,
                                 bool rounded) const;
    std::uint64_t lastSample(const RecordEntry& entry, std::uint64_t samples, std::uint64_t trigger,
                             bool triggerKnown) const;

    CommandControlInterface* commandControl;
    HardwareTraits traits{};
    AcquisitionSettings settings{};
    std::uint64_t statusFifoRecordCapacity = 10000;
    StatusFifo* statusFifo;
    std::uint64_t configuredStatusFifoDepth = 0;
    std::deque<RecordRequest>* pendingRequests;
    std::deque<bool> requestOverwritten;
    std::vector<RecordEntry>* recordTable;
    std::vector<std::vector<std::uint64_t>>* recordTimestamps;
    std::vector<std::uint64_t> readBuffer;
    bool running = false;
    bool recordInProgress = false;
    bool overflow = false;
    std::uint64_t oldestRecord = 0;
    std::uint64_t recordCount = 0;
    WaitStrategy waitStrategy;
};

} // namespace qvmrecacq
