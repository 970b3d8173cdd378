// Generic vertical, horizontal, clock, acquisition and trigger configuration:
// each operation turns its arguments into a fixed sequence of attribute
// writes; range checks and coercion are the attributes' business.
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/measurementAttributes.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexCommon/scopeAttributes.h"
#include "TarvexK47.h"

namespace tarvexcommon {

namespace {

constexpr const char* kNoSource = "VAL_NO_SOURCE";
constexpr const char* kImmediate = "VAL_IMMEDIATE";
constexpr const char* kSoftwareTrigger = "VAL_SW_TRIG_FUNC";
constexpr const char* kExternal = "VAL_EXTERNAL";

constexpr ViInt32 kTriggerEdge = 1;
constexpr ViInt32 kTriggerWidth = 2;
constexpr ViInt32 kTriggerRunt = 3;
constexpr ViInt32 kTriggerGlitch = 4;
constexpr ViInt32 kTriggerVideo = 5;
constexpr ViInt32 kTriggerImmediate = 6;
constexpr ViInt32 kTriggerHysteresis = 1001;
constexpr ViInt32 kTriggerDigital = 1002;
constexpr ViInt32 kTriggerWindow = 1003;
constexpr ViInt32 kTriggerSoftware = 1004;

constexpr ViInt32 kFetchRelativeToPretrigger = 477;
// Selector of the software trigger edge that sendSWTrigger fires.
constexpr ViInt32 kSoftwareTriggerSelector = 2;

bool equals(ViConstString text, const char* word) {
    return text && std::strcmp(text, word) == 0;
}

// Reports a step's status with a message as elaboration and the argument's
// position (0: none) as secondary error.
ViStatus report(ViSession vi, ViStatus status, std::int32_t message, ViInt32 position) {
    setErrorInfoWithMessage(vi, VI_FALSE, status, position ? Ivi_ParamPositionError(position) : 0,
                            message);
    return status;
}

// A sequence of steps in one of the two status styles. A step without a
// message reports nothing of its own; the session lock's status is such a
// step, so its warning counts as held.
class Steps {
public:
    enum Style {
        kDrop,         // warnings ignored, the result is 0 or the error
        kFirstWarning, // the first warning is reported and held
    };
    Steps(ViSession vi, Style style) noexcept : m_vi(vi), m_style(style) {}

