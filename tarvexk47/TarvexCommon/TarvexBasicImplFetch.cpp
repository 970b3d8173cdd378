// Generic fetch and read operations: each presents its arguments and results
// differently and hands the fetch itself to the family's fetchCore.
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/FetchAttributeWrites.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/fetchDataTypes.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/scopeAttributes.h"
#include "measurement/measLib.h"
#include "support/qvapal_clock.h"

namespace tarvexcommon {

namespace {

// Used only to choose the error gxGenericFetch gives when a request would yield more than one
// waveform.
constexpr ViInt32 kAcquisitionDDC = 1002;
// The state value that ends the polling loop in waitForAcquisitionToFinish.
constexpr ViInt32 kAcquisitionComplete = 1;

// The outputs of the generic fetches, checked in this order.
struct Outputs {
    // The field order fixes each output's bit in the offered masks: actualSamples is 0x01,
    // absoluteInitialX 0x02, relativeInitialX 0x04, xIncrement 0x08, gain 0x10 and offset 0x20. A
    // new or moved field changes the masks and the table in checkOutputs with it.
    const void* actualSamples;
    const void* absoluteInitialX;
    const void* relativeInitialX;
    const void* xIncrement;
    const void* gain;
    const void* offset;
};

// Bits of the outputs a variant offers; the others are not checked.
constexpr unsigned kAllOutputs = 0x3F;
// Clears bit 1, so 0x3F becomes 0x3D: absoluteInitialX may be null, the other five outputs are
// still required.
constexpr unsigned kNoAbsoluteInitialX = kAllOutputs & ~0x02u;
// Clears gain and offset as well: 0x3D without 0x30 is 0x0D, which leaves actualSamples,
// relativeInitialX and xIncrement required.
constexpr unsigned kNoScaling = kNoAbsoluteInitialX & ~0x30u;

// Reports only the first missing output, in table order, and looks at the sample buffer last.
// Nothing is written through the pointers here. The default mask requires all six outputs.
ViStatus checkOutputs(ViSession vi, const Outputs& o, ViInt32 numSamples, const void* data,
                      unsigned offered = kAllOutputs) noexcept {
    const struct {
        const void* pointer;
        std::int32_t message;
    } checks[] = {
        {o.actualSamples, kMessageNullActualSamples},
        {o.absoluteInitialX, kMessageNullAbsoluteInitialX},
        {o.relativeInitialX, kMessageNullRelativeInitialX},
        {o.xIncrement, kMessageNullXIncrement},
        {o.gain, kMessageNullGain},
        {o.offset, kMessageNullOffset},
    };
    // The bit has to advance for skipped entries too, since it is what ties a row of the table to
    // its place in the mask.
    unsigned bit = 1;
    for (const auto& c : checks) {
        if ((offered & bit) != 0 && c.pointer == nullptr)
            return errorWithMessage(vi, kErrorNullPointer, c.message);
        bit <<= 1;
    }
    // A request for 0 samples needs no buffer. A request for -1 does, because it stands for the
    // whole record.
    if (numSamples != 0 && data == nullptr)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNullData);
    return VI_SUCCESS;
}

// A null array is skipped, which lets the callers write their results without checking again which
// outputs a variant offers or which pointer was refused.
template <class T> void put(T* out, std::size_t i, T value) noexcept {
    if (out != nullptr)
        out[i] = value;
}

// The waveform exports take the number of elements of the caller's array:
// nothing may be written past it, so no negative size is ever a count.
ViStatus checkWaveformSize(ViSession vi, ViInt32 waveformSize) noexcept {
    // The size is later passed on as numSamples, where -1 means the whole record. Without this
    // check a size of -1 would ask for a full record whatever the array can hold. A size of 0
    // passes.
    if (waveformSize < 0)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNegativeWaveformSize);
    return VI_SUCCESS;
}

// A count no fetch takes is refused before anything is enabled, initiated or
// counted; -1 (the whole record) is resolved where the fetch runs.
ViStatus checkSampleCount(ViSession vi, ViInt32 numSamples) noexcept {
    // -1 and 0 pass, -2 and below are refused.
    if (numSamples < -1)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNegativeCapacity);
    return VI_SUCCESS;
}

} // namespace

