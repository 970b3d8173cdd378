// Fetching records from the real hardware: the channel selection, the record's timestamps
// and the times that stamp the waveforms.
#include <sched.h>

#include <algorithm>
#include <cmath>

#include "atat/Session.h"
#include "atat/Strategies.h"
#include "devcaps/DevCapsInterface.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/TimestampUtilities.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "hsaiMrecacq/FetchRecords.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "qvsdo/attributes/RelativeToTrigger.h"
#include "qvsdo/fetch/DataConsumer.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "support/qvapal_clock.h"

namespace qvK47API {
namespace {

// A timeout of -1 means waiting without limit. getRecordTimestamp translates its own unsigned
// marker 0xFFFFFFFF to this value.
constexpr std::int64_t kNoDeadline = -1;

/// The engine's position reference of a session's fetch reference.
std::uint32_t engineRelativeTo(std::int32_t relativeTo) {
    // A reference outside the four named cases, including an unknown number, falls to the first
    // pretrigger sample and raises no error.
    switch (static_cast<qvsdo::FetchRelativeTo>(relativeTo)) {
    case qvsdo::FetchRelativeTo::Start:
        return qvmrecacq::kRelativeToFirstSample;
    case qvsdo::FetchRelativeTo::Trigger:
        return qvmrecacq::kRelativeToReferenceTrigger;
    case qvsdo::FetchRelativeTo::Now:
        return qvmrecacq::kRelativeToMostRecentSample;
    case qvsdo::FetchRelativeTo::ReadPointer:
        return qvmrecacq::kRelativeToReadPosition;
    default:
        return qvmrecacq::kRelativeToFirstPretriggerSample;
    }
}

// The condition for ending the wait early. The callers need fewer kinds than this, so they test
// the flags they depend on themselves.
bool allKinds(const RecordTimestamps& t) {
    return t.hasStart && t.hasReference && t.hasSubSample && t.hasSynchronizedReference;
}

} // namespace

void GarnelHardware::refuseFetchLeftAtFork() const {
    if (fetchLeftAtFork) {
        raiseHardwareError(kErrorFetchLeftAtFork.code,
                           QV_HARDWARE_SITE(kHardwareSource, kFetchLeftAtForkLine,
                                            kErrorFetchLeftAtFork.constant),
                           [](const qverr::ErrorPayload& p) {
                               return p.addElaboration(qverr::kAuxTermFetchLeftAtFork);
                           });
    }
}

void GarnelHardware::dropFetchLeftAtFork() noexcept {
    // The flag is held by fetch from its first selection write to its end. If it is clear, no
    // fetch was interrupted and the object's state can be kept as it is.
    if (!fetchUnderway.load(std::memory_order_relaxed)) {
        return;
    }
    // The vanished fetch may have queued a request, read part of its data or written a
    // selection the lane traits do not follow yet; only the next initiate drains the engine.
    fetchUnderway.store(false, std::memory_order_relaxed);
    // From here on refuseFetchLeftAtFork makes fetch throw while this flag stays set. The second
    // flag makes the next permitted fetch report a changed selection to the engine, even if the
    // selection is the same as before.
    fetchLeftAtFork = true;
    laneTraitsUnknown = true;
    // Its FIFO call may have ended without the engine counting it: the abort or
    // initiate that drains the engine restarts the FIFO.
    if (acquisition && acquisition->getHWControl())
        acquisition->getHWControl()->dropFetchLeftAtFork();
}

// Reads one request from the engine into its waveforms and stamps them with their times. The
// channel selection is committed first, then the engine delivers the samples and the timestamps
// together, and the times are computed last, because they need the index of the first sample
// delivered.
void GarnelHardware::fetch(qvsdo::FetchRequest& request, std::int32_t timeoutMs) {
    refuseFetchLeftAtFork();
    // Comes before the first device request, so a request for a channel that was not acquired
    // changes nothing.
    request.requireAcquiredChannels(channelEnable.enabledChannelMask);
    const std::uint64_t trait = acquisition->getHardwareTrait();

    const FetchChannelSelectSettings selection = buildFetchChannelSelect(
        getNumberOfChannels(), channelEnable.enabledChannelMask, request.getChannelMask());
    // From the first write of the selection to the last read of the FIFO.
    const atat::HeldChange underway(&fetchUnderway);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->setFetchChannelSelect(selection.toWord(), s); });
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->commitSettings(s); });
    // Compared before the next line replaces the remembered selection; in the opposite order the
    // two would always be equal.
    const bool selectionChanged = !(selection == fetchChannelSelect) || laneTraitsUnknown;
    fetchChannelSelect = selection;

    // The engine wants a buffer even when no timestamps are asked for.
    std::vector<std::uint64_t> timestamps(std::max<std::uint64_t>(trait, 1), 0);
    qvsdo::DataConsumerInterface* consumer = request.prepareDataConsumer();

    // The timestamps count samples at this rate, which doubles when the converters are
    // interleaved: a maximum of 1 GS/s gives 2 GS/s.
    const double rate =
        devCaps->getMaximumRealTimeSampleRate() * (adcSettings.interleaved != 0 ? 2.0 : 1.0);
    const double residual = request.getResidualDelay();
    const double interval = request.getSampleInterval();
    const std::int32_t relativeTo = request.getRelativeTo();
    std::uint64_t extraSamples = 0;
    // Extra samples matter only for a position relative to the trigger with a delay left over. In
    // other cases the early wait for timestamps is skipped.
    if (!atat::DefaultComparison<double>::isEqual(residual, 0.0) &&
        qvsdo::isRelativeToTrigger(static_cast<qvsdo::FetchRelativeTo>(relativeTo))) {
        const RecordTimestamps early =
            waitForRecordTimestamps(request.getStartingRecord(), timeoutMs);
        // The wait may run out and return an incomplete set, so the kinds used below are tested
        // here.
        if (!early.hasStart || !early.hasReference || !early.hasSubSample) {
            raiseHardwareError(kErrorTimestampsMissing.code,
                               QV_HARDWARE_SITE(kHardwareSource, kFetchTimestampsMissingLine,
                                                kErrorTimestampsMissing.constant));
        }
        // Seconds from the start trigger to the reference trigger.
        const double offset = (static_cast<double>(timestampDifference(
                                   early.referenceTimestamp, early.startTimestamp)) +
                               early.subSampleOffset) /
                              rate;
        // The modulo tells how far the trigger lies past a sample point, and the subtraction gives
        // the distance to the next one. With an interval of 10 ns, an offset of 29 ns and a
        // residual of 9 ns, the next point is 1 ns away and 8 ns remain.
        const double remaining = residual - (interval - std::fmod(offset, interval));
        if (remaining > 0) {
            // Adding 0.5 before the truncation rounds to the nearest sample: 8 ns of 10 ns gives
            // 1.3 and so one extra sample, while 2 ns gives 0.7 and none.
            extraSamples = static_cast<std::uint64_t>(0.5 + remaining / interval);
        }
    }

    std::uint64_t firstSample = 0;
    std::uint64_t timestampCount = 0;
    acquisition->fetch(request.getStartingRecord(), engineRelativeTo(relativeTo),
                       request.getNumberOfSamples(), timeoutMs,
                       static_cast<std::uint64_t>(request.getEffectiveOffset()) + extraSamples,
                       consumer, firstSample, timestamps.data(), trait, trait, &timestampCount,
                       selectionChanged);
    // Cleared only once the engine's fetch has returned, so an exception from it leaves the mark
    // set for the next attempt.
    laneTraitsUnknown = false;

    std::uint64_t lastChannels = 0;
    std::uint64_t samplesWritten = 0;
    consumer->getResult(lastChannels, samplesWritten);
    request.completeWaveforms(firstSample, samplesWritten);

    // Cuts the buffer to the words actually delivered, so unused zeros are not parsed as
    // timestamps.
    timestamps.resize(timestampCount, 0);
    const RecordTimestamps t = parseRecordTimestamps(timestamps);
    // The start timestamp is the only one required here. Without a reference, the relative time
    // stays equal to the absolute one.
    if (!t.hasStart) {
        raiseHardwareError(kErrorStartTimestampMissing.code,
                           QV_HARDWARE_SITE(kHardwareSource, kFetchStartTimestampMissingLine,
                                            kErrorStartTimestampMissing.constant));
    }

    const double fromFirstSample = interval * static_cast<double>(firstSample);
    const double absoluteX = static_cast<double>(t.startTimestamp) / rate + fromFirstSample;
    double relativeX = absoluteX;
    // Differences of the counts are signed: a reference may come after the start.
    if (request.hasTimeAdjustment() && t.hasSynchronizedReference) {
        // The sub-sample offset is not applied in this branch; getRecordTimestamp already
        // subtracts it from the value on which the adjustment is based.
        relativeX = static_cast<double>(timestampDifference(t.startTimestamp,
                                                            t.synchronizedReferenceTimestamp)) /
                        rate -
                    request.getTimeAdjustment() - residual + fromFirstSample;
    } else if (t.hasReference) {
        // At 1 GS/s, a reference 1000 counts after the start with a sub-sample offset of 0.25
        // gives -1000.25 ns. If the first sample is number 400 at 1 ns intervals and no residual
        // remains, the waveform starts at -600.25 ns relative to the trigger.
        relativeX = (static_cast<double>(
                         timestampDifference(t.startTimestamp, t.referenceTimestamp)) -
                     t.subSampleOffset) /
                        rate -
                    residual + fromFirstSample;
    }
    request.setWaveformTiming(absoluteX, relativeX);
}

