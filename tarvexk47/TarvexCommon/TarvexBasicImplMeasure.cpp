// Generic measurement operations: the driver fetches a channel's record into
// the channel's measurement array and lets the channel's measurement library
// compute on it. A channel's data are fetched again only when they would
// differ (another record, offset, relative-to or sample count; a new
// acquisition or processing change; a stale device cache).
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/APIAttributeVariants.h"
#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/FetchAttributeWrites.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/measurementAttributes.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/scopeAttributes.h"
#include "measurement/measArray.h"
#include "measurement/measCodes.h"
#include "measurement/measLib.h"
#include "measurement/measRegistry.h"

namespace tarvexcommon {

namespace {

constexpr ViInt32 kFirstArrayFunction = 4000;
constexpr ViInt32 kLastArrayFunction = 4999;
constexpr ViReal64 kDefaultSampleRate = 1000000.0;
// TARVEX_ATTR_MEAS_OTHER_CHANNEL is read into this many bytes.
constexpr ViInt32 kChannelNameSize = 256;

bool isArrayFunction(ViInt32 function) {
    return function >= kFirstArrayFunction && function <= kLastArrayFunction;
}

bool isTwoChannel(ViInt32 function) {
    return measIsTwoChannel(static_cast<std::uint32_t>(function));
}

// A scalar measurement function the library takes on this many channels.
ViStatus checkScalarFunction(ViSession vi, ViInt32 function, std::uint32_t channels) {
    if (static_cast<ViUInt32>(function) > static_cast<ViUInt32>(kFirstArrayFunction))
        return errorWithMessage(vi, kErrorMeasFunction, kMessageMeasFunction);
    if (isTwoChannel(function) && channels < 2)
        return recordError(vi, kErrorMeasFunction);
    return VI_SUCCESS;
}

std::string channelName(std::uint32_t index) {
    return std::to_string(index);
}

// A measurement library's result code as the driver's error.
ViStatus reportMeasurementCode(ViSession vi, std::uint32_t code) {
    setErrorInfoWithMessage(vi, VI_TRUE, kErrorMeasurement, 0, measurementMessage(code));
    return kErrorMeasurement;
}

// A step whose non-zero status is recorded as error information; true while
// it is no error.
bool recordedStep(StatusRule& rule, ViSession vi, ViStatus status) {
    if (status != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return rule.add(status);
}

// The result of an operation followed by a write-back: the operation's error
// first, then the write's error, then the first warning.
ViStatus mergeWriteBack(ViStatus result, ViStatus written) {
    if (result < 0)
        return result;
    if (written < 0)
        return written;
    return result != 0 ? result : written;
}

// The listed channels as indices (and names when asked for).
ViStatus parseChannels(cTarvexBasicImpl& session, ViSession vi, ViConstString list,
                       std::vector<std::uint32_t>& indices,
                       std::vector<std::string>* names = nullptr) {
    tRepCapParser* parser = session.getChannelParser();
    if (!parser)
        return recordError(vi, kErrorInternal);
    StatusRule rule;
    if (!rule.add(parser->setList(list)))
        return rule.status();
    qverr::ScopedStatus record;
    parser->getIndices(indices, record.get());
    if (names && record.code() >= 0)
        parser->getNames(*names, record.get());
    rule.add(record.code());
    return rule.status();
}

// What the record loop of the measurement fetches works on.
struct WaveformPlan {
    // The listed channels, which the waveform count selected for fetching.
    std::vector<std::uint32_t> channels;
    ViInt64 firstRecord = 0;
    ViInt64 records = 0;
    ViInt32 waveforms = 0;
    // Whether the loop wrote another record number than the first, which the
    // session holds (it is where the plan starts): only then is there
    // anything to write back.
    bool moved = false;
};

// What the fetches after a plan know: the device selects the listed channels.
cTarvexBasicImpl::MeasurementFetchState fetchStateAfter(const WaveformPlan& plan) {
    cTarvexBasicImpl::MeasurementFetchState state;
    state.listed = &plan.channels;
    return state;
}

// Runs step(channel, j, record) for waveform j = 0, 1, ... over the records of
// the plan (the fetch record number written, unmarked, before each record
// after the first and handed to the step; the caller writes back what it
// found when plan.moved) and the listed channels, until the waveform count is
// reached. A step's negative status or
// a measurement code (through `code`) ends it; *failedInLoop tells whether it
// ended inside the loop. Past the waveform count, `refuseExcess` fails with
// 0xBFFA4001 instead of stopping.
template <class Step>
ViStatus forEachWaveform(ViSession vi, FetchAttributeWrites& writes, WaveformPlan& plan,
                         bool refuseExcess, std::uint32_t& code, bool& failedInLoop, Step&& step) {
    StatusRule rule;
    ViInt32 j = 0;
    failedInLoop = false;
    for (ViInt64 i = 0; i < plan.records && (refuseExcess || j < plan.waveforms); ++i) {
        const ViInt64 record = plan.firstRecord + i;
        if (i > 0) {
            plan.moved = true;
            if (!rule.add(writes.write(TARVEX_ATTR_FETCH_RECORD_NUMBER, record))) {
                failedInLoop = true;
                return rule.status();
            }
        }
        for (std::uint32_t channel : plan.channels) {
            if (j >= plan.waveforms) {
                if (!refuseExcess)
                    break;
                failedInLoop = true;
                return recordError(vi, kErrorInternal);
            }
            if (!rule.add(step(channel, j, record)) || code != 0) {
                failedInLoop = true;
                return rule.status();
            }
            ++j;
        }
    }
    return rule.status();
}

} // namespace

// ---- measurement objects and their settings ---------------------------------

ViStatus cTarvexBasicImpl::createMeasurementObjects() {
    const std::uint32_t count = 2 * channelCount;
    try {
        if (!measArrays) {
            measArrays = new (std::nothrow) measArray*[count]();
            if (!measArrays)
                return kErrorOutOfMemory;
            for (std::uint32_t i = 0; i < count; ++i)
                measArrays[i] = new (std::nothrow) measArray();
        }
        if (!measLibs) {
            measLibs = new (std::nothrow) measLib*[count]();
            if (!measLibs)
                return kErrorOutOfMemory;
            for (std::uint32_t i = 0; i < count; ++i)
                if (measArrays[i])
                    measLibs[i] = new measLib(measArrays[i]);
        }
    } catch (...) {
        // A library that could not be built stays null and is refused below.
    }
    for (std::uint32_t i = 0; i < count; ++i)
        if (!measArrays[i] || !measLibs[i])
            return kErrorOutOfMemory;
    if (!channelMeasurementRecords) {
        channelMeasurementRecords = new (std::nothrow) tChannelMeasurementRecord[channelCount]();
        if (!channelMeasurementRecords)
            return kErrorOutOfMemory;
        // No channel holds data yet; the libraries ask for new data anyway.
        for (std::uint32_t c = 0; c < channelCount; ++c)
            channelMeasurementRecords[c].channelIndex = -1;
    }
    if (!loadedMeasurementSettings) {
        loadedMeasurementSettings = new (std::nothrow) tLoadedMeasurementSettings[channelCount]();
        if (!loadedMeasurementSettings)
            return kErrorOutOfMemory;
    }
    return VI_SUCCESS;
}

ViStatus cTarvexBasicImpl::readMeasurementAttributes(ViSession vi, ViConstString name,
                                                     std::uint32_t c,
                                                     tLoadedMeasurementSettings& loaded) {
    measSettings& settings = loaded.settings;
    StatusRule rule;
    auto real = [&](ViAttr id, double& field) {
        return rule.add(Ivi_GetAttributeViReal64(vi, name, id, 0, &field));
    };
    auto integer = [&](ViAttr id, std::int32_t& field) {
        return rule.add(Ivi_GetAttributeViInt32(vi, name, id, 0, &field));
    };
    if (!real(TARVEX_ATTR_MEAS_CHAN_LOW_REF_LEVEL, settings.lowRef) ||
        !real(TARVEX_ATTR_MEAS_CHAN_MID_REF_LEVEL, settings.midRef) ||
        !real(TARVEX_ATTR_MEAS_CHAN_HIGH_REF_LEVEL, settings.highRef) ||
        !integer(TARVEX_ATTR_MEAS_PERCENTAGE_METHOD, settings.percentageMethod) ||
        !integer(TARVEX_ATTR_MEAS_REF_LEVEL_UNITS, settings.refLevelUnits))
        return rule.status();

    // The reference of two-channel measurements, resolved as every channel
    // name is. Measurements of one channel do not use it: a value that names
    // no single channel (its set is checked; range checking may be off)
    // leaves none, and only a two-channel measurement finds it missing.
    char other[kChannelNameSize] = "";
    if (!rule.add(Ivi_GetAttributeViString(vi, name, TARVEX_ATTR_MEAS_OTHER_CHANNEL, 0,
                                           kChannelNameSize, other)))
        return rule.status();
    std::uint32_t o = 0;
    settings.otherChannel = nullptr;
    if (resolveOneChannel(vi, other, o)) {
        if (channelCount == 2 && o == c) {
            // On two channels a channel's reference is the other one. The
            // driver's choice, not the user's: no measurement marks it, and a
            // refused read or automatic setup puts it back.
            o = 1 - c;
            ConfigureWrites::remember(vi, name, TARVEX_ATTR_MEAS_OTHER_CHANNEL);
            if (!rule.add(Ivi_SetAttributeViString(vi, name, TARVEX_ATTR_MEAS_OTHER_CHANNEL,
                                                   IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                                   channelName(o).c_str())))
                return rule.status();
        }
        settings.otherChannel = measLibs[o];
    }

    if (!real(TARVEX_ATTR_MEAS_HYSTERESIS_PERCENT, loaded.hysteresisPercent))
        return rule.status();

    integer(TARVEX_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE, settings.lastAcqHistogramSize) &&
        integer(TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, settings.voltageHistogramSize) &&
        real(TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, settings.voltageHistogramLowVolts) &&
        real(TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS, settings.voltageHistogramHighVolts) &&
        integer(TARVEX_ATTR_MEAS_TIME_HISTOGRAM_SIZE, settings.timeHistogramSize) &&
        real(TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, settings.timeHistogramLowVolts) &&
        real(TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS, settings.timeHistogramHighVolts) &&
        real(TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, settings.timeHistogramLowTime) &&
        real(TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME, settings.timeHistogramHighTime) &&
        integer(TARVEX_ATTR_MEAS_POLYNOMIAL_INTERPOLATION_ORDER,
                settings.polynomialInterpolationOrder) &&
        real(TARVEX_ATTR_MEAS_INTERPOLATION_SAMPLING_FACTOR,
             settings.interpolationSamplingFactor) &&
        real(TARVEX_ATTR_MEAS_FILTER_CUTOFF_FREQ, settings.filterCutoffFreq) &&
        real(TARVEX_ATTR_MEAS_FILTER_CENTER_FREQ, settings.filterCenterFreq) &&
        real(TARVEX_ATTR_MEAS_FILTER_WIDTH, settings.filterWidth) &&
        real(TARVEX_ATTR_MEAS_FILTER_RIPPLE, settings.filterRipple) &&
        real(TARVEX_ATTR_MEAS_FILTER_TRANSIENT_WAVEFORM_PERCENT,
             settings.filterTransientWaveformPercent) &&
        integer(TARVEX_ATTR_MEAS_FILTER_TYPE, settings.filterType) &&
        integer(TARVEX_ATTR_MEAS_FILTER_ORDER, settings.filterOrder) &&
        integer(TARVEX_ATTR_MEAS_FILTER_TAPS, settings.filterTaps) &&
        integer(TARVEX_ATTR_MEAS_FIR_FILTER_WINDOW, settings.firFilterWindow) &&
        real(TARVEX_ATTR_MEAS_ARRAY_OFFSET, settings.arrayOffset) &&
        real(TARVEX_ATTR_MEAS_ARRAY_GAIN, settings.arrayGain);
    return rule.status();
}

ViStatus cTarvexBasicImpl::loadMeasurementSettings(ViSession vi, ViConstString channelName) {
    if (!measLibs || !loadedMeasurementSettings)
        return recordError(vi, kErrorInternal);
    StatusRule rule;
    ViInt32 index = 0;
    if (!rule.add(Ivi_GetChannelIndex(vi, channelName, &index)))
        return rule.status();
    if (index < 1 || static_cast<std::uint32_t>(index) > channelCount)
        return recordError(vi, kErrorChannelIndex);
    rule.add(loadChannelSettings(vi, channelName, static_cast<std::uint32_t>(index - 1)));
    return rule.status();
}

ViStatus cTarvexBasicImpl::loadChannelAttributes(ViSession vi, ViConstString channelName,
                                                 std::uint32_t c) {
    StatusRule rule;
    // The 32 attributes are read through the engine only after one of them
    // was written (reads of a measurement cost more than a short transform);
    // every write and reset goes through their write callbacks, which count
    // up the generation.
    tLoadedMeasurementSettings& loaded = loadedMeasurementSettings[c];
    if (loaded.generation != measurementSettingsGeneration) {
        // Taken first: a write while reading (the other channel's) reads again.
        const std::uint64_t generation = measurementSettingsGeneration;
        loaded.generation = 0;
        if (!rule.add(readMeasurementAttributes(vi, channelName, c, loaded)))
            return rule.status();
        loaded.generation = generation;
    }
    return rule.status();
}

ViStatus cTarvexBasicImpl::loadChannelSettings(ViSession vi, ViConstString channelName,
                                               std::uint32_t c) {
    StatusRule rule;
    if (!rule.add(loadChannelAttributes(vi, channelName, c)))
        return rule.status();
    const tLoadedMeasurementSettings& loaded = loadedMeasurementSettings[c];
    // The vertical range changes with the device's settings, not through
    // these attributes: read every time.
    double range = 0.0;
    if (!rule.add(Ivi_GetAttributeViReal64(vi, channelName, TARVEX_ATTR_VERTICAL_RANGE, 0, &range)))
        return rule.status();
    measSettings settings = loaded.settings;
    settings.hysteresis = 0.01 * range * loaded.hysteresisPercent;
    measLibs[c]->settings = settings;
    if (channelCount > 1)
        measLibs[c + channelCount]->settings = settings;
    return rule.status();
}

bool cTarvexBasicImpl::parseChannelsQuietly(ViSession vi, ViConstString text,
                                            std::vector<std::uint32_t>& indices) noexcept {
    tRepCapParser* parser = getChannelParser();
    // A blank list stands for every channel, not for one.
    if (parser == nullptr || tRepCapParser::isBlank(text))
        return false;
    // The parse records its refusal; the caller reports in its own words.
    ViInt32 earlierError = 0;
    Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &earlierError);
    bool parsed = false;
    try {
        qverr::ScopedStatus record;
        if (parser->setList(text) >= 0)
            parser->getIndices(indices, record.get());
        parsed = record.code() >= 0 && !indices.empty();
    } catch (...) {
        parsed = false;
    }
    if (earlierError == 0)
        Ivi_ClearErrorInfo(vi);
    return parsed;
}

bool cTarvexBasicImpl::resolveOneChannel(ViSession vi, ViConstString text,
                                         std::uint32_t& index) noexcept {
    std::vector<std::uint32_t> indices;
    if (!parseChannelsQuietly(vi, text, indices) || indices.size() != 1 ||
        indices[0] >= channelCount)
        return false;
    index = indices[0];
    return true;
}

bool cTarvexBasicImpl::namesSeveralChannels(ViSession vi, ViConstString text) noexcept {
    std::vector<std::uint32_t> indices;
    if (!parseChannelsQuietly(vi, text, indices))
        return false;
    // Each channel counts once, as the device selects it once.
    std::uint32_t channels = 0;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        bool earlier = false;
        for (std::size_t j = 0; j < k; ++j)
            earlier = earlier || indices[j] == indices[k];
        if (!earlier && indices[k] < channelCount)
            ++channels;
    }
    return channels >= 2;
}

