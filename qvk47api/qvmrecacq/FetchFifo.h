// The engine's data FIFO ("acq.fetch fifo N") for the fetch manager: applies
// its depth and property only when they change, hands a record request's data
// out in place chunk by chunk with the request's padding taken together with
// its last data, and keeps count of what is held so no release can exceed it.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/qvisl/Fifo.h"
#include "hsaiMrecacq/FetchFifoInterface.h"
#include "hsaiMrecacq/HardwareTraits.h"
#include "hsaiMrecacq/SettingInterfaces.h"

namespace qvmrecacq {

/// Holds the FIFO without owning it. Every failure of the FIFO is thrown with
/// its status.
class FetchFifo : public FetchFifoInterface, public HWTraitReceiverInterface {
public:
    using DataFifo = qvisl::Fifo<unsigned char>;
    static constexpr std::uint64_t kDefaultDepth = 0x40000;
    /// The FIFO property a setting's value is written to.
    static constexpr std::uint32_t kSettingProperty = 4;

    /// Depth 0x40000 elements and property value 0 pending; nothing applied.
    explicit FetchFifo(DataFifo* dataFifo) noexcept : dataFifo(dataFifo) {}
    /// Releases the elements still held, ignoring a failure.
    ~FetchFifo() override;
    FetchFifo(const FetchFifo&) = delete;
    FetchFifo& operator=(const FetchFifo&) = delete;

    /// Throws -52003 when the FIFO is not empty afterwards.
    void drain() override;
    /// A fork left another thread's FIFO call between the FIFO and the counts
    /// kept here: the next drain restarts the FIFO instead of trusting them.
    void forgetCountsLeftAtFork() noexcept { countsUnknown = true; }
    void setSetting(const FetchFifoSetting& setting) override;
    void applySetting() override;
    /// A FIFO that never had a setting applied gets the pending one first:
    /// without a depth no data could ever be taken.
    void acquireRecordData(CurrentRequest& request, std::int32_t timeoutMs, std::uint8_t*& data,
                           std::uint64_t& elements, FetchChunkInfo& chunk,
                           std::uint32_t& sampleLanes) override;
    /// Throws -52003 for more elements than are held.
    void release(std::uint64_t elements, bool endOfRequest) override;
    /// A request whose `elements` (its data and padding) the module streams
    /// next becomes the one whose leftovers discardRequest reads away.
    void beginRequest(std::uint64_t elements) noexcept { requestElementsLeft = elements; }
    /// Ends the request of beginRequest early: releases what is held and reads
    /// and discards the rest of its elements, waiting up to the time-out for
    /// them. A failure is thrown and leaves the stream's position unknown.
    void discardRequest(std::int32_t timeoutMs);
    /// Always throws -52002.
    void acquireRecordDataDirect(CurrentRequest& request, std::int32_t timeoutMs,
                                 std::uint32_t& first, std::uint64_t& second, std::uint64_t& third,
                                 FetchChunkInfo& chunk, std::uint32_t& fourth) override;

    void receiveTraits(const HardwareTraits& received) override { traits = received; }

private:
    /// Acquires up to `count` elements; returns the first and adds the
    /// acquired count to heldElements.
    std::uint8_t* acquire(std::uint64_t count, std::int32_t timeoutMs, std::uint64_t& acquired);

    DataFifo* dataFifo;
    std::uint64_t actualDepth = 0;
    HardwareTraits traits{};
    std::uint64_t heldElements = 0;
    std::uint64_t heldPadding = 0;
    /// Elements of the request of beginRequest not yet acquired.
    std::uint64_t requestElementsLeft = 0;
    std::vector<std::uint8_t> drainBuffer;
    std::uint64_t requestedDepth = kDefaultDepth;
    std::uint64_t requestedProperty = 0;
    std::uint64_t appliedDepth = kDefaultDepth;
    std::uint64_t appliedProperty = 0;
    bool applied = false;
    bool countsUnknown = false;
};

} // namespace qvmrecacq
