/* The exported functions of libtarvexk47 that work on a driver session.
 *
 * Plain C; include TarvexK47.h, which includes this header.
 *
 * Every function below takes the IVI session first and runs the same frame:
 * it holds the session lock for its whole duration, checks the session's
 * remote-session privilege, takes the driver session object of the session
 * and calls one operation of it with its own arguments, unchanged and in
 * order. The result is
 *   - the first error of these steps: the lock's, the privilege check's,
 *     0xBFFA1190 when the session has no driver session object (it was never
 *     initialised by this driver, or is being closed), else the operation's;
 *   - otherwise the first warning, the lock's and the privilege check's
 *     before the operation's;
 *   - otherwise 0.
 * Errors are also recorded as the session's error information (read it with
 * TarvexK47_GetError). A refused configuration function (a name that begins
 * with Configure) leaves the attributes it writes as they were, values and
 * set-by-user marks, with the refusal's error information; an attribute that
 * could not be written back is named at the end of its elaboration. What the
 * device takes, though, drops an acquisition it holds. Caller memory stays the caller's: no function keeps a
 * pointer it was given. The functions named after IviScope class functions
 * take the class functions' parameters in the class functions' order.
 *
 * TARVEXK47_SESSION_FUNCTIONS lists the functions that follow the frame
 * exactly as X(name without the prefix, operation, parameters, arguments);
 * the declarations below the table are the functions that depart from it. */
#ifndef TARVEXK47_SESSION_FUNCTIONS_H
#define TARVEXK47_SESSION_FUNCTIONS_H

