// The fetch core of the family's session object: every fetch of sample data
// ends here, and so do the waveform count and the fetch cache's operations.
#include "TarvexSDI/FetchCore.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/fetchDataTypes.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/scopeAttributes.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionObject.h"

namespace tarvexsdi {

namespace {

using tarvexcommon::errorWithMessage;
using tarvexcommon::StatusRule;

// Boolean held by the device per channel; selectFetchChannels writes it for each channel of the
// session.
constexpr ViAttr kDeviceFetchChannelSelected = 1150501;

// The one refusal for a channel list that names nothing, whether it is blank or parses to zero
// entries.
ViStatus noChannel(ViSession vi) noexcept {
    return errorWithMessage(vi, tarvexcommon::kErrorNoChannel, tarvexcommon::kMessageNoChannel);
}

// Indices of the parsed list, in list order; false (with status) on failure.
bool listIndices(tarvexcommon::tRepCapParser& parser, std::vector<std::uint32_t>& indices,
                 ViStatus& status) noexcept {
    // Only a negative code is a failure; a positive one is dropped and the indices stand. The
    // parser's checkStatus turns the record into the status to return.
    qverr::ScopedStatus record;
    parser.getIndices(indices, &record.record);
    if (record.record.code < 0) {
        status = parser.checkStatus(&record.record);
        return false;
    }
    return true;
}

// Number of entries of the parsed list; false (with status) on failure.
bool listCount(tarvexcommon::tRepCapParser& parser, std::int32_t& count,
               ViStatus& status) noexcept {
    qverr::ScopedStatus record;
    count = parser.getCount(&record.record);
    if (record.record.code < 0) {
        status = parser.checkStatus(&record.record);
        return false;
    }
    return true;
}

// The device counts waveforms in 64 bits, the caller in 32: a count beyond
// that is refused, never cut, naming records x channels and the largest count.
ViStatus checkWaveformCount(ViSession vi, ViInt64 count,
                            const std::vector<std::uint32_t>& indices) noexcept {
    // 2147483647, the most that the caller's 32-bit count can hold; a count equal to it still
    // passes.
    constexpr ViInt64 kLargest = std::numeric_limits<ViInt32>::max();
    if (count <= kLargest)
        return VI_SUCCESS;
    // The device selects each listed channel once.
    std::int64_t channels = 0;
    // An index counts only where its first occurrence is its own position, so the list 0, 1, 0
    // gives 2 channels.
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (std::find(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(i),
                      indices[i]) == indices.begin() + static_cast<std::ptrdiff_t>(i))
            ++channels;
    // Room for the longest case: three 64-bit numbers of 19 digits, the 10 digits of the limit,
    // the separators and the terminator stay below 96 bytes.
    char detail[96];
    // 3000000000 waveforms on channels 0 and 1 give " 1500000000 × 2 = 3000000000 > 2147483647".
    // An empty index list would make the divisor 0, so the count itself is then printed in place
    // of the quotient.
    std::snprintf(detail, sizeof detail, " %" PRId64 " \u00D7 %" PRId64 " = %" PRId64 " > %" PRId64,
                  channels > 0 ? count / channels : count, channels, static_cast<std::int64_t>(count),
                  kLargest);
    qvhtl::String text;
    if (tarvexcommon::getMessageTextStatus(vi, tarvexcommon::kMessageWaveformCountTooLarge, text) <
        0)
        return errorWithMessage(vi, kErrorInvalidValue,
                                tarvexcommon::kMessageWaveformCountTooLarge);
    // Building the string may throw and the function is noexcept, so an escaping exception would
    // end the process. On failure the message is recorded without its numbers.
    try {
        const std::string elaboration = std::string(text.c_str(), text.size()) + detail;
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorInvalidValue, 0, elaboration.c_str());
    } catch (...) {
        return errorWithMessage(vi, kErrorInvalidValue,
                                tarvexcommon::kMessageWaveformCountTooLarge);
    }
    return kErrorInvalidValue;
}

// Whether the two lists name the same channels (the device selects each
// listed channel once, whatever the order).
bool sameChannels(const std::vector<std::uint32_t>& a,
                  const std::vector<std::uint32_t>& b) noexcept {
    // An empty list matches nothing, not even another empty one, so the caller then selects anew.
    if (a.empty() || b.empty())
        return false;
    // Inclusion is tested both ways, which ignores order and repeats: 0, 1, 1 equals 1, 0. One way
    // alone would also accept 0, 1 against 0, 1, 2.
    const auto within = [](const std::vector<std::uint32_t>& x,
                           const std::vector<std::uint32_t>& y) {
        return std::all_of(x.begin(), x.end(), [&](std::uint32_t i) {
            return std::find(y.begin(), y.end(), i) != y.end();
        });
    };
    return within(a, b) && within(b, a);
}

constexpr const char* kSessionWideChannel = "";

} // namespace