// Works in place: -1 is replaced by the actual record length, and a count of 0 or more is left as
// it is. With a record length of 1000, -1 becomes 1000 and 200 stays 200. If the length cannot be
// read, numSamples keeps its -1 and the error is returned.
ViStatus cTarvexBasicImpl::resolveSampleCount(ViSession vi, ViInt32& numSamples) {
    if (numSamples == -1) {
        ViInt32 length = 0;
        const ViStatus status = actualRecordLength(vi, &length);
        if (status < 0)
            return status;
        numSamples = length;
    }
    // Applies to both sources of the count: a negative value from the caller other than -1, and a
    // negative length just read.
    if (numSamples < 0)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNegativeCapacity);
    return VI_SUCCESS;
}

// Sets only an upper limit, so a negative timeout passes. The limit itself, kLongestFetchTimeout,
// is still accepted.
ViStatus checkFetchTimeout(ViSession vi, ViReal64 timeout) noexcept {
    // NaN fails the comparison.
    if (!(timeout <= kLongestFetchTimeout))
        return errorWithMessage(vi, IVI_ERROR_INVALID_VALUE, kMessageBadTimeout);
    return VI_SUCCESS;
}

ViStatus checkReadTimeout(ViSession vi, ViReal64 timeout) noexcept {
    // Catches negative infinity, which the comparison in checkFetchTimeout would let through.
    // Positive infinity gets the same error here as it would there if it exceeds the limit, and
    // NaN is left to that check.
    if (std::isinf(timeout))
        return errorWithMessage(vi, IVI_ERROR_INVALID_VALUE, kMessageBadTimeout);
    return checkFetchTimeout(vi, timeout);
}

// Gathers the checks that the read variants make before they start anything, so that a bad request
// is refused without an acquisition being run for it. The order decides which error the caller
// sees when several arguments are wrong: timeout, sample count, channel list, data type, then the
// interleaving attributes.
ViStatus cTarvexBasicImpl::checkReadRequest(ViSession vi, ViConstString channelList,
                                            ViReal64 timeout, ViInt32 numSamples,
                                            FetchDataType dataType) {
    StatusRule rule;
    if (!rule.add(checkReadTimeout(vi, timeout)) || !rule.add(checkSampleCount(vi, numSamples)))
        return rule.status();
    if (tRepCapParser::isBlank(channelList))
        return errorWithMessage(vi, kErrorNoChannel, kMessageNoChannel);
    // An element size of 0 is how fetchElementSize reports a data type it does not know.
    if (fetchElementSize(dataType) == 0)
        return errorWithMessage(vi, IVI_ERROR_INVALID_VALUE, kMessageUnknownDataType);
    rule.add(checkFetchSettings(vi));
    return rule.status();
}

// Refuses the request if either interleaving attribute is on. An attribute that the session does
// not have counts as off, while any other read error is returned and ends the check.
ViStatus cTarvexBasicImpl::checkFetchSettings(ViSession vi) {
    StatusRule rule;
    // The device's fetch delivers neither: it refuses them without a word.
    // A family without the attribute fetches without it, and the engine's
    // record of the missing attribute goes.
    ViInt32 earlierError = 0;
    // Read before the loop so that the clearing below can tell an error that was already recorded
    // from the one the loop itself causes. The status is not looked at: if the read fails,
    // earlierError stays 0.
    Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &earlierError);
    for (const ViAttr id :
         {TARVEX_ATTR_FETCH_INTERLEAVED_DATA, TARVEX_ATTR_FETCH_INTERLEAVED_IQ_DATA}) {
        ViBoolean interleaved = VI_FALSE;
        const ViStatus read = Ivi_GetAttributeViBoolean(vi, VI_NULL, id, 0, &interleaved);
        if (read == IVI_ERROR_INVALID_ATTRIBUTE) {
            // The error record is cleared only if it was empty on entry. With an earlier error
            // pending, clearing would lose the information the caller has yet to read.
            if (earlierError == 0)
                Ivi_ClearErrorInfo(vi);
            continue;
        }
        if (!rule.add(read))
            return rule.status();
        if (interleaved != VI_FALSE)
            return recordError(vi, IVI_ERROR_INVALID_VALUE);
    }
    return rule.status();
}