    bool step(ViStatus status, std::int32_t message = 0, ViInt32 position = 0) noexcept {
        if (m_error < 0)
            return false;
        if (status < 0) {
            if (message)
                report(m_vi, status, message, position);
            m_error = status;
            return false;
        }
        if (status > 0 && m_style == kFirstWarning && m_held == 0) {
            if (message)
                report(m_vi, status, message, position);
            m_held = status;
        }
        return true;
    }
    // A step whose error or first warning goes to the error information
    // without elaboration.
    bool recordedStep(ViStatus status) noexcept {
        if (m_error >= 0 && (status < 0 || (status > 0 && m_held == 0)))
            recordError(m_vi, status);
        return step(status);
    }
    // Ends the sequence with an error reported with a message.
    ViStatus fail(ViStatus status, std::int32_t message, ViInt32 position = 0) noexcept {
        report(m_vi, status, message, position);
        m_error = status;
        return status;
    }
    ViStatus result() const noexcept {
        if (m_error < 0)
            return m_error;
        return m_style == kFirstWarning ? m_held : VI_SUCCESS;
    }

private:
    ViSession m_vi;
    Style m_style;
    ViStatus m_error = VI_SUCCESS;
    ViStatus m_held = VI_SUCCESS;
};

// The session lock held by the operations that take it once more.
class SessionLock {
public:
    explicit SessionLock(ViSession vi) noexcept
        : m_vi(vi), m_status(Ivi_LockSession(vi, VI_NULL)) {}
    ~SessionLock() { Ivi_UnlockSession(m_vi, VI_NULL); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ViStatus status() const noexcept { return m_status; }

private:
    ViSession m_vi;
    ViStatus m_status;
};

// The first part's error, else the second part's error, else the first
// part's warning, else the second part's status.
template <class Second> ViStatus chain(ViStatus first, Second&& second) {
    if (first < 0)
        return first;
    const ViStatus status = second();
    if (status < 0)
        return status;
    return first > 0 ? first : status;
}

ViStatus setInt32(ViSession vi, ViAttr attribute, ViInt32 value) {
    return Ivi_SetAttributeViInt32(vi, VI_NULL, attribute, 0, value);
}
ViStatus setInt64(ViSession vi, ViAttr attribute, ViInt64 value) {
    return Ivi_SetAttributeViInt64(vi, VI_NULL, attribute, 0, value);
}
ViStatus setReal64(ViSession vi, ViAttr attribute, ViReal64 value) {
    return Ivi_SetAttributeViReal64(vi, VI_NULL, attribute, 0, value);
}
ViStatus setString(ViSession vi, ViAttr attribute, ViConstString value) {
    return Ivi_SetAttributeViString(vi, VI_NULL, attribute, 0, value);
}
ViStatus setBoolean(ViSession vi, ViAttr attribute, ViBoolean value) {
    return Ivi_SetAttributeViBoolean(vi, VI_NULL, attribute, 0, value);
}

// Whether TERMINAL is one of the items of the comma-separated LIST (blanks
// around an item do not count).
bool listsTerminal(std::string_view list, std::string_view terminal) {
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        const std::size_t first = item.find_first_not_of(' ');
        item = first == std::string_view::npos
                   ? std::string_view()
                   : item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (item == terminal)
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

template <class T> ViStatus setDefault(ViSession vi, ViAttr attributeId, T value) noexcept {
    if (Ivi_AttributeWasSetByUser(vi, "", attributeId))
        return VI_SUCCESS;
    if constexpr (sizeof(T) == sizeof(ViInt64))
        return Ivi_SetAttributeViInt64(vi, VI_NULL, attributeId, IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                       value);
    else
        return Ivi_SetAttributeViInt32(vi, VI_NULL, attributeId, IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                       value);
}

} // namespace

ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt32 value) noexcept {
    return setDefault(vi, attributeId, value);
}

ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt64 value) noexcept {
    return setDefault(vi, attributeId, value);
}

ViStatus appendExportTerminal(ViSession vi, ViAttr attributeId, ViConstString terminal) noexcept {
    if (equals(terminal, kNoSource))
        return setString(vi, attributeId, kNoSource);
    qvhtl::String current;
    const ViStatus read = getAttributeString(vi, VI_NULL, attributeId, 1, current,
                                             TarvexK47_GetAttributeWithOptionsViString);
    if (read < 0)
        return read;
    const std::string_view text(current.c_str(), current.size());
    const std::string_view added(terminal ? terminal : "");
    if (listsTerminal(text, added))
        return read;
    ViStatus write;
    // An empty list is treated like "VAL_NO_SOURCE": a leading comma would
    // name an empty terminal.
    if (text == kNoSource || text.empty()) {
        write = setString(vi, attributeId, terminal);
    } else {
        std::string list;
        try {
            list.reserve(text.size() + 1 + added.size());
            list.append(text).append(",").append(added);
        } catch (const std::bad_alloc&) {
            return recordError(vi, kErrorOutOfMemory);
        }
        write = setString(vi, attributeId, list.c_str());
    }
    if (write < 0)
        return write;
    return read > 0 ? read : write;
}

// Vertical and channel.

ViStatus cTarvexBasicImpl::configureVertical(ViSession vi, ViConstString channelList,
                                             ViReal64 range, ViReal64 offset, ViInt32 coupling,
                                             ViReal64 probeAttenuation, ViBoolean enabled) {
    Steps steps(vi, Steps::kDrop);
    steps.step(setAttributeViBoolean(vi, channelList, TARVEX_ATTR_CHANNEL_ENABLED, enabled),
               kMessageChannelEnabled, 7) &&
        steps.step(
            setAttributeViReal64(vi, channelList, TARVEX_ATTR_PROBE_ATTENUATION, probeAttenuation),
            kMessageProbeAttenuation, 6) &&
        steps.step(setAttributeViReal64(vi, channelList, TARVEX_ATTR_VERTICAL_RANGE, range),
                   kMessageVerticalRange, 3) &&
        steps.step(setAttributeViReal64(vi, channelList, TARVEX_ATTR_VERTICAL_OFFSET, offset),
                   kMessageVerticalOffset, 4) &&
        steps.step(setAttributeViInt32(vi, channelList, TARVEX_ATTR_VERTICAL_COUPLING, coupling),
                   kMessageVerticalCoupling, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureChannel(ViSession vi, ViConstString channelList, ViReal64 range,
                                            ViReal64 offset, ViInt32 coupling,
                                            ViReal64 probeAttenuation, ViBoolean enabled) {
    return configureVertical(vi, channelList, range, offset, coupling, probeAttenuation, enabled);
}

ViStatus cTarvexBasicImpl::configureChanCharacteristics(ViSession vi, ViConstString channelList,
                                                        ViReal64 inputImpedance,
                                                        ViReal64 maxInputFrequency) {
    tRepCapParser* parser = getChannelParser();
    if (!parser)
        return recordError(vi, kErrorInternal);
    const ViStatus parsed = parser->setList(channelList);
    if (parsed < 0)
        return parsed;
    std::vector<std::string> names;
    qverr::ScopedStatus record;
    parser->getNames(names, record.get());
    if (record.code() < 0)
        return record.code();
    if (names.empty())
        return parsed;
    Steps steps(vi, Steps::kDrop);
    for (const std::string& name : names)
        if (!steps.step(Ivi_SetAttributeViReal64(vi, name.c_str(), TARVEX_ATTR_INPUT_IMPEDANCE, 0,
                                                 inputImpedance),
                        kMessageInputImpedance, 3) ||
            !steps.step(Ivi_SetAttributeViReal64(vi, name.c_str(), TARVEX_ATTR_MAX_INPUT_FREQUENCY,
                                                 0, maxInputFrequency),
                        kMessageMaxInputFrequency, 4))
            break;
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureNumberOfSamples(ViSession vi, ViConstString channelList,
                                                    ViInt32 mode, ViInt32 count) {
    Steps steps(vi, Steps::kFirstWarning);
    if (mode == 1) {
        steps.step(
            Ivi_SetAttributeViInt32(vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES, 0, count)) &&
            steps.step(Ivi_SetAttributeViBoolean(
                vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE, 0, VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerImmediate)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RELATIVE_TO,
                                                kFetchRelativeToPretrigger));
    } else if (mode == 0) {
        steps.step(Ivi_SetAttributeViBoolean(
            vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE, 0, VI_FALSE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerSoftware)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RELATIVE_TO,
                                                kFetchRelativeToReadPointer));
    } else {
        return steps.fail(kErrorInternal, kMessageBadMode);
    }
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureNumberOfRecords(ViSession vi, ViConstString channelList,
                                                    ViInt32 mode, ViInt32 count) {
    Steps steps(vi, Steps::kFirstWarning);
    if (mode == 1) {
        steps.step(
            Ivi_SetAttributeViInt64(vi, channelList, TARVEX_ATTR_HORZ_NUM_RECORDS, 0, count)) &&
            steps.step(Ivi_SetAttributeViBoolean(
                vi, channelList, TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE, 0, VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_NUM_RECORDS, ViInt64{-1})) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RECORD_MODE, ViInt32{0}));
    } else if (mode == 0) {
        steps.step(Ivi_SetAttributeViBoolean(
            vi, channelList, TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE, 0, VI_FALSE)) &&
            steps.step(Ivi_SetAttributeViBoolean(
                vi, channelList, TARVEX_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY, 0, VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_NUM_RECORDS, ViInt64{1})) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RECORD_MODE, ViInt32{1}));
    } else {
        return steps.fail(kErrorInternal, kMessageBadMode);
    }
    return steps.result();
}