std::int32_t cTarvexBasicImpl::referenceChannelOf(std::uint32_t c) const noexcept {
    const measLib* reference = measLibs[c]->settings.otherChannel;
    for (std::uint32_t o = 0; o < channelCount; ++o)
        if (measLibs[o] == reference)
            return static_cast<std::int32_t>(o);
    return -1;
}

// ---- the data a measurement needs ---------------------------------------------

bool cTarvexBasicImpl::acquisitionStillValid(ViSession vi) {
    // Data fetched earlier belong to an acquisition the device still holds
    // only while it runs: a reset, a configuration change or a channel
    // disabled since then uncommits it, and the fetch that follows refuses
    // the way a plain fetch does.
    ViInt32 state = 0;
    return getSessionState(vi, 0, &state) >= 0 && state == kSessionStateRunning;
}

ViStatus cTarvexBasicImpl::fetchMeasurementRecord(ViSession vi, std::uint32_t c, ViInt32 numSamples,
                                                  ViReal64* data, ViReal64 timeout,
                                                  WaveformInfo* info, MeasurementFetchState&) {
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    StatusRule rule;
    if (!rule.add(writes.keep(TARVEX_ATTR_FETCH_NUM_RECORDS)) ||
        !rule.add(writes.write(TARVEX_ATTR_FETCH_NUM_RECORDS, 1)))
        return writes.restore(rule.status());
    const std::string name = channelName(c);
    rule.add(fetchCore(vi, name.c_str(), numSamples, TARVEXK47_VAL_FETCH_REAL64, data, timeout,
                       info, nullptr));
    return writes.restore(rule.status());
}