// The plain fetches hand their arguments to fetchCore unchanged.
#define TARVEX_PLAIN_FETCH(name, type, dataType)                                                   \
    ViStatus cTarvexBasicImpl::name(ViSession vi, ViConstString channelList, ViReal64 timeout,     \
                                    ViInt32 numSamples, type* waveform,                            \
                                    WaveformInfo* waveformInfo) {                                  \
        return fetchCore(vi, channelList, numSamples, dataType, waveform, timeout, waveformInfo,   \
                         nullptr);                                                                 \
    }
// The element type and the data type constant of each line must agree: fetchCore receives the
// buffer as an untyped address and learns the element width only from the constant. These variants
// check nothing themselves, so null pointers, counts and timeouts are left to fetchCore.
TARVEX_PLAIN_FETCH(fetch, ViReal64, TARVEXK47_VAL_FETCH_REAL64)
TARVEX_PLAIN_FETCH(fetchBinary8, ViInt8, TARVEXK47_VAL_FETCH_INT8)
TARVEX_PLAIN_FETCH(fetchBinary16, ViInt16, TARVEXK47_VAL_FETCH_INT16)
TARVEX_PLAIN_FETCH(fetchBinary32, ViInt32, TARVEXK47_VAL_FETCH_INT32)
#undef TARVEX_PLAIN_FETCH

ViStatus cTarvexBasicImpl::gxGenericMultiFetch(ViSession vi, ViConstString channelList,
                                               ViReal64 timeout, ViInt32 numSamples,
                                               FetchDataType dataType, ViInt32 actualSamples[],
                                               ViReal64 absoluteInitialX[],
                                               ViReal64 relativeInitialX[], ViReal64 xIncrement[],
                                               ViReal64 gain[], ViReal64 offset[], ViAddr data) {
    // All six output arrays are offered here, so a null in any of them is refused before the
    // fetch.
    return multiFetch(vi, channelList, timeout, numSamples, dataType, actualSamples,
                      absoluteInitialX, relativeInitialX, xIncrement, gain, offset, data,
                      kAllOutputs);
}

// Finds out how many waveforms the channel list yields, lets fetchCore fill one WaveformInfo for
// each, then spreads the fields of those records over the caller's separate arrays. Each array
// given must therefore hold as many elements as actualNumWfms reports: with a count of 6, indexes
// 0 to 5 are written. The offered mask says which arrays may be null.
ViStatus cTarvexBasicImpl::multiFetch(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                      ViInt32 numSamples, FetchDataType dataType,
                                      ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
                                      ViReal64 relativeInitialX[], ViReal64 xIncrement[],
                                      ViReal64 gain[], ViReal64 offset[], ViAddr data,
                                      unsigned offered) {
    // Done first so that the early returns below, which skip the copying loop, still leave a count
    // of 0 for the first waveform.
    if (actualSamples != nullptr)
        actualSamples[0] = 0;
    ViInt32 count = 0;
    const ViStatus counted = actualNumWfms(vi, channelList, &count);
    if (counted < 0)
        return counted;
    std::vector<WaveformInfo> records;
    try {
        // A negative count is treated as 0, since the cast would turn it into a huge size. The new
        // records start out zeroed, which is what the caller gets for waveforms that were never
        // fetched.
        records.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    } catch (...) {
        // An allocation failure becomes a status here, so the exception does not reach the caller.
        return recordError(vi, kErrorOutOfMemory);
    }
    StatusRule rule;
    // The count did not fail at this point, but its status may be a warning, so it goes into the
    // rule along with the later ones.
    rule.add(counted);
    if (rule.add(checkOutputs(
            vi, {actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset},
            numSamples, data, offered)))
        rule.add(fetchCore(vi, channelList, numSamples, dataType, data, timeout, records.data(),
                           nullptr));
    // The records reach the caller also after a failure (0 samples where
    // nothing was fetched).
    for (std::size_t i = 0; i < records.size(); ++i) {
        // This loop also runs when checkOutputs has just refused a null array; put skips that one
        // and the others receive zeros.
        put(actualSamples, i, records[i].actualSamples);
        put(absoluteInitialX, i, records[i].absoluteInitialX);
        put(relativeInitialX, i, records[i].relativeInitialX);
        put(xIncrement, i, records[i].xIncrement);
        put(gain, i, records[i].gain);
        put(offset, i, records[i].offset);
    }
    return rule.status();
}