// Horizontal timing, all session-wide.

ViStatus cTarvexBasicImpl::configureMultiHorizontalRate(ViSession vi, ViReal64 minSampleRate,
                                                        ViInt32 minNumPts, ViReal64 refPosition,
                                                        ViInt32 numRecords) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    steps.step(lock.status()) &&
        steps.step(setBoolean(vi, TARVEX_ATTR_USE_SPEC_INITIAL_X, VI_FALSE)) &&
        steps.step(setInt64(vi, TARVEX_ATTR_HORZ_MIN_NUM_PTS, minNumPts), kMessageMinNumPts, 3) &&
        steps.step(setReal64(vi, TARVEX_ATTR_MIN_SAMPLE_RATE, minSampleRate)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_HORZ_RECORD_REF_POSITION, refPosition),
                   kMessageRefPosition, 4) &&
        steps.step(setInt64(vi, TARVEX_ATTR_HORZ_NUM_RECORDS, numRecords), kMessageNumRecords, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHorizontalRate(ViSession vi, ViReal64 minSampleRate,
                                                   ViInt32 minNumPts, ViReal64 refPosition) {
    return configureMultiHorizontalRate(vi, minSampleRate, minNumPts, refPosition, 1);
}

ViStatus cTarvexBasicImpl::configureMultiHorizontal(ViSession vi, ViReal64 timePerRecord,
                                                    ViInt32 minNumPts, ViReal64 refPosition,
                                                    ViInt32 numRecords) {
    return configureMultiHorizontalRate(vi, minNumPts / timePerRecord, minNumPts, refPosition,
                                        numRecords);
}

ViStatus cTarvexBasicImpl::configureHorizontal(ViSession vi, ViReal64 timePerRecord,
                                               ViInt32 minNumPts, ViReal64 refPosition) {
    return configureMultiHorizontal(vi, timePerRecord, minNumPts, refPosition, 1);
}

ViStatus cTarvexBasicImpl::configureAcquisitionRecord(ViSession vi, ViReal64 timePerRecord,
                                                      ViInt32 minNumPts,
                                                      ViReal64 acquisitionStartTime) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    steps.step(lock.status()) &&
        steps.step(
            configureMultiHorizontalRate(vi, minNumPts / timePerRecord, minNumPts, 0.0, 1)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_ACQUISITION_START_TIME, acquisitionStartTime),
                   kMessageAcquisitionStartTime, 4);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHorizontalTiming(ViSession vi, ViReal64 minSampleRate,
                                                     ViInt32 minNumPts, ViReal64 refPosition,
                                                     ViInt32 numRecords,
                                                     ViBoolean enforceRealtime) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setAttributeViBoolean(vi, VI_NULL, TARVEX_ATTR_HORZ_ENFORCE_REALTIME,
                                         enforceRealtime)) &&
        steps.step(
            configureMultiHorizontalRate(vi, minSampleRate, minNumPts, refPosition, numRecords));
    return steps.result();
}

