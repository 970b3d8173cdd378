// Serves the fetches of one acquisition engine: validates them, waits until
// the wanted samples exist in onboard memory, sends record requests to the
// module and hands the data they bring out of the data FIFO chunk by chunk,
// then waits for the module's completion report of each request.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hsaiMrecacq/AcquisitionStatusProcessorInterface.h"
#include "hsaiMrecacq/CommandControlInterface.h"
#include "hsaiMrecacq/FetchManagerInterface.h"
#include "hsaiMrecacq/HardwareTraits.h"
#include "hsaiMrecacq/SettingInterfaces.h"
#include "hsaiMrecacq/TransitionableInterface.h"
#include "qvmrecacq/FetchFifo.h"
#include "qvmrecacq/WaitStrategy.h"

namespace qvmrecacq {

/// Holds the command interface, the status processor, the data FIFO and the
/// engine's shared containers without owning them. Runs on the caller's
/// thread, except abortFetch, which may come from any thread.
class FetchManager : public FetchManagerInterface,
                     public TransitionableInterface,
                     public SettingReceiverInterface,
                     public HWTraitReceiverInterface {
public:
    FetchManager(CommandControlInterface* commandControl,
                 AcquisitionStatusProcessorInterface* statusProcessor,
                 FetchFifo::DataFifo* dataFifo, std::vector<RecordEntry>* recordTable,
                 std::vector<std::vector<std::uint64_t>>* recordTimestamps,
                 std::deque<RecordRequest>* pendingRequests, std::int32_t waitKind);

    void setWaitStrategy(std::int32_t kind) override { waitStrategy.setStrategy(kind); }
    void requestRecord(std::uint64_t record, std::uint64_t firstSample, std::uint64_t numSamples,
                       const RecordRequestOptions& options) override;
    void fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                   std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                   bool& chunkFinished, std::uint32_t& sampleLanes) override;
    void retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                              std::uint32_t& first, std::uint64_t& second, std::uint64_t& third,
                              FetchChunkInfo& chunk, std::uint32_t& fourth) override;
    void releaseData(std::uint64_t elements) override;
    std::uint64_t getOutstandingRequestCount() override;
    bool waitForSamples(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
                        std::int64_t offset, std::int32_t timeoutMs, RecordInfo& info,
                        std::uint64_t& start, std::uint64_t& count) override;
    bool waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                             std::uint64_t numSamples, std::int64_t offset, std::int64_t deadlineNs,
                             bool noWait, RecordInfo& info, std::uint64_t& start,
                             std::uint64_t& count) override;
    void abortFetch() override;
    std::uint64_t getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                      std::int64_t offset) override;
    void validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                       std::uint32_t relativeTo, std::uint64_t numSamples,
                       std::int64_t offset) override;
    /// A raw sample narrower than the element takes the elements its bytes
    /// fill, rounded up.
    void getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                      std::uint64_t& size) override;
    void getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count, std::uint64_t numSamples,
                       std::uint64_t& bytes, std::uint64_t& elements) override;
    void getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                             std::uint64_t& size) override;
    void setFetchFifoSetting(const FetchFifoSetting& setting) override {
        fetchFifo.setSetting(setting);
    }
    void applyFetchFifoSetting() override { fetchFifo.applySetting(); }

    /// commitPortion0 and fetchFifoSettingChanged apply the FIFO setting;
    /// prepare and stop reset; abort ends a waiting fetch.
    void commitPortion0(bool flag) override;
    void commitPortion1(bool) override {}
    void commitPortion2(bool) override {}
    void commitPortion3(bool) override {}
    void commitInitialize(bool) override {}
    void commitPortion4(bool) override {}
    void commitPortion5(bool) override {}
    void fetchFifoSettingChanged() override { fetchFifo.applySetting(); }
    void prepare() override { reset(); }
    void start() override {}
    void stop() override { reset(); }
    void abort() override { abortFetch(); }

    void receiveSettings(const AcquisitionSettings& received) override { settings = received; }
    void receiveSettingsWithFlag(const AcquisitionSettings& received) override {
        settings = received;
    }
    void receiveTraits(const HardwareTraits& received) override;

    /// Ends the current request after a failure of its fetch (FIFO, consumer,
    /// abort): releases its held data, reads away the rest of its data and
    /// takes its completion report, so the next request starts clean. When
    /// that fails the data stream's position is unknown and every request and
    /// fetch fails until the next prepare. Throws nothing.
    void endFailedRequest() noexcept;
    /// In a child whose parent's thread was fetching at the fork: the FIFO's
    /// counts here may lag its own; the next reset restarts it.
    void dropFetchLeftAtFork() noexcept { fetchFifo.forgetCountsLeftAtFork(); }

    /// Padding samples of a request of n samples and the factor of its byte
    /// counts; a transfer granule smaller than the padding unit pads nothing.
    struct Padding {
        std::uint64_t samples;
        std::uint64_t factor;
    };
    static Padding paddingOf(const HardwareTraits& traits, std::uint64_t numSamples);

private:
    struct Range {
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        std::uint32_t status = kSamplesNotYetAvailable;
    };

    Range startPosition(const RecordInfo& info, std::uint32_t relativeTo, std::int64_t offset,
                        bool allowPastEnd) const;
    Range availableRange(const RecordInfo& info, std::uint32_t relativeTo, std::int64_t offset,
                         std::uint64_t numSamples, bool stillWaiting, bool allowPastEnd) const;
    bool waitLoop(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
                  std::int64_t offset, std::int64_t deadlineNs, bool noWait, RecordInfo& info,
                  std::uint64_t& start, std::uint64_t& count);
    /// A copy of the current request, the oldest outstanding one made current
    /// when none is active, with its next chunk planned.
    CurrentRequest takeCurrent(std::uint64_t maxSamples);
    void checkTimestampBuffer(const FetchChunkInfo& chunk) const;
    /// Fails while a failed request left the data stream in an unknown place.
    void checkStreamIntact() const;
    /// The status processor's check of the request; notes whether its
    /// completion report was taken.
    void awaitRequestStatus(bool complete, bool checkOverflow);
    std::uint64_t toElements(std::uint32_t sampleDataType, std::uint64_t rawWidth,
                             std::uint64_t count) const;
    void reset();

    CommandControlInterface* commandControl;
    AcquisitionStatusProcessorInterface* statusProcessor;
    FetchFifo fetchFifo;
    std::vector<RecordEntry>* recordTable;
    std::vector<std::vector<std::uint64_t>>* recordTimestamps;
    std::deque<RecordRequest> outstandingRequests;
    std::deque<RecordRequest>* pendingRequests;
    HardwareTraits traits{};
    AcquisitionSettings settings{};
    CurrentRequest currentRequest{};
    WaitStrategy waitStrategy;
    std::atomic<bool> notAborted{true};
    /// The current request's completion report has not been taken yet.
    bool reportPending = false;
    /// A failed request's data or report could not be cleared away.
    bool streamLost = false;
};

} // namespace qvmrecacq