// Fetches one waveform into scalar outputs. The checks and the fetch sit in a lambda, so that each
// early return inside it still reaches the writes at the end: on failure, the outputs that are not
// null receive what the record holds, which is zero if fetchCore was not reached.
ViStatus cTarvexBasicImpl::gxGenericFetch(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                          ViInt32 numSamples, FetchDataType dataType,
                                          ViInt32* actualSamples, ViReal64* absoluteInitialX,
                                          ViReal64* relativeInitialX, ViReal64* xIncrement,
                                          ViReal64* gain, ViReal64* offset, ViAddr data) {
    WaveformInfo record{};
    StatusRule rule;
    [&] {
        if (!rule.add(checkSampleCount(vi, numSamples)) ||
            !rule.add(checkOutputs(
                vi, {actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset},
                numSamples, data)))
            return;
        // A blank list is refused here, before it is used to count waveforms.
        if (tRepCapParser::isBlank(channelList)) {
            rule.add(errorWithMessage(vi, kErrorNoChannel, kMessageNoChannel));
            return;
        }
        ViInt32 count = 0;
        ViInt32 acquisitionType = 0;
        if (!rule.add(actualNumWfms(vi, channelList, &count)) ||
            !rule.add(Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_ACQUISITION_TYPE, 0,
                                              &acquisitionType)))
            return;
        // There is one record to fill, and fetchCore would fill one for each waveform, so two or
        // more must not get through. A count of 0 or 1 goes on to the fetch. The acquisition type
        // only selects the error code.
        if (count > 1) {
            rule.add(recordError(vi, acquisitionType == kAcquisitionDDC ? kErrorSingleWaveformOnly
                                                                        : kErrorTooManyWaveforms));
            return;
        }
        rule.add(fetchCore(vi, channelList, numSamples, dataType, data, timeout, &record, nullptr));
    }();
    put(actualSamples, 0, record.actualSamples);
    put(absoluteInitialX, 0, record.absoluteInitialX);
    put(relativeInitialX, 0, record.relativeInitialX);
    put(xIncrement, 0, record.xIncrement);
    put(gain, 0, record.gain);
    put(offset, 0, record.offset);
    return rule.status();
}

// Polls the acquisition state until it is complete. A timeout of 0 returns success at once without
// polling, -1 waits without limit, and a positive value is a limit in milliseconds. An error from
// a poll ends the wait; the first warning is kept and returned once the acquisition completes.
ViStatus cTarvexBasicImpl::waitForAcquisitionToFinish(ViSession vi, ViInt32 timeoutMilliseconds) {
    if (timeoutMilliseconds == 0)
        return VI_SUCCESS;
    // Wall-clock time: the loop yields, so processor time would hardly move.
    const std::int64_t start = qvK47API::nQVAPAL000::getMonotonicTimeNs();
    ViStatus warning = VI_SUCCESS;
    for (;;) {
        ViInt32 state = 0;
        const ViStatus polled = acquisitionStatus(vi, &state);
        if (polled < 0)
            return polled;
        if (polled > 0 && warning == VI_SUCCESS)
            warning = polled;
        // Tested before the clock, so an acquisition found complete counts as a success even if
        // the limit has passed in the meantime.
        if (state == kAcquisitionComplete)
            return warning;
        // Gives other threads a chance to run between polls, as the loop has no sleep.
        sched_yield();
        if (timeoutMilliseconds == -1)
            continue;
        // The division drops the fraction, and the comparison below is strict. With a limit of 10,
        // a poll at 10.9 ms gives 10 and the loop goes on; from 11 ms on the wait fails.
        const std::int64_t elapsedMs =
            (qvK47API::nQVAPAL000::getMonotonicTimeNs() - start) / 1000000;
        if (elapsedMs > timeoutMilliseconds)
            return errorWithMessage(vi, kErrorMaxTimeExceeded, kMessageMaxTimeExceeded);
    }
}