ViStatus cTarvexBasicImpl::renewMeasurementData(ViSession vi, std::uint32_t c,
                                                const tChannelMeasurementRecord& key,
                                                bool cacheInvalid, MeasurementFetchState& state,
                                                bool fetchData, ViReal64 timeout, ViReal64 rate) {
    tChannelMeasurementRecord& stored = channelMeasurementRecords[c];
    if (!measLibs[c]->hasNewData() && stored == key && !cacheInvalid && acquisitionStillValid(vi))
        return VI_SUCCESS;
    if (!fetchData) {
        // A size query answers what the fetch would: a channel that is not enabled
        // has no record to size, however long its placeholder would be.
        ViBoolean enabled = VI_FALSE;
        const ViStatus read = Ivi_GetAttributeViBoolean(vi, channelName(c).c_str(),
                                                        TARVEX_ATTR_CHANNEL_ENABLED, 0, &enabled);
        if (read < 0)
            return read;
        if (enabled == VI_FALSE)
            return errorWithMessage(vi, kErrorChannelNotEnabled, kMessageChannelNotEnabled);
    }
    measArray& samples = *measArrays[c];
    const std::uint32_t n = static_cast<std::uint32_t>(key.sampleCount);
    if (samples.allocate(n) != 0)
        return recordError(vi, kErrorOutOfMemory);
    if (!fetchData) {
        // A placeholder of the record's length for size queries. The data are
        // gone, so the stored key no longer names what the array holds, and the
        // libraries take the placeholder as their input, which is no record:
        // the size is its own through the processing steps, not that of the
        // record held before.
        if (n > 0)
            std::memset(samples.data, 0xFF, n * sizeof(double));
        samples.count = n;
        samples.initialX = 0.0;
        samples.xIncrement = 1.0 / rate;
        stored.channelIndex = -1;
        measLibs[c]->markRecord(kMeasNoRecord);
        measLibs[c + channelCount]->markRecord(kMeasNoRecord);
        return VI_SUCCESS;
    }
    // The device fetches one record: the number of records is 1 for the fetch
    // and as it was on every way out of it. A measurement served from the
    // data the channel holds leaves it alone. Until the fetch completes the
    // array holds no record.
    stored = key;
    measLibs[c]->markRecord(kMeasNoRecord);
    measLibs[c + channelCount]->markRecord(kMeasNoRecord);
    WaveformInfo info{};
    StatusRule rule;
    if (!rule.add(
            fetchMeasurementRecord(vi, c, key.sampleCount, samples.data, timeout, &info, state)))
        return rule.status();
    // Never more than the buffer holds.
    samples.count = info.actualSamples < 0 ? 0u
                    : static_cast<std::uint32_t>(info.actualSamples) > n
                        ? n
                        : static_cast<std::uint32_t>(info.actualSamples);
    samples.initialX = info.relativeInitialX;
    samples.xIncrement = info.xIncrement;
    // Named by its number in the acquisition, the record counts once for the
    // steps that carry state, however often and in whatever order it is
    // fetched again. Marked after the fetch: one that finds the device's
    // data renewed starts a new acquisition for every library.
    measLibs[c]->markRecord(key.recordNumber);
    measLibs[c + channelCount]->markRecord(key.recordNumber);
    return rule.status();
}

