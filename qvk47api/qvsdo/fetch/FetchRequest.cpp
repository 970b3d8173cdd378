/*
 * Carries one record of one channel group through a fetch and moves the per-channel read positions
 * along. A request clears its waveform records when built, resolves its starting offset, prepares
 * the consumer with its buffers, and finally stores the sample count and the new positions. A
 * position change runs keep, then the change itself, then endWrite, so that
 * undoWhatVanishedWritesLeft can restore the old entries from what was kept. A Fetch object holds
 * that undo state open across several changes until the outermost one ends.
 */
#include "qvsdo/fetch/FetchRequest.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <string>

#include <boost/numeric/conversion/cast.hpp>

#include "atat/ReaderWrites.h"
#include "qvmrecacq/EngineErrors.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/fetch/DataConsumer.h"

namespace qvsdo {

// The sum may be negative: position 100 with offset -150 gives -50, returned as it is. Since the
// position is never negative here, only a sum that is too large can overflow.
int64_t readPointerOffset(uint64_t position, int64_t offset) {
    const int64_t start = boost::numeric_cast<int64_t>(position);
    int64_t sum = 0;
    if (__builtin_add_overflow(start, offset, &sum))
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInvalidRequest,
            QVMRECACQ_SITE("qvsdo/fetch/FetchRequest", qvmrecacq::kErrorInvalidRequest),
            qvmrecacq::kDebugRequestPastLastSample);
    return sum;
}

// The record number stays behind, but holds() tests `present` first, so the entry matches no
// record.
void ChannelFetchInfo::reset() {
    present = false;
    position = 0;
}

void ChannelFetchInfo::setReadPosition(uint64_t record_, uint64_t position_) {
    present = true;
    record = record_;
    position = position_;
}

uint64_t ChannelFetchInfo::getReadPosition(uint64_t record_, bool startIfAbsent) {
    if (present && record == record_)
        return position;
    if (startIfAbsent)
        setReadPosition(record_, 0);
    return 0;
}

void ChannelFetchInfoList::resetAll() {
    for (ChannelFetchInfo& entry : entries)
        entry.reset();
}