ViStatus cTarvexBasicImpl::actualRecordLength(ViSession vi, ViInt32* recordLength) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()))
        return steps.result();
    if (!recordLength)
        return steps.fail(IVI_ERROR_INVALID_PARAMETER, kMessageRecordLengthOutput, 2);
    // The record length is a 64-bit attribute; the export answers 32 bits.
    ViInt64 length = 0;
    if (!steps.recordedStep(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_HORZ_RECORD_LENGTH, 0, &length)))
        return steps.result();
    if (length < std::numeric_limits<ViInt32>::min() ||
        length > std::numeric_limits<ViInt32>::max())
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    *recordLength = static_cast<ViInt32>(length);
    return steps.result();
}

ViStatus cTarvexBasicImpl::sampleRate(ViSession vi, ViReal64* sampleRate) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()))
        return steps.result();
    if (!sampleRate)
        return steps.fail(IVI_ERROR_INVALID_PARAMETER, kMessageSampleRateOutput, 2);
    steps.recordedStep(
        Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_SAMPLE_RATE, 0, sampleRate));
    return steps.result();
}

// Clocks and acquisition.

ViStatus cTarvexBasicImpl::configureClock(ViSession vi, ViConstString inputClockSource,
                                          ViConstString outputClockSource,
                                          ViConstString clockSyncPulseSource) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    steps.step(lock.status()) &&
        steps.step(setString(vi, TARVEX_ATTR_INPUT_CLOCK_SOURCE, inputClockSource),
                   kMessageInputClockSource, 2) &&
        steps.step(setString(vi, TARVEX_ATTR_OUTPUT_CLOCK_SOURCE, outputClockSource),
                   kMessageOutputClockSource, 3) &&
        steps.step(setString(vi, TARVEX_ATTR_CLOCK_SYNC_PULSE_SOURCE, clockSyncPulseSource),
                   kMessageClockSyncPulseSource, 4);
    return steps.result();
}

ViStatus cTarvexBasicImpl::adjustSampleClockRelativeDelay(ViSession vi, ViReal64 delay) {
    const ViStatus status = setReal64(vi, TARVEX_ATTR_SAMP_CLK_RELATIVE_DELAY, delay);
    if (status != VI_SUCCESS)
        report(vi, status, kMessageSampClkRelativeDelay, 0);
    return status;
}