// Polls the engine until all kinds of timestamps are present or the time is up. Running out of
// time is not an error: the last partial result is returned, possibly with no flag set. The
// deadline is tested at the end of each pass, so a timeout of 0 still makes one attempt.
RecordTimestamps GarnelHardware::waitForRecordTimestamps(std::uint64_t record,
                                                         std::int64_t timeoutMs) {
    const std::uint64_t trait = acquisition->getHardwareTrait();
    // Milliseconds become nanoseconds on the monotonic clock, which changes of the system time do
    // not move. The 0 used without a deadline is never compared.
    const std::int64_t deadline =
        timeoutMs == kNoDeadline ? 0 : nQVAPAL000::getMonotonicTimeNs() + timeoutMs * 1000000;
    RecordTimestamps result;
    for (;;) {
        (void)acquisition->getAcquisitionStatus();
        // A fresh zeroed buffer in each pass lets the test below recognize words that have not
        // been written yet.
        std::vector<std::uint64_t> words(trait, 0);
        std::uint64_t count = 0;
        acquisition->getRecordTimestamps(record, words, &count);
        const bool allZero = std::all_of(words.begin(), words.end(),
                                         [](std::uint64_t w) { return w == 0; });
        // A full count of words that are all zero is treated as not yet written, and the loop goes
        // on.
        if (count != trait || !allZero) {
            words.resize(count, 0);
            result = parseRecordTimestamps(words);
            if (allKinds(result)) {
                return result;
            }
        }
        ::sched_yield();
        if (timeoutMs != kNoDeadline && nQVAPAL000::getMonotonicTimeNs() >= deadline) {
            return result;
        }
    }
}