// Adapts the export to gxGenericRead: the limit in milliseconds becomes a timeout in seconds, the
// array size becomes the sample count, and initialX receives the relative initial X.
ViStatus cTarvexBasicImpl::readWaveform(ViSession vi, ViConstString channel, ViInt32 waveformSize,
                                        ViInt32 maxTimeMilliseconds, ViReal64 waveform[],
                                        ViInt32* actualPoints, ViReal64* initialX,
                                        ViReal64* xIncrement) {
    const ViStatus sized = checkWaveformSize(vi, waveformSize);
    if (sized < 0)
        return sized;
    const ViReal64 timeout = tarvexcommon::timeLimitSeconds(maxTimeMilliseconds);
    // gxGenericRead refuses null for any of its outputs, so the three that this export does not
    // offer need somewhere to go. Their values are dropped.
    ViReal64 absoluteInitialX = 0.0, gain = 0.0, offset = 0.0;
    return gxGenericRead(vi, channel, timeout, waveformSize, TARVEXK47_VAL_FETCH_REAL64,
                         actualPoints, &absoluteInitialX, initialX, xIncrement, &gain, &offset,
                         waveform);
}

// Restores the fetch attributes noted in fetchAside, but only if they were left by a thread that
// is gone; otherwise it does nothing and succeeds. A failed write returns before forget(), so the
// entries are still held afterwards.
ViStatus cTarvexBasicImpl::putBackFetchSettingsSetAside(ViSession vi) noexcept {
    if (!fetchAside.leftByVanishedThread())
        return VI_SUCCESS;
    StatusRule rule;
    const tarvexsdi::FetchSettingsWrite unmarked;
    // Runs from the newest entry to the oldest, so if an attribute appears twice its earliest
    // value is written last and stays. The decrement inside the condition lets the unsigned index
    // stop after 0 without wrapping.
    for (std::size_t i = fetchAside.count(); i-- > 0;) {
        const FetchSettingsAside::Entry& e = fetchAside.entry(i);
        // The device may hold a value the engine does not (a measurement's
        // fetch writes it directly), and the engine writes through only a
        // value it does not hold already.
        if (attributeHandler != nullptr &&
            !rule.add(attributeHandler->setAttributeViInt64("", e.id, e.before)))
            return rule.status();
        // The flag keeps the restored value from being marked as one set by the user.
        if (!rule.add(Ivi_SetAttributeViInt64(vi, VI_NULL, e.id, IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                              e.before)))
            return rule.status();
    }
    // Both calls come after the last write has succeeded, and forget() is last because the loop
    // reads its values from those entries.
    dropFetchesOfVanishedThread();
    fetchAside.forget();
    return rule.status();
}

// Walks two entries per channel, so a channelCount of 2 covers indexes 0 to 3. Both the array and
// its single entries may be null and are then skipped.
void cTarvexBasicImpl::dropFetchesOfVanishedThread() noexcept {
    if (measLibs == nullptr)
        return;
    for (std::uint32_t i = 0; i < 2 * channelCount; ++i)
        if (measLibs[i] != nullptr)
            measLibs[i]->markNewData();
}

// Like readWaveform, but starts no acquisition: it fetches with a timeout of 0. The locals take
// the outputs that gxGenericFetch insists on and this export does not offer.
ViStatus cTarvexBasicImpl::fetchWaveform(ViSession vi, ViConstString channel, ViInt32 waveformSize,
                                         ViReal64 waveform[], ViInt32* actualPoints,
                                         ViReal64* initialX, ViReal64* xIncrement) {
    const ViStatus sized = checkWaveformSize(vi, waveformSize);
    if (sized < 0)
        return sized;
    ViReal64 absoluteInitialX = 0.0, gain = 0.0, offset = 0.0;
    return gxGenericFetch(vi, channel, 0.0, waveformSize, TARVEXK47_VAL_FETCH_REAL64, actualPoints,
                          &absoluteInitialX, initialX, xIncrement, &gain, &offset, waveform);
}

namespace {

// Selects a single record, so that each channel contributes just one. It stops at the first write
// that fails; the caller still ends with writes.finish, whichever of the writes were made.
ViStatus setFetchRecord(FetchAttributeWrites& writes, ViInt32 fetchOffset,
                        ViInt32 recordNumber) noexcept {
    StatusRule rule;
    if (rule.add(writes.set(TARVEX_ATTR_FETCH_OFFSET, fetchOffset)) &&
        rule.add(writes.set(TARVEX_ATTR_FETCH_RECORD_NUMBER, recordNumber)))
        rule.add(writes.set(TARVEX_ATTR_FETCH_NUM_RECORDS, 1));
    return rule.status();
}

} // namespace

