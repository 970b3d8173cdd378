// The converting data consumers of a fetch: one per channel group, fed the
// group's interleaved raw samples piece by piece, writing one buffer per
// channel through a per-channel modifier.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qvdatamanip/Deinterleave.h"
#include "qvmrecacq/DataConsumerStrategyInterface.h"
#include "qvsdo/FetchSettings.h"
#include "qvsdo/fetch/SampleModifiers.h"

namespace qvsdo {

class DataConsumerInterface : public qvmrecacq::DataConsumerStrategyInterface {
public:
    /// Starts a record: `buffers` holds `bufferCount` buffer addresses (one
    /// per channel of the group, the number of samples per frame), each
    /// taking `capacity` samples. Resets the counters.
    virtual void prepare(const uint64_t* buffers, uint32_t bufferCount, uint64_t capacity) = 0;
    /// Buffers written by the last piece and samples written per buffer since prepare.
    virtual void getResult(uint64_t& lastChannels, uint64_t& samplesWritten) const = 0;
};

// Raise helpers of the consumers (they throw qverr::Exception).
namespace fetch_errors {
/// -52005 with "qvsdo_debug": "strategy array offset is greater than array size".
[[noreturn]] void raiseOffsetBeyondPiece();
/// A conversion kernel's status, for the "mxlator_qvK47API" translator.
[[noreturn]] void raiseConversionStatus(int32_t status);
} // namespace fetch_errors

/// Out is the caller's sample type, Modifier one entry of the modifier table
/// (entry k serves the k-th buffer of the group). A piece may end anywhere,
/// also inside a sample or frame: the bytes of an incomplete frame are kept
/// and completed by the next piece of the same record.
template <class Out, class Modifier> class DataConsumer final : public DataConsumerInterface {
public:
    /// `sourceWidth`: bytes per raw sample. The table is not owned and must
    /// outlive the consumer.
    DataConsumer(int32_t sourceWidth, const std::vector<Modifier>* modifierTable)
        : sourceWidth(sourceWidth), modifierTable(modifierTable) {
        // Groups hold at most 32 channels: prepare then never allocates.
        buffers.reserve(32);
        partialFrame.reserve(32 * 8);
    }

    uint64_t consume(const void* data, uint64_t length, uint64_t offset) override;
    void takeRecordReference(uint32_t, uint64_t, uint64_t) override {}
    void moveToNextBuffer() override {}
    bool wantsRecordReference() const override { return false; }

    void prepare(const uint64_t* addresses, uint32_t count, uint64_t capacity_) override {
        buffers.clear();
        if (addresses != nullptr) {
            for (uint32_t k = 0; k < count; ++k)
                buffers.push_back(reinterpret_cast<Out*>(static_cast<uintptr_t>(addresses[k])));
        }
        hasBuffers = addresses != nullptr;
        bufferCount = count;
        capacity = capacity_;
        writePosition = 0;
        lastChannels = 0;
        samplesWritten = 0;
        partialFrame.resize(static_cast<size_t>(count) * static_cast<size_t>(sourceWidth));
        partialBytes = 0;
    }

    void getResult(uint64_t& lastChannels_, uint64_t& samplesWritten_) const override {
        lastChannels_ = lastChannels;
        samplesWritten_ = samplesWritten;
    }

private:
    int32_t convert(const void* data, uint64_t length, uint64_t offset, uint64_t position,
                    uint64_t& channels, uint64_t& frames) const {
        // An empty table is a short one, not a missing one.
        static const Modifier none{};
        const Modifier* table = modifierTable->empty() ? &none : modifierTable->data();
        return qvdatamanip::deinterleaveRaw(
            sourceWidth, data, length, offset, hasBuffers ? buffers.data() : nullptr, bufferCount,
            bufferCount, 0, capacity, position, table, modifierTable->size(), channels, frames);
    }

    int32_t sourceWidth;
    std::vector<Out*> buffers;
    bool hasBuffers = false;
    uint64_t bufferCount = 0; // also the number of samples per frame
    uint64_t capacity = 0;
    uint64_t writePosition = 0;
    uint64_t lastChannels = 0;
    uint64_t samplesWritten = 0;
    const std::vector<Modifier>* modifierTable;
    // The start of a frame that the previous piece ended inside.
    std::vector<unsigned char> partialFrame;
    uint64_t partialBytes = 0;
};

template <class Out, class Modifier>
uint64_t DataConsumer<Out, Modifier>::consume(const void* data, uint64_t length, uint64_t offset) {
    if (offset > length)
        fetch_errors::raiseOffsetBeyondPiece();
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint64_t frameBytes = partialFrame.size();
    uint64_t channels = 0;
    uint64_t carried = 0;
    if (partialBytes != 0 && bytes != nullptr && offset < length) {
        const uint64_t take = std::min(frameBytes - partialBytes, length - offset);
        std::memcpy(partialFrame.data() + partialBytes, bytes + offset, take);
        if (partialBytes + take == frameBytes) {
            if (const int32_t status =
                    convert(partialFrame.data(), frameBytes, 0, writePosition, channels, carried))
                fetch_errors::raiseConversionStatus(status);
            partialBytes = 0;
        } else {
            partialBytes += take;
        }
        offset += take;
    }
    // With the same buffers, table and step as the frame above, this call can
    // only fail where that one did not run.
    uint64_t frames = 0;
    if (const int32_t status =
            convert(data, length, offset, writePosition + carried, channels, frames))
        fetch_errors::raiseConversionStatus(status);
    if (frameBytes != 0) {
        const uint64_t tail = (length - offset) % frameBytes;
        if (tail != 0) {
            std::memcpy(partialFrame.data() + partialBytes, bytes + (length - tail), tail);
            partialBytes += tail;
        }
    }
    const uint64_t n = carried + frames;
    lastChannels = channels;
    writePosition += n;
    samplesWritten += n;
    return n;
}

extern template class DataConsumer<signed char, qvdatamanip::StaticCastModifier>;
extern template class DataConsumer<signed char, RightShiftModifier>;
extern template class DataConsumer<short, qvdatamanip::StaticCastModifier>;
extern template class DataConsumer<short, LeftShiftModifier>;
extern template class DataConsumer<int, LeftShiftModifier>;
extern template class DataConsumer<double, ChannelScaling>;

} // namespace qvsdo