double GarnelHardware::getRecordTimestamp(std::uint64_t record, std::uint32_t timeoutMs,
                                          bool* available) {
    // Widening to 64 bits keeps large timeouts positive: 0x80000000 stays 2147483648 ms and does
    // not turn negative.
    const RecordTimestamps t = waitForRecordTimestamps(
        record, timeoutMs == 0xFFFFFFFFu ? kNoDeadline : std::int64_t{timeoutMs});
    // The start timestamp is not needed for this result. The 0.0 returned here has no meaning;
    // callers must look at the available flag.
    if (!t.hasReference || !t.hasSubSample || !t.hasSynchronizedReference) {
        *available = false;
        return 0.0;
    }
    *available = true;
    // Converts the delay from FPGA clock ticks to seconds, to match the unit of the result.
    const double delay = static_cast<double>(triggerEngine->getTriggerDelay()) /
                         devCaps->getDefaultFpgaClockRate();
    const double rate =
        (adcSettings.interleaved != 0 ? 2.0 : 1.0) * devCaps->getMaximumRealTimeSampleRate();
    // The subtraction is done on the integer counts before the conversion to double, so large
    // counts lose no precision. A difference of 50 counts with a sub-sample offset of 0.5 at 1
    // GS/s gives 49.5 ns, less the trigger delay.
    return (static_cast<double>(
                timestampDifference(t.synchronizedReferenceTimestamp, t.referenceTimestamp)) -
            t.subSampleOffset) /
               rate -
           delay;
}

std::uint64_t GarnelHardware::isRecordAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                                std::uint64_t offset, bool* available) {
    const qvmrecacq::AcquisitionStatus status = acquisition->getAcquisitionStatus();
    // The record may equal the number acquired: with three acquired, record 3 passes as well as
    // the lower ones.
    if ((status.acquisitionDone || status.recordInProgress) && status.recordsAcquired >= record) {
        *available = true;
        return acquisition->getRecordInfo(
            record, engineRelativeTo(static_cast<std::int32_t>(relativeTo)), offset);
    }
    *available = false;
    return 0;
}

void GarnelHardware::setFetchFifoSetting(std::uint32_t setting) {
    acquisition->setFetchFifoSetting(setting);
}

std::pair<bool, double> GarnelHardware::getRecordTimeAdjustment(qvsdo::FetchRequest&,
                                                                std::uint32_t) {
    // The session derives the adjustment from getRecordTimestamp itself.
    return {false, 0.0};
}

void GarnelHardware::adjustReferenceTrigger(std::uint64_t record,
                                            const std::vector<std::uint64_t>& corrections,
                                            std::uint32_t timeoutMs) {
    // The corrections are signed sample counts carried in 64-bit words.
    const std::vector<std::int64_t> adjustments(corrections.begin(), corrections.end());
    // The cast turns 0xFFFFFFFF into -1, the value that stands for no deadline in this code.
    acquisition->adjustReferenceTrigger(record, adjustments, static_cast<std::int32_t>(timeoutMs));
}

} // namespace qvK47API