// The one-channel variants fetch a single waveform into scalar outputs: a
// channel that yields more (several records) is refused rather than written
// past the caller's array.
ViStatus cTarvexBasicImpl::fetchWaveformFromOffset(ViSession vi, ViConstString channel,
                                                   ViInt32 fetchOffset, ViInt32 waveformSize,
                                                   ViReal64 waveform[], ViInt32* actualPoints,
                                                   ViReal64* initialX, ViReal64* xIncrement) {
    // The size is checked before the offset is written, so a negative size changes no attribute.
    // Every path ends in writes.finish, which is given the status so far and supplies the one
    // returned.
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    if (rule.add(checkWaveformSize(vi, waveformSize)) &&
        rule.add(writes.set(TARVEX_ATTR_FETCH_OFFSET, fetchOffset)))
        rule.add(
            fetchWaveform(vi, channel, waveformSize, waveform, actualPoints, initialX, xIncrement));
    return writes.finish(rule.status());
}

// Same sequence as fetchWaveformFromOffset, but the samples are integers, and gain and offset go
// to the caller along with them. Both pointers are therefore required; only absoluteInitialX goes
// to a local and is dropped. The element type and the data type constant must match, since the
// buffer is passed on untyped.
#define TARVEX_BINARY_WAVEFORM(name, type, dataType)                                               \
    ViStatus cTarvexBasicImpl::name(ViSession vi, ViConstString channel, ViInt32 fetchOffset,      \
                                    ViInt32 waveformSize, type waveform[], ViInt32* actualPoints,  \
                                    ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain,      \
                                    ViReal64* offset) {                                            \
        StatusRule rule;                                                                           \
        ViReal64 absoluteInitialX = 0.0;                                                           \
        FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());                   \
        if (rule.add(checkWaveformSize(vi, waveformSize)) &&                                       \
            rule.add(writes.set(TARVEX_ATTR_FETCH_OFFSET, fetchOffset)))                           \
            rule.add(gxGenericFetch(vi, channel, 0.0, waveformSize, dataType, actualPoints,        \
                                    &absoluteInitialX, initialX, xIncrement, gain, offset,         \
                                    waveform));                                                    \
        return writes.finish(rule.status());                                                       \
    }
TARVEX_BINARY_WAVEFORM(fetchBinary8Waveform, ViInt8, TARVEXK47_VAL_FETCH_INT8)
TARVEX_BINARY_WAVEFORM(fetchBinary16Waveform, ViInt16, TARVEXK47_VAL_FETCH_INT16)
TARVEX_BINARY_WAVEFORM(fetchBinary32Waveform, ViInt32, TARVEXK47_VAL_FETCH_INT32)
#undef TARVEX_BINARY_WAVEFORM

// One record of every listed channel; the outputs a variant does not offer
// are neither checked nor written.
#define TARVEX_MULTI_WAVEFORM(name, type, dataType)                                                \
    ViStatus cTarvexBasicImpl::name(ViSession vi, ViConstString channelList, ViInt32 recordNumber, \
                                    ViInt32 fetchOffset, ViInt32 numSamples, type data[],          \
                                    ViInt32 actualSamples[], ViReal64 relativeInitialX[],          \
                                    ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]) {   \
        return multiWaveform(vi, channelList, recordNumber, fetchOffset, numSamples, dataType,     \
                             data, actualSamples, relativeInitialX, xIncrement, gain, offset);     \
    }
TARVEX_MULTI_WAVEFORM(fetchMultiBinary8Waveform, ViInt8, TARVEXK47_VAL_FETCH_INT8)
TARVEX_MULTI_WAVEFORM(fetchMultiBinary16Waveform, ViInt16, TARVEXK47_VAL_FETCH_INT16)
TARVEX_MULTI_WAVEFORM(fetchMultiBinary32Waveform, ViInt32, TARVEXK47_VAL_FETCH_INT32)
#undef TARVEX_MULTI_WAVEFORM

