// What the simulated driver does for the module's acquisition block, and the
// block itself (qvsim.h documents what a caller sees).
#include "SimAcquisition.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "SimDriver.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace qvsim {
namespace {

// Records of the driver the block reads.
constexpr std::uint32_t kDecimation = 0xC0200109;
// Both this record and the channel enable record hold a 16-bit mask at byte 2, where the helpers
// below read it.
constexpr std::uint32_t kFetchChannelSelect = 0xC0200110;
constexpr std::uint32_t kChannelEnable = 0xC0200111;

// Traits record offsets.
constexpr std::size_t kAlignmentLanes = 0;
constexpr std::size_t kSampleBytes = 8;
constexpr std::size_t kSampleLanes = 12;
constexpr std::size_t kChannelSampleBits = 16;
constexpr std::size_t kInputSamplesPerClock = 20;
constexpr std::size_t kChannelCount = 24;
// The two FIFO numbers are single bytes side by side, unlike the 32-bit fields around them; the
// FIFO names are built from them.
constexpr std::size_t kFetchFifoNumber = 28;
constexpr std::size_t kStatusFifoNumber = 29;
constexpr std::size_t kTransferGranuleBytes = 32;
constexpr std::size_t kMemoryWordBits = 36;
constexpr std::size_t kMemorySizeBytes = 40;
// Width of one sample across the enabled channels together, so three channels of 8 bits give 24.
// Stream positions and request lengths are in bits and are divided by this.
constexpr std::size_t kSampleBits = 52;

constexpr std::uint32_t kBitsPerChannelSample = 8;
constexpr std::uint32_t kGranuleBytes = 64;
constexpr std::uint32_t kWordBits = 256;
constexpr std::uint64_t kMemoryBytes = 0x20000000;

// Settings record offsets.
constexpr std::size_t kRecordLayoutAt = 0;
// These 32 bytes hold the slot count, stride, record count, two finite flags and the timestamp
// limit, which committedSettings() decodes at fixed offsets. Changing a portion's bounds here
// means changing the decoding there too.
constexpr std::size_t kRecordLayoutBytes = 32;
constexpr std::size_t kTriggerSamplesAt = 32;
constexpr std::size_t kTriggerSamplesBytes = 20;
constexpr std::size_t kImmediateTriggersAt = 56;
constexpr std::size_t kImmediateTriggersBytes = 3;
constexpr std::size_t kReadGrantAt = 60;
constexpr std::size_t kWriteGrantAt = 64;

// Status messages.
constexpr std::uint64_t kRequestDone = 0;
constexpr std::uint64_t kTimestamp = 1;
constexpr std::uint64_t kRecordStart = 2;
constexpr std::uint64_t kRecordComplete = 3;
constexpr std::uint64_t kReferenceTrigger = 4;
constexpr std::uint64_t kSampleProgress = 5;
constexpr std::uint64_t kTriggerCorrection = 6;
constexpr std::uint64_t kTriggerCounts = 7;

constexpr std::uint64_t kTimestampBase = 0x1000;
// A generated timestamp word carries its kind (1 to 4) in the top three bits and the tick value in
// the 61 bits below.
constexpr std::uint64_t kTimestampValueMask = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kTimestampKinds = 4;
/// Samples after which the generated values repeat.
constexpr std::uint64_t kPatternPeriod = 65536;
constexpr std::uint8_t kPaddingByte = 0xA5;

// Copies the bytes out, so the offset needs no alignment for T. The caller has to make sure that
// sizeof(T) bytes exist there.
template <class T> T read(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Rounds up: ceilDiv(880, 64) is 14. A divisor of 0 hands x back instead of dividing by zero.
std::uint64_t ceilDiv(std::uint64_t x, std::uint64_t d) {
    return d == 0 ? x : (x + d - 1) / d;
}

/// The documented sample value of a channel at a sample index of a record.
std::uint8_t sampleValue(std::uint64_t record, std::uint64_t channel, std::uint64_t index) {
    // The sum is cut to its low 8 bits: record 1, channel 2, index 300 gives 2100 + 3 + 178 + 53 =
    // 2334, hence 30. Adding 65536 to the index adds multiples of 256 to both index terms, which
    // is why kPatternPeriod samples describe a record of any length.
    return static_cast<std::uint8_t>(7 * index + 3 * (index >> 8) + 89 * channel + 53 * record);
}

// The pointer leads into the module's own record storage, so callers read from it at once and do
// not keep it. Null means that nothing is committed, which each caller turns into a default.
const std::uint8_t* committedRecord(const Module& module, std::uint32_t writeRequest) {
    const std::vector<std::uint8_t>* record = module.records.committed(writeRequest, 0);
    return record != nullptr ? record->data() : nullptr;
}

/// Ticks of the converters' clock (the model's highest real-time rate, twice that
/// interleaved) per sample delivered: the committed decimation factor, 0 counting as 1.
std::uint64_t ticksPerSample(const Module& module) {
    const std::uint8_t* decimation = committedRecord(module, kDecimation);
    const std::uint16_t factor = decimation != nullptr ? read<std::uint16_t>(decimation, 0) : 0;
    return factor != 0 ? factor : 1;
}

/// Enabled channels, ascending; none enabled counts as channel 0 alone.
std::vector<std::uint32_t> enabledChannels(const Module& module) {
    const std::uint8_t* enable = committedRecord(module, kChannelEnable);
    // A missing record reads as an empty mask and so ends in the same channel 0 default as a mask
    // without bits. Bits at or above kChannels are ignored.
    const std::uint16_t mask = enable != nullptr ? read<std::uint16_t>(enable, 2) : 0;
    std::vector<std::uint32_t> channels;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        if ((mask >> c) & 1u) {
            channels.push_back(c);
        }
    }
    if (channels.empty()) {
        channels.push_back(0);
    }
    return channels;
}

/// The channels the data FIFO carries, ascending: those of the slots the
/// committed fetch channel selection names (all enabled ones without a mask).
std::vector<std::uint32_t> laneChannels(const Module& module) {
    const std::vector<std::uint32_t> enabled = enabledChannels(module);
    const std::uint8_t* select = committedRecord(module, kFetchChannelSelect);
    const std::uint16_t slotMask = select != nullptr ? read<std::uint16_t>(select, 2) : 0;
    std::set<std::uint32_t> lanes;
    // Slots come in groups whose size is the enabled count rounded up to a power of two. With
    // channels 0, 2 and 3 enabled the group is 4: slot 1 names channel 2, and slot 3 names
    // nothing. The enabled list is never empty, so the step is at least 1 and the loop ends.
    const std::uint32_t group = std::bit_ceil(static_cast<std::uint32_t>(enabled.size()));
    for (std::uint32_t s = 0; s < kChannels; s += group) {
        for (std::size_t k = 0; k < enabled.size(); ++k) {
            const std::uint32_t position = s + static_cast<std::uint32_t>(k);
            // The mask has 16 bits, so positions from 16 on name nothing. Slots of different
            // groups may name the same channel; the set keeps it once and in ascending order.
            if (position < 16 && ((slotMask >> position) & 1u)) {
                lanes.insert(enabled[k]);
            }
        }
    }
    // Also reached when the mask names only unused slots, so the result always has at least one
    // lane.
    if (lanes.empty()) {
        return enabled;
    }
    return {lanes.begin(), lanes.end()};
}

} // namespace

