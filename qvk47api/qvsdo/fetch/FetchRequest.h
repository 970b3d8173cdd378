// One record of one channel group, as a device fetch receives it, and the
// per-channel read positions that make fetches relative to the read pointer
// continue where the previous fetch of the same record stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "atat/Session.h"
#include "qvsdo/FetchSettings.h"

namespace qvsdo {

class DataConsumerInterface;

/// The application's 64-byte record describing one fetched waveform.
struct WaveformInfo {
    double absoluteInitialX;
    double relativeInitialX;
    double xIncrement;
    int64_t actualSamples;
    double offset;
    double gain;
    double reserved1;
    double reserved2;
};
static_assert(sizeof(WaveformInfo) == 64, "the application's record is 64 bytes");

/// Read position of one channel; remembers one record only.
class ChannelFetchInfo {
public:
    void reset();
    void setReadPosition(uint64_t record, uint64_t position);
    /// The stored position when it belongs to `record`, else 0; with
    /// `startIfAbsent` the entry then becomes (record, 0).
    uint64_t getReadPosition(uint64_t record, bool startIfAbsent);
    /// Whether the stored position belongs to `record`.
    bool holds(uint64_t record_) const { return present && record == record_; }

private:
    bool present = false;
    uint64_t record = 0;
    uint64_t position = 0;
};

/// One entry per channel of the device; channel indices are range checked.
/// Written only by the holder of the session's mutex. A fetch only reads the
/// session as the user sees it, yet moves the read positions: each channel's
/// first write in a fetch keeps what the entry held, and a child forked while
/// a thread it lacks was inside that fetch puts them back and keeps the
/// session, as if that fetch had not begun.
class ChannelFetchInfoList {
public:
    explicit ChannelFetchInfoList(uint32_t channelCount)
        : entries(channelCount), kept(channelCount) {}

    uint32_t size() const { return static_cast<uint32_t>(entries.size()); }
    void resetAll();
    void setReadPosition(uint32_t channel, uint64_t record, uint64_t position);
    /// The same for every channel of the mask, as one write.
    void setReadPositions(uint64_t channelMask, uint64_t record, uint64_t position);
    uint64_t getReadPosition(uint32_t channel, uint64_t record, bool startIfAbsent);

    /// Holds one fetch's writes for its scope: what a channel held before the
    /// outermost fetch stays kept until it ends. Outside one, each write is
    /// its own.
    class Fetch {
    public:
        explicit Fetch(ChannelFetchInfoList& list) noexcept;
        ~Fetch();
        Fetch(const Fetch&) = delete;
        Fetch& operator=(const Fetch&) = delete;

    private:
        ChannelFetchInfoList& list;
    };

    /// In a forked child, under the mutex taken over from a thread that was
    /// inside such a fetch or write: every entry it wrote gets back what it
    /// held before.
    void undoWhatVanishedWritesLeft() noexcept;

private:
    /// Keeps the entries of CHANNELMASK not kept yet (out of range: throws
    /// before anything is written) and marks the write until its end.
    void keep(uint64_t channelMask);
    void endWrite() noexcept;
    void writeEnded() noexcept;

    std::vector<ChannelFetchInfo> entries;
    // What each channel of keptMask held before the fetch's first write.
    std::vector<ChannelFetchInfo> kept;
    uint64_t keptMask = 0;
    // Fetches of the holding thread under way (one inside another counts).
    int fetches = 0;
    // Raised from the first write until the fetch (or the write) ends.
    std::atomic<bool> writing{false};
};

/// Offset from the record's first sample of a Read Pointer fetch: the read
/// position plus the fetch offset. A position of 2^63 or more throws
/// boost::numeric::positive_overflow; a sum past the largest offset starts
/// past every record and is refused as a request past the last sample.
int64_t readPointerOffset(uint64_t position, int64_t offset);

/// The buffers and waveform records stay the application's; the settings,
/// read positions, coefficients and consumer belong to the fetch call and
/// must outlive the request. Buffers, records and coefficients hold one entry
/// per channel of the mask, in ascending channel order.
class FetchRequest {
public:
    /// Clears every waveform record and fills in gain and offset: 1 and 0 for
    /// scaled samples, else the channel's coefficients.
    FetchRequest(uint64_t record, const FetchSettings* settings,
                 ChannelFetchInfoList* readPositions, uint64_t channelMask,
                 const std::vector<uint64_t>& sampleBuffers,
                 const std::vector<WaveformInfo*>& waveformInfos,
                 const std::vector<ChannelScaling>* coefficients, DataConsumerInterface* consumer);

    uint64_t getStartingRecord() const { return record; }
    const uint64_t* getSampleBuffers() const { return sampleBuffers.data(); }
    uint64_t getChannelMask() const { return channelMask; }
    uint64_t getNumberOfWaveforms() const { return sampleBuffers.size(); }
    /// Can only lower the number the settings ask for.
    void setNumberOfSamples(uint64_t n);
    uint64_t getNumberOfSamples() const { return numberOfSamples; }
    /// Prepares the consumer for this record (the buffers, their count and the
    /// number of samples as capacity) and returns it.
    DataConsumerInterface* prepareDataConsumer();
    int32_t getFetchDataType() const;
    /// Bits of the fetch's binary samples, the width its gain is a code size of.
    int32_t getBinarySampleWidth() const { return settings->binarySampleWidth; }
    /// Gain and offset of the k-th channel of the mask (the integer fetch's),
    /// {0, 0} without coefficients.
    ChannelScaling getChannelScaling(size_t k) const {
        return coefficients && k < coefficients->size() ? (*coefficients)[k] : ChannelScaling{};
    }
    void setTimeAdjustment(double seconds);
    double getTimeAdjustment() const { return timeAdjustment; }
    bool hasTimeAdjustment() const { return timeAdjustmentSet; }
    /// The settings' offset; relative to the read pointer the read position of
    /// the lowest channel of the mask (starting the record if needed) is added.
    int64_t getEffectiveOffset() const;
    /// The settings' position reference; the read pointer is reported as the
    /// start, its position being folded into the effective offset.
    int32_t getRelativeTo() const;
    double getSampleInterval() const;
    double getResidualDelay() const;
    /// Both times and the sample interval into every waveform record.
    void setWaveformTiming(double absolute, double relative);
    /// The number of samples delivered into every waveform record.
    void setActualSamples(uint64_t samples);
    /// setActualSamples, then (when something was delivered) every channel's
    /// read position moves past the last sample. A mask naming a channel the
    /// read positions do not have fails with 0xBFFA0010 before anything changes.
    void completeWaveforms(uint64_t firstPosition, uint64_t samples);
    /// Refuses (0xBFFA0010, naming the first such channel and the acquired ones) a
    /// request for a channel the acquisition does not hold: the device would
    /// deliver another channel's samples, or none, in its place.
    void requireAcquiredChannels(uint32_t acquiredMask) const;

private:
    uint64_t record;
    uint64_t numberOfSamples;
    std::vector<uint64_t> sampleBuffers;
    std::vector<WaveformInfo*> waveformInfos;
    const std::vector<ChannelScaling>* coefficients;
    DataConsumerInterface* consumer;
    uint64_t channelMask;
    const FetchSettings* settings;
    ChannelFetchInfoList* readPositions;
    double timeAdjustment = 0.0;
    bool timeAdjustmentSet = false;
};

} // namespace qvsdo