ViStatus cTarvexBasicImpl::configureAcquisition(ViSession vi, ViInt32 acquisitionType) {
    return configureAcquisitionType(vi, acquisitionType);
}

ViStatus cTarvexBasicImpl::configureAcquisitionType(ViSession vi, ViInt32 acquisitionType) {
    Steps steps(vi, Steps::kDrop);
    steps.step(setInt32(vi, TARVEX_ATTR_ACQUISITION_TYPE, acquisitionType), kMessageAcquisitionType,
               2);
    return steps.result();
}

ViStatus cTarvexBasicImpl::sampleMode(ViSession vi, ViInt32* sampleMode) {
    if (!sampleMode)
        return report(vi, IVI_ERROR_INVALID_PARAMETER, kMessageSampleModeOutput, 2);
    return Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_SAMPLE_MODE, 0, sampleMode);
}

ViStatus cTarvexBasicImpl::sendSWTrigger(ViSession vi) {
    const ViStatus status = sendSoftwareTriggerEdge(vi, kSoftwareTriggerSelector);
    if (status != VI_SUCCESS)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// Trigger source and type.

ViStatus cTarvexBasicImpl::configureTriggerSource(ViSession vi, ViConstString source,
                                                  ViInt32 triggerType, ViReal64 delay,
                                                  ViReal64 holdoff) {
    Steps steps(vi, Steps::kDrop);
    if (triggerType == kTriggerDigital && equals(source, kImmediate))
        return steps.fail(kErrorDigitalTriggerImmediate, kMessageDigitalTriggerImmediate);
    if (!steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, triggerType), kMessageTriggerType, 3) ||
        !steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source), kMessageTriggerSource, 2))
        return steps.result();
    // Holdoff and delay exclusive; either may be set alone.
    if (holdoff > 0.0 && delay > 0.0)
        return recordError(vi, kErrorHoldoffAndDelay);
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_DELAY_TIME, delay), kMessageTriggerDelay, 4) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HOLDOFF, holdoff), kMessageTriggerHoldoff, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTrigger(ViSession vi, ViInt32 triggerType, ViReal64 holdoff) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()) ||
        !steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, triggerType), kMessageTriggerType))
        return steps.result();
    const char* source = triggerType == kTriggerImmediate  ? kImmediate
                         : triggerType == kTriggerSoftware ? kSoftwareTrigger
                                                           : nullptr;
    if (source && !steps.recordedStep(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)))
        return steps.result();
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HOLDOFF, holdoff), kMessageTriggerHoldoff);
    return steps.result();
}

// Trigger settings under the session lock.

ViStatus cTarvexBasicImpl::configureTriggerCoupling(ViSession vi, ViInt32 coupling) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureEdgeTrigger(ViSession vi, ViInt32 coupling, ViInt32 slope,
                                                ViReal64 level) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHysteresisTrigger(ViSession vi, ViInt32 coupling, ViInt32 slope,
                                                      ViReal64 level, ViReal64 hysteresis) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, hysteresis),
                   kMessageTriggerHysteresis) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureDigitalTrigger(ViSession vi, ViInt32 slope) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWindowTrigger(ViSession vi, ViInt32 coupling,
                                                  ViInt32 windowMode, ViReal64 lowLevel,
                                                  ViReal64 highLevel) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    const bool written =
        steps.step(lock.status()) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_WINDOW_LOW_LEVEL, lowLevel),
                   kMessageWindowLowLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_WINDOW_HIGH_LEVEL, highLevel),
                   kMessageWindowHighLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_WINDOW_MODE, windowMode), kMessageWindowMode);
    // The levels stay written when they are refused.
    if (written && lowLevel >= highLevel)
        return steps.fail(IVI_ERROR_INVALID_VALUE, kMessageWindowLevels);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureEdgeTriggerSource(ViSession vi, ViConstString source,
                                                      ViReal64 level, ViInt32 slope) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()) ||
        !steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source), kMessageTriggerSource) ||
        !steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) ||
        !steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope))
        return steps.result();

    // The type follows from the source: a channel of the session is an edge
    // source, a terminal a digital one.
    const ViStatus coerced = Ivi_CoerceChannelName(vi, source, VI_NULL);
    ViStatus type = VI_SUCCESS;
    ViStatus hysteresis = VI_SUCCESS;
    if (coerced >= 0) {
        type = setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerEdge);
        if (type < 0)
            return type;
        hysteresis = setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, 0.0);
    } else if (coerced == IVI_ERROR_UNKNOWN_CHANNEL_NAME) {
        Ivi_ClearErrorInfo(vi);
        Ivi_ClearErrorInfo(VI_NULL);
        if (equals(source, kExternal))
            hysteresis = setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, 0.0);
        else
            type = setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE,
                            equals(source, kImmediate) ? kTriggerImmediate : kTriggerDigital);
    } else {
        return recordError(vi, coerced);
    }
    if (type < 0)
        return type;
    if (hysteresis < 0)
        return hysteresis;
    if (coerced > 0)
        return coerced;
    return type != VI_SUCCESS ? type : hysteresis;
}