// Traits and settings ---------------------------------------------------------

void Acquisition::put32(std::size_t offset, std::uint32_t value) {
    std::memcpy(traits_.data() + offset, &value, sizeof value);
}

std::uint32_t Acquisition::u32(std::size_t offset) const {
    return read<std::uint32_t>(traits_.data(), offset);
}

// The result is never 0, because callers divide by it.
std::uint64_t Acquisition::sampleBits() const {
    const std::uint32_t bits = u32(kSampleBits);
    return bits != 0 ? bits : kBitsPerChannelSample;
}

// Rebuilds the traits from nothing. Settings, slots and queued work are left alone, and the memory
// limit given earlier still applies. The channel and lane fields depend on the module's committed
// records, so those have to be in their intended state before this runs.
void Acquisition::powerOn(const Module& module) {
    traits_.fill(0);
    traits_[kFetchFifoNumber] = 0;
    traits_[kStatusFifoNumber] = 1;
    put32(kTransferGranuleBytes, kGranuleBytes);
    put32(kMemoryWordBits, kWordBits);
    const std::uint64_t memory =
        memoryLimitBytes_ != 0 ? std::min(memoryLimitBytes_, kMemoryBytes) : kMemoryBytes;
    // The size is a 64-bit field, which put32 cannot write. A limit can only lower it: 0x1000 is
    // taken as it is, 0x40000000 is cut to kMemoryBytes, and 0 means no limit.
    std::memcpy(traits_.data() + kMemorySizeBytes, &memory, sizeof memory);
    restoreSampleTraits(module);
    restoreLaneTraits(module);
}