// Makes the device's selection exactly the listed channels. Unlisted channels are written too,
// because the device keeps an earlier selection: with 4 channels and indices 1 and 3 the writes
// are false, true, false, true. An index at or beyond the channel count matches no write.
ViStatus selectFetchChannels(ViSession vi, const std::vector<std::uint32_t>& indices,
                             tSDI& bridge) noexcept {
    ViInt32 count = 0;
    if (Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_CHANNEL_COUNT, 0, &count) < 0)
        count = 0;
    StatusRule rule;
    for (ViInt32 i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", static_cast<int>(i));
        const bool listed = std::find(indices.begin(), indices.end(),
                                      static_cast<std::uint32_t>(i)) != indices.end();
        // Stopping at the first error leaves the channels before it rewritten and the rest as they
        // were, so after a failure the selection must be treated as unknown.
        if (!rule.add(bridge.setAttributeViBoolean(name, kDeviceFetchChannelSelected,
                                                   listed ? VI_TRUE : VI_FALSE)))
            break;
    }
    return rule.status();
}

// Drops the measurements and cached samples together when the session's flag calls them invalid.
// The flag comes from the measurement's state if that holds it, else from the engine. When the
// read fails nothing is dropped and the error is returned, which ends the fetch in beginFetch.
ViStatus tSDIBaseImpl::refreshFetchCache(ViSession vi, MeasurementFetchState* known) noexcept {
    ViBoolean invalid = VI_FALSE;
    ViStatus read = VI_SUCCESS;
    // The flag holds from the measurement's read to the next fetch.
    if (known != nullptr && known->cacheFlagKnown) {
        invalid = known->cacheInvalid ? VI_TRUE : VI_FALSE;
        // The value held in the state serves one fetch; the next one with the same state reads the
        // attribute again.
        known->cacheFlagKnown = false;
    } else {
        read = Ivi_GetAttributeViBoolean(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_FETCH_CACHE_INVALID,
                                         0, &invalid);
    }
    if (read >= 0 && invalid != VI_FALSE) {
        invalidateMeasurements();
        cachedChannelData.clear();
    }
    return read;
}

// Common start of the device fetch and the cached fetch. On success the parser holds channelList
// as its parsed list, and the caller's later reads of names and indices depend on that, so no
// other list may be set in between. A result above 0 is a warning for the caller to combine with
// its own statuses.
ViStatus tSDIBaseImpl::beginFetch(ViSession vi, ViConstString channelList,
                                  tarvexcommon::tRepCapParser*& parser, std::int32_t& count,
                                  MeasurementFetchState* known) noexcept {
    count = 0;
    parser = getChannelParser();
    if (parser == nullptr)
        return tarvexcommon::recordError(vi, tarvexcommon::kErrorInternal);
    StatusRule rule;
    // Comes before the list is looked at, so an invalid cache is emptied even when the list is
    // then refused.
    if (!rule.add(refreshFetchCache(vi, known)))
        return rule.status();
    if (tarvexcommon::tRepCapParser::isBlank(channelList))
        return noChannel(vi);
    if (!rule.add(parser->setList(channelList)))
        return rule.status();
    ViStatus failed = VI_SUCCESS;
    if (!listCount(*parser, count, failed))
        return failed;
    // A list that is not blank can still parse to no entries, and is refused like a blank one.
    if (count == 0)
        return noChannel(vi);
    return rule.status();
}

ViStatus tSDIBaseImpl::fetchCore(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                                 FetchDataType dataType, ViAddr data, ViReal64 timeout,
                                 WaveformInfo* waveformInfo,
                                 tarvexcommon::iFetchDestination* destination) {
    // The null state means nothing is known beforehand: the cache flag is read from the engine and
    // the channels are selected anew.
    return fetchKnowing(vi, channelList, numSamples, dataType, data, timeout, waveformInfo,
                        destination, nullptr);
}