// Trigger settings without the lock: the composite operations' second parts
// and the source variants.

ViStatus cTarvexBasicImpl::configureVideoTriggerSettings(ViSession vi, ViBoolean enableDCRestore,
                                                         ViInt32 signalFormat, ViInt32 event,
                                                         ViInt32 lineNumber, ViInt32 polarity,
                                                         ViInt32 coupling) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setBoolean(vi, TARVEX_ATTR_ENABLE_DC_RESTORE, enableDCRestore), kMessageDcRestore) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT, signalFormat),
                   kMessageTvSignalFormat) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_EVENT, event), kMessageTvEvent) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER, lineNumber),
                   kMessageTvLineNumber) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_POLARITY, polarity), kMessageTvPolarity) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureGlitchTriggerSettings(ViSession vi, ViInt32 polarity,
                                                          ViInt32 condition, ViInt32 coupling,
                                                          ViReal64 level, ViReal64 width) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_GLITCH_WIDTH, width)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_CONDITION, condition)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWidthTriggerSettings(ViSession vi, ViInt32 polarity,
                                                         ViInt32 condition, ViInt32 coupling,
                                                         ViReal64 level, ViReal64 lowThreshold,
                                                         ViReal64 highThreshold) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_CONDITION, condition)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureRuntTriggerSettings(ViSession vi, ViInt32 polarity,
                                                        ViInt32 coupling, ViReal64 lowThreshold,
                                                        ViReal64 highThreshold) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_RUNT_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_RUNT_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTVTriggerSource(ViSession vi, ViConstString source,
                                                    ViInt32 signalFormat, ViInt32 event,
                                                    ViInt32 polarity) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT, signalFormat),
                   kMessageTvSignalFormat) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_EVENT, event), kMessageTvEvent) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_POLARITY, polarity), kMessageTvPolarity);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTVTriggerLineNumber(ViSession vi, ViInt32 lineNumber) {
    const ViStatus status = setInt32(vi, TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER, lineNumber);
    if (status != VI_SUCCESS)
        report(vi, status, kMessageTvLineNumber, 0);
    return status;
}

ViStatus cTarvexBasicImpl::configureGlitchTriggerSource(ViSession vi, ViConstString source,
                                                        ViReal64 level, ViReal64 width,
                                                        ViInt32 polarity, ViInt32 condition) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_GLITCH_WIDTH, width)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_CONDITION, condition));
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWidthTriggerSource(ViSession vi, ViConstString source,
                                                       ViReal64 level, ViReal64 lowThreshold,
                                                       ViReal64 highThreshold, ViInt32 polarity,
                                                       ViInt32 condition) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_CONDITION, condition));
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureRuntTriggerSource(ViSession vi, ViConstString source,
                                                      ViReal64 lowThreshold, ViReal64 highThreshold,
                                                      ViInt32 polarity) {
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_RUNT_POLARITY, polarity));
    return steps.result();
}

// Composite trigger operations: the source and type first (holdoff and delay
// change places), then the type's settings.

ViStatus cTarvexBasicImpl::configureTriggerEdge(ViSession vi, ViConstString source, ViReal64 level,
                                                ViInt32 slope, ViInt32 coupling, ViReal64 holdoff,
                                                ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerEdge, delay, holdoff),
                 [&] { return configureEdgeTrigger(vi, coupling, slope, level); });
}