void Acquisition::initializeCommandControl(Module& module, std::uint64_t memoryLimitBytes) {
    // Has to be stored before powerOn(), which reads it.
    memoryLimitBytes_ = memoryLimitBytes;
    powerOn(module);
}

void Acquisition::restoreSampleTraits(const Module& module) {
    const auto channels = static_cast<std::uint32_t>(enabledChannels(module).size());
    put32(kChannelSampleBits, kBitsPerChannelSample);
    // Samples per clock also set the boundary on which a record ends in the stream, so this value
    // affects the start position of each later record.
    put32(kInputSamplesPerClock, module.productId == QVK47_PRODUCT_ID_K47 ? 4 : 8);
    put32(kChannelCount, channels);
    put32(kSampleBits, kBitsPerChannelSample * channels);
}

// Takes the lane count from the records committed now. The trait does not follow a later selection
// by itself; until this runs again, padding is computed with the old count while the data already
// uses the new channels.
void Acquisition::restoreLaneTraits(const Module& module) {
    const auto lanes = static_cast<std::uint32_t>(laneChannels(module).size());
    put32(kAlignmentLanes, lanes);
    put32(4, 0);
    put32(kSampleBytes, 1);
    put32(kSampleLanes, lanes);
}

std::string Acquisition::statusFifoName() const {
    return "acq.status fifo " + std::to_string(traits_[kStatusFifoNumber]);
}

std::string Acquisition::fetchFifoName() const {
    return "acq.fetch fifo " + std::to_string(traits_[kFetchFifoNumber]);
}

// Changes the written copy only; the acquisition reads the committed copy, which changes in
// commit(). The range has to lie within the settings block.
void Acquisition::writeSettings(std::size_t offset, const std::uint8_t* bytes, std::size_t size) {
    std::memcpy(written_.data() + offset, bytes, size);
}

// Copies one portion from the written to the committed copy. Portion 0 takes the whole block, 1 to
// 5 a part of it, and any other number the initialise flag, which portion 0 does not include. Only
// portions 0, 1 and 2 set the flags that start() asks for.
void Acquisition::commit(std::uint32_t portion) {
    const auto take = [&](std::size_t at, std::size_t size) {
        std::memcpy(committed_.data() + at, written_.data() + at, size);
    };
    switch (portion) {
    case 0:
        committed_ = written_;
        layoutCommitted_ = true;
        triggersCommitted_ = true;
        break;
    case 1:
        take(kRecordLayoutAt, kRecordLayoutBytes);
        layoutCommitted_ = true;
        break;
    case 2:
        take(kTriggerSamplesAt, kTriggerSamplesBytes);
        triggersCommitted_ = true;
        break;
    case 3:
        take(kImmediateTriggersAt, kImmediateTriggersBytes);
        break;
    case 4:
        take(kReadGrantAt, 4);
        break;
    case 5:
        take(kWriteGrantAt, 4);
        break;
    default:
        committedFlag_ = writtenFlag_;
        break;
    }
}

Acquisition::Settings Acquisition::committedSettings() const {
    const std::uint8_t* c = committed_.data();
    Settings s{};
    s.recordSlots = read<std::uint64_t>(c, 0);
    s.recordStride = read<std::uint64_t>(c, 8);
    s.numRecords = read<std::uint64_t>(c, 16);
    s.finiteSamples = c[24] != 0;
    s.finiteRecords = c[25] != 0;
    s.maxTimestampsPerRecord = read<std::uint32_t>(c, 28);
    // Without finite samples the pretrigger count reads as 0, so the trigger point of such a
    // record depends on triggerDelay alone.
    s.pretriggerSamples = s.finiteSamples ? read<std::uint64_t>(c, 32) : 0;
    s.posttriggerSamples = read<std::uint64_t>(c, 40);
    return s;
}