ViStatus cTarvexBasicImpl::prepareFetchRecords(ViSession vi, ViInt32 channelIndex,
                                               ViInt32 measFunction, ViBoolean fetchData,
                                               ViReal64 timeout) {
    StatusRule rule;
    ViInt64 recordNumber = 0;
    if (!rule.add(
            readFetchSetting(vi, attributeHandler, TARVEX_ATTR_FETCH_RECORD_NUMBER, &recordNumber)))
        return rule.status();
    MeasurementFetchState state;
    rule.add(prepareFetchRecord(vi, channelIndex, recordNumber, measFunction, fetchData, timeout,
                                state));
    return rule.status();
}

ViStatus cTarvexBasicImpl::prepareFetchRecord(ViSession vi, ViInt32 channelIndex,
                                              ViInt64 recordNumber, ViInt32 measFunction,
                                              ViBoolean fetchData, ViReal64 timeout,
                                              MeasurementFetchState& state) {
    StatusRule rule;
    ViInt64 offset = 0, samples = 0;
    ViInt32 relativeTo = 0;
    if (!rule.add(readFetchSetting(vi, attributeHandler, TARVEX_ATTR_FETCH_OFFSET, &offset)) ||
        !rule.add(
            Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_FETCH_RELATIVE_TO, 0, &relativeTo)))
        return rule.status();
    if (relativeTo == kFetchRelativeToReadPointer || relativeTo == kFetchRelativeToNow)
        return recordError(vi, kErrorMeasRelativeTo);
    if (!rule.add(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES, 0, &samples)))
        return rule.status();
    if (samples < 0) {
        ViInt32 length = 0;
        if (!rule.add(actualRecordLength(vi, &length)))
            return rule.status();
        samples = length;
    }
    // The fetch and the sample buffer count in 32 bits.
    if (samples < 0 || samples > std::numeric_limits<ViInt32>::max())
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    // Read as sampleRate() reads it, without taking the session lock once
    // more: the measurement's caller holds it.
    ViReal64 rate = kDefaultSampleRate;
    if (!recordedStep(
            rule, vi,
            Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_SAMPLE_RATE, 0, &rate)))
        return rule.status();
    if (!(rate > 0.0))
        rate = kDefaultSampleRate;

    if (channelIndex < 0)
        return recordError(vi, kErrorChannelIndex);
    const auto c = static_cast<std::uint32_t>(channelIndex);
    const ViStatus created = createMeasurementObjects();
    if (!recordedStep(rule, vi, created))
        return rule.status();
    if (c >= channelCount)
        return recordError(vi, kErrorChannelIndex);
    tChannelMeasurementRecord key{channelIndex, recordNumber, relativeTo, offset,
                                  static_cast<std::int32_t>(samples)};
    ViBoolean cacheInvalid = VI_FALSE;
    if (!rule.add(loadChannelSettings(vi, channelName(c).c_str(), c)) ||
        !rule.add(Ivi_GetAttributeViBoolean(vi, VI_NULL, TARVEX_ATTR_FETCH_CACHE_INVALID, 0,
                                            &cacheInvalid)))
        return rule.status();
    // The flag holds until the next fetch, which takes it instead of reading it.
    state.cacheFlagKnown = true;
    state.cacheInvalid = cacheInvalid != VI_FALSE;
    const ViStatus renewed =
        renewMeasurementData(vi, c, key, cacheInvalid, state, fetchData, timeout, rate);
    if (!rule.add(renewed))
        return rule.status();

    // The reference channel, when the measurement or a processing step reads it.
    const std::int32_t o = referenceChannelOf(c);
    if (o < 0 || static_cast<std::uint32_t>(o) == c)
        return rule.status();
    const auto other = static_cast<std::uint32_t>(o);
    const bool readsReference =
        isTwoChannel(measFunction) || measLibs[c]->isBusy() || measLibs[other]->isBusy();
    key.channelIndex = o;
    if (!readsReference)
        return rule.status();
    if (!rule.add(loadChannelSettings(vi, channelName(other).c_str(), other)))
        return rule.status();
    const ViStatus otherRenewed =
        renewMeasurementData(vi, other, key, cacheInvalid, state, fetchData, timeout, rate);
    rule.add(otherRenewed);
    return rule.status();
}

ViStatus cTarvexBasicImpl::checkNotDDCAcquisition(ViSession vi) {
    ViInt32 type = 0;
    const ViStatus status =
        Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_ACQUISITION_TYPE, 0, &type);
    if (status >= 0 && type == kAcquisitionTypeDDC)
        return errorWithMessage(vi, IVI_ERROR_FUNCTION_NOT_SUPPORTED, kMessageNotForDDC);
    return status;
}

// ---- measurement fetches ------------------------------------------------------

namespace {

// Parses the list, refuses a DDC acquisition and reads the records and
// waveforms to measure.
ViStatus planWaveforms(cTarvexBasicImpl& session, ViSession vi, ViConstString list,
                       ViInt64 firstRecord, WaveformPlan& plan) {
    StatusRule rule;
    plan.firstRecord = firstRecord;
    if (!rule.add(parseChannels(session, vi, list, plan.channels)) ||
        !rule.add(session.checkNotDDCAcquisition(vi)) ||
        !rule.add(readFetchSetting(vi, session.knownAttributeHandler(),
                                   TARVEX_ATTR_FETCH_NUM_RECORDS, &plan.records)) ||
        !rule.add(session.actualNumWfms(vi, list, &plan.waveforms)))
        return rule.status();
    if (plan.records < 0) {
        ViInt64 acquired = 0;
        if (!rule.add(
                Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_HORZ_NUM_RECORDS, 0, &acquired)))
            return rule.status();
        plan.records = acquired - firstRecord;
    }
    return rule.status();
}

} // namespace

ViStatus cTarvexBasicImpl::fetchMeasurement(ViSession vi, ViConstString channelList,
                                            ViReal64 timeout, ViInt32 measFunction,
                                            ViReal64 results[]) {
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    const ViStatus kept = writes.keep(TARVEX_ATTR_FETCH_RECORD_NUMBER);
    if (kept < 0)
        return kept;
    WaveformPlan plan;
    auto body = [&]() -> ViStatus {
        StatusRule rule;
        if (!rule.add(checkScalarFunction(vi, measFunction, channelCount)) ||
            !rule.add(checkFetchTimeout(vi, timeout)))
            return rule.status();
        rule.add(kept);
        if (!rule.add(planWaveforms(*this, vi, channelList,
                                    writes.before(TARVEX_ATTR_FETCH_RECORD_NUMBER), plan)))
            return rule.status();
        MeasurementFetchState fetches = fetchStateAfter(plan);
        std::uint32_t code = 0;
        bool inLoop = false;
        rule.add(forEachWaveform(
            vi, writes, plan, false, code, inLoop,
            [&](std::uint32_t c, ViInt32 j, ViInt64 record) -> ViStatus {
                const ViStatus prepared = prepareFetchRecord(
                    vi, static_cast<ViInt32>(c), record, measFunction, VI_TRUE, timeout, fetches);
                if (prepared >= 0)
                    code = measLibs[c]->measure(static_cast<std::uint32_t>(measFunction),
                                                results ? &results[j] : nullptr);
                return prepared;
            }));
        if (!rule.failed() && code != 0)
            return reportMeasurementCode(vi, code);
        return rule.status();
    };
    const ViStatus result = body();
    return plan.moved ? writes.restore(result) : result;
}