#include "IviEngine.h"
#include "TarvexK47FetchTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define TARVEXK47_SESSION_FUNCTIONS(X) \
    /* Acquisition control: commit, state, start, stop and status of the acquisition. */ \
    X(Commit, commit, (ViSession vi), (vi)) \
    X(Uncommit, uncommit, (ViSession vi), (vi)) \
    X(GetSessionState, getSessionState, (ViSession vi, ViInt32 reserved, ViInt32* state), (vi, reserved, state)) \
    X(WaitForAcquisitionToFinish, waitForAcquisitionToFinish, (ViSession vi, ViInt32 timeoutMilliseconds), (vi, timeoutMilliseconds)) \
    X(Abort, abort, (ViSession vi), (vi)) \
    X(AcquisitionStatus, acquisitionStatus, (ViSession vi, ViInt32* status), (vi, status)) \
    X(GetStartTimestampInformation, getStartTimestampInformation, (ViSession vi, ViUInt32* word0, ViUInt32* word1, ViUInt32* word2, ViUInt32* word3, ViReal64* seconds), (vi, word0, word1, word2, word3, seconds)) \
    /* Vertical, horizontal, clock and acquisition configuration. */ \
    X(ConfigureVertical, configureVertical, (ViSession vi, ViConstString channelList, ViReal64 range, ViReal64 offset, ViInt32 coupling, ViReal64 probeAttenuation, ViBoolean enabled), (vi, channelList, range, offset, coupling, probeAttenuation, enabled)) \
    X(ConfigureChannel, configureChannel, (ViSession vi, ViConstString channelList, ViReal64 range, ViReal64 offset, ViInt32 coupling, ViReal64 probeAttenuation, ViBoolean enabled), (vi, channelList, range, offset, coupling, probeAttenuation, enabled)) \
    X(ConfigureChanCharacteristics, configureChanCharacteristics, (ViSession vi, ViConstString channelList, ViReal64 inputImpedance, ViReal64 maxInputFrequency), (vi, channelList, inputImpedance, maxInputFrequency)) \
    X(ConfigureNumberOfSamples, configureNumberOfSamples, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    X(ConfigureNumberOfRecords, configureNumberOfRecords, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    X(ConfigureSampleRate, configureSampleRate, (ViSession vi, ViReal64 sampleRate), (vi, sampleRate)) \
    X(ConfigureHorizontalTiming, configureHorizontalTiming, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords, ViBoolean enforceRealtime), (vi, minSampleRate, minNumPts, refPosition, numRecords, enforceRealtime)) \
    X(ActualNumWfms, actualNumWfms, (ViSession vi, ViConstString channelList, ViInt32* numWfms), (vi, channelList, numWfms)) \
    X(ConfigureHorizontal, configureHorizontal, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 refPosition), (vi, timePerRecord, minNumPts, refPosition)) \
    X(ConfigureAcquisitionRecord, configureAcquisitionRecord, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 acquisitionStartTime), (vi, timePerRecord, minNumPts, acquisitionStartTime)) \
    X(ConfigureHorizontalRate, configureHorizontalRate, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition), (vi, minSampleRate, minNumPts, refPosition)) \
    X(ConfigureMultiHorizontal, configureMultiHorizontal, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords), (vi, timePerRecord, minNumPts, refPosition, numRecords)) \
    X(ConfigureMultiHorizontalRate, configureMultiHorizontalRate, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords), (vi, minSampleRate, minNumPts, refPosition, numRecords)) \
    X(ConfigureClock, configureClock, (ViSession vi, ViConstString inputClockSource, ViConstString outputClockSource, ViConstString clockSyncPulseSource), (vi, inputClockSource, outputClockSource, clockSyncPulseSource)) \
    X(ActualRecordLength, actualRecordLength, (ViSession vi, ViInt32* recordLength), (vi, recordLength)) \
    X(SampleRate, sampleRate, (ViSession vi, ViReal64* sampleRate), (vi, sampleRate)) \
    X(ConfigureAcquisition, configureAcquisition, (ViSession vi, ViInt32 acquisitionType), (vi, acquisitionType)) \
    X(ConfigureAcquisitionType, configureAcquisitionType, (ViSession vi, ViInt32 acquisitionType), (vi, acquisitionType)) \
    X(SampleMode, sampleMode, (ViSession vi, ViInt32* sampleMode), (vi, sampleMode)) \
    X(ActualMeasWfmSize, actualMeasWfmSize, (ViSession vi, ViInt32 arrayMeasFunction, ViInt32* measWaveformSize), (vi, arrayMeasFunction, measWaveformSize)) \
    X(ParseNumberOfChannels, parseNumberOfChannels, (ViSession vi, ViConstString channelList, ViInt32* numberOfChannels), (vi, channelList, numberOfChannels)) \
    /* Trigger configuration, software triggers and trigger time stamps. */ \
    X(ConfigureTriggerEdge, configureTriggerEdge, (ViSession vi, ViConstString source, ViReal64 level, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, slope, coupling, holdoff, delay)) \
    X(ConfigureTriggerHysteresis, configureTriggerHysteresis, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 hysteresis, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, hysteresis, slope, coupling, holdoff, delay)) \
    X(ConfigureTriggerWindow, configureTriggerWindow, (ViSession vi, ViConstString source, ViReal64 lowLevel, ViReal64 highLevel, ViInt32 windowMode, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowLevel, highLevel, windowMode, coupling, holdoff, delay)) \
    X(ConfigureTriggerVideo, configureTriggerVideo, (ViSession vi, ViConstString source, ViBoolean enableDCRestore, ViInt32 signalFormat, ViInt32 event, ViInt32 lineNumber, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, enableDCRestore, signalFormat, event, lineNumber, polarity, coupling, holdoff, delay)) \
    X(ConfigureTVTriggerSource, configureTVTriggerSource, (ViSession vi, ViConstString source, ViInt32 signalFormat, ViInt32 event, ViInt32 polarity), (vi, source, signalFormat, event, polarity)) \
    X(ConfigureTVTriggerLineNumber, configureTVTriggerLineNumber, (ViSession vi, ViInt32 lineNumber), (vi, lineNumber)) \
    X(ConfigureTriggerGlitch, configureTriggerGlitch, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 width, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, width, polarity, condition, coupling, holdoff, delay)) \
    X(ConfigureGlitchTriggerSource, configureGlitchTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 width, ViInt32 polarity, ViInt32 condition), (vi, source, level, width, polarity, condition)) \
    X(ConfigureTriggerWidth, configureTriggerWidth, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, lowThreshold, highThreshold, polarity, condition, coupling, holdoff, delay)) \
    X(ConfigureWidthTriggerSource, configureWidthTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 condition), (vi, source, level, lowThreshold, highThreshold, polarity, condition)) \
    X(ConfigureTriggerRunt, configureTriggerRunt, (ViSession vi, ViConstString source, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowThreshold, highThreshold, polarity, coupling, holdoff, delay)) \
    X(ConfigureRuntTriggerSource, configureRuntTriggerSource, (ViSession vi, ViConstString source, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity), (vi, source, lowThreshold, highThreshold, polarity)) \
    X(ConfigureTriggerSoftware, configureTriggerSoftware, (ViSession vi, ViReal64 holdoff, ViReal64 delay), (vi, holdoff, delay)) \
    X(ConfigureTriggerImmediate, configureTriggerImmediate, (ViSession vi), (vi)) \
    X(ConfigureTriggerDigital, configureTriggerDigital, (ViSession vi, ViConstString source, ViInt32 slope, ViReal64 holdoff, ViReal64 delay), (vi, source, slope, holdoff, delay)) \
    X(ConfigureTriggerSource, configureTriggerSource, (ViSession vi, ViConstString source, ViInt32 triggerType, ViReal64 delay, ViReal64 holdoff), (vi, source, triggerType, delay, holdoff)) \
    X(ConfigureTrigger, configureTrigger, (ViSession vi, ViInt32 triggerType, ViReal64 holdoff), (vi, triggerType, holdoff)) \
    X(ConfigureTriggerCoupling, configureTriggerCoupling, (ViSession vi, ViInt32 coupling), (vi, coupling)) \
    X(ConfigureEdgeTrigger, configureEdgeTrigger, (ViSession vi, ViInt32 coupling, ViInt32 slope, ViReal64 level), (vi, coupling, slope, level)) \
    X(ConfigureEdgeTriggerSource, configureEdgeTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViInt32 slope), (vi, source, level, slope)) \
    X(ConfigureHysteresisTrigger, configureHysteresisTrigger, (ViSession vi, ViInt32 coupling, ViInt32 slope, ViReal64 level, ViReal64 hysteresis), (vi, coupling, slope, level, hysteresis)) \
    X(ConfigureDigitalTrigger, configureDigitalTrigger, (ViSession vi, ViInt32 slope), (vi, slope)) \
    X(ConfigureWindowTrigger, configureWindowTrigger, (ViSession vi, ViInt32 coupling, ViInt32 windowMode, ViReal64 lowLevel, ViReal64 highLevel), (vi, coupling, windowMode, lowLevel, highLevel)) \
    X(SendSWTrigger, sendSWTrigger, (ViSession vi), (vi)) \
    X(SendSoftwareTriggerEdge, sendSoftwareTriggerEdge, (ViSession vi, ViInt32 whichTrigger), (vi, whichTrigger)) \
    X(getRefTrigMasterTSCorrection, getRefTrigMasterTSCorrection, (ViSession vi, ViReal64* correction), (vi, correction)) \
    X(adjustRefTrigTS, adjustRefTrigTS, (ViSession vi, ViReal64 correction), (vi, correction)) \
    /* Fetch and read. Sample memory, WaveformInfo arrays and every other output \
       stay the caller's; the caller sizes them for every waveform fetched. */ \
    X(Fetch, fetch, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(CommitFetch, commitFetch, (ViSession vi), (vi)) \
    X(FetchBinary8, fetchBinary8, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt8* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(FetchBinary16, fetchBinary16, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt16* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(FetchBinary32, fetchBinary32, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt32* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(DirectDMAFetchBinary, directDMAFetchBinary, (ViSession vi), (vi)) \
    X(ReadWaveform, readWaveform, (ViSession vi, ViConstString channel, ViInt32 waveformSize, ViInt32 maxTimeMilliseconds, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, waveformSize, maxTimeMilliseconds, waveform, actualPoints, initialX, xIncrement)) \
    X(FetchWaveform, fetchWaveform, (ViSession vi, ViConstString channel, ViInt32 waveformSize, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, waveformSize, waveform, actualPoints, initialX, xIncrement)) \
    X(FetchWaveformFromOffset, fetchWaveformFromOffset, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement)) \
    X(FetchBinary8Waveform, fetchBinary8Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt8 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FetchBinary16Waveform, fetchBinary16Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt16 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FetchBinary32Waveform, fetchBinary32Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt32 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FetchMultiBinary8Waveform, fetchMultiBinary8Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt8 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FetchMultiBinary16Waveform, fetchMultiBinary16Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt16 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FetchMultiBinary32Waveform, fetchMultiBinary32Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt32 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FetchMultiWaveform, fetchMultiWaveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViReal64 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement)) \
    X(Read, read, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(GetScalingCoefficients, getScalingCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(GetNormalizationCoefficients, getNormalizationCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(CachedFetch, cachedFetch, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViAddr data, WaveformInfo* waveformInfo), (vi, channelList, numSamples, dataType, data, waveformInfo)) \
    /* Waveform measurements and waveform processing. */ \
    X(ClearWaveformProcessing, clearWaveformProcessing, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(AddWaveformProcessing, addWaveformProcessing, (ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction), (vi, channelList, arrayMeasFunction)) \
    X(FetchMultiWaveformMeasurement, fetchMultiWaveformMeasurement, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, recordNumber, measFunction, results)) \
    X(FetchWaveformMeasurement, fetchWaveformMeasurement, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result), (vi, channel, measFunction, result)) \
    X(FetchWaveformMeasurementStats, fetchWaveformMeasurementStats, (ViSession vi, ViConstString channel, ViInt32 recordNumber, ViInt32 measFunction, ViReal64* result, ViReal64* mean, ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count), (vi, channel, recordNumber, measFunction, result, mean, stdev, min, max, count)) \
    X(ClearWaveformMeasurementStats, clearWaveformMeasurementStats, (ViSession vi, ViConstString channelList, ViInt32 measFunction), (vi, channelList, measFunction)) \
    X(FetchWaveformMeasurementArray, fetchWaveformMeasurementArray, (ViSession vi, ViConstString channel, ViInt32 recordNumber, ViInt32 arrayMeasFunction, ViInt32 capacity, ViReal64 buffer[], ViInt32* actualSamples, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, recordNumber, arrayMeasFunction, capacity, buffer, actualSamples, initialX, xIncrement)) \
    X(ReadMeasurement, readMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(FetchMeasurement, fetchMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(FetchMeasurementStats, fetchMeasurementStats, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[], ViReal64 means[], ViReal64 stdevs[], ViReal64 mins[], ViReal64 maxs[], ViInt32 counts[]), (vi, channelList, timeout, measFunction, results, means, stdevs, mins, maxs, counts)) \
    X(FetchArrayMeasurement, fetchArrayMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 arrayMeasFunction, ViInt32 capacity, ViReal64 buffer[], WaveformInfo* waveformInfo), (vi, channelList, timeout, arrayMeasFunction, capacity, buffer, waveformInfo)) \
    /* IVI inherent and utility functions (self_test and error_query fill a \
       message buffer of 256 characters, revision_query two of them). */ \
    X(Calibrate, calibrate, (ViSession vi, ViConstString channelList, ViInt32 option), (vi, channelList, option)) \
    X(self_test, selfTest, (ViSession vi, ViInt16* testResult, ViChar testMessage[]), (vi, testResult, testMessage)) \
    X(revision_query, revisionQuery, (ViSession vi, ViChar driverRevision[], ViChar instrumentRevision[]), (vi, driverRevision, instrumentRevision)) \
    X(ProbeCompensationSignalStart, probeCompensationSignalStart, (ViSession vi), (vi)) \
    X(ProbeCompensationSignalStop, probeCompensationSignalStop, (ViSession vi), (vi)) \
    X(CableSenseSignalStart, cableSenseSignalStart, (ViSession vi), (vi)) \
    X(CableSenseSignalStop, cableSenseSignalStop, (ViSession vi), (vi)) \
    X(AutoSetup, autoSetup, (ViSession vi), (vi)) \
    X(error_query, errorQuery, (ViSession vi, ViInt32* errorCode, ViChar errorMessage[]), (vi, errorCode, errorMessage)) \
    /* Attribute access. A channel name may be a list ("0,1", "0-1"): a set \
       writes every channel, a get succeeds only when all of them agree \
       (0xBFFA4028 otherwise). The reads with options take option 0 for the \
       engine's value and 1 for the desired value. */ \
    X(ExportAttributes, exportAttributes, (ViSession vi), (vi)) \
    X(ImportAttributes, importAttributes, (ViSession vi), (vi)) \
    X(GetAttributeViInt32, getAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViInt32, setAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(CheckAttributeViInt32, checkAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(GetAttributeViInt64, getAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64* value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViInt64, setAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(CheckAttributeViInt64, checkAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(GetAttributeViReal64, getAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64* value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViReal64, setAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViReal64Array, setAttributeViReal64Array, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 count, ViReal64* values), (vi, channelName, attributeId, count, values)) \
    X(CheckAttributeViReal64, checkAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(GetAttributeViString, getAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, bufferSize, value)) \
    X(SetAttributeViString, setAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(CheckAttributeViString, checkAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(GetAttributeViSession, getAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession* value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViSession, setAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    X(CheckAttributeViSession, checkAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    X(GetAttributeViBoolean, getAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* value), (vi, channelName, attributeId, value)) \
    X(SetAttributeViBoolean, setAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(CheckAttributeViBoolean, checkAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(GetAttributeWithOptionsViInt32, getAttributeWithOptionsViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32* value), (vi, channelName, attributeId, options, value)) \
    X(GetAttributeWithOptionsViInt64, getAttributeWithOptionsViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt64* value), (vi, channelName, attributeId, options, value)) \
    X(GetAttributeWithOptionsViSession, getAttributeWithOptionsViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViSession* value), (vi, channelName, attributeId, options, value)) \
    X(GetAttributeWithOptionsViReal64, getAttributeWithOptionsViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViReal64* value), (vi, channelName, attributeId, options, value)) \
    X(GetAttributeWithOptionsViString, getAttributeWithOptionsViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, options, bufferSize, value)) \
    X(GetAttributeWithOptionsViBoolean, getAttributeWithOptionsViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViBoolean* value), (vi, channelName, attributeId, options, value)) \
    X(ResetAttribute, resetAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    /* Channel names by 1-based index, and the names of an index list. */ \
    X(GetChannelName, getChannelName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(GetChannelNameFromString, getChannelNameFromString, (ViSession vi, ViConstString indices, ViInt32 bufferSize, ViChar names[]), (vi, indices, bufferSize, names)) \
    /* Configuration lists are not available: 0xBFFA40B0. */ \
    X(CreateConfigurationList, createConfigurationList, (ViSession vi, ViInt32 numberOfAttributes, const ViAttr attributeIds[], ViBoolean setAsActiveList), (vi, numberOfAttributes, attributeIds, setAsActiveList)) \
    X(CreateConfigurationListStep, createConfigurationListStep, (ViSession vi, ViBoolean setAsActiveStep), (vi, setAsActiveStep)) \
    X(DeleteConfigurationList, deleteConfigurationList, (ViSession vi), (vi)) \
    /* Calibration. Apart from CalGetFREeprom (a flat response: 1.0, then 0.0), \
       CalFetchDate, CalFetchTemperature and CalSelfCalibrate these answer \
       0xBFFA0011 (function not supported). */ \
    X(CalSetSerialDACVoltageEeprom, calSetSerialDACVoltageEeprom, (ViSession vi, ViReal64 voltage), (vi, voltage)) \
    X(CalSetADCVoltageEeprom, calSetADCVoltageEeprom, (ViSession vi, ViReal64 voltage), (vi, voltage)) \
    X(CalSetFREeprom, calSetFREeprom, (ViSession vi, ViInt32 count, const ViReal32 coefficients[]), (vi, count, coefficients)) \
    X(CalGetSerialDACVoltageEeprom, calGetSerialDACVoltageEeprom, (ViSession vi, ViReal64* voltage), (vi, voltage)) \
    X(CalGetADCVoltageEeprom, calGetADCVoltageEeprom, (ViSession vi, ViReal64* voltage), (vi, voltage)) \
    X(CalGetFREeprom, calGetFREeprom, (ViSession vi, ViInt32 count, ViReal32 coefficients[]), (vi, count, coefficients)) \
    X(CalChangePassword, calChangePassword, (ViSession vi, ViConstString oldPassword, ViConstString newPassword), (vi, oldPassword, newPassword)) \
    X(CalFetchCount, calFetchCount, (ViSession vi, ViInt32 which, ViInt32* count), (vi, which, count)) \
    X(CalFetchDate, calFetchDate, (ViSession vi, ViInt32 which, ViInt32* year, ViInt32* month, ViInt32* day), (vi, which, year, month, day)) \
    X(CalFetchTemperature, calFetchTemperature, (ViSession vi, ViInt32 which, ViReal64* temperature), (vi, which, temperature)) \
    X(CalFetchMiscInfo, calFetchMiscInfo, (ViSession vi, ViInt32 bufferSize, ViChar info[]), (vi, bufferSize, info)) \
    X(CalFetchInternalReference, calFetchInternalReference, (ViSession vi, ViReal64* reference), (vi, reference)) \
    X(CalStoreMiscInfo, calStoreMiscInfo, (ViSession vi, ViConstString info), (vi, info)) \
    X(CalStoreInternalReference, calStoreInternalReference, (ViSession vi, ViReal64 reference), (vi, reference)) \
    X(CalSelfCalibrate, calSelfCalibrate, (ViSession vi, ViConstString channelList, ViInt32 option), (vi, channelList, option)) \
    X(CalAdjustRange, calAdjustRange, (ViSession vi, ViConstString channelList, ViReal64 range), (vi, channelList, range)) \
    X(CalAdjustFrequencyResponse, calAdjustFrequencyResponse, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(CalAdjustVCXO, calAdjustVCXO, (ViSession vi, ViReal64 frequency), (vi, frequency)) \
    X(CalAdjustDCM, calAdjustDCM, (ViSession vi), (vi)) \
    X(CalAdjustOffset, calAdjustOffset, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(CalAdjustOffsetRange, calAdjustOffsetRange, (ViSession vi, ViConstString channelList, ViReal64 range), (vi, channelList, range)) \
    X(CalAdjustAccessoryGainAndOffset, calAdjustAccessoryGainAndOffset, (ViSession vi, ViConstString channelList, ViReal64 gain, ViReal64 offset), (vi, channelList, gain, offset)) \
    X(CalSetAccessorySource, calSetAccessorySource, (ViSession vi, ViConstString channelList, ViInt32 source), (vi, channelList, source)) \
    X(CalAdjustCompensationAttenuator, calAdjustCompensationAttenuator, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(CalAdjustInternalReference, calAdjustInternalReference, (ViSession vi, ViReal64 reference), (vi, reference)) \
    X(CalRouteInternalReference, calRouteInternalReference, (ViSession vi, ViConstString channelList, ViInt32 route), (vi, channelList, route)) \
    X(CalMeasureRISDistribution, calMeasureRISDistribution, (ViSession vi, ViInt32 bufferSize, ViReal64 distribution[]), (vi, bufferSize, distribution)) \
    /* Device maintenance: not supported here, each answers 0xBFFA0011. */ \
    X(SetDDCFilterCoefficients, setDDCFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, const ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(PokeSATCR, pokeSATCR, (ViSession vi, ViUInt32 address, ViUInt32 value), (vi, address, value)) \
    X(GetStreamEndpointHandle, getStreamEndpointHandle, (ViSession vi, ViConstString streamName, ViUInt32* handle), (vi, streamName, handle)) \
    X(ReadRegister, readRegister, (ViSession vi, ViUInt32 address, ViUInt32* value), (vi, address, value)) \
    X(WriteRegister, writeRegister, (ViSession vi, ViUInt32 address, ViUInt32 value), (vi, address, value)) \
    X(WriteSerial, writeSerial, (ViSession vi, ViInt32 count, const ViByte data[]), (vi, count, data)) \
    X(ReadSerial, readSerial, (ViSession vi, ViInt32 count, ViByte data[]), (vi, count, data)) \
    X(ReadEeprom, readEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(WriteEeprom, writeEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    X(ReadTAVOEeprom, readTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(WriteTAVOEeprom, writeTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    X(GetNumberOfEepromFields, getNumberOfEepromFields, (ViSession vi, ViInt32* count), (vi, count)) \
    X(GetConfiguredEepromFields, getConfiguredEepromFields, (ViSession vi, ViInt32 bufferSize, ViChar fields[]), (vi, bufferSize, fields)) \
    X(GetEepromMap, getEepromMap, (ViSession vi, ViInt32 bufferSize, ViChar map[]), (vi, bufferSize, map)) \
    X(SetEepromMapValue, setEepromMapValue, (ViSession vi, ViConstString field, ViConstString value), (vi, field, value)) \
    X(GetEepromMapValue, getEepromMapValue, (ViSession vi, ViConstString field, ViInt32 bufferSize, ViChar value[]), (vi, field, bufferSize, value)) \
    X(GetEepromMapName, getEepromMapName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(FlushEepromMap, flushEepromMap, (ViSession vi), (vi)) \
    X(ConfigureMemory, configureMemory, (ViSession vi, ViInt64 memorySize), (vi, memorySize)) \
    X(MemoryFetch, memoryFetch, (ViSession vi, ViInt64 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(ConfigureEqualizationFilterCoefficients, configureEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, const ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(GetEqualizationFilterCoefficients, getEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(GetFrequencyResponse, getFrequencyResponse, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 frequencies[], ViReal64 amplitudes[], ViReal64 phases[], ViInt32* numberOfPoints), (vi, channelList, bufferSize, frequencies, amplitudes, phases, numberOfPoints)) \
    X(DownloadWave, downloadWave, (ViSession vi, ViInt32 count, const ViReal64 waveform[]), (vi, count, waveform)) \
    X(DigitalPotControl, digitalPotControl, (ViSession vi, ViInt32 potentiometer, ViInt32 value), (vi, potentiometer, value))
// clang-format on

#define TARVEXK47_DECLARE_SESSION_FUNCTION(name, operation, params, args)                          \
    TARVEXK47_EXPORT ViStatus TarvexK47_##name params;
TARVEXK47_SESSION_FUNCTIONS(TARVEXK47_DECLARE_SESSION_FUNCTION)
#undef TARVEXK47_DECLARE_SESSION_FUNCTION

/* ---- functions that depart from the frame --------------------------------- */

/// Starts the acquisition (an IviScope interchange check comes first).
TARVEXK47_EXPORT ViStatus TarvexK47_InitiateAcquisition(ViSession vi);

/// Writes the delay, then commits the session (TarvexK47_Commit) unless the
/// write failed; a refused commit writes the delay back.
TARVEXK47_EXPORT ViStatus TarvexK47_AdjustSampleClockRelativeDelay(ViSession vi, ViReal64 delay);

/// Sets the measurement reference levels (percent), low, mid and high in this
/// order; the first failure ends the call and names its parameter, and the
/// levels written before it are written back. Warnings are not returned.
TARVEXK47_EXPORT ViStatus TarvexK47_ConfigureRefLevels(ViSession vi, ViReal64 low, ViReal64 mid,
                                                       ViReal64 high);

/// Adds outputTerminal to the terminals the signal is exported on
/// ("VAL_NO_SOURCE" clears them; signals 100 and 101 replace it).
/// signalIdentifier is accepted and not used.
TARVEXK47_EXPORT ViStatus TarvexK47_ExportSignal(ViSession vi, ViInt32 signal,
                                                 ViConstString signalIdentifier,
                                                 ViConstString outputTerminal);
/// TarvexK47_ExportSignal of the trigger event, without identifier.
TARVEXK47_EXPORT ViStatus TarvexK47_ConfigureTriggerOutput(ViSession vi, ViInt32 triggerEvent,
                                                           ViConstString outputTerminal);

/// Fetches complex samples as pairs of doubles (I, Q): 16 bytes per sample.
/// The sample count comes third, before the time-out in seconds.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchComplex(ViSession vi, ViConstString channelList,
                                                 ViInt32 numSamples, ViReal64 timeout,
                                                 ViReal64 data[], WaveformInfo* waveformInfo);
/// Fetches complex samples as pairs of 16-bit integers (I, Q): 4 bytes per
/// sample.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchComplexBinary16(ViSession vi, ViConstString channelList,
                                                         ViInt32 numSamples, ViReal64 timeout,
                                                         ViInt16 data[],
                                                         WaveformInfo* waveformInfo);
/// Runs without the session lock and without the privilege check: the
/// caller serialises it with the other calls on the session.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchNL(ViSession vi);
/// VI_TRUE in isInvalid exactly when elementValue is not a number (the
/// marker of a missing sample). Needs no driver session object; a null
/// isInvalid gives 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_IsInvalidWfmElement(ViSession vi, ViReal64 elementValue,
                                                        ViBoolean* isInvalid);
/// Not supported: 0xBFFA0011 for any arguments, without taking the lock.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchMultiMinMaxWaveform(
    ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset,
    ViInt32 numSamples, ViReal64 minData[], ViReal64 maxData[], ViInt32 actualSamples[],
    ViReal64 relativeInitialX[], ViReal64 xIncrement[]);

/// Measurement read with an IviScope interchange check first.
TARVEXK47_EXPORT ViStatus TarvexK47_ReadWaveformMeasurement(ViSession vi, ViConstString channel,
                                                            ViInt32 measFunction,
                                                            ViInt32 maxTimeMilliseconds,
                                                            ViReal64* result);

/// Stops a running acquisition (TarvexK47_Abort, whose result is not used),
/// then resets the session.
TARVEXK47_EXPORT ViStatus TarvexK47_reset(ViSession vi);
/// Resets the device; a lock failure or warning is also recorded.
TARVEXK47_EXPORT ViStatus TarvexK47_ResetDevice(ViSession vi);
/// Takes no privilege check: the way to ask for the privilege.
TARVEXK47_EXPORT ViStatus TarvexK47_RequestPrivilege(ViSession vi, ViInt32 value);
/// TarvexK47_Abort (result not used), TarvexK47_reset and TarvexK47_Commit.
TARVEXK47_EXPORT ViStatus TarvexK47_Disable(ViSession vi);

/// Resets every attribute the user has set.
TARVEXK47_EXPORT ViStatus TarvexK47_ResetAllAttributes(ViSession vi);
/// Whether the user has set the attribute on the channel; a null wasSet
/// gives 0xBFFA000F. Needs no driver session object.
TARVEXK47_EXPORT ViStatus TarvexK47_AttributeWasSetByUser(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViBoolean* wasSet);
/// The attribute's flags, and whether the attribute exists: an unknown
/// attribute gives 0 with VI_FALSE in exists and no error information.
/// A null exists gives 0xBFFA000F. Needs no driver session object.
TARVEXK47_EXPORT ViStatus TarvexK47_GetAttributeFlags(ViSession vi, ViAttr attributeId,
                                                      ViInt32* flags, ViBoolean* exists);

/* Attribute configuration documents. An import reads and checks the whole
   document first; only then is every attribute the user has set reset
   (TarvexK47_ResetAllAttributes; the session options such as range check and
   cache are kept) and the document's values set, the attributes that write
   others first. A refused import (unreadable, invalid, another model, a value
   the driver refuses) leaves the session's options and configuration as they
   were; a refused value's error names its entry. Two exceptions, named in the
   error's text: a value the user set that could not be read when the import
   began comes back as the reset leaves it, and a value that cannot be brought
   back stops the bringing back (its code and entry are given).
   TarvexK47_RestoreAttributes applies the saved values over the current ones,
   all or nothing alike. An export that an import would refuse for its size
   (above 16 MiB) is refused with 0xBFFA87B6, before any file is replaced. */
TARVEXK47_EXPORT ViStatus TarvexK47_ImportAttributeConfigurationBuffer(ViSession vi,
                                                                       ViInt32 sizeInBytes,
                                                                       ViConstString configuration);
/// Size 0 answers the bytes the document needs.
TARVEXK47_EXPORT ViStatus TarvexK47_ExportAttributeConfigurationBuffer(ViSession vi,
                                                                       ViInt32 sizeInBytes,
                                                                       ViChar configuration[]);
TARVEXK47_EXPORT ViStatus TarvexK47_ImportAttributeConfigurationFile(ViSession vi,
                                                                     ViConstString filePath);
TARVEXK47_EXPORT ViStatus TarvexK47_ExportAttributeConfigurationFile(ViSession vi,
                                                                     ViConstString filePath);
TARVEXK47_EXPORT ViStatus TarvexK47_SaveAttributes(ViSession vi);
TARVEXK47_EXPORT ViStatus TarvexK47_RestoreAttributes(ViSession vi);

#ifdef __cplusplus
}
#endif

#endif /* TARVEXK47_SESSION_FUNCTIONS_H */