// Acquiring ---------------------------------------------------------------------

void Acquisition::emit(std::uint64_t type, std::uint64_t payload) {
    // A message is two words, type then payload. serve() removes an even number of words at a time
    // and relies on this pairing.
    pendingStatus_.push_back(type);
    pendingStatus_.push_back(payload);
}

void Acquisition::start(Module& module) {
    if (!layoutCommitted_ || !triggersCommitted_) {
        return; // nothing to acquire into
    }
    const Settings s = committedSettings();
    // A finite acquisition of zero records is over before it begins; without this check the first
    // record would still be acquired.
    running_ = !(s.finiteRecords && s.numRecords == 0);
    record_ = 0;
    recordStarted_ = false;
    triggered_ = false;
    acquired_ = 0;
    triggerSample_ = 0;
    streamBits_ = 0;
    // Forgets the records of the previous run, whose numbers start at 0 again and would otherwise
    // be mistaken for new ones.
    slots_.clear();
    // The whole acquisition happens inside this call, with no sample budget. Both counts must be
    // finite, since the loop in advance() would otherwise have no last record to end on.
    if (timing == QVSIM_TIMING_INSTANT && s.finiteRecords && s.finiteSamples) {
        advance(module, 0, true);
    }
}

// Drops requests that are not fully delivered, without a completion message for them, and messages
// not yet pushed. Bytes already in a FIFO stay there.
void Acquisition::cancel() {
    transfers_.clear();
    pendingStatus_.clear();
}

void Acquisition::stop(Module&) {
    running_ = false;
    // After a stop, layout and trigger samples have to be committed again before start() does
    // anything. An abort leaves both flags set, so it can be followed by a start directly.
    layoutCommitted_ = false;
    triggersCommitted_ = false;
    cancel();
}

void Acquisition::abort(Module&) {
    running_ = false;
    cancel();
}

void Acquisition::startRecord(const Settings& s) {
    // Slots are reused in turn: with 4 slots, record 5 lands in slot 1 and replaces record 1. A
    // slot count of 0 is treated as 1 to keep the remainder defined.
    const std::uint64_t slot = record_ % std::max<std::uint64_t>(s.recordSlots, 1);
    slots_[slot] = Slot{true, record_, streamBits_, 0, false};
    emit(kRecordStart, streamBits_);
    const std::uint64_t counts =
        s.finiteSamples ? (s.pretriggerSamples & 0xFFFFFFFFu) | (s.posttriggerSamples << 32) : 0;
    // Pretrigger samples fill the low 32 bits and posttrigger samples the high 32: 10 and 100 give
    // 0x640000000A. A record without finite samples reports 0.
    emit(kTriggerCounts, counts);
    recordStarted_ = true;
    triggered_ = false;
    acquired_ = 0;
}

void Acquisition::trigger(const Settings& s, std::uint64_t ticks) {
    // This may lie beyond the pretrigger count, as the record goes on acquiring while it waits for
    // a software trigger.
    triggerSample_ = acquired_;
    // Timestamps count converter clock ticks, not samples.
    const std::uint64_t start = kTimestampBase + streamBits_ / sampleBits() * ticks;
    // With 8-bit samples, a record starting at stream bit 800 and 2 ticks per sample, the start is
    // 4096 + 100 * 2 = 4296; a trigger at sample 10 gives 4316.
    const std::uint64_t reference = start + triggerSample_ * ticks;
    const std::uint64_t values[kTimestampKinds] = {start, reference, 0, reference};
    const auto scripted = timestampWords.find(record_);
    // Scripted words go out unchanged, without kind bits or mask being applied, but the committed
    // limit per record still cuts their number.
    if (scripted != timestampWords.end()) {
        const std::vector<std::uint64_t>& words = scripted->second;
        const std::size_t stamps = std::min<std::size_t>(words.size(), s.maxTimestampsPerRecord);
        for (std::size_t i = 0; i < stamps; ++i) {
            emit(kTimestamp, words[i]);
        }
    } else {
        const std::uint64_t stamps =
            std::min<std::uint64_t>(kTimestampKinds, s.maxTimestampsPerRecord);
        for (std::uint64_t id = 1; id <= stamps; ++id) {
            // Kind n takes values[n - 1]. A start value of 0x1000 is sent as 0x2000000000001000.
            emit(kTimestamp, (id << 61) | (values[id - 1] & kTimestampValueMask));
        }
    }
    emit(kReferenceTrigger, streamBits_ + triggerSample_ * sampleBits());
    emit(kTriggerCorrection, record_ % 4);
    triggered_ = true;
    // The trigger sample counts as the first posttrigger sample and costs nothing from the poll's
    // budget. With no posttrigger samples it is not part of the record, and counting it would make
    // the record one sample too long.
    if (!s.finiteSamples || s.posttriggerSamples != 0) {
        ++acquired_; // the trigger sample itself
    }
}