// Fetches channel c as doubles with the device's record count at 1 for the duration. If the device
// holds 5, then 5 is set aside, 1 is written, the fetch runs and 5 is written back; if it holds 1,
// both writes are skipped.
ViStatus tSDIBaseImpl::fetchMeasurementRecord(ViSession vi, std::uint32_t c, ViInt32 numSamples,
                                              ViReal64* data, ViReal64 timeout, WaveformInfo* info,
                                              MeasurementFetchState& state) {
    // The device's desired value, set to 1 for the fetch and put back after
    // (set aside meanwhile); a device that holds 1 already is not written.
    constexpr ViInt32 kDesiredValue = 1;
    const tarvexcommon::FetchSettingsAside::Scope aside(fetchSettingsAside());
    ViInt64 records = 0;
    StatusRule rule;
    if (!rule.add(bridge->getAttributeWithOptionsViInt64(
            kSessionWideChannel, tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, kDesiredValue,
            &records)))
        return rule.status();
    const bool written = records != 1;
    // The old value is set aside before the write, so a child forked between the two can still put
    // it back. When keep fails, the write in this condition is not tried.
    if (written &&
        (!fetchSettingsAside().keep(tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, records) ||
         !rule.add(bridge->setAttributeViInt64(kSessionWideChannel,
                                               tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, 1)))) {
        // One the session cannot set aside is a change, written as such.
        if (!rule.failed()) {
            // Reached only when the value could not be set aside, as a failed write has already
            // failed the rule. The session is marked before the write, so a fork in between finds
            // it marked as being changed.
            markSessionChange(vi);
            rule.add(bridge->setAttributeViInt64(kSessionWideChannel,
                                                 tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, 1));
        }
        if (rule.failed())
            return rule.status();
    }
    const std::string name = std::to_string(c);
    rule.add(fetchKnowing(vi, name.c_str(), numSamples, TARVEXK47_VAL_FETCH_REAL64, data, timeout,
                          info, nullptr, &state));
    // Taken before the put-back, which runs whether or not the fetch succeeded.
    const ViStatus result = rule.status();
    const ViStatus putBack =
        written ? bridge->setAttributeViInt64(kSessionWideChannel,
                                              tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, records)
                : VI_SUCCESS;
    // The fetch's error first, then the put-back's, then the first warning.
    if (result < 0)
        return result;
    // A put-back error outranks a mere warning of the fetch, since the device was then left
    // without its own record count.
    if (putBack < 0)
        return putBack;
    return result != 0 ? result : putBack;
}

