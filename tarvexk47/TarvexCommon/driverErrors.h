// Status codes and message numbers of the generic scope driver, and the
// plug-in's rule for combining the statuses of a sequence of steps.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/errorCodes.h"

namespace tarvexcommon {

/// Answer of the configuration-list functions, a driver code of their own.
inline constexpr ViStatus kErrorConfigurationList = static_cast<ViStatus>(0xBFFA40B0);
/// A failed allocation.
inline constexpr ViStatus kErrorOutOfMemory = qverr::kErrorOutOfMemory;
/// An internal fault (also a failed message translation, an unknown mode).
inline constexpr ViStatus kErrorInternal = qverr::kErrorInternal;

/// Trigger holdoff and delay both set.
inline constexpr ViStatus kErrorHoldoffAndDelay = static_cast<ViStatus>(0xBFFA402C);
/// A digital trigger from the immediate source.
inline constexpr ViStatus kErrorDigitalTriggerImmediate = static_cast<ViStatus>(0xBFFA4076);
/// Names of a list hold different values.
inline constexpr ViStatus kErrorValuesDiffer = static_cast<ViStatus>(0xBFFA4028);
/// A channel index beyond the channel count.
inline constexpr ViStatus kErrorChannelIndex = static_cast<ViStatus>(0xBFFA0051);
/// A revision text longer than the caller's 256 bytes.
inline constexpr ViStatus kErrorRevisionTooLong = static_cast<ViStatus>(0xBFFA0059);
/// The simulation state cannot change after initialisation.
inline constexpr ViStatus kErrorSimulationChange = static_cast<ViStatus>(0xBFFA0062);
/// A null output or data pointer of a fetch (also the cache's missing memory).
inline constexpr ViStatus kErrorNullPointer = static_cast<ViStatus>(0xBFFA000F);
/// A channel list that is blank or names no channel.
inline constexpr ViStatus kErrorNoChannel = static_cast<ViStatus>(0xBFFA0020);
/// A listed channel is not enabled.
inline constexpr ViStatus kErrorChannelNotEnabled = static_cast<ViStatus>(0xBFFA2001);
/// The acquisition did not complete in time.
inline constexpr ViStatus kErrorMaxTimeExceeded = static_cast<ViStatus>(0xBFFA2003);
/// No record to deliver: the device fetch's answer when none is complete,
/// also the fetch cache's when it holds nothing for a listed channel.
inline constexpr ViStatus kErrorNoRecordsAvailable = static_cast<ViStatus>(0xBFFA4016);
/// A data type the operation cannot deliver.
inline constexpr ViStatus kErrorInvalidDataType = static_cast<ViStatus>(0xBFFA4027);
/// More than one waveform for a single-waveform operation (also any DDC acquisition).
inline constexpr ViStatus kErrorSingleWaveformOnly = static_cast<ViStatus>(0xBFFA402B);
/// More than one waveform for a single-waveform fetch of a normal acquisition.
inline constexpr ViStatus kErrorTooManyWaveforms = static_cast<ViStatus>(0xBFFA4036);
/// Automatic setup found no usable periodic signal and left a plain
/// configuration (maximum real-time rate, immediate trigger).
inline constexpr ViStatus kWarningAutoSetupFallback = static_cast<ViStatus>(0x3FFA4004);
/// The error query's answer: the instrument's error queue is not read.
inline constexpr ViStatus kWarningErrorQueueNotRead = static_cast<ViStatus>(0x3FFC0104);

/// Message numbers of the plug-in's translator.
inline constexpr std::int32_t kMessageSimulationOff = 3089;
inline constexpr std::int32_t kMessageSimulationOn = 3090;
inline constexpr std::int32_t kMessageNullBuffer = 3092;
inline constexpr std::int32_t kMessageNullErrorCode = 3093;
inline constexpr std::int32_t kMessageNullErrorMessage = 3094;
inline constexpr std::int32_t kMessageErrorQueueNotRead = 3095;
inline constexpr std::int32_t kMessageNullInstrumentRevision = 3096;
inline constexpr std::int32_t kMessageNullDriverRevision = 3097;
inline constexpr std::int32_t kMessageNullChannelName = 3178;
/// A null buffer with a size for the next coercion record, or interchange warning.
inline constexpr std::int32_t kMessageNullCoercionBuffer = 3179;
inline constexpr std::int32_t kMessageNullInterchangeBuffer = 3180;
inline constexpr std::int32_t kMessageNullIndexList = 3222;
inline constexpr std::int32_t kMessageNegativeBufferSize = 3223;
inline constexpr std::int32_t kMessageSelfTestPassed = 3098;
inline constexpr std::int32_t kMessageSelfTestFailed = 3099;
/// "Invalid list:" and "Name not found in the repeated capability", the two
/// lines of a bad channel list's error information.
inline constexpr std::int32_t kMessageInvalidList = 3227;
inline constexpr std::int32_t kMessageNameNotInCapability = 3225;

// Fetch and read: the wait's time-out, the null outputs of the fetches in
// argument order, the list naming no channel, a disabled channel, a null
// waveform count.
inline constexpr std::int32_t kMessageMaxTimeExceeded = 3050;
inline constexpr std::int32_t kMessageNullActualSamples = 3059;
inline constexpr std::int32_t kMessageNullAbsoluteInitialX = 3060;
inline constexpr std::int32_t kMessageNullRelativeInitialX = 3061;
inline constexpr std::int32_t kMessageNullXIncrement = 3062;
inline constexpr std::int32_t kMessageNullGain = 3063;
inline constexpr std::int32_t kMessageNullOffset = 3064;
inline constexpr std::int32_t kMessageNullData = 3065;
inline constexpr std::int32_t kMessageNoChannel = 3066;
inline constexpr std::int32_t kMessageChannelNotEnabled = 3067;
inline constexpr std::int32_t kMessageNullWaveformCount = 3071;
/// A waveform count (records x channels) beyond what a ViInt32 holds; the
/// records, channels, count and largest count follow the text.
inline constexpr std::int32_t kMessageWaveformCountTooLarge = 3232;

// Elaborations of the configuration operations, one per argument or check.
inline constexpr std::int32_t kMessageSampleRateOutput = 3081;
inline constexpr std::int32_t kMessageRecordLengthOutput = 3082;
inline constexpr std::int32_t kMessageMinNumPts = 3083;
inline constexpr std::int32_t kMessageRefPosition = 3084;
inline constexpr std::int32_t kMessageNumRecords = 3085;
inline constexpr std::int32_t kMessageAcquisitionStartTime = 3086;
inline constexpr std::int32_t kMessageBadMode = 3087;
inline constexpr std::int32_t kMessageSampleModeOutput = 3102;
inline constexpr std::int32_t kMessageAcquisitionType = 3103;
inline constexpr std::int32_t kMessageClockSyncPulseSource = 3128;
inline constexpr std::int32_t kMessageOutputClockSource = 3129;
inline constexpr std::int32_t kMessageInputClockSource = 3130;
inline constexpr std::int32_t kMessageBadSignal = 3132;
inline constexpr std::int32_t kMessageSampClkRelativeDelay = 3133;
inline constexpr std::int32_t kMessageTriggerType = 3136;
inline constexpr std::int32_t kMessageWindowLevels = 3141;
inline constexpr std::int32_t kMessageWindowMode = 3142;
inline constexpr std::int32_t kMessageTriggerCouplingOfType = 3143;
inline constexpr std::int32_t kMessageWindowHighLevel = 3144;
inline constexpr std::int32_t kMessageWindowLowLevel = 3145;
inline constexpr std::int32_t kMessageTriggerSlope = 3146;
inline constexpr std::int32_t kMessageTriggerHysteresis = 3147;
inline constexpr std::int32_t kMessageTriggerLevel = 3148;
inline constexpr std::int32_t kMessageTriggerSource = 3149;
inline constexpr std::int32_t kMessageTriggerHoldoff = 3150;
inline constexpr std::int32_t kMessageTriggerCoupling = 3151;
inline constexpr std::int32_t kMessageTriggerDelay = 3152;
inline constexpr std::int32_t kMessageTvLineNumber = 3153;
inline constexpr std::int32_t kMessageTvPolarity = 3154;
inline constexpr std::int32_t kMessageTvEvent = 3155;
inline constexpr std::int32_t kMessageTvSignalFormat = 3156;
inline constexpr std::int32_t kMessageDcRestore = 3157;
inline constexpr std::int32_t kMessageInputImpedance = 3158;
inline constexpr std::int32_t kMessageMaxInputFrequency = 3159;
inline constexpr std::int32_t kMessageChannelEnabled = 3160;
inline constexpr std::int32_t kMessageProbeAttenuation = 3161;
inline constexpr std::int32_t kMessageVerticalRange = 3162;
inline constexpr std::int32_t kMessageVerticalOffset = 3163;
inline constexpr std::int32_t kMessageVerticalCoupling = 3164;
inline constexpr std::int32_t kMessageDigitalTriggerImmediate = 3167;
/// Begins the list of attributes a refused configuration function could not
/// write back (each as its id, channel and the write's status).
inline constexpr std::int32_t kMessageNotBroughtBack = 3231;
/// Ends the refusal of a reset that named a channel for an attribute of the
/// whole session (followed by the name).
inline constexpr std::int32_t kMessageNameOfSessionWide = 3233;
// Elaborations of the measurement reference levels.
inline constexpr std::int32_t kMessageHighRef = 3182;
inline constexpr std::int32_t kMessageMidRef = 3183;
inline constexpr std::int32_t kMessageLowRef = 3184;

// The measurement operations.
/// A measurement or processing function outside its range, or a two-channel
/// function on a one-channel session.
inline constexpr ViStatus kErrorMeasFunction = static_cast<ViStatus>(0xBFFA4014);
/// Measurements fetch from a fixed place: not relative to the read pointer or now.
inline constexpr ViStatus kErrorMeasRelativeTo = static_cast<ViStatus>(0xBFFA4017);
/// The measurement library returned a result code (the elaboration names it).
inline constexpr ViStatus kErrorMeasurement = static_cast<ViStatus>(0xBFFA2002);
/// Function argument of clearWaveformMeasurementStats that clears every statistic.
inline constexpr ViInt32 kMeasAllStatistics = 10000;

inline constexpr std::int32_t kMessageMeasFunction = 3219;
inline constexpr std::int32_t kMessageNotForDDC = 3198;
inline constexpr std::int32_t kMessageNegativeCapacity = 3175;
/// A waveform size (the number of elements of the caller's waveform array) below 0.
inline constexpr std::int32_t kMessageNegativeWaveformSize = 3228;
/// A read's time-out that is no number of seconds a fetch waits.
inline constexpr std::int32_t kMessageBadTimeout = 3229;
/// A read's data type that no fetch delivers.
inline constexpr std::int32_t kMessageUnknownDataType = 3230;
// Null outputs of the measurement statistics.
inline constexpr std::int32_t kMessageNullCount = 3199;
inline constexpr std::int32_t kMessageNullMaximum = 3200;
inline constexpr std::int32_t kMessageNullMinimum = 3201;
inline constexpr std::int32_t kMessageNullStdev = 3202;
inline constexpr std::int32_t kMessageNullMean = 3203;
inline constexpr std::int32_t kMessageNullResult = 3204;

/// The message that explains a measurement library result code (3037 for a
/// code of no message of its own).
std::int32_t measurementMessage(std::uint32_t code) noexcept;

/// Steps run in order: the first error ends the sequence and is its result,
/// otherwise the first warning, else 0.
class StatusRule {
public:
    /// Takes a step's status; false once the sequence has failed.
    bool add(ViStatus status) noexcept {
        if (m_status < 0)
            return false;
        if (status < 0) {
            m_status = status;
            return false;
        }
        if (status > 0 && m_status == 0)
            m_status = status;
        return true;
    }
    bool failed() const noexcept { return m_status < 0; }
    ViStatus status() const noexcept { return m_status; }

private:
    ViStatus m_status = VI_SUCCESS;
};

/// Records the status as the session's error information (no elaboration,
/// an earlier error is kept) and returns it.
ViStatus recordError(ViSession vi, ViStatus status) noexcept;

/// The status of the exception in flight, for the catch of code that uses
/// standard containers: 0xBFFF003C for a failed allocation, else 0xBFFA4001.
ViStatus currentExceptionStatus() noexcept;

} // namespace tarvexcommon