void Acquisition::completeRecord(const Settings& s) {
    emit(kRecordComplete, 0);
    // The slot has to be found and filled in before record_ moves on, since its index comes from
    // that number.
    Slot& slot = slots_[record_ % std::max<std::uint64_t>(s.recordSlots, 1)];
    slot.length = acquired_;
    slot.complete = true;
    // A record ends on a whole clock of the stream.
    const std::uint64_t clockBits =
        sampleBits() * std::max<std::uint32_t>(u32(kInputSamplesPerClock), 1);
    // With 8-bit samples and 8 per clock, a clock is 64 bits: a record of 110 samples from bit 0
    // ends at bit 880, and the next one starts at 896.
    streamBits_ = clockBits * ceilDiv(streamBits_ + acquired_ * sampleBits(), clockBits);
    ++record_;
    recordStarted_ = false;
    triggered_ = false;
    acquired_ = 0;
    if (s.finiteRecords && record_ >= s.numRecords) {
        running_ = false;
    }
}

// Moves the acquisition on by a budget of samples, or without a limit when toEnd is set. Progress
// lives in record_, recordStarted_, triggered_ and acquired_, so a record cut short by the budget
// continues at the next call from the same point.
void Acquisition::advance(const Module& module, std::uint64_t samples, bool toEnd) {
    const Settings s = committedSettings();
    // Takes up to `needed` samples of the budget; true when all were there.
    const auto acquire = [&](std::uint64_t needed) {
        const std::uint64_t take = toEnd ? needed : std::min(samples, needed);
        acquired_ += take;
        if (!toEnd) {
            samples -= take;
        }
        return take == needed;
    };
    while (running_) {
        if (!recordStarted_) {
            startRecord(s);
        }
        if (!triggered_) {
            const std::uint64_t point = s.pretriggerSamples + triggerDelay;
            // Samples acquired in earlier calls count, so only the missing part is requested. The
            // lambda takes whatever is left of the budget even when it falls short.
            if (acquired_ < point && !acquire(point - acquired_)) {
                return;
            }
            const bool fires = timing == QVSIM_TIMING_INSTANT || timing == QVSIM_TIMING_PER_POLL ||
                               (timing == QVSIM_TIMING_SOFTWARE_TRIGGER && softwareTriggers != 0);
            if (!fires) {
                // The record keeps acquiring into its slot while it waits.
                if (!toEnd) {
                    acquired_ += samples;
                }
                return;
            }
            // Each record uses up one software trigger; triggers sent ahead of time are kept for
            // later records.
            if (timing == QVSIM_TIMING_SOFTWARE_TRIGGER) {
                --softwareTriggers;
            }
            trigger(s, ticksPerSample(module));
        }
        // Such a record never completes here: it grows with each poll until the acquisition is
        // stopped or aborted.
        if (!s.finiteSamples) {
            if (!toEnd) {
                acquired_ += samples;
            }
            return;
        }
        // With 10 pretrigger and 100 posttrigger samples the trigger is at 10 and the end at 110.
        // acquired_ is 11 after the trigger, so 99 more are needed.
        const std::uint64_t end = triggerSample_ + s.posttriggerSamples;
        if (acquired_ < end && !acquire(end - acquired_)) {
            return;
        }
        completeRecord(s);
        // A spent budget leaves the next record to a later poll. With samples left over, the loop
        // goes on, so one poll can complete several records.
        if (!toEnd && samples == 0) {
            return;
        }
    }
}