ViStatus cTarvexBasicImpl::fetchMeasurementStats(ViSession vi, ViConstString channelList,
                                                 ViReal64 timeout, ViInt32 measFunction,
                                                 ViReal64 results[], ViReal64 means[],
                                                 ViReal64 stdevs[], ViReal64 mins[],
                                                 ViReal64 maxs[], ViInt32 counts[]) {
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    if (!rule.add(writes.keep(TARVEX_ATTR_FETCH_RECORD_NUMBER)))
        return rule.status();
    const ViInt64 first = writes.before(TARVEX_ATTR_FETCH_RECORD_NUMBER);
    if (static_cast<ViUInt32>(measFunction) > static_cast<ViUInt32>(kFirstArrayFunction))
        return errorWithMessage(vi, kErrorMeasFunction, kMessageMeasFunction);
    if (!rule.add(checkFetchTimeout(vi, timeout)))
        return rule.status();
    WaveformPlan plan;
    if (!rule.add(planWaveforms(*this, vi, channelList, first, plan)))
        return rule.status();
    MeasurementFetchState fetches = fetchStateAfter(plan);
    auto at = [](auto* array, ViInt32 j) { return array ? &array[j] : nullptr; };
    std::uint32_t code = 0;
    bool inLoop = false;
    rule.add(forEachWaveform(
        vi, writes, plan, false, code, inLoop,
        [&](std::uint32_t c, ViInt32 j, ViInt64 record) -> ViStatus {
            const ViStatus prepared = prepareFetchRecord(vi, static_cast<ViInt32>(c), record,
                                                         measFunction, VI_TRUE, timeout, fetches);
            if (prepared >= 0)
                code = measLibs[c]->measureStatistics(static_cast<std::uint32_t>(measFunction),
                                                      at(results, j), at(means, j), at(stdevs, j),
                                                      at(mins, j), at(maxs, j), at(counts, j));
            return prepared;
        }));
    // The record number the loop moved is written back, also after a refusal.
    const ViStatus result =
        !rule.failed() && code != 0 ? reportMeasurementCode(vi, code) : rule.status();
    return plan.moved ? writes.restore(result) : result;
}

ViStatus cTarvexBasicImpl::fetchArrayMeasurement(ViSession vi, ViConstString channelList,
                                                 ViReal64 timeout, ViInt32 arrayMeasFunction,
                                                 ViInt32 capacity, ViReal64 buffer[],
                                                 WaveformInfo* waveformInfo) {
    if (!isArrayFunction(arrayMeasFunction))
        return errorWithMessage(vi, kErrorMeasFunction, kMessageMeasFunction);
    if (isTwoChannel(arrayMeasFunction) && channelCount < 2)
        return recordError(vi, kErrorMeasFunction);
    // The records are written per waveform and the buffer is cut per capacity.
    if (!waveformInfo)
        return recordError(vi, kErrorNullPointer);
    if (capacity < 0)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNegativeCapacity);
    StatusRule rule;
    if (!rule.add(checkFetchTimeout(vi, timeout)))
        return rule.status();
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    if (!rule.add(writes.keep(TARVEX_ATTR_FETCH_RECORD_NUMBER)))
        return rule.status();
    WaveformPlan plan;
    if (!rule.add(planWaveforms(*this, vi, channelList,
                                writes.before(TARVEX_ATTR_FETCH_RECORD_NUMBER), plan)))
        return rule.status();
    // Without it the records are placeholders of their length: a size query
    // computes nothing.
    const bool fetchData = timeout != 0.0 || capacity != 0 || buffer != nullptr;
    MeasurementFetchState fetches = fetchStateAfter(plan);
    const auto perWaveform = static_cast<std::size_t>(capacity);
    std::uint32_t code = 0;
    bool inLoop = false;
    rule.add(forEachWaveform(
        vi, writes, plan, true, code, inLoop,
        [&](std::uint32_t c, ViInt32 j, ViInt64 record) -> ViStatus {
            const ViStatus prepared =
                prepareFetchRecord(vi, static_cast<ViInt32>(c), record, arrayMeasFunction,
                                   fetchData, timeout, fetches);
            if (prepared < 0)
                return prepared;
            WaveformInfo& info = waveformInfo[j];
            std::uint32_t actual = 0;
            code = measLibs[c]->measureArray(
                static_cast<std::uint32_t>(arrayMeasFunction), static_cast<std::uint32_t>(capacity),
                buffer ? buffer + static_cast<std::size_t>(j) * perWaveform : nullptr, &actual,
                &info.relativeInitialX, &info.xIncrement);
            // A size the 32-bit count cannot carry (a size query of a long
            // interpolation) is refused rather than wrapped.
            if (code == 0 &&
                actual > static_cast<std::uint32_t>(std::numeric_limits<ViInt32>::max()))
                return recordError(vi, IVI_ERROR_INVALID_VALUE);
            info.actualSamples = static_cast<ViInt32>(actual);
            info.absoluteInitialX = 0.0;
            info.offset = 0.0;
            info.gain = 0.0;
            return prepared;
        }));
    const ViStatus result =
        !rule.failed() && code != 0 ? reportMeasurementCode(vi, code) : rule.status();
    return plan.moved ? writes.restore(result) : result;
}

ViStatus cTarvexBasicImpl::actualMeasWfmSize(ViSession vi, ViInt32 arrayMeasFunction,
                                             ViInt32* measWaveformSize) {
    if (!measWaveformSize)
        return recordError(vi, kErrorNullPointer);
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    const ViStatus kept = writes.keep(TARVEX_ATTR_FETCH_NUM_RECORDS);
    if (kept < 0)
        return kept;
    ViStatus result = writes.write(TARVEX_ATTR_FETCH_NUM_RECORDS, 1);
    if (result >= 0) {
        result = VI_SUCCESS;
        for (std::uint32_t i = 0; i < channelCount; ++i) {
            WaveformInfo info{};
            const KeptErrorInfo errors(vi);
            const ViStatus status = fetchArrayMeasurement(vi, channelName(i).c_str(), 0.0,
                                                          arrayMeasFunction, 0, nullptr, &info);
            *measWaveformSize = info.actualSamples;
            // A channel that is not enabled leaves the answer to the next one, and
            // no error behind; a failure is the answer, never hidden behind another
            // channel's size.
            if (status == kErrorChannelNotEnabled) {
                errors.restore();
                continue;
            }
            result = status;
            break;
        }
    }
    return writes.restore(result);
}