ViStatus cTarvexBasicImpl::fetchMultiWaveform(ViSession vi, ViConstString channelList,
                                              ViInt32 recordNumber, ViInt32 fetchOffset,
                                              ViInt32 numSamples, ViReal64 data[],
                                              ViInt32 actualSamples[], ViReal64 relativeInitialX[],
                                              ViReal64 xIncrement[]) {
    // The null gain and offset are accepted only because multiWaveform picks kNoScaling for the
    // REAL64 type. With an integer type the same call would be refused.
    return multiWaveform(vi, channelList, recordNumber, fetchOffset, numSamples,
                         TARVEXK47_VAL_FETCH_REAL64, data, actualSamples, relativeInitialX,
                         xIncrement, nullptr, nullptr);
}

// Common path of the multi-channel exports: sets the offset and record, runs multiFetch with a
// timeout of 0, then finishes the attribute writes whether or not the fetch succeeded. The
// absolute initial X is passed as null and is not in either mask. The data type decides about the
// scaling outputs: for REAL64 gain and offset are optional, for the integer types they are
// required.
ViStatus cTarvexBasicImpl::multiWaveform(ViSession vi, ViConstString channelList,
                                         ViInt32 recordNumber, ViInt32 fetchOffset,
                                         ViInt32 numSamples, FetchDataType dataType, ViAddr data,
                                         ViInt32 actualSamples[], ViReal64 relativeInitialX[],
                                         ViReal64 xIncrement[], ViReal64 gain[],
                                         ViReal64 offset[]) {
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    if (rule.add(setFetchRecord(writes, fetchOffset, recordNumber)))
        rule.add(
            multiFetch(vi, channelList, 0.0, numSamples, dataType, actualSamples, nullptr,
                       relativeInitialX, xIncrement, gain, offset, data,
                       dataType == TARVEXK47_VAL_FETCH_REAL64 ? kNoScaling : kNoAbsoluteInitialX));
    return writes.finish(rule.status());
}

ViStatus cTarvexBasicImpl::read(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                ViInt32 numSamples, ViReal64* waveform,
                                WaveformInfo* waveformInfo) {
    return readWithType(vi, channelList, numSamples, TARVEXK47_VAL_FETCH_REAL64, waveform, timeout,
                        waveformInfo);
}

// Checks all arguments first, then starts the acquisition and fetches inside keepingSettings. The
// number of waveforms is not limited here, so both data and waveformInfo need room for every
// waveform the channel list yields.
ViStatus cTarvexBasicImpl::readWithType(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                                        FetchDataType dataType, ViAddr data, ViReal64 timeout,
                                        WaveformInfo* waveformInfo) {
    StatusRule rule;
    if (!rule.add(checkReadRequest(vi, channelList, timeout, numSamples, dataType)))
        return rule.status();
    if (waveformInfo == nullptr)
        return recordError(vi, kErrorNullPointer);
    if (numSamples != 0 && data == nullptr)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNullData);
    rule.add(keepingSettings(vi, [&] {
        StatusRule read;
        // The && skips the fetch when the start fails; the start's error is then what the lambda
        // returns.
        read.add(startRead(vi, channelList)) &&
            read.add(fetchCore(vi, channelList, numSamples, dataType, data, timeout, waveformInfo,
                               nullptr));
        return read.status();
    }));
    return rule.status();
}

// Starts an acquisition and passes its results to gxGenericMultiFetch. A request refused by the
// checks writes nothing but the 0 in actualSamples[0].
ViStatus cTarvexBasicImpl::gxGenericMultiRead(ViSession vi, ViConstString channelList,
                                              ViReal64 timeout, ViInt32 numSamples,
                                              FetchDataType dataType, ViInt32 actualSamples[],
                                              ViReal64 absoluteInitialX[],
                                              ViReal64 relativeInitialX[], ViReal64 xIncrement[],
                                              ViReal64 gain[], ViReal64 offset[], ViAddr data) {
    if (actualSamples != nullptr)
        actualSamples[0] = 0;
    StatusRule rule;
    // multiFetch checks the outputs again, but by then the acquisition has been started. Checking
    // here refuses a null array before that happens.
    if (!rule.add(checkReadRequest(vi, channelList, timeout, numSamples, dataType)) ||
        !rule.add(checkOutputs(
            vi, {actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset},
            numSamples, data)))
        return rule.status();
    rule.add(keepingSettings(vi, [&] {
        StatusRule read;
        read.add(startRead(vi, channelList)) &&
            read.add(gxGenericMultiFetch(vi, channelList, timeout, numSamples, dataType,
                                         actualSamples, absoluteInitialX, relativeInitialX,
                                         xIncrement, gain, offset, data));
        return read.status();
    }));
    return rule.status();
}