void Acquisition::requestProgress(Module& module) {
    // A scripted answer goes straight into the FIFO chosen by progressFifo, ahead of messages
    // still pending. It replaces the computed answer, and is dropped when no such FIFO exists.
    if (!progressAnswer.empty()) {
        Fifo* fifo = module.fifoByName("acq.status fifo " + std::to_string(progressFifo));
        if (fifo != nullptr) {
            fifo->push(progressAnswer.data(), progressAnswer.size());
        }
        return;
    }
    // The position is in bits from the start of the acquisition; between records it is where the
    // next one will begin.
    emit(kSampleProgress, streamBits_ + (recordStarted_ ? acquired_ * sampleBits() : 0));
}

// Record requests ------------------------------------------------------------------

bool Acquisition::overwritten(std::uint64_t record, std::uint64_t firstSample) const {
    const Settings s = committedSettings();
    const auto found = slots_.find(record % std::max<std::uint64_t>(s.recordSlots, 1));
    if (found == slots_.end() || found->second.record != record) {
        // Another record in its slot is a later one (or it never started).
        return found != slots_.end() && found->second.record > record;
    }
    const Slot& slot = found->second;
    // A stride of 0 gives no slot size to compare with, so nothing counts as overwritten.
    if (s.recordStride == 0) {
        return false;
    }
    // The oldest sample the slot's ring of memory words still holds.
    const std::uint64_t bits = sampleBits();
    // A record still being acquired has no length in its slot yet, so the running count is used.
    const std::uint64_t n = slot.complete ? slot.length : acquired_;
    std::uint64_t end = slot.startBits + n * bits;
    if (slot.complete) {
        const std::uint64_t clockBits =
            bits * std::max<std::uint32_t>(u32(kInputSamplesPerClock), 1);
        end = clockBits * ceilDiv(end, clockBits);
    }
    const std::uint64_t wordBits = u32(kMemoryWordBits);
    const std::uint64_t slotBits = wordBits * s.recordStride;
    // With 256-bit words and a stride of 2 a slot holds 512 bits. A record of 8-bit samples from
    // bit 0 to 896 has lost its first 384 bits, rounded up to 512 because a partly overwritten
    // word is lost whole. Samples from 64 on are still available. The comparisons keep the
    // unsigned differences from wrapping.
    const std::uint64_t oldest = wordBits * ceilDiv(end > slotBits ? end - slotBits : 0, wordBits);
    const std::uint64_t firstAvailable =
        ceilDiv(oldest > slot.startBits ? oldest - slot.startBits : 0, bits);
    return firstSample < firstAvailable;
}