// ---- the reads -------------------------------------------------------------------

ViStatus cTarvexBasicImpl::checkMeasurementRead(ViSession vi, ViConstString channelList,
                                                ViReal64 timeout, ViInt32 measFunction,
                                                const ViReal64* results) {
    StatusRule rule;
    if (!rule.add(checkReadTimeout(vi, timeout)))
        return rule.status();
    if (tRepCapParser::isBlank(channelList))
        return errorWithMessage(vi, kErrorNoChannel, kMessageNoChannel);
    if (!rule.add(checkScalarFunction(vi, measFunction, channelCount)))
        return rule.status();
    if (results == nullptr)
        return reportMeasurementCode(vi, measCode::kNullPointer);
    ViInt64 samples = 0;
    if (!rule.add(checkNotDDCAcquisition(vi)) || !rule.add(checkMeasurementFetch(vi)) ||
        !rule.add(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES, 0, &samples)))
        return rule.status();
    if (samples > std::numeric_limits<ViInt32>::max())
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    // The processed waveform is neither checked nor looked up.
    const auto function = static_cast<std::uint32_t>(measFunction);
    if (function == measId::kPreprocessed)
        return rule.status();
    // The measurement checks the settings of its channel, then looks the
    // function up. (A list the parser refuses is refused by the enabling,
    // which changes nothing then.)
    std::vector<std::uint32_t> indices;
    if (parseChannelsQuietly(vi, channelList, indices))
        for (const std::uint32_t c : indices)
            if (c < channelCount && !rule.add(checkMeasurementSettings(vi, c)))
                return rule.status();
    if (!measRegistry::files(function))
        return reportMeasurementCode(vi, measCode::kUnknownMeasurement);
    return rule.status();
}

ViStatus cTarvexBasicImpl::checkMeasurementSettings(ViSession vi, std::uint32_t c) {
    StatusRule rule;
    if (!recordedStep(rule, vi, createMeasurementObjects()) ||
        !rule.add(loadChannelAttributes(vi, channelName(c).c_str(), c)))
        return rule.status();
    if (const std::uint32_t code = loadedMeasurementSettings[c].settings.validate())
        return reportMeasurementCode(vi, code);
    return rule.status();
}

ViStatus cTarvexBasicImpl::checkMeasurementFetch(ViSession vi) {
    StatusRule rule;
    ViInt32 relativeTo = 0;
    if (!rule.add(
            Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_FETCH_RELATIVE_TO, 0, &relativeTo)))
        return rule.status();
    if (relativeTo == kFetchRelativeToReadPointer || relativeTo == kFetchRelativeToNow)
        return recordError(vi, kErrorMeasRelativeTo);
    rule.add(checkFetchSettings(vi));
    return rule.status();
}

// ---- the single-value and class wrappers -----------------------------------------

namespace {

// The first null pointer of (pointer, message) pairs, reported; else 0.
ViStatus refuseNull(ViSession vi,
                    std::initializer_list<std::pair<const void*, std::int32_t>> outputs) {
    for (const auto& [pointer, message] : outputs)
        if (!pointer)
            return errorWithMessage(vi, kErrorNullPointer, message);
    return VI_SUCCESS;
}

// The record and one record, which stay set once the operation succeeds, as
// the measurement's own values, unmarked (writes.leave); a refusal writes
// back what it found.
ViStatus setRecordAndOne(FetchAttributeWrites& writes, ViInt32 recordNumber) {
    StatusRule rule;
    rule.add(writes.set(TARVEX_ATTR_FETCH_RECORD_NUMBER, recordNumber)) &&
        rule.add(writes.set(TARVEX_ATTR_FETCH_NUM_RECORDS, 1));
    return rule.status();
}

} // namespace

ViStatus cTarvexBasicImpl::gxSingleFetchMeasurement(ViSession vi, ViConstString channel,
                                                    ViReal64 timeout, ViInt32 measFunction,
                                                    ViReal64* result) {
    StatusRule rule;
    rule.add(refuseNull(vi, {{result, kMessageNullResult}})) &&
        rule.add(singleWaveform(vi, channel)) &&
        rule.add(fetchMeasurement(vi, channel, timeout, measFunction, result));
    return rule.status();
}

ViStatus cTarvexBasicImpl::gxSingleReadMeasurement(ViSession vi, ViConstString channel,
                                                   ViReal64 timeout, ViInt32 measFunction,
                                                   ViReal64* result) {
    StatusRule rule;
    rule.add(refuseNull(vi, {{result, kMessageNullResult}})) &&
        rule.add(singleWaveform(vi, channel)) &&
        rule.add(readMeasurement(vi, channel, timeout, measFunction, result));
    return rule.status();
}

ViStatus cTarvexBasicImpl::gxSingleFetchMeasurementStats(ViSession vi, ViConstString channel,
                                                         ViReal64 timeout, ViInt32 measFunction,
                                                         ViReal64* result, ViReal64* mean,
                                                         ViReal64* stdev, ViReal64* min,
                                                         ViReal64* max, ViInt32* count) {
    StatusRule rule;
    rule.add(refuseNull(vi, {{result, kMessageNullResult},
                             {mean, kMessageNullMean},
                             {stdev, kMessageNullStdev},
                             {min, kMessageNullMinimum},
                             {max, kMessageNullMaximum},
                             {count, kMessageNullCount}})) &&
        rule.add(singleWaveform(vi, channel)) &&
        rule.add(fetchMeasurementStats(vi, channel, timeout, measFunction, result, mean, stdev, min,
                                       max, count));
    return rule.status();
}

namespace {

ViStatus refuseNullArrayOutputs(ViSession vi, const void* actualSamples,
                                const void* absoluteInitialX, const void* relativeInitialX,
                                const void* xIncrement, const void* gain, const void* offset,
                                const void* buffer) {
    return refuseNull(vi, {{actualSamples, kMessageNullActualSamples},
                           {absoluteInitialX, kMessageNullAbsoluteInitialX},
                           {relativeInitialX, kMessageNullRelativeInitialX},
                           {xIncrement, kMessageNullXIncrement},
                           {gain, kMessageNullGain},
                           {offset, kMessageNullOffset},
                           {buffer, kMessageNullData}});
}

} // namespace