void ChannelFetchInfoList::keep(uint64_t channelMask) {
    // Channels kept earlier in the same fetch are skipped, or a second write would replace the
    // value from before the fetch with an intermediate one. With channelMask 0b1011 and keptMask
    // 0b0001, `left` is 0b1010 and channels 1 and 3 are copied.
    for (uint64_t left = channelMask & ~keptMask; left != 0; left &= left - 1) {
        const auto channel = static_cast<uint32_t>(std::countr_zero(left));
        kept.at(channel) = entries.at(channel);
    }
    // What was kept is in place before its channels count as kept, and they
    // before the write is marked.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    keptMask |= channelMask;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing.store(true, std::memory_order_relaxed);
    // The flag must be up before the caller touches an entry; otherwise a forked child could find
    // it down and leave half of the positions moved.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Inside a Fetch this does nothing: the flag and the kept entries must last until the outermost
// destructor calls writeEnded.
void ChannelFetchInfoList::endWrite() noexcept {
    if (fetches == 0)
        writeEnded();
}

void ChannelFetchInfoList::writeEnded() noexcept {
    // Keeps the entry writes ahead of the lowered flag, because a child that finds the flag down
    // takes the entries as they are.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing.store(false, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    keptMask = 0;
}

ChannelFetchInfoList::Fetch::Fetch(ChannelFetchInfoList& list) noexcept : list(list) {
    ++list.fetches;
}

ChannelFetchInfoList::Fetch::~Fetch() {
    if (--list.fetches == 0)
        list.writeEnded();
}

void ChannelFetchInfoList::undoWhatVanishedWritesLeft() noexcept {
    // The fetches under way were the vanished thread's, written or not.
    fetches = 0;
    if (!writing.load(std::memory_order_relaxed))
        return;
    // Indexing is unchecked here because a channel enters keptMask only after keep has range
    // checked it.
    for (uint64_t left = keptMask; left != 0; left &= left - 1) {
        const auto channel = static_cast<uint32_t>(std::countr_zero(left));
        entries[channel] = kept[channel];
    }
    writeEnded();
}

void ChannelFetchInfoList::setReadPosition(uint32_t channel, uint64_t record, uint64_t position) {
    static_cast<void>(entries.at(channel)); // a channel past the list throws
    setReadPositions(uint64_t{1} << channel, record, position);
}

void ChannelFetchInfoList::setReadPositions(uint64_t channelMask, uint64_t record,
                                            uint64_t position) {
    // Has to come first: it saves the old values and throws for a channel out of range while all
    // entries are still unchanged, which also makes the unchecked indexing below valid.
    keep(channelMask);
    for (uint64_t left = channelMask; left != 0; left &= left - 1)
        entries[static_cast<uint32_t>(std::countr_zero(left))].setReadPosition(record, position);
    atat::detail::insideReaderWrite("read positions");
    endWrite();
}

uint64_t ChannelFetchInfoList::getReadPosition(uint32_t channel, uint64_t record,
                                               bool startIfAbsent) {
    ChannelFetchInfo& entry = entries.at(channel);
    // The entry is asked with `false` so that it never starts a record by itself; the start goes
    // through setReadPosition below, where the old entry is kept and can be restored.
    if (!startIfAbsent || entry.holds(record))
        return entry.getReadPosition(record, false);
    setReadPosition(channel, record, 0);
    return 0;
}

FetchRequest::FetchRequest(uint64_t record_, const FetchSettings* settings_,
                           ChannelFetchInfoList* readPositions_, uint64_t channelMask_,
                           const std::vector<uint64_t>& sampleBuffers_,
                           const std::vector<WaveformInfo*>& waveformInfos_,
                           const std::vector<ChannelScaling>* coefficients_,
                           DataConsumerInterface* consumer_)
    : record(record_), numberOfSamples(settings_->samplesPerRecord), sampleBuffers(sampleBuffers_),
      waveformInfos(waveformInfos_), coefficients(coefficients_), consumer(consumer_),
      channelMask(channelMask_), settings(settings_), readPositions(readPositions_) {
    const bool scaled = settings->dataType == FetchDataType::Scaled;
    for (size_t i = 0; i < waveformInfos.size(); ++i) {
        WaveformInfo* info = waveformInfos[i];
        // Timing and sample count are filled in by later calls, so until then the application
        // reads zeros and not leftovers of an earlier fetch.
        std::memset(info, 0, sizeof *info);
        if (scaled) {
            // The samples arrive scaled already.
            info->gain = 1.0;
            info->offset = 0.0;
        } else {
            const ChannelScaling& c = coefficients->at(i);
            info->gain = c.gain;
            info->offset = c.offset;
        }
    }
}

void FetchRequest::setNumberOfSamples(uint64_t n) {
    // The limit is the settings' number, not the current one: with 1000 in the settings, a call
    // with 200 followed by one with 500 leaves 500.
    numberOfSamples = std::min(n, settings->samplesPerRecord);
}

DataConsumerInterface* FetchRequest::prepareDataConsumer() {
    // The capacity is taken at this moment, so setNumberOfSamples has to be called earlier to have
    // an effect on the consumer.
    consumer->prepare(sampleBuffers.data(), static_cast<uint32_t>(sampleBuffers.size()),
                      numberOfSamples);
    return consumer;
}

int32_t FetchRequest::getFetchDataType() const {
    return static_cast<int32_t>(settings->dataType);
}

void FetchRequest::setTimeAdjustment(double seconds) {
    timeAdjustment = seconds;
    // A separate flag tells an adjustment of 0.0 from none at all.
    timeAdjustmentSet = true;
}

// The lowest channel's position stands for the whole group. With mask 0b1100, channel 2 at
// position 500 and offset -20, the result is 480. Although const, the call can write to the shared
// read positions when that channel has none for this record.
int64_t FetchRequest::getEffectiveOffset() const {
    if (settings->relativeTo != FetchRelativeTo::ReadPointer)
        return settings->offset;
    uint32_t lowest = 0;
    while (lowest < 32 && !(channelMask & (uint64_t{1} << lowest)))
        ++lowest;
    const uint64_t position = readPositions->getReadPosition(lowest, record, true);
    return readPointerOffset(position, settings->offset);
}

int32_t FetchRequest::getRelativeTo() const {
    if (settings->relativeTo == FetchRelativeTo::ReadPointer)
        return static_cast<int32_t>(FetchRelativeTo::Start);
    return static_cast<int32_t>(settings->relativeTo);
}

double FetchRequest::getSampleInterval() const {
    return 1.0 / settings->decimatedSampleRate;
}

double FetchRequest::getResidualDelay() const {
    return settings->residualDelay;
}

void FetchRequest::setWaveformTiming(double absolute, double relative) {
    const double interval = getSampleInterval();
    for (WaveformInfo* info : waveformInfos) {
        info->xIncrement = interval;
        info->absoluteInitialX = absolute;
        info->relativeInitialX = relative;
    }
}

void FetchRequest::setActualSamples(uint64_t samples) {
    for (WaveformInfo* info : waveformInfos)
        info->actualSamples = static_cast<int64_t>(samples);
}

void FetchRequest::requireAcquiredChannels(uint32_t acquiredMask) const {
    // Widening before the complement makes channels 32 and up count as not acquired. Mask 0b0110
    // against acquired 0b0011 leaves 0b0100, so the error names channel 2 and lists 0 and 1 as
    // valid.
    const uint64_t missing = channelMask & ~static_cast<uint64_t>(acquiredMask);
    if (missing == 0)
        return;
    std::vector<std::string> acquired;
    for (uint32_t channel = 0; channel < 32; ++channel)
        if (acquiredMask & (1u << channel))
            acquired.push_back(std::to_string(channel));
    raiseRuleError(kRuleInvalidValue,
                   QVSDO_RULE_SITE("qvsdo/fetch/FetchRequest", __LINE__, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageString(qverr::kUsageTypeChannelName,
                                               std::to_string(std::countr_zero(missing)))
                           .addUsageStringList(qverr::kUsageTypeValidValues, acquired);
                   });
}

void FetchRequest::completeWaveforms(uint64_t firstPosition, uint64_t samples) {
    // Checked before setActualSamples, so that a refused mask leaves the waveform records
    // untouched as well.
    for (uint32_t channel = readPositions->size(); channel < 64; ++channel) {
        if (channelMask & (uint64_t{1} << channel))
            raiseRuleError(kRuleInvalidValue,
                           QVSDO_RULE_SITE("qvsdo/fetch/FetchRequest", __LINE__, kRuleInvalidValue),
                           [&](qverr::ErrorPayload p) {
                               return p.addUsageString(qverr::kUsageTypeChannelName,
                                                std::to_string(channel));
                           });
    }
    setActualSamples(samples);
    if (samples == 0)
        return;
    // The stored position is that of the next unread sample: 50 samples from position 100 store
    // 150. Without samples the return above leaves the earlier positions in force.
    readPositions->setReadPositions(channelMask, record, firstPosition + samples);
}

} // namespace qvsdo