// Turns a request into a queued transfer; serve() delivers it. The generated values depend only on
// record, channel and sample index, so a request can be queued before its record is acquired.
void Acquisition::submitRecordRequest(Module& module, const std::uint8_t* command) {
    const std::uint64_t bits = sampleBits();
    const auto lengthBits = read<std::uint64_t>(command, 16);
    const auto startBit = read<std::uint64_t>(command, 24);
    const auto record = read<std::uint64_t>(command, 32);
    const Settings s = committedSettings();
    // Stays 0 when the slot holds another record or none; the start bit then counts from the
    // beginning of the stream.
    std::uint64_t recordStart = 0;
    const auto found = slots_.find(record % std::max<std::uint64_t>(s.recordSlots, 1));
    if (found != slots_.end() && found->second.record == record) {
        recordStart = found->second.startBits;
    }
    const std::vector<std::uint32_t> channels = laneChannels(module);
    Transfer t;
    t.record = record;
    // The request gives a stream position, which becomes an index within the record: bit 976 in a
    // record starting at 896 is sample 10 at 8 bits. A position before the record counts as sample
    // 0.
    t.firstSample = startBit >= recordStart ? (startBit - recordStart) / bits : 0;
    t.samples = lengthBits / bits;
    t.lanes = channels.size();
    const std::uint64_t period = std::min(t.samples, kPatternPeriod);
    t.pattern.resize(period * t.lanes);
    for (std::uint64_t j = 0; j < period; ++j) {
        for (std::size_t k = 0; k < channels.size(); ++k) {
            // Lanes are interleaved: with two lanes the bytes run sample 0 of both channels, then
            // sample 1 of both.
            t.pattern[j * t.lanes + k] = sampleValue(record, channels[k], t.firstSample + j);
        }
    }
    t.dataBytes = t.samples * t.lanes;
    // Whole transfer granules, in units of the padding of the record request.
    const std::uint64_t sampleBytes = u32(kSampleBytes);
    const std::uint64_t unit = sampleBytes * u32(kAlignmentLanes);
    const std::uint64_t granule = u32(kTransferGranuleBytes);
    const std::uint64_t q = unit != 0 ? granule / unit : 0;
    // With two lanes and 64-byte granules q is 32; 100 samples leave 4 over, so 28 more are added,
    // 56 bytes, making 256 in total. The outer remainder turns a full q into 0 when the samples
    // already fit.
    const std::uint64_t pad = q != 0 ? (q - t.samples % q) % q : 0;
    const std::uint64_t factor = granule != 0 && unit > granule ? unit / granule : 1;
    t.paddingBytes = sampleBytes * u32(kSampleLanes) * pad * factor;
    transfers_.push_back(std::move(t));
}

// Lets simulated time pass if this is a poll, then pushes data, then status. The order lets
// messages produced by the first two steps leave in the same call.
void Acquisition::serve(Module& module, bool poll) {
    if (poll && running_) {
        const Settings s = committedSettings();
        const bool finite = s.finiteRecords && s.finiteSamples;
        // An instant finite acquisition was already finished in start(), so there is nothing to
        // advance.
        if (timing != QVSIM_TIMING_INSTANT || !finite) {
            advance(module, samplesPerPoll, false);
        }
    }
    if (!transfers_.empty()) {
        Fifo* data = module.fifoByName(fetchFifoName());
        while (!transfers_.empty()) {
            Transfer& t = transfers_.front();
            const std::uint64_t total = t.dataBytes + t.paddingBytes;
            // Stops when the FIFO is full; bytesPushed keeps the place for the next call. A
            // transfer without samples skips the loop, so the remainder by the pattern size below
            // is never taken with an empty pattern.
            while (t.bytesPushed < total && data->room() != 0) {
                std::size_t pushed = 0;
                if (t.bytesPushed < t.dataBytes) {
                    const std::uint64_t at = t.bytesPushed % t.pattern.size();
                    // A single push cannot run past the end of the pattern: 100000 one-lane
                    // samples go out as at least two pushes, up to byte 65536 and then from the
                    // pattern's start again.
                    const std::uint64_t n = std::min<std::uint64_t>(
                        {data->room(), t.dataBytes - t.bytesPushed, t.pattern.size() - at});
                    pushed = data->push(t.pattern.data() + at, n);
                } else {
                    const std::vector<std::uint8_t> padding(
                        std::min<std::uint64_t>(data->room(), total - t.bytesPushed), kPaddingByte);
                    pushed = data->push(padding.data(), padding.size());
                }
                t.bytesPushed += pushed;
            }
            // Later requests wait behind an unfinished one, which keeps the data in request order.
            if (t.bytesPushed < total) {
                break;
            }
            // Tested only once the last byte is pushed, so samples overwritten while the transfer
            // waited for room are reported too.
            bool flagged = overwritten(t.record, t.firstSample);
            if (overwriteInjections != 0) {
                --overwriteInjections;
                flagged = true;
            }
            emit(kRequestDone, flagged ? 1 : 0);
            transfers_.pop_front();
        }
    }
    if (!pendingStatus_.empty()) {
        Fifo* status = module.fifoByName(statusFifoName());
        // Whole messages only.
        const std::size_t n = std::min(pendingStatus_.size(), status->room()) & ~std::size_t{1};
        if (n != 0) {
            // push() takes a pointer and a count, so the words are copied into one contiguous
            // block first. Messages that did not fit stay queued for a later call.
            const std::vector<std::uint64_t> words(pendingStatus_.begin(),
                                                   pendingStatus_.begin() + n);
            status->push(words.data(), n);
            pendingStatus_.erase(pendingStatus_.begin(), pendingStatus_.begin() + n);
        }
    }
}