// Accepts a count of 0 or 1 and passes a warning from the count on to the caller. gxGenericRead
// calls it before the acquisition, so that a list with too many waveforms is refused before one is
// started.
ViStatus cTarvexBasicImpl::singleWaveform(ViSession vi, ViConstString channelList) {
    ViInt32 waveforms = 0;
    const ViStatus status = actualNumWfms(vi, channelList, &waveforms);
    if (status < 0)
        return status;
    if (waveforms > 1)
        return recordError(vi, kErrorSingleWaveformOnly);
    return status;
}

// Once the read has started, gxGenericFetch counts the waveforms again and writes the outputs. If
// a check here refuses the request, or the start fails, only actualSamples has been written, with
// 0, and the other outputs keep what the caller had in them.
ViStatus cTarvexBasicImpl::gxGenericRead(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                         ViInt32 numSamples, FetchDataType dataType,
                                         ViInt32* actualSamples, ViReal64* absoluteInitialX,
                                         ViReal64* relativeInitialX, ViReal64* xIncrement,
                                         ViReal64* gain, ViReal64* offset, ViAddr data) {
    if (actualSamples != nullptr)
        *actualSamples = 0;
    StatusRule rule;
    if (!rule.add(checkReadRequest(vi, channelList, timeout, numSamples, dataType)) ||
        !rule.add(checkOutputs(
            vi, {actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset},
            numSamples, data)) ||
        !rule.add(singleWaveform(vi, channelList)))
        return rule.status();
    rule.add(keepingSettings(vi, [&] {
        StatusRule read;
        read.add(startRead(vi, channelList)) &&
            read.add(gxGenericFetch(vi, channelList, timeout, numSamples, dataType, actualSamples,
                                    absoluteInitialX, relativeInitialX, xIncrement, gain, offset,
                                    data));
        return read.status();
    }));
    return rule.status();
}

// Passes a destination in place of a buffer and waveform records, which are both null. The other
// fetches in this file do the reverse.
ViStatus cTarvexBasicImpl::fetchIntoTarget(ViSession vi, ViConstString channelList,
                                           ViInt32 numSamples, FetchDataType dataType,
                                           iFetchDestination* destination, ViReal64 timeout) {
    return fetchCore(vi, channelList, numSamples, dataType, nullptr, timeout, nullptr, destination);
}

// The place where a derived driver prepares a fetch into a target.
ViStatus cTarvexBasicImpl::beforeFetchIntoTarget(ViSession, ViConstString, ViInt32, FetchDataType,
                                                 ViReal64) {
    return VI_SUCCESS;
}

// Turns on every channel named in the list. The parser expands the list to single names, and each
// is enabled in turn until one fails; the channels before it are left enabled by this function.
ViStatus cTarvexBasicImpl::enableReadChannels(ViSession vi, ViConstString channelList) {
    tRepCapParser* parser = getChannelParser();
    if (parser == nullptr)
        return recordError(vi, kErrorInternal);
    StatusRule rule;
    if (!rule.add(parser->setList(channelList)))
        return rule.status();
    // Building the names and the strings can throw, and the handler below turns that into a status
    // for the caller.
    try {
        std::vector<std::string> names;
        qverr::ScopedStatus status;
        parser->getNames(names, &status.record);
        // getNames reports through the record, not by a return value, so the code has to be tested
        // before the names are used.
        if (status.record.code < 0)
            return parser->checkStatus(&status.record);
        for (const std::string& name : names) {
            // A read refused before its acquisition puts the enables back.
            ConfigureWrites::remember(vi, name.c_str(), TARVEX_ATTR_CHANNEL_ENABLED);
            if (!rule.add(Ivi_SetAttributeViBoolean(vi, name.c_str(), TARVEX_ATTR_CHANNEL_ENABLED,
                                                    0, VI_TRUE)))
                break;
        }
    } catch (...) {
        return recordError(vi, currentExceptionStatus());
    }
    return rule.status();
}

} // namespace tarvexcommon