// The path of each device fetch: parse the list, check that its channels are enabled, select them,
// ask for the waveform count, let the destination provide memory, have the device fill it, then
// store the result in the cache. The order matters: the count depends on the selection, and the
// memory on the count. A non-null known lets a measurement's repeated fetches skip steps whose
// outcome it already holds, and is updated here.
ViStatus tSDIBaseImpl::fetchKnowing(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                                    FetchDataType dataType, ViAddr data, ViReal64 timeout,
                                    WaveformInfo* waveformInfo,
                                    tarvexcommon::iFetchDestination* destination,
                                    MeasurementFetchState* known) {
    // A child forked meanwhile drops what this fetch may leave half renewed.
    const tarvexcommon::FetchSettingsAside::Scope aside(fetchSettingsAside());
    tarvexcommon::tRepCapParser* parser = nullptr;
    std::int32_t count = 0;
    StatusRule rule;
    if (!rule.add(beginFetch(vi, channelList, parser, count, known)))
        return rule.status();
    // Every stride below and the device's count take the resolved value.
    if (!rule.add(resolveSampleCount(vi, numSamples)))
        return rule.status();

    // Owns the default destination until the function returns; one passed in stays the caller's.
    // The data and waveformInfo arguments are used only for this default, so they play no part
    // when a destination is given.
    std::unique_ptr<tarvexcommon::tFlatBuffer> flat;
    if (destination == nullptr) {
        flat.reset(new (std::nothrow) tarvexcommon::tFlatBuffer(vi, dataType, data, waveformInfo));
        if (!flat)
            return tarvexcommon::recordError(vi, tarvexcommon::kErrorOutOfMemory);
        destination = flat.get();
    }

    ViStatus failed = VI_SUCCESS;
    std::vector<std::uint32_t> indices;
    // The name and index of each channel live in vectors and strings that may fail to allocate;
    // such an exception becomes a status here.
    try {
        std::vector<std::string> names;
        qverr::ScopedStatus record;
        parser->getNames(names, &record.record);
        if (record.record.code < 0)
            return parser->checkStatus(&record.record);
        // All names are checked before the first selection write, so a channel that is not enabled
        // ends the fetch with the device's selection untouched.
        for (const std::string& name : names) {
            ViBoolean enabled = VI_FALSE;
            if (!rule.add(Ivi_GetAttributeViBoolean(
                    vi, name.c_str(), tarvexcommon::TARVEX_ATTR_CHANNEL_ENABLED, 0, &enabled)))
                return rule.status();
            if (enabled == VI_FALSE)
                return errorWithMessage(vi, tarvexcommon::kErrorChannelNotEnabled,
                                        tarvexcommon::kMessageChannelNotEnabled);
        }
    } catch (...) {
        return tarvexcommon::recordError(vi, tarvexcommon::currentExceptionStatus());
    }
    if (!listIndices(*parser, indices, failed))
        return failed;
    // The device keeps its selection: one a measurement's waveform count (or
    // its last fetch) made of the same channels serves this fetch.
    const std::vector<std::uint32_t>* selected = known != nullptr ? known->selected() : nullptr;
    // With channels 0, 1 selected and 1, 0 requested, the writes are skipped; without a state they
    // are made on every fetch.
    if (selected == nullptr || !sameChannels(*selected, indices)) {
        if (known != nullptr) {
            // Both records of the selection are forgotten before the device is written. If a write
            // fails halfway, the next fetch then selects again instead of relying on a mixed
            // selection.
            known->listed = nullptr;
            known->fetchSelected = false;
        }
        if (!rule.add(selectFetchChannels(vi, indices, *bridge)))
            return rule.status();
        if (known != nullptr) {
            try {
                // The copy may throw, so the flag is set only after it; otherwise it would vouch
                // for an incomplete list.
                known->fetched = indices;
                known->fetchSelected = true;
            } catch (...) {
                // Not known: the next fetch selects again.
            }
        }
    }

    ViInt64 waveformCount = 0;
    // Must follow the selection, as the device counts the waveforms of the channels selected at
    // that moment. The limit is checked before any memory is prepared.
    if (!rule.add(bridge->getAttributeViInt64("", kDeviceFetchWaveformCount, &waveformCount)) ||
        !rule.add(checkWaveformCount(vi, waveformCount, indices)))
        return rule.status();
    // Read as the attributes' read callbacks read them, in the device that
    // holds what this fetch uses (an operation's own values are never in the
    // engine's records); a measurement's fetch knows both (the record it
    // read, one record).
    ViInt64 unused = 0;
    // The values read are discarded; only the statuses count, and an error in either read ends the
    // fetch before the destination is prepared.
    if (known == nullptr &&
        (!rule.add(bridge->getAttributeViInt64(
             kSessionWideChannel, tarvexcommon::TARVEX_ATTR_FETCH_NUM_RECORDS, &unused)) ||
         !rule.add(bridge->getAttributeViInt64(
             kSessionWideChannel, tarvexcommon::TARVEX_ATTR_FETCH_RECORD_NUMBER, &unused))))
        return rule.status();

    std::vector<void*> pointers;
    WaveformInfo* records = nullptr;
    // Fills one list of sample pointers and the waveform records, either in the caller's memory or
    // in the destination's own arrangement.
    if (!rule.add(destination->prepare(count, numSamples, waveformCount, 1, pointers, records)))
        return rule.status();
    // The device writes every waveform through these: never through null.
    const bool samplesDue = numSamples > 0 && tarvexcommon::fetchElementSize(dataType) != 0;
    // With no waveforms nothing is written and null is accepted. Otherwise the records are
    // required, while null sample pointers pass only if no samples are due, as with numSamples 0.
    if (waveformCount > 0 &&
        (records == nullptr ||
         (samplesDue && std::find(pointers.begin(), pointers.end(), nullptr) != pointers.end())))
        return tarvexcommon::recordError(vi, kErrorNullPointer);
    if (!rule.add(
            bridge->fetch(channelList, numSamples, dataType, pointers.data(), records, timeout)))
        return rule.status();
    // Runs only after a fetch without error, warnings included, so a failed fetch does not reach
    // the cache through here.
    cachedChannelData.store(dataType, records, pointers, indices, numSamples);
    return rule.status();
}