ViStatus cTarvexBasicImpl::configureTriggerHysteresis(ViSession vi, ViConstString source,
                                                      ViReal64 level, ViReal64 hysteresis,
                                                      ViInt32 slope, ViInt32 coupling,
                                                      ViReal64 holdoff, ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerHysteresis, delay, holdoff), [&] {
        return configureHysteresisTrigger(vi, coupling, slope, level, hysteresis);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerWindow(ViSession vi, ViConstString source,
                                                  ViReal64 lowLevel, ViReal64 highLevel,
                                                  ViInt32 windowMode, ViInt32 coupling,
                                                  ViReal64 holdoff, ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerWindow, delay, holdoff), [&] {
        return configureWindowTrigger(vi, coupling, windowMode, lowLevel, highLevel);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerVideo(ViSession vi, ViConstString source,
                                                 ViBoolean enableDCRestore, ViInt32 signalFormat,
                                                 ViInt32 event, ViInt32 lineNumber,
                                                 ViInt32 polarity, ViInt32 coupling,
                                                 ViReal64 holdoff, ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerVideo, delay, holdoff), [&] {
        return configureVideoTriggerSettings(vi, enableDCRestore, signalFormat, event, lineNumber,
                                             polarity, coupling);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerGlitch(ViSession vi, ViConstString source,
                                                  ViReal64 level, ViReal64 width, ViInt32 polarity,
                                                  ViInt32 condition, ViInt32 coupling,
                                                  ViReal64 holdoff, ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerGlitch, delay, holdoff), [&] {
        return configureGlitchTriggerSettings(vi, polarity, condition, coupling, level, width);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerWidth(ViSession vi, ViConstString source, ViReal64 level,
                                                 ViReal64 lowThreshold, ViReal64 highThreshold,
                                                 ViInt32 polarity, ViInt32 condition,
                                                 ViInt32 coupling, ViReal64 holdoff,
                                                 ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerWidth, delay, holdoff), [&] {
        return configureWidthTriggerSettings(vi, polarity, condition, coupling, level, lowThreshold,
                                             highThreshold);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerRunt(ViSession vi, ViConstString source,
                                                ViReal64 lowThreshold, ViReal64 highThreshold,
                                                ViInt32 polarity, ViInt32 coupling,
                                                ViReal64 holdoff, ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerRunt, delay, holdoff), [&] {
        return configureRuntTriggerSettings(vi, polarity, coupling, lowThreshold, highThreshold);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerSoftware(ViSession vi, ViReal64 holdoff,
                                                    ViReal64 delay) {
    return configureTriggerSource(vi, kSoftwareTrigger, kTriggerSoftware, delay, holdoff);
}

ViStatus cTarvexBasicImpl::configureTriggerImmediate(ViSession vi) {
    return configureTriggerSource(vi, kImmediate, kTriggerImmediate, 0.0, 0.0);
}

ViStatus cTarvexBasicImpl::configureTriggerDigital(ViSession vi, ViConstString source,
                                                   ViInt32 slope, ViReal64 holdoff,
                                                   ViReal64 delay) {
    return chain(configureTriggerSource(vi, source, kTriggerDigital, delay, holdoff),
                 [&] { return configureDigitalTrigger(vi, slope); });
}

// Signal export.

ViStatus cTarvexBasicImpl::exportSignal(ViSession vi, ViInt32 signal, ViConstString,
                                        ViConstString outputTerminal) {
    // Signals 1 to 15 export to terminal lists (14 is no signal).
    static constexpr ViAttr kTerminalLists[] = {
        TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_END_OF_ACQUISITION_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_END_OF_RECORD_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_EXPORTED_ADVANCE_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_START_OR_ADVANCE_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_REF_ARM_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_REF_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_ASYNC_REF_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_STARTED_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_5V_OUT_OUTPUT_TERMINAL,
        0,
        TARVEX_ATTR_TIMER_EVENT_OUTPUT_TERMINAL,
    };
    if (signal == 0)
        return VI_SUCCESS;
    if (signal >= 1 && signal <= 15 && kTerminalLists[signal - 1] != 0)
        return appendExportTerminal(vi, kTerminalLists[signal - 1], outputTerminal);
    if (signal == 100)
        return setAttributeViString(vi, VI_NULL, TARVEX_ATTR_OUTPUT_CLOCK_SOURCE, outputTerminal);
    if (signal == 101)
        return setAttributeViString(vi, VI_NULL, TARVEX_ATTR_EXPORT_SAMP_CLK_OUTPUT_TERM,
                                    outputTerminal);
    return report(vi, IVI_ERROR_INVALID_VALUE, kMessageBadSignal, 0);
}

} // namespace tarvexcommon