// Driver requests ---------------------------------------------------------------------

namespace {

/// Runs a request of the block, then lets the block push what it produced.
template <class Work> std::int32_t onBlock(Module& module, Work&& work) {
    work(module.acquisition);
    // Passing false keeps simulated time still: a driver request pushes what is ready but acquires
    // nothing by itself.
    module.acquisition.serve(module, false);
    return 0;
}

} // namespace

// Only reads, and so does not go through onBlock: no pending data or messages move.
std::int32_t readAcquisitionTraits(Module& m, Request& r) {
    std::memcpy(r.output, m.acquisition.traits().data(), Acquisition::kTraitsBytes);
    return 0;
}
std::int32_t restoreSampleTraits(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.restoreSampleTraits(m); });
}
std::int32_t restoreLaneTraits(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.restoreLaneTraits(m); });
}
std::int32_t writeAcquisitionSettings(Module& m, Request& r) {
    return onBlock(
        m, [&](Acquisition& a) { a.writeSettings(0, r.input, Acquisition::kSettingsBytes); });
}
std::int32_t writeRecordLayout(Module& m, Request& r) {
    return onBlock(
        m, [&](Acquisition& a) { a.writeSettings(kRecordLayoutAt, r.input, kRecordLayoutBytes); });
}
std::int32_t writeTriggerSamples(Module& m, Request& r) {
    return onBlock(m, [&](Acquisition& a) {
        a.writeSettings(kTriggerSamplesAt, r.input, kTriggerSamplesBytes);
    });
}
std::int32_t writeImmediateTriggers(Module& m, Request& r) {
    return onBlock(m, [&](Acquisition& a) {
        a.writeSettings(kImmediateTriggersAt, r.input, kImmediateTriggersBytes);
    });
}
std::int32_t writeInitializeFlag(Module& m, Request& r) {
    return onBlock(m, [&](Acquisition& a) { a.writeInitializeFlag(r.input[0]); });
}
std::int32_t writeReadGrantTime(Module& m, Request& r) {
    return onBlock(m, [&](Acquisition& a) { a.writeSettings(kReadGrantAt, r.input, 4); });
}
std::int32_t writeWriteGrantTime(Module& m, Request& r) {
    return onBlock(m, [&](Acquisition& a) { a.writeSettings(kWriteGrantAt, r.input, 4); });
}
std::int32_t commitAcquisitionPortion(Module& m, Request& r) {
    // Requests 0xC0200120 to 0xC0200126: portions 0 to 3, the initialise
    // flag, portions 4 and 5.
    static constexpr std::uint32_t kPortionOfCode[] = {0, 1, 2, 3, 6, 4, 5};
    // 0xC0200124 gives index 4 and portion 6, which commit() handles as the initialise flag. The
    // table is indexed unchecked, so this handler may be registered for those seven codes only.
    const std::uint32_t index = r.code - 0xC0200120;
    return onBlock(m, [&](Acquisition& a) { a.commit(kPortionOfCode[index]); });
}
std::int32_t startAcquisition(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.start(m); });
}
std::int32_t stopAcquisition(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.stop(m); });
}
std::int32_t abortAcquisition(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.abort(m); });
}
std::int32_t requestRecordProgress(Module& m, Request&) {
    return onBlock(m, [&](Acquisition& a) { a.requestProgress(m); });
}
std::int32_t submitRecordRequest(Module& m, Request& r) {
    // The push that follows in onBlock can already deliver the whole request and its completion
    // message if the FIFOs have room.
    return onBlock(m, [&](Acquisition& a) { a.submitRecordRequest(m, r.input); });
}
std::int32_t readDataOverflow(Module& m, Request& r) {
    r.out<std::uint8_t>(0, m.acquisition.overflow ? 1 : 0);
    return 0;
}
std::int32_t initializeCommandControl(Module& m, Request& r) {
    return onBlock(m,
                   [&](Acquisition& a) { a.initializeCommandControl(m, r.in<std::uint64_t>(0)); });
}

} // namespace qvsim
