/* The exported functions of the main driver library (libtarvex.so), the
 * instrument-driver library that loads the plug-in, as one table:
 * X(result, name, parameters, arguments), in the order in which the plug-in
 * binds them by name. The plug-in expands it into its function table, the
 * stand-in into its exports.
 *
 * The parameter lists follow the plug-in's TarvexK47_ export of the same
 * suffix where there is one. The main driver's sample-type parameters are
 * plain ViInt32 here, its waveform records, host handles and clusters ViAddr.
 * The few names of the graphical environment and the session server without
 * such an export, which nothing in this stack calls, take the session only. */
#ifndef QV_TARVEX_FUNCTIONS_H
#define QV_TARVEX_FUNCTIONS_H

#include "IviEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

// clang-format off
#define TARVEX_FUNCTIONS(X) \
    X(ViStatus, Tarvex_init, (ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice, ViSession* vi), (resourceName, idQuery, resetDevice, vi)) \
    X(ViStatus, Tarvex_InitWithOptions, (ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice, ViConstString optionString, ViSession* newVi), (resourceName, idQuery, resetDevice, optionString, newVi)) \
    X(ViStatus, Tarvex_close, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_AutoSetup, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_ConfigureVertical, (ViSession vi, ViConstString channelList, ViReal64 range, ViReal64 offset, ViInt32 coupling, ViReal64 probeAttenuation, ViBoolean enabled), (vi, channelList, range, offset, coupling, probeAttenuation, enabled)) \
    X(ViStatus, Tarvex_ConfigureChanCharacteristics, (ViSession vi, ViConstString channelList, ViReal64 inputImpedance, ViReal64 maxInputFrequency), (vi, channelList, inputImpedance, maxInputFrequency)) \
    X(ViStatus, Tarvex_ConfigureHorizontalTiming, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords, ViBoolean enforceRealtime), (vi, minSampleRate, minNumPts, refPosition, numRecords, enforceRealtime)) \
    X(ViStatus, Tarvex_ConfigureClock, (ViSession vi, ViConstString inputClockSource, ViConstString outputClockSource, ViConstString clockSyncPulseSource, ViBoolean masterEnabled), (vi, inputClockSource, outputClockSource, clockSyncPulseSource, masterEnabled)) \
    X(ViStatus, Tarvex_ExportSignal, (ViSession vi, ViInt32 signal, ViConstString signalIdentifier, ViConstString outputTerminal), (vi, signal, signalIdentifier, outputTerminal)) \
    X(ViStatus, Tarvex_AdjustSampleClockRelativeDelay, (ViSession vi, ViReal64 delay), (vi, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerEdge, (ViSession vi, ViConstString source, ViReal64 level, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, slope, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerGlitch, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 width, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, width, polarity, condition, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerHysteresis, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 hysteresis, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, hysteresis, slope, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerWindow, (ViSession vi, ViConstString source, ViReal64 lowLevel, ViReal64 highLevel, ViInt32 windowMode, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowLevel, highLevel, windowMode, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerSoftware, (ViSession vi, ViReal64 holdoff, ViReal64 delay), (vi, holdoff, delay)) \
    X(ViStatus, Tarvex_SendSoftwareTriggerEdge, (ViSession vi, ViInt32 whichTrigger), (vi, whichTrigger)) \
    X(ViStatus, Tarvex_ConfigureTriggerImmediate, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_ConfigureTriggerRunt, (ViSession vi, ViConstString source, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowThreshold, highThreshold, polarity, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerDigital, (ViSession vi, ViConstString source, ViInt32 slope, ViReal64 holdoff, ViReal64 delay), (vi, source, slope, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerVideo, (ViSession vi, ViConstString source, ViBoolean enableDCRestore, ViInt32 signalFormat, ViInt32 event, ViInt32 lineNumber, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, enableDCRestore, signalFormat, event, lineNumber, polarity, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureTriggerWidth, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, lowThreshold, highThreshold, polarity, condition, coupling, holdoff, delay)) \
    X(ViStatus, Tarvex_ConfigureEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, const ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(ViStatus, Tarvex_GetEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(ViStatus, Tarvex_GetFrequencyResponse, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 frequencies[], ViReal64 amplitudes[], ViReal64 phases[], ViInt32* numberOfPoints), (vi, channelList, bufferSize, frequencies, amplitudes, phases, numberOfPoints)) \
    X(ViStatus, Tarvex_ConfigureAcquisition, (ViSession vi, ViInt32 acquisitionType), (vi, acquisitionType)) \
    X(ViStatus, Tarvex_InitiateAcquisition, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_Abort, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_Commit, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_Read, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, ViAddr waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(ViStatus, Tarvex_Fetch, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, ViAddr waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(ViStatus, Tarvex_FetchBinary8, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt8* waveform, ViAddr waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(ViStatus, Tarvex_FetchBinary16, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt16* waveform, ViAddr waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(ViStatus, Tarvex_FetchBinary32, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt32* waveform, ViAddr waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(ViStatus, Tarvex_FetchComplex, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViReal64 timeout, ViReal64 data[], ViAddr waveformInfo), (vi, channelList, numSamples, timeout, data, waveformInfo)) \
    X(ViStatus, Tarvex_FetchComplexBinary16, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViReal64 timeout, ViInt16 data[], ViAddr waveformInfo), (vi, channelList, numSamples, timeout, data, waveformInfo)) \
    X(ViStatus, Tarvex_AcquisitionStatus, (ViSession vi, ViInt32* status), (vi, status)) \
    X(ViStatus, Tarvex_ActualNumWfms, (ViSession vi, ViConstString channelList, ViInt32* numWfms), (vi, channelList, numWfms)) \
    X(ViStatus, Tarvex_ActualMeasWfmSize, (ViSession vi, ViInt32 arrayMeasFunction, ViInt32* measWaveformSize), (vi, arrayMeasFunction, measWaveformSize)) \
    X(ViStatus, Tarvex_ActualRecordLength, (ViSession vi, ViInt32* recordLength), (vi, recordLength)) \
    X(ViStatus, Tarvex_SampleRate, (ViSession vi, ViReal64* sampleRate), (vi, sampleRate)) \
    X(ViStatus, Tarvex_SampleMode, (ViSession vi, ViInt32* sampleMode), (vi, sampleMode)) \
    X(ViStatus, Tarvex_AddWaveformProcessing, (ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction), (vi, channelList, arrayMeasFunction)) \
    X(ViStatus, Tarvex_ClearWaveformProcessing, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(ViStatus, Tarvex_ClearWaveformMeasurementStats, (ViSession vi, ViConstString channelList, ViInt32 measFunction), (vi, channelList, measFunction)) \
    X(ViStatus, Tarvex_ReadMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(ViStatus, Tarvex_FetchMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(ViStatus, Tarvex_FetchMeasurementStats, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[], ViReal64 means[], ViReal64 stdevs[], ViReal64 mins[], ViReal64 maxs[], ViInt32 counts[]), (vi, channelList, timeout, measFunction, results, means, stdevs, mins, maxs, counts)) \
    X(ViStatus, Tarvex_FetchArrayMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 arrayMeasFunction, ViInt32 capacity, ViReal64 buffer[], ViAddr waveformInfo), (vi, channelList, timeout, arrayMeasFunction, capacity, buffer, waveformInfo)) \
    X(ViStatus, Tarvex_reset, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_self_test, (ViSession vi, ViInt16* testResult, ViChar testMessage[]), (vi, testResult, testMessage)) \
    X(ViStatus, Tarvex_Disable, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_ResetDevice, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_CalSelfCalibrate, (ViSession vi, ViConstString channelList, ViInt32 option), (vi, channelList, option)) \
    X(ViStatus, Tarvex_revision_query, (ViSession vi, ViChar driverRevision[], ViChar instrumentRevision[]), (vi, driverRevision, instrumentRevision)) \
    X(ViStatus, Tarvex_ProbeCompensationSignalStart, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_ProbeCompensationSignalStop, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_CableSenseSignalStart, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_CableSenseSignalStop, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_IsDeviceReady, (ViRsrc resourceName, ViConstString reserved, ViBoolean* ready), (resourceName, reserved, ready)) \
    X(ViStatus, Tarvex_GetChannelName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(ViStatus, Tarvex_GetChannelNameFromString, (ViSession vi, ViConstString indices, ViInt32 bufferSize, ViChar names[]), (vi, indices, bufferSize, names)) \
    X(ViStatus, Tarvex_errorHandler, (ViSession vi, ViStatus errorCode, ViConstString errorSource, ViChar errorDescription[]), (vi, errorCode, errorSource, errorDescription)) \
    X(ViStatus, Tarvex_GetError, (ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar description[]), (vi, code, bufferSize, description)) \
    X(ViStatus, Tarvex_GetErrorMessage, (ViSession vi, ViStatus statusCode, ViInt32 bufferSize, ViChar buffer[]), (vi, statusCode, bufferSize, buffer)) \
    X(ViStatus, Tarvex_LockSession, (ViSession vi, ViBoolean* callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Tarvex_UnlockSession, (ViSession vi, ViBoolean* callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Tarvex_ResetAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Tarvex_ResetAllAttributes, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GetAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_SetAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_GetAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64* value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_SetAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_GetAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64* value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_SetAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_GetAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, bufferSize, value)) \
    X(ViStatus, Tarvex_SetAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_GetAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession* value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_SetAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_GetAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_SetAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_CheckAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Tarvex_ImportAttributeConfigurationBuffer, (ViSession vi, ViInt32 sizeInBytes, ViConstString configuration), (vi, sizeInBytes, configuration)) \
    X(ViStatus, Tarvex_ExportAttributeConfigurationBuffer, (ViSession vi, ViInt32 sizeInBytes, ViChar configuration[]), (vi, sizeInBytes, configuration)) \
    X(ViStatus, Tarvex_ImportAttributeConfigurationFile, (ViSession vi, ViConstString filePath), (vi, filePath)) \
    X(ViStatus, Tarvex_ExportAttributeConfigurationFile, (ViSession vi, ViConstString filePath), (vi, filePath)) \
    X(ViStatus, Tarvex_GetScalingCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(ViStatus, Tarvex_GetNormalizationCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(ViStatus, Tarvex_GetStreamEndpointHandle, (ViSession vi, ViConstString streamName, ViUInt32* handle), (vi, streamName, handle)) \
    X(ViStatus, Tarvex_ConfigureNumberOfSamples, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    X(ViStatus, Tarvex_ConfigureNumberOfRecords, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    X(ViStatus, Tarvex_ConfigureSampleRate, (ViSession vi, ViReal64 sampleRate), (vi, sampleRate)) \
    X(ViStatus, Tarvex_WriteSerial, (ViSession vi, ViInt32 count, const ViByte data[]), (vi, count, data)) \
    X(ViStatus, Tarvex_ReadSerial, (ViSession vi, ViInt32 count, ViByte data[]), (vi, count, data)) \
    X(ViStatus, Tarvex_ReadEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(ViStatus, Tarvex_WriteEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    X(ViStatus, Tarvex_ReadTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(ViStatus, Tarvex_WriteTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    X(ViStatus, Tarvex_GetEepromMap, (ViSession vi, ViInt32 bufferSize, ViChar map[]), (vi, bufferSize, map)) \
    X(ViStatus, Tarvex_SetEepromMapValue, (ViSession vi, ViConstString field, ViConstString value), (vi, field, value)) \
    X(ViStatus, Tarvex_GetEepromMapValue, (ViSession vi, ViConstString field, ViInt32 bufferSize, ViChar value[]), (vi, field, bufferSize, value)) \
    X(ViStatus, Tarvex_GetEepromMapName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(ViStatus, Tarvex_FlushEepromMap, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GetNumberOfEepromFields, (ViSession vi, ViInt32* count), (vi, count)) \
    X(ViStatus, Tarvex_GetConfiguredEepromFields, (ViSession vi, ViInt32 bufferSize, ViChar fields[]), (vi, bufferSize, fields)) \
    X(ViStatus, Tarvex_ConfigureMemory, (ViSession vi, ViInt64 memorySize), (vi, memorySize)) \
    X(ViStatus, Tarvex_MemoryFetch, (ViSession vi, ViInt64 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(ViStatus, Tarvex_DownloadWave, (ViSession vi, ViInt32 count, const ViReal64 waveform[]), (vi, count, waveform)) \
    X(ViStatus, Tarvex_GetStartTimestampInformation, (ViSession vi, ViUInt32* word0, ViUInt32* word1, ViUInt32* word2, ViUInt32* word3, ViReal64* seconds), (vi, word0, word1, word2, word3, seconds)) \
    X(ViStatus, Tarvex_ParseNumberOfChannels, (ViSession vi, ViConstString channelList, ViInt32* numberOfChannels), (vi, channelList, numberOfChannels)) \
    X(ViStatus, Tarvex_DigitalPotControl, (ViSession vi, ViInt32 potentiometer, ViInt32 value), (vi, potentiometer, value)) \
    X(ViStatus, Tarvex_GetElaborationString, (ViSession vi, ViStatus statusCode, ViInt32 bufferSize, ViChar buffer[]), (vi, statusCode, bufferSize, buffer)) \
    X(ViStatus, Tarvex_PokeSATCR, (ViSession vi, ViUInt32 address, ViUInt32 value), (vi, address, value)) \
    X(ViStatus, Tarvex_CreateConfigurationList, (ViSession vi, ViInt32 numberOfAttributes, const ViAttr attributeIds[], ViBoolean setAsActiveList), (vi, numberOfAttributes, attributeIds, setAsActiveList)) \
    X(ViStatus, Tarvex_CreateConfigurationListStep, (ViSession vi, ViBoolean setAsActiveStep), (vi, setAsActiveStep)) \
    X(ViStatus, Tarvex_DeleteConfigurationList, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_AttributeWasSetByUser, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* wasSet), (vi, channelName, attributeId, wasSet)) \
    X(ViStatus, Tarvex_CommitFetch, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_FetchNL, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_getRefTrigMasterTSCorrection, (ViSession vi, ViReal64* correction), (vi, correction)) \
    X(ViStatus, Tarvex_adjustRefTrigTS, (ViSession vi, ViReal64 correction), (vi, correction)) \
    X(ViStatus, Tarvex_SetAttributeViReal64Array, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 count, ViReal64* values), (vi, channelName, attributeId, count, values)) \
    X(ViStatus, Tarvex_CancelFetch, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32* value), (vi, channelName, attributeId, options, value)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt64* value), (vi, channelName, attributeId, options, value)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViReal64* value), (vi, channelName, attributeId, options, value)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, options, bufferSize, value)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViSession* value), (vi, channelName, attributeId, options, value)) \
    X(ViStatus, Tarvex_GetAttributeWithOptionsViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViBoolean* value), (vi, channelName, attributeId, options, value)) \
    X(ViStatus, Tarvex_Uncommit, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GetSessionState, (ViSession vi, ViInt32 reserved, ViInt32* state), (vi, reserved, state)) \
    X(ViStatus, Tarvex_DisableParentSessionAutoClose, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_SetRuntimeEnvironment, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GxInit, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GxInitWithOptions, (ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice, ViConstString optionString, ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[]), (resourceName, idQuery, resetDevice, optionString, newVi, errorMessageSize, errorMessage)) \
    X(ViStatus, Tarvex_GxIsDeviceReady, (ViRsrc resourceName, ViConstString reserved, ViBoolean* ready, ViInt32 errorMessageSize, ViChar errorMessage[]), (resourceName, reserved, ready, errorMessageSize, errorMessage)) \
    X(ViStatus, Tarvex_GxIsDeviceReserved, (ViRsrc resourceName, ViConstString reserved, ViBoolean* isReserved, ViInt32 errorMessageSize, ViChar errorMessage[]), (resourceName, reserved, isReserved, errorMessageSize, errorMessage)) \
    X(ViStatus, Tarvex_GxClose, (ViSession vi, ViInt32 errorMessageSize, ViChar errorMessage[]), (vi, errorMessageSize, errorMessage)) \
    X(ViStatus, Tarvex_GxCalStart, (ViRsrc resourceName, ViConstString password, ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[]), (resourceName, password, newVi, errorMessageSize, errorMessage)) \
    X(ViStatus, Tarvex_GxGetError, (ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar description[]), (vi, code, bufferSize, description)) \
    X(ViStatus, Tarvex_GxGetErrorMessage, (ViSession vi, ViStatus statusCode, ViInt32 bufferSize, ViChar buffer[]), (vi, statusCode, bufferSize, buffer)) \
    X(ViStatus, Tarvex_GxGenericFetchSelfAlloc, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViAddr waveformInfo, ViAddr samples, ViReal64 timeout), (vi, channelList, numSamples, dataType, waveformInfo, samples, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetchWDT, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetchWDT_TS, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout)) \
    X(ViStatus, Tarvex_GxGenericReadWDT, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout)) \
    X(ViStatus, Tarvex_GxGenericReadWDT_TS, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, void* waveform, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveform, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchWDT, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchWDT_TS, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiReadWDT, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiReadWDT_TS, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64 reserved1[], ViReal64 reserved2[], void* waveforms, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, waveforms, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetch, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, ViAddr data, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, data, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetchCluster, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 unused, ViAddr waveformInfo, ViAddr cluster, ViReal64 timeout), (vi, channelList, numSamples, dataType, unused, waveformInfo, cluster, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetch, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1, ViReal64* reserved2, ViAddr data, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, data, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchSelfAlloc, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViAddr waveformInfo, ViAddr samples, ViReal64 timeout), (vi, channelList, numSamples, dataType, waveformInfo, samples, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchCluster, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 unused, ViAddr waveformInfo, ViAddr clusters, ViReal64 timeout), (vi, channelList, numSamples, dataType, unused, waveformInfo, clusters, timeout)) \
    X(ViStatus, Tarvex_GxGenericRead, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, ViAddr data, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, data, timeout)) \
    X(ViStatus, Tarvex_GxGenericReadCluster, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 unused, ViAddr waveformInfo, ViAddr cluster, ViReal64 timeout), (vi, channelList, numSamples, dataType, unused, waveformInfo, cluster, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiRead, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1, ViReal64* reserved2, ViAddr data, ViReal64 timeout), (vi, channelList, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, data, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiReadCluster, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 unused, ViAddr waveformInfo, ViAddr clusters, ViReal64 timeout), (vi, channelList, numSamples, dataType, unused, waveformInfo, clusters, timeout)) \
    X(ViStatus, Tarvex_GxSingleReadMeasurement, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result, ViReal64 timeout), (vi, channel, measFunction, result, timeout)) \
    X(ViStatus, Tarvex_GxSingleFetchMeasurement, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result, ViReal64 timeout), (vi, channel, measFunction, result, timeout)) \
    X(ViStatus, Tarvex_GxSingleFetchMeasurementStats, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result, ViReal64* mean, ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count, ViReal64 timeout), (vi, channel, measFunction, result, mean, stdev, min, max, count, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchArrayMeasurement, (ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction, ViInt32 capacity, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 offset[], ViReal64 gain[], ViReal64* reserved1, ViReal64* reserved2, ViReal64 buffer[], ViReal64 timeout), (vi, channelList, arrayMeasFunction, capacity, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, buffer, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetchArrayMeasurement, (ViSession vi, ViConstString channel, ViInt32 arrayMeasFunction, ViInt32 capacity, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* offset, ViReal64* gain, ViReal64* reserved1, ViReal64* reserved2, ViReal64 buffer[], ViReal64 timeout), (vi, channel, arrayMeasFunction, capacity, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, offset, gain, reserved1, reserved2, buffer, timeout)) \
    X(ViStatus, Tarvex_GxDirectDMAFetchBinary, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 value, ViAddr samples, ViAddr waveformInfo, ViInt64 reserved, ViReal64 timeout), (vi, channelList, numSamples, value, samples, waveformInfo, reserved, timeout)) \
    X(ViStatus, Tarvex_GxDirectDMAMultiFetchBinary, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 value, ViAddr samples, ViAddr waveformInfo, ViAddr values, ViReal64 timeout), (vi, channelList, numSamples, value, samples, waveformInfo, values, timeout)) \
    X(ViStatus, Tarvex_GxGenericFetchWDT_Info, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViAddr waveformInfo, void* waveform, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, waveformInfo, waveform, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchWDT_Info, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViInt32 timestampMode, ViAddr waveformInfo, void* waveforms, ViReal64 timeout), (vi, channelList, numSamples, dataType, timestampMode, waveformInfo, waveforms, timeout)) \
    X(ViStatus, Tarvex_GxGenericMultiFetchSelfAlloc3D, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViAddr waveformInfo, ViAddr samples, ViReal64 timeout), (vi, channelList, numSamples, dataType, waveformInfo, samples, timeout)) \
    X(ViStatus, Tarvex_GxInitializeForGrpcSession, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GxAttachGrpcSession, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GxDetachGrpcSession, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_AllocateServer, (ViConstString allocationText, ViSession vi, ViAddr argument), (allocationText, vi, argument)) \
    X(ViStatus, Tarvex_FreeServer, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_RequestPrivilege, (ViSession vi, ViInt32 value), (vi, value)) \
    X(ViStatus, Tarvex_RevokeControl, (ViSession vi, ViBoolean* revoked, ViInt32 reserved), (vi, revoked, reserved)) \
    X(ViStatus, InitializeSessionForServer, (ViSession vi), (vi)) \
    X(ViStatus, ReleaseSessionForServer, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_CachedFetch, (ViSession vi, ViConstString channelList, ViInt32 numSamples, ViInt32 dataType, ViAddr data, ViAddr waveformInfo), (vi, channelList, numSamples, dataType, data, waveformInfo)) \
    X(ViStatus, Tarvex_GetAttributeFlags, (ViSession vi, ViAttr attributeId, ViInt32* flags, ViBoolean* exists), (vi, attributeId, flags, exists)) \
    X(ViStatus, Tarvex_SaveAttributes, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_RestoreAttributes, (ViSession vi), (vi)) \
    X(ViStatus, Tarvex_GetOpenSessionsInformation, (ViRsrc resourceName, ViChar buffer[], ViInt64 bufferSize, ViUInt64* requiredSize), (resourceName, buffer, bufferSize, requiredSize))

// clang-format on

#define TARVEX_FUNCTION_DECLARE(result, name, params, args) result name params;
// Turns each table row into a prototype: the row for Tarvex_close becomes "ViStatus Tarvex_close
// (ViSession vi);". The fourth column, the bare argument names, is dropped here because only a
// forwarding body needs it. The semicolon comes from the declaring macro, since the rows carry
// none and other expansions produce function bodies. In C++ the prototypes sit inside the extern
// "C" block, so the names stay unmangled and can be looked up by their plain text. A source that
// includes this header and defines one of them as extern "C" with different parameters fails to
// compile, so a changed row must be matched by any handwritten definition.
TARVEX_FUNCTIONS(TARVEX_FUNCTION_DECLARE)
#undef TARVEX_FUNCTION_DECLARE

#ifdef __cplusplus
}
#endif

#endif /* QV_TARVEX_FUNCTIONS_H */
