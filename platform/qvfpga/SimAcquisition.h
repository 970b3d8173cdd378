// The simulated module's acquisition block: its traits, the settings the
// driver writes and commits, the records it acquires into onboard memory and
// reports on the status FIFO, and the record requests it answers through the
// data FIFO. Production is lazy and deterministic: the block advances only
// when started (instant mode) or polled, and FIFO data is pushed as the FIFO
// has room, whenever the driver or a FIFO of the module is called.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvsim {

class Module;
class Fifo;

class Acquisition {
public:
    static constexpr std::size_t kTraitsBytes = 64;
    static constexpr std::size_t kSettingsBytes = 68;

    // Scripted answer to a record-progress request (empty: the block answers itself).
    std::uint32_t progressFifo = 0;
    std::vector<std::uint64_t> progressAnswer;

    // Controls.
    std::int32_t timing = 0;
    std::uint64_t samplesPerPoll = 1000;
    std::uint64_t triggerDelay = 0;
    std::uint64_t softwareTriggers = 0;
    bool overflow = false;
    std::uint64_t overwriteInjections = 0;
    /// Timestamp words of a record in place of its own (qvsim_setRecordTimestamps).
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> timestampWords;

    /// The traits from power-on values and the module's committed records.
    void powerOn(const Module& module);

    // Driver requests (the module's lock is held).
    void initializeCommandControl(Module& module, std::uint64_t memoryLimitBytes);
    const std::array<std::uint8_t, kTraitsBytes>& traits() const { return traits_; }
    void restoreSampleTraits(const Module& module);
    void restoreLaneTraits(const Module& module);
    /// Bytes [offset, offset + size) of the written settings record.
    void writeSettings(std::size_t offset, const std::uint8_t* bytes, std::size_t size);
    void writeInitializeFlag(std::uint8_t flag) { writtenFlag_ = flag; }
    /// Portion 0 to 5 in the order of the commit requests; 6 is the initialise flag.
    void commit(std::uint32_t portion);
    void start(Module& module);
    void stop(Module& module);
    void abort(Module& module);
    void requestProgress(Module& module);
    void submitRecordRequest(Module& module, const std::uint8_t* command);

    /// Pushes what is waiting into the FIFOs; a count-only read of the status
    /// FIFO (`poll`) first advances a running acquisition by samplesPerPoll.
    void serve(Module& module, bool poll);
    /// The status FIFO's name.
    std::string statusFifoName() const;
    std::string fetchFifoName() const;

private:
    struct Settings {
        std::uint64_t recordSlots, recordStride, numRecords;
        bool finiteSamples, finiteRecords;
        std::uint32_t maxTimestampsPerRecord;
        std::uint64_t pretriggerSamples, posttriggerSamples;
    };
    /// What record slot `slot` holds.
    struct Slot {
        bool used = false;
        std::uint64_t record = 0;
        std::uint64_t startBits = 0;
        /// Samples of the record, final once complete.
        std::uint64_t length = 0;
        bool complete = false;
    };
    struct Transfer {
        std::uint64_t record;
        std::uint64_t firstSample;
        std::uint64_t samples;
        std::uint64_t lanes;
        /// One period of the record's interleaved sample values.
        std::vector<std::uint8_t> pattern;
        std::uint64_t dataBytes;
        std::uint64_t paddingBytes;
        std::uint64_t bytesPushed = 0;
    };

    Settings committedSettings() const;
    std::uint32_t u32(std::size_t offset) const;
    std::uint64_t sampleBits() const;
    void put32(std::size_t offset, std::uint32_t value);
    void emit(std::uint64_t type, std::uint64_t payload);
    void advance(const Module& module, std::uint64_t samples, bool toEnd);
    void startRecord(const Settings& s);
    /// `ticks`: timestamp ticks per sample.
    void trigger(const Settings& s, std::uint64_t ticks);
    void completeRecord(const Settings& s);
    /// First sample of `record` still held in its slot; all lost when the
    /// slot holds another record.
    bool overwritten(std::uint64_t record, std::uint64_t firstSample) const;
    void cancel();

    std::array<std::uint8_t, kTraitsBytes> traits_{};
    std::uint64_t memoryLimitBytes_ = 0;
    std::array<std::uint8_t, kSettingsBytes> written_{};
    std::array<std::uint8_t, kSettingsBytes> committed_{};
    std::uint8_t writtenFlag_ = 0;
    std::uint8_t committedFlag_ = 0;
    bool layoutCommitted_ = false;
    bool triggersCommitted_ = false;

    // The acquisition in progress.
    bool running_ = false;
    std::uint64_t record_ = 0;
    bool recordStarted_ = false;
    bool triggered_ = false;
    std::uint64_t acquired_ = 0;
    std::uint64_t triggerSample_ = 0;
    std::uint64_t streamBits_ = 0;
    /// Record slots by number, as far as used since start.
    std::unordered_map<std::uint64_t, Slot> slots_;

    std::deque<Transfer> transfers_;
    std::deque<std::uint64_t> pendingStatus_;
};

} // namespace qvsim