ViStatus cTarvexBasicImpl::gxGenericFetchArrayMeasurement(
    ViSession vi, ViConstString channel, ViReal64 timeout, ViInt32 arrayMeasFunction,
    ViInt32 capacity, ViInt32* actualSamples, ViReal64* absoluteInitialX,
    ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset,
    ViReal64 buffer[]) {
    StatusRule rule;
    if (!rule.add(refuseNullArrayOutputs(vi, actualSamples, absoluteInitialX, relativeInitialX,
                                         xIncrement, gain, offset, buffer)))
        return rule.status();
    *actualSamples = 0;
    WaveformInfo info{};
    if (!rule.add(singleWaveform(vi, channel)) ||
        !rule.add(fetchArrayMeasurement(vi, channel, timeout, arrayMeasFunction, capacity, buffer,
                                        &info)))
        return rule.status();
    *actualSamples = info.actualSamples;
    *absoluteInitialX = info.absoluteInitialX;
    *relativeInitialX = info.relativeInitialX;
    *xIncrement = info.xIncrement;
    *gain = info.gain;
    *offset = info.offset;
    return rule.status();
}

ViStatus cTarvexBasicImpl::gxGenericMultiFetchArrayMeasurement(
    ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 arrayMeasFunction,
    ViInt32 capacity, ViInt32 actualSamples[], ViReal64 absoluteInitialX[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[],
    ViReal64 buffer[]) {
    StatusRule rule;
    ViInt32 waveforms = 0;
    if (!rule.add(actualNumWfms(vi, channelList, &waveforms)))
        return rule.status();
    std::vector<WaveformInfo> records;
    try {
        records.resize(waveforms > 0 ? static_cast<std::size_t>(waveforms) : 1u);
    } catch (...) {
        return recordError(vi, kErrorOutOfMemory);
    }
    if (!rule.add(refuseNullArrayOutputs(vi, actualSamples, absoluteInitialX, relativeInitialX,
                                         xIncrement, gain, offset, buffer)))
        return rule.status();
    if (capacity < 0)
        return errorWithMessage(vi, kErrorNullPointer, kMessageNegativeCapacity);
    if (!rule.add(fetchArrayMeasurement(vi, channelList, timeout, arrayMeasFunction, capacity,
                                        buffer, records.data())))
        return rule.status();
    for (ViInt32 i = 0; i < waveforms; ++i) {
        actualSamples[i] = records[i].actualSamples;
        absoluteInitialX[i] = records[i].absoluteInitialX;
        relativeInitialX[i] = records[i].relativeInitialX;
        xIncrement[i] = records[i].xIncrement;
        gain[i] = records[i].gain;
        offset[i] = records[i].offset;
    }
    return rule.status();
}

ViStatus cTarvexBasicImpl::fetchWaveformMeasurement(ViSession vi, ViConstString channel,
                                                    ViInt32 measFunction, ViReal64* result) {
    StatusRule rule;
    rule.add(singleWaveform(vi, channel)) &&
        rule.add(fetchMultiWaveformMeasurement(vi, channel, 0, measFunction, result));
    return rule.status();
}

ViStatus cTarvexBasicImpl::fetchMultiWaveformMeasurement(ViSession vi, ViConstString channelList,
                                                         ViInt32 recordNumber, ViInt32 measFunction,
                                                         ViReal64 results[]) {
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    rule.add(setRecordAndOne(writes, recordNumber)) &&
        rule.add(fetchMeasurement(vi, channelList, 0.0, measFunction, results));
    return writes.leave(rule.status());
}

ViStatus cTarvexBasicImpl::readWaveformMeasurement(ViSession vi, ViConstString channel,
                                                   ViInt32 measFunction,
                                                   ViInt32 maxTimeMilliseconds, ViReal64* result) {
    StatusRule rule;
    const ViReal64 timeout = tarvexcommon::timeLimitSeconds(maxTimeMilliseconds);
    // One waveform only: the result is a single value. Each channel listed
    // gives one waveform per record at least: a list of several is refused
    // before the read enables a channel or starts an acquisition. The
    // records of one channel are counted once its channel is enabled: the
    // device verifies them with the channels the acquisition will have.
    const auto oneChannel = [&] {
        return namesSeveralChannels(vi, channel) ? recordError(vi, kErrorSingleWaveformOnly)
                                                 : VI_SUCCESS;
    };
    // The checks load the channel's settings, which may write its other
    // channel: a refusal there puts it back too.
    rule.add(keepingSettings(vi, [&] {
        StatusRule read;
        read.add(checkMeasurementRead(vi, channel, timeout, measFunction, result)) &&
            read.add(oneChannel()) &&
            read.add(startRead(vi, channel, [&] { return singleWaveform(vi, channel); })) &&
            read.add(fetchMeasurement(vi, channel, timeout, measFunction, result));
        return read.status();
    }));
    return rule.status();
}

ViStatus cTarvexBasicImpl::readMeasurement(ViSession vi, ViConstString channelList,
                                           ViReal64 timeout, ViInt32 measFunction,
                                           ViReal64 results[]) {
    StatusRule rule;
    rule.add(keepingSettings(vi, [&] {
        StatusRule read;
        read.add(checkMeasurementRead(vi, channelList, timeout, measFunction, results)) &&
            read.add(startRead(vi, channelList)) &&
            read.add(fetchMeasurement(vi, channelList, timeout, measFunction, results));
        return read.status();
    }));
    return rule.status();
}

ViStatus cTarvexBasicImpl::fetchWaveformMeasurementStats(ViSession vi, ViConstString channel,
                                                         ViInt32 recordNumber, ViInt32 measFunction,
                                                         ViReal64* result, ViReal64* mean,
                                                         ViReal64* stdev, ViReal64* min,
                                                         ViReal64* max, ViInt32* count) {
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    // The outputs are single values: one waveform only.
    if (rule.add(setRecordAndOne(writes, recordNumber)) && rule.add(singleWaveform(vi, channel))) {
        const ViStatus status = fetchMeasurementStats(vi, channel, 0.0, measFunction, result, mean,
                                                      stdev, min, max, count);
        recordedStep(rule, vi, status);
    }
    return writes.leave(rule.status());
}

ViStatus cTarvexBasicImpl::fetchWaveformMeasurementArray(ViSession vi, ViConstString channel,
                                                         ViInt32 recordNumber,
                                                         ViInt32 arrayMeasFunction,
                                                         ViInt32 capacity, ViReal64 buffer[],
                                                         ViInt32* actualSamples, ViReal64* initialX,
                                                         ViReal64* xIncrement) {
    StatusRule rule;
    FetchAttributeWrites writes(vi, attributeHandler, fetchSettingsAside());
    // The outputs and the scratch values are single values: one waveform only.
    if (rule.add(setRecordAndOne(writes, recordNumber)) && rule.add(singleWaveform(vi, channel))) {
        ViReal64 absoluteInitialX = 0.0, gain = 0.0, offset = 0.0;
        rule.add(gxGenericMultiFetchArrayMeasurement(vi, channel, 0.0, arrayMeasFunction, capacity,
                                                     actualSamples, &absoluteInitialX, initialX,
                                                     xIncrement, &gain, &offset, buffer));
    }
    return writes.leave(rule.status());
}

// ---- processing steps and statistics ----------------------------------------------

ViStatus cTarvexBasicImpl::addWaveformProcessing(ViSession vi, ViConstString channelList,
                                                 ViInt32 arrayMeasFunction) {
    if (!isArrayFunction(arrayMeasFunction) ||
        (isTwoChannel(arrayMeasFunction) && channelCount < 2))
        return recordError(vi, kErrorMeasFunction);
    // A step no measurement is filed under could never run: every later
    // measurement of the channel would fail. Refused as the reads refuse it.
    if (!measRegistry::files(static_cast<std::uint32_t>(arrayMeasFunction)))
        return reportMeasurementCode(vi, measCode::kUnknownMeasurement);
    StatusRule rule;
    if (!recordedStep(rule, vi, createMeasurementObjects()))
        return rule.status();
    std::vector<std::uint32_t> indices;
    std::vector<std::string> names;
    if (!rule.add(parseChannels(*this, vi, channelList, indices, &names)))
        return rule.status();
    const auto function = static_cast<std::uint32_t>(arrayMeasFunction);
    // A refused call takes back the steps it added: a later measurement of a
    // channel that kept one would measure something else. (A check before
    // adding would have to count the steps the call adds itself: a channel
    // may refuse a two-channel step only because another took one.) The
    // libraries ask for new data only once every step is taken: a refused
    // call leaves the record they hold, and the statistics that counted it,
    // as they were.
    std::vector<std::pair<std::uint32_t, measLib::ChainMark>> marks;
    try {
        marks.reserve(2 * indices.size());
    } catch (...) {
        return recordError(vi, currentExceptionStatus());
    }
    const auto takeBack = [&] {
        for (auto it = marks.rbegin(); it != marks.rend(); ++it)
            measLibs[it->first]->takeBackSteps(it->second);
    };
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < indices.size() && i < names.size(); ++i) {
        const std::uint32_t c = indices[i];
        if (c >= channelCount) {
            takeBack();
            return recordError(vi, kErrorChannelIndex);
        }
        if (!recordedStep(rule, vi, loadMeasurementSettings(vi, names[i].c_str()))) {
            takeBack();
            return rule.status();
        }
        std::uint32_t results[2] = {};
        for (const std::uint32_t lib : {c, c + channelCount}) {
            marks.emplace_back(lib, measLibs[lib]->chainMark());
            results[lib == c ? 0 : 1] = measLibs[lib]->addProcessingStep(function);
        }
        // The first refusal is the one reported.
        if (code == 0)
            code = results[0] != 0 ? results[0] : results[1];
    }
    if (code != 0) {
        takeBack();
        return reportMeasurementCode(vi, code);
    }
    for (const auto& taken : marks)
        measLibs[taken.first]->markStepsChanged();
    return rule.status();
}