ViStatus tSDIBaseImpl::fetchComplex(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                    ViInt32 numSamples, FetchDataType dataType, ViAddr data,
                                    WaveformInfo* waveformInfo) {
    // beginFetch makes the same test, but only after refreshing the cache; made here, a blank list
    // is refused before the cache flag is read.
    if (tarvexcommon::tRepCapParser::isBlank(channelList))
        return noChannel(vi);
    return fetchCore(vi, channelList, numSamples, dataType, data, timeout, waveformInfo, nullptr);
}

// For a child process whose parent had a fetch running at the fork: the base class drops its part
// first, then the sample cache is dropped if its store was cut short.
void tSDIBaseImpl::dropFetchesOfVanishedThread() noexcept {
    cTarvexBasicImpl::dropFetchesOfVanishedThread();
    cachedChannelData.dropIfHalfStored();
}

// Counts the waveforms a fetch of these channels would return, without fetching. It needs the same
// selection as a fetch and leaves it in the device afterwards. Unlike a fetch, it does not check
// that the channels are enabled.
ViStatus tSDIBaseImpl::actualNumWfms(ViSession vi, ViConstString channelList, ViInt32* numWfms) {
    // Tested first because the output is then set to 0, the value the caller sees on every later
    // failure.
    if (numWfms == nullptr)
        return errorWithMessage(vi, kErrorInvalidValue, tarvexcommon::kMessageNullWaveformCount);
    *numWfms = 0;
    if (tarvexcommon::tRepCapParser::isBlank(channelList))
        return noChannel(vi);
    tarvexcommon::tRepCapParser* parser = getChannelParser();
    if (parser == nullptr)
        return tarvexcommon::recordError(vi, tarvexcommon::kErrorInternal);
    StatusRule rule;
    if (!rule.add(parser->setList(channelList)))
        return rule.status();
    std::vector<std::uint32_t> indices;
    ViStatus failed = VI_SUCCESS;
    if (!listIndices(*parser, indices, failed))
        return failed;
    if (!rule.add(selectFetchChannels(vi, indices, *bridge)))
        return rule.status();
    ViInt64 count = 0;
    // The check guarantees that the count fits in 32 bits, which the narrowing cast below relies
    // on.
    if (!rule.add(bridge->getAttributeViInt64("", kDeviceFetchWaveformCount, &count)) ||
        !rule.add(checkWaveformCount(vi, count, indices)))
        return rule.status();
    *numWfms = static_cast<ViInt32>(count);
    return rule.status();
}

// Serves samples from the cache alone, without selecting channels or fetching from the device.
// beginFetch empties a cache marked invalid first, so outdated samples are not handed out. The
// sample count goes to the cache as given, not resolved as in a device fetch.
ViStatus tSDIBaseImpl::cachedFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                                   FetchDataType dataType, ViAddr data,
                                   WaveformInfo* waveformInfo) {
    tarvexcommon::tRepCapParser* parser = nullptr;
    std::int32_t count = 0;
    StatusRule rule;
    if (!rule.add(beginFetch(vi, channelList, parser, count)))
        return rule.status();
    ViStatus failed = VI_SUCCESS;
    std::vector<std::uint32_t> indices;
    if (!listIndices(*parser, indices, failed))
        return failed;
    const ViStatus fetched =
        cachedChannelData.fetch(indices, numSamples, dataType, data, waveformInfo);
    // The cache is not given the session, so its error is recorded here; a warning goes through
    // the rule, where an earlier one from beginFetch takes precedence.
    if (fetched < 0)
        return tarvexcommon::recordError(vi, fetched);
    rule.add(fetched);
    return rule.status();
}

// Only switches the sample cache: values above 0 enable it, 0 and negative ones disable it. The
// session is not used and the result is 0 in either case.
ViStatus tSDIBaseImpl::requestPrivilege(ViSession, ViInt32 value) {
    cachedChannelData.setEnabled(value > 0);
    return VI_SUCCESS;
}

} // namespace tarvexsdi