ViStatus cTarvexBasicImpl::clearWaveformProcessing(ViSession vi, ViConstString channelList) {
    StatusRule rule;
    if (!recordedStep(rule, vi, createMeasurementObjects()))
        return rule.status();
    std::vector<std::uint32_t> indices;
    if (!rule.add(parseChannels(*this, vi, channelList, indices)))
        return rule.status();
    for (std::uint32_t c : indices) {
        if (c >= channelCount)
            return recordError(vi, kErrorChannelIndex);
        for (measLib* lib : {measLibs[c], measLibs[c + channelCount]})
            lib->clearProcessingSteps();
        for (measLib* lib : {measLibs[c], measLibs[c + channelCount]})
            lib->markStepsChanged();
    }
    return rule.status();
}

ViStatus cTarvexBasicImpl::clearWaveformMeasurementStats(ViSession vi, ViConstString channelList,
                                                         ViInt32 measFunction) {
    StatusRule rule;
    if (!recordedStep(rule, vi, createMeasurementObjects()))
        return rule.status();
    std::vector<std::uint32_t> indices;
    if (!rule.add(parseChannels(*this, vi, channelList, indices)))
        return rule.status();
    std::uint32_t code = 0;
    for (std::uint32_t c : indices) {
        if (c >= channelCount)
            return recordError(vi, kErrorChannelIndex);
        const auto function = static_cast<std::uint32_t>(measFunction);
        measLibs[c]->clearStatistics(function);
        code = measLibs[c + channelCount]->clearStatistics(function);
    }
    if (code != 0)
        return reportMeasurementCode(vi, code);
    return rule.status();
}

// ---- the measurement attributes ------------------------------------------------------

ViStatus cTarvexBasicImpl::addMeasurementAttributes(ViSession vi) {
    StatusRule rule;
    for (const MeasurementAttribute& attribute : measurementAttributes()) {
        const ViConstString repCap = attribute.composite ? nullptr : "Channel";
        ViStatus status = VI_SUCCESS;
        if (attribute.type == IVI_VAL_STRING) {
            auto* object = new (std::nothrow) tAPIAttributeString(vi, attribute.id, repCap);
            status = addAttributeObject(vi, object);
            if (status >= 0)
                status = mergeWriteBack(
                    status, object->addWithDefault(attribute.name, attribute.defaultText, nullptr,
                                                   writeCallbackMeasurementText));
            if (status >= 0 && attribute.id == TARVEX_ATTR_MEAS_OTHER_CHANNEL)
                status = mergeWriteBack(status, Ivi_SetAttrCheckCallbackViString(
                                                    vi, attribute.id, checkCallbackOtherChannel));
        } else if (attribute.type == IVI_VAL_INT32) {
            auto* object = new (std::nothrow) tAPIAttributeI32(vi, attribute.id, repCap);
            status = addAttributeObject(vi, object);
            RangeTableExtras extras;
            if (attribute.id == TARVEX_ATTR_MEAS_REF_LEVEL_UNITS)
                extras.rangeTable = refLevelUnitsRangeTable();
            if (attribute.id == TARVEX_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE ||
                attribute.id == TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE ||
                attribute.id == TARVEX_ATTR_MEAS_TIME_HISTOGRAM_SIZE)
                extras.rangeTable = histogramSizeRangeTable();
            if (status >= 0)
                status = mergeWriteBack(
                    status, object->addWithDefault(attribute.name,
                                                   static_cast<ViInt32>(attribute.defaultValue),
                                                   nullptr, writeCallbackMeasurementInt, extras));
        } else if (attribute.composite) {
            auto* object = new (std::nothrow) tAPIAttributeComposite(vi, attribute.id, nullptr);
            status = addAttributeObject(vi, object);
            if (status >= 0)
                status = mergeWriteBack(
                    status, object->addWithDefault(attribute.name, attribute.defaultValue, nullptr,
                                                   writeCallbackReferenceLevel));
        } else {
            auto* object = new (std::nothrow) tAPIAttributeR64(vi, attribute.id, repCap);
            status = addAttributeObject(vi, object);
            if (status >= 0)
                status = mergeWriteBack(
                    status, object->addWithDefault(attribute.name, attribute.defaultValue, nullptr,
                                                   writeCallbackMeasurementReal));
        }
        if (!rule.add(status))
            break;
    }
    return rule.status();
}

} // namespace tarvexcommon
