// The virtual operations of the generic scope driver in slot order (slots 2 to
// 230; 0 and 1 are the destructors), one row each:
//
//     X(group, result, name, (parameters), (arguments))
//
// Apart from the session-less hooks, every operation takes the IVI session
// first and then the arguments of the exported function it serves, in order.
// The group says who supplies the body:
//   PURE         the family's driver session object
//   UNSUPPORTED  answers 0xBFFA0011 with error information, looks at nothing
//                but the session (some are overridden by the family object)
//   SILENT       answers 0xBFFA0011 without error information
//   CONFIG_LIST  answers 0xBFFA40B0 with error information
//   BASIC        the generic driver object itself
//   CONFIGURE, ATTRIBUTES, FETCH, MEASURE, AUTOSETUP
//                generic bodies over IVI attributes (vertical, horizontal and
//                trigger configuration; attribute access and channel names;
//                fetch and read; measurements; automatic setup)
//
// Where an IviScope class function of the same name exists, the parameters
// keep the class function's order; the parameter lists of the unsupported
// device-maintenance and calibration functions are this driver's own.
#pragma once

#include "IviEngine.h"
#include "TarvexK47FetchTypes.h"

namespace tarvexcommon {
// Declaring the name is enough here because the rows mention this class only through a pointer, in
// `addAttributeObject` (slot 220, a BASIC row). A pointer to an incomplete type is legal in a
// parameter list, so whoever expands the list can declare or forward that operation without the
// class definition. A body that calls a member through the pointer must include the full
// definition first. The row spells the name with its `tarvexcommon::` prefix because the macro
// expands in the scope of its user, which may lie outside this namespace; moving the declaration
// elsewhere would stop that row from compiling.
class iAPIAttributeTypeless;
// Two rows pass a pointer to this class, and its position differs between them. `fetchCore` (slot
// 48, PURE) takes it last, after `data`, `timeout` and `waveformInfo`, while `fetchIntoTarget`
// (slot 100, FETCH) takes it right after `dataType` and before `timeout`, with no `data` or
// `waveformInfo` parameter. Code that forwards from one to the other therefore has to reorder the
// arguments by name and cannot reuse the row's argument list. The raw pointer type says nothing
// about who owns the object, so look that up in the bodies before changing its lifetime.
class iFetchDestination;
// This class appears only as a pointer result, in `getChannelParser` (slot 222) and
// `getP2PStreamParser` (slot 223), so the incomplete type is enough to declare both. The pointer
// type can stand bare as the second macro argument because it contains no comma, whereas parameter
// and argument lists need their parentheses to count as one argument each. Both rows take no
// session and return no `ViStatus`, so an expansion that assumes a `vi` parameter or returns an
// error code for each row does not fit them. Their empty lists are still written `()` to keep five
// arguments per row.
class tRepCapParser;
} // namespace tarvexcommon

// clang-format off
#define TARVEX_SCOPE_OPERATIONS(X) \
    /* 2 */ X(PURE, ViStatus, iviInit, (ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice, ViSession vi), (resourceName, idQuery, resetDevice, vi)) \
    X(PURE, ViStatus, iviClose, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, commit, (ViSession vi), (vi)) \
    X(PURE, ViStatus, uncommit, (ViSession vi), (vi)) \
    X(PURE, ViStatus, getSessionState, (ViSession vi, ViInt32 reserved, ViInt32* state), (vi, reserved, state)) \
    X(CONFIGURE, ViStatus, configureVertical, (ViSession vi, ViConstString channelList, ViReal64 range, ViReal64 offset, ViInt32 coupling, ViReal64 probeAttenuation, ViBoolean enabled), (vi, channelList, range, offset, coupling, probeAttenuation, enabled)) \
    X(CONFIGURE, ViStatus, configureChannel, (ViSession vi, ViConstString channelList, ViReal64 range, ViReal64 offset, ViInt32 coupling, ViReal64 probeAttenuation, ViBoolean enabled), (vi, channelList, range, offset, coupling, probeAttenuation, enabled)) \
    X(CONFIGURE, ViStatus, configureChanCharacteristics, (ViSession vi, ViConstString channelList, ViReal64 inputImpedance, ViReal64 maxInputFrequency), (vi, channelList, inputImpedance, maxInputFrequency)) \
    X(CONFIGURE, ViStatus, configureNumberOfSamples, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    X(CONFIGURE, ViStatus, configureNumberOfRecords, (ViSession vi, ViConstString channelList, ViInt32 mode, ViInt32 count), (vi, channelList, mode, count)) \
    /* 12 */ X(SILENT, ViStatus, configureSampleRate, (ViSession vi, ViReal64 sampleRate), (vi, sampleRate)) \
    X(CONFIGURE, ViStatus, configureHorizontalTiming, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords, ViBoolean enforceRealtime), (vi, minSampleRate, minNumPts, refPosition, numRecords, enforceRealtime)) \
    X(PURE, ViStatus, actualNumWfms, (ViSession vi, ViConstString channelList, ViInt32* numWfms), (vi, channelList, numWfms)) \
    X(CONFIGURE, ViStatus, configureHorizontal, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 refPosition), (vi, timePerRecord, minNumPts, refPosition)) \
    X(CONFIGURE, ViStatus, configureAcquisitionRecord, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 acquisitionStartTime), (vi, timePerRecord, minNumPts, acquisitionStartTime)) \
    X(CONFIGURE, ViStatus, configureHorizontalRate, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition), (vi, minSampleRate, minNumPts, refPosition)) \
    X(CONFIGURE, ViStatus, configureMultiHorizontal, (ViSession vi, ViReal64 timePerRecord, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords), (vi, timePerRecord, minNumPts, refPosition, numRecords)) \
    X(CONFIGURE, ViStatus, configureMultiHorizontalRate, (ViSession vi, ViReal64 minSampleRate, ViInt32 minNumPts, ViReal64 refPosition, ViInt32 numRecords), (vi, minSampleRate, minNumPts, refPosition, numRecords)) \
    /* 20 */ X(CONFIGURE, ViStatus, configureClock, (ViSession vi, ViConstString inputClockSource, ViConstString outputClockSource, ViConstString clockSyncPulseSource), (vi, inputClockSource, outputClockSource, clockSyncPulseSource)) \
    X(CONFIGURE, ViStatus, adjustSampleClockRelativeDelay, (ViSession vi, ViReal64 delay), (vi, delay)) \
    X(CONFIGURE, ViStatus, actualRecordLength, (ViSession vi, ViInt32* recordLength), (vi, recordLength)) \
    X(CONFIGURE, ViStatus, sampleRate, (ViSession vi, ViReal64* sampleRate), (vi, sampleRate)) \
    X(CONFIGURE, ViStatus, configureTriggerEdge, (ViSession vi, ViConstString source, ViReal64 level, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, slope, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTriggerHysteresis, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 hysteresis, ViInt32 slope, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, hysteresis, slope, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTriggerWindow, (ViSession vi, ViConstString source, ViReal64 lowLevel, ViReal64 highLevel, ViInt32 windowMode, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowLevel, highLevel, windowMode, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTriggerVideo, (ViSession vi, ViConstString source, ViBoolean enableDCRestore, ViInt32 signalFormat, ViInt32 event, ViInt32 lineNumber, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, enableDCRestore, signalFormat, event, lineNumber, polarity, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTVTriggerSource, (ViSession vi, ViConstString source, ViInt32 signalFormat, ViInt32 event, ViInt32 polarity), (vi, source, signalFormat, event, polarity)) \
    X(CONFIGURE, ViStatus, configureTVTriggerLineNumber, (ViSession vi, ViInt32 lineNumber), (vi, lineNumber)) \
    /* 30 */ X(CONFIGURE, ViStatus, configureTriggerGlitch, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 width, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, width, polarity, condition, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureGlitchTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 width, ViInt32 polarity, ViInt32 condition), (vi, source, level, width, polarity, condition)) \
    X(CONFIGURE, ViStatus, configureTriggerWidth, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, level, lowThreshold, highThreshold, polarity, condition, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureWidthTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 condition), (vi, source, level, lowThreshold, highThreshold, polarity, condition)) \
    X(CONFIGURE, ViStatus, configureTriggerRunt, (ViSession vi, ViConstString source, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity, ViInt32 coupling, ViReal64 holdoff, ViReal64 delay), (vi, source, lowThreshold, highThreshold, polarity, coupling, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureRuntTriggerSource, (ViSession vi, ViConstString source, ViReal64 lowThreshold, ViReal64 highThreshold, ViInt32 polarity), (vi, source, lowThreshold, highThreshold, polarity)) \
    X(CONFIGURE, ViStatus, configureTriggerSoftware, (ViSession vi, ViReal64 holdoff, ViReal64 delay), (vi, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTriggerImmediate, (ViSession vi), (vi)) \
    X(CONFIGURE, ViStatus, configureTriggerDigital, (ViSession vi, ViConstString source, ViInt32 slope, ViReal64 holdoff, ViReal64 delay), (vi, source, slope, holdoff, delay)) \
    X(CONFIGURE, ViStatus, configureTriggerSource, (ViSession vi, ViConstString source, ViInt32 triggerType, ViReal64 delay, ViReal64 holdoff), (vi, source, triggerType, delay, holdoff)) \
    /* 40 */ X(CONFIGURE, ViStatus, configureTrigger, (ViSession vi, ViInt32 triggerType, ViReal64 holdoff), (vi, triggerType, holdoff)) \
    X(CONFIGURE, ViStatus, configureTriggerCoupling, (ViSession vi, ViInt32 coupling), (vi, coupling)) \
    X(CONFIGURE, ViStatus, configureEdgeTrigger, (ViSession vi, ViInt32 coupling, ViInt32 slope, ViReal64 level), (vi, coupling, slope, level)) \
    X(CONFIGURE, ViStatus, configureEdgeTriggerSource, (ViSession vi, ViConstString source, ViReal64 level, ViInt32 slope), (vi, source, level, slope)) \
    X(CONFIGURE, ViStatus, configureHysteresisTrigger, (ViSession vi, ViInt32 coupling, ViInt32 slope, ViReal64 level, ViReal64 hysteresis), (vi, coupling, slope, level, hysteresis)) \
    X(CONFIGURE, ViStatus, configureDigitalTrigger, (ViSession vi, ViInt32 slope), (vi, slope)) \
    X(CONFIGURE, ViStatus, configureWindowTrigger, (ViSession vi, ViInt32 coupling, ViInt32 windowMode, ViReal64 lowLevel, ViReal64 highLevel), (vi, coupling, windowMode, lowLevel, highLevel)) \
    X(CONFIGURE, ViStatus, exportSignal, (ViSession vi, ViInt32 signal, ViConstString signalIdentifier, ViConstString outputTerminal), (vi, signal, signalIdentifier, outputTerminal)) \
    X(PURE, ViStatus, fetchCore, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViAddr data, ViReal64 timeout, WaveformInfo* waveformInfo, tarvexcommon::iFetchDestination* destination), (vi, channelList, numSamples, dataType, data, timeout, waveformInfo, destination)) \
    X(FETCH, ViStatus, fetch, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    /* 50 */ X(UNSUPPORTED, ViStatus, commitFetch, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, fetchNL, (ViSession vi), (vi)) \
    X(FETCH, ViStatus, fetchBinary8, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt8* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(FETCH, ViStatus, fetchBinary16, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt16* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(FETCH, ViStatus, fetchBinary32, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViInt32* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(UNSUPPORTED, ViStatus, fetchComplex, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, FetchDataType dataType, ViAddr data, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, dataType, data, waveformInfo)) \
    X(UNSUPPORTED, ViStatus, directDMAFetchBinary, (ViSession vi), (vi)) \
    X(FETCH, ViStatus, gxGenericMultiFetch, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, FetchDataType dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[], ViAddr data), (vi, channelList, timeout, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, data)) \
    X(FETCH, ViStatus, gxGenericFetch, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, FetchDataType dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset, ViAddr data), (vi, channelList, timeout, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, data)) \
    X(FETCH, ViStatus, waitForAcquisitionToFinish, (ViSession vi, ViInt32 timeoutMilliseconds), (vi, timeoutMilliseconds)) \
    /* 60 */ X(CONFIGURE, ViStatus, configureAcquisition, (ViSession vi, ViInt32 acquisitionType), (vi, acquisitionType)) \
    X(CONFIGURE, ViStatus, configureAcquisitionType, (ViSession vi, ViInt32 acquisitionType), (vi, acquisitionType)) \
    X(CONFIGURE, ViStatus, sampleMode, (ViSession vi, ViInt32* sampleMode), (vi, sampleMode)) \
    X(FETCH, ViStatus, readWaveform, (ViSession vi, ViConstString channel, ViInt32 waveformSize, ViInt32 maxTimeMilliseconds, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, waveformSize, maxTimeMilliseconds, waveform, actualPoints, initialX, xIncrement)) \
    X(PURE, ViStatus, initiateAcquisition, (ViSession vi), (vi)) \
    X(PURE, ViStatus, abort, (ViSession vi), (vi)) \
    X(PURE, ViStatus, acquisitionStatus, (ViSession vi, ViInt32* status), (vi, status)) \
    X(CONFIGURE, ViStatus, sendSWTrigger, (ViSession vi), (vi)) \
    X(PURE, ViStatus, sendSoftwareTriggerEdge, (ViSession vi, ViInt32 whichTrigger), (vi, whichTrigger)) \
    X(FETCH, ViStatus, fetchWaveform, (ViSession vi, ViConstString channel, ViInt32 waveformSize, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, waveformSize, waveform, actualPoints, initialX, xIncrement)) \
    /* 70 */ X(FETCH, ViStatus, fetchWaveformFromOffset, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViReal64 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement)) \
    X(FETCH, ViStatus, fetchBinary8Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt8 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchBinary16Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt16 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchBinary32Waveform, (ViSession vi, ViConstString channel, ViInt32 fetchOffset, ViInt32 waveformSize, ViInt32 waveform[], ViInt32* actualPoints, ViReal64* initialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset), (vi, channel, fetchOffset, waveformSize, waveform, actualPoints, initialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchMultiBinary8Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt8 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchMultiBinary16Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt16 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchMultiBinary32Waveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViInt32 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement, gain, offset)) \
    X(FETCH, ViStatus, fetchMultiWaveform, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 fetchOffset, ViInt32 numSamples, ViReal64 data[], ViInt32 actualSamples[], ViReal64 relativeInitialX[], ViReal64 xIncrement[]), (vi, channelList, recordNumber, fetchOffset, numSamples, data, actualSamples, relativeInitialX, xIncrement)) \
    X(FETCH, ViStatus, read, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, ViReal64* waveform, WaveformInfo* waveformInfo), (vi, channelList, timeout, numSamples, waveform, waveformInfo)) \
    X(FETCH, ViStatus, readWithType, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViAddr data, ViReal64 timeout, WaveformInfo* waveformInfo), (vi, channelList, numSamples, dataType, data, timeout, waveformInfo)) \
    /* 80 */ X(FETCH, ViStatus, gxGenericMultiRead, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, FetchDataType dataType, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[], ViAddr data), (vi, channelList, timeout, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, data)) \
    X(FETCH, ViStatus, gxGenericRead, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 numSamples, FetchDataType dataType, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset, ViAddr data), (vi, channelList, timeout, numSamples, dataType, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, data)) \
    X(MEASURE, ViStatus, actualMeasWfmSize, (ViSession vi, ViInt32 arrayMeasFunction, ViInt32* measWaveformSize), (vi, arrayMeasFunction, measWaveformSize)) \
    X(MEASURE, ViStatus, clearWaveformProcessing, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(MEASURE, ViStatus, addWaveformProcessing, (ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction), (vi, channelList, arrayMeasFunction)) \
    X(MEASURE, ViStatus, fetchMultiWaveformMeasurement, (ViSession vi, ViConstString channelList, ViInt32 recordNumber, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, recordNumber, measFunction, results)) \
    X(MEASURE, ViStatus, fetchWaveformMeasurement, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViReal64* result), (vi, channel, measFunction, result)) \
    X(MEASURE, ViStatus, readWaveformMeasurement, (ViSession vi, ViConstString channel, ViInt32 measFunction, ViInt32 maxTimeMilliseconds, ViReal64* result), (vi, channel, measFunction, maxTimeMilliseconds, result)) \
    X(MEASURE, ViStatus, fetchWaveformMeasurementStats, (ViSession vi, ViConstString channel, ViInt32 recordNumber, ViInt32 measFunction, ViReal64* result, ViReal64* mean, ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count), (vi, channel, recordNumber, measFunction, result, mean, stdev, min, max, count)) \
    X(MEASURE, ViStatus, clearWaveformMeasurementStats, (ViSession vi, ViConstString channelList, ViInt32 measFunction), (vi, channelList, measFunction)) \
    /* 90 */ X(MEASURE, ViStatus, fetchWaveformMeasurementArray, (ViSession vi, ViConstString channel, ViInt32 recordNumber, ViInt32 arrayMeasFunction, ViInt32 capacity, ViReal64 buffer[], ViInt32* actualSamples, ViReal64* initialX, ViReal64* xIncrement), (vi, channel, recordNumber, arrayMeasFunction, capacity, buffer, actualSamples, initialX, xIncrement)) \
    X(MEASURE, ViStatus, readMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(MEASURE, ViStatus, fetchMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[]), (vi, channelList, timeout, measFunction, results)) \
    X(MEASURE, ViStatus, fetchMeasurementStats, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 measFunction, ViReal64 results[], ViReal64 means[], ViReal64 stdevs[], ViReal64 mins[], ViReal64 maxs[], ViInt32 counts[]), (vi, channelList, timeout, measFunction, results, means, stdevs, mins, maxs, counts)) \
    X(MEASURE, ViStatus, fetchArrayMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 arrayMeasFunction, ViInt32 capacity, ViReal64 buffer[], WaveformInfo* waveformInfo), (vi, channelList, timeout, arrayMeasFunction, capacity, buffer, waveformInfo)) \
    X(MEASURE, ViStatus, gxSingleReadMeasurement, (ViSession vi, ViConstString channel, ViReal64 timeout, ViInt32 measFunction, ViReal64* result), (vi, channel, timeout, measFunction, result)) \
    X(MEASURE, ViStatus, gxSingleFetchMeasurement, (ViSession vi, ViConstString channel, ViReal64 timeout, ViInt32 measFunction, ViReal64* result), (vi, channel, timeout, measFunction, result)) \
    X(MEASURE, ViStatus, gxSingleFetchMeasurementStats, (ViSession vi, ViConstString channel, ViReal64 timeout, ViInt32 measFunction, ViReal64* result, ViReal64* mean, ViReal64* stdev, ViReal64* min, ViReal64* max, ViInt32* count), (vi, channel, timeout, measFunction, result, mean, stdev, min, max, count)) \
    X(MEASURE, ViStatus, gxGenericMultiFetchArrayMeasurement, (ViSession vi, ViConstString channelList, ViReal64 timeout, ViInt32 arrayMeasFunction, ViInt32 capacity, ViInt32 actualSamples[], ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[], ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[], ViReal64 buffer[]), (vi, channelList, timeout, arrayMeasFunction, capacity, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, buffer)) \
    X(MEASURE, ViStatus, gxGenericFetchArrayMeasurement, (ViSession vi, ViConstString channel, ViReal64 timeout, ViInt32 arrayMeasFunction, ViInt32 capacity, ViInt32* actualSamples, ViReal64* absoluteInitialX, ViReal64* relativeInitialX, ViReal64* xIncrement, ViReal64* gain, ViReal64* offset, ViReal64 buffer[]), (vi, channel, timeout, arrayMeasFunction, capacity, actualSamples, absoluteInitialX, relativeInitialX, xIncrement, gain, offset, buffer)) \
    /* 100 */ X(FETCH, ViStatus, fetchIntoTarget, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, tarvexcommon::iFetchDestination* destination, ViReal64 timeout), (vi, channelList, numSamples, dataType, destination, timeout)) \
    X(FETCH, ViStatus, beforeFetchIntoTarget, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViReal64 timeout), (vi, channelList, numSamples, dataType, timeout)) \
    X(UNSUPPORTED, ViStatus, setDDCFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, const ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(UNSUPPORTED, ViStatus, calSetSerialDACVoltageEeprom, (ViSession vi, ViReal64 voltage), (vi, voltage)) \
    X(UNSUPPORTED, ViStatus, calSetADCVoltageEeprom, (ViSession vi, ViReal64 voltage), (vi, voltage)) \
    X(UNSUPPORTED, ViStatus, calSetFREeprom, (ViSession vi, ViInt32 count, const ViReal32 coefficients[]), (vi, count, coefficients)) \
    X(UNSUPPORTED, ViStatus, calGetSerialDACVoltageEeprom, (ViSession vi, ViReal64* voltage), (vi, voltage)) \
    X(UNSUPPORTED, ViStatus, calGetADCVoltageEeprom, (ViSession vi, ViReal64* voltage), (vi, voltage)) \
    X(BASIC, ViStatus, calGetFREeprom, (ViSession vi, ViInt32 count, ViReal32 coefficients[]), (vi, count, coefficients)) \
    X(PURE, ViStatus, reset, (ViSession vi), (vi)) \
    /* 110 */ X(PURE, ViStatus, resetDevice, (ViSession vi), (vi)) \
    X(ATTRIBUTES, ViStatus, calibrate, (ViSession vi, ViConstString channelList, ViInt32 option), (vi, channelList, option)) \
    X(PURE, ViStatus, selfTest, (ViSession vi, ViInt16* testResult, ViChar testMessage[]), (vi, testResult, testMessage)) \
    X(ATTRIBUTES, ViStatus, revisionQuery, (ViSession vi, ViChar driverRevision[], ViChar instrumentRevision[]), (vi, driverRevision, instrumentRevision)) \
    X(PURE, ViStatus, probeCompensationSignalStart, (ViSession vi), (vi)) \
    X(PURE, ViStatus, probeCompensationSignalStop, (ViSession vi), (vi)) \
    X(PURE, ViStatus, cableSenseSignalStart, (ViSession vi), (vi)) \
    X(PURE, ViStatus, cableSenseSignalStop, (ViSession vi), (vi)) \
    X(AUTOSETUP, ViStatus, autoSetup, (ViSession vi), (vi)) \
    X(FETCH, ViStatus, enableReadChannels, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    /* 120 */ X(ATTRIBUTES, ViStatus, exportAttributes, (ViSession vi), (vi)) \
    X(ATTRIBUTES, ViStatus, importAttributes, (ViSession vi), (vi)) \
    X(ATTRIBUTES, ViStatus, getChannelName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(ATTRIBUTES, ViStatus, getChannelNameFromString, (ViSession vi, ViConstString indices, ViInt32 bufferSize, ViChar names[]), (vi, indices, bufferSize, names)) \
    X(ATTRIBUTES, ViStatus, errorQuery, (ViSession vi, ViInt32* errorCode, ViChar errorMessage[]), (vi, errorCode, errorMessage)) \
    X(ATTRIBUTES, ViStatus, getAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, checkAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64* value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    /* 130 */ X(ATTRIBUTES, ViStatus, checkAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64* value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(SILENT, ViStatus, setAttributeViReal64Array, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 count, ViReal64* values), (vi, channelName, attributeId, count, values)) \
    X(ATTRIBUTES, ViStatus, checkAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, bufferSize, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, checkAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession* value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    /* 140 */ X(ATTRIBUTES, ViStatus, checkAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, setAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, checkAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value), (vi, channelName, attributeId, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32* value), (vi, channelName, attributeId, options, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt64* value), (vi, channelName, attributeId, options, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViSession* value), (vi, channelName, attributeId, options, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViReal64* value), (vi, channelName, attributeId, options, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViInt32 bufferSize, ViChar value[]), (vi, channelName, attributeId, options, bufferSize, value)) \
    X(ATTRIBUTES, ViStatus, getAttributeWithOptionsViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options, ViBoolean* value), (vi, channelName, attributeId, options, value)) \
    /* 150 */ X(ATTRIBUTES, ViStatus, resetAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ATTRIBUTES, ViStatus, resetAllAttributes, (ViSession vi, ViBoolean force), (vi, force)) \
    X(CONFIG_LIST, ViStatus, createConfigurationList, (ViSession vi, ViInt32 numberOfAttributes, const ViAttr attributeIds[], ViBoolean setAsActiveList), (vi, numberOfAttributes, attributeIds, setAsActiveList)) \
    X(CONFIG_LIST, ViStatus, createConfigurationListStep, (ViSession vi, ViBoolean setAsActiveStep), (vi, setAsActiveStep)) \
    X(CONFIG_LIST, ViStatus, deleteConfigurationList, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, calStart, (ViSession vi, ViConstString password), (vi, password)) \
    X(UNSUPPORTED, ViStatus, calEnd, (ViSession vi, ViInt32 action), (vi, action)) \
    X(UNSUPPORTED, ViStatus, calChangePassword, (ViSession vi, ViConstString oldPassword, ViConstString newPassword), (vi, oldPassword, newPassword)) \
    X(UNSUPPORTED, ViStatus, calFetchCount, (ViSession vi, ViInt32 which, ViInt32* count), (vi, which, count)) \
    X(UNSUPPORTED, ViStatus, calFetchDate, (ViSession vi, ViInt32 which, ViInt32* year, ViInt32* month, ViInt32* day), (vi, which, year, month, day)) \
    /* 160 */ X(UNSUPPORTED, ViStatus, calFetchTemperature, (ViSession vi, ViInt32 which, ViReal64* temperature), (vi, which, temperature)) \
    X(UNSUPPORTED, ViStatus, calFetchMiscInfo, (ViSession vi, ViInt32 bufferSize, ViChar info[]), (vi, bufferSize, info)) \
    X(UNSUPPORTED, ViStatus, calFetchInternalReference, (ViSession vi, ViReal64* reference), (vi, reference)) \
    X(UNSUPPORTED, ViStatus, calStoreMiscInfo, (ViSession vi, ViConstString info), (vi, info)) \
    X(UNSUPPORTED, ViStatus, calStoreInternalReference, (ViSession vi, ViReal64 reference), (vi, reference)) \
    X(UNSUPPORTED, ViStatus, calSelfCalibrate, (ViSession vi, ViConstString channelList, ViInt32 option), (vi, channelList, option)) \
    X(UNSUPPORTED, ViStatus, calAdjustRange, (ViSession vi, ViConstString channelList, ViReal64 range), (vi, channelList, range)) \
    X(UNSUPPORTED, ViStatus, calAdjustFrequencyResponse, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(UNSUPPORTED, ViStatus, calAdjustVCXO, (ViSession vi, ViReal64 frequency), (vi, frequency)) \
    X(UNSUPPORTED, ViStatus, calAdjustDCM, (ViSession vi), (vi)) \
    /* 170 */ X(UNSUPPORTED, ViStatus, calAdjustOffset, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(UNSUPPORTED, ViStatus, calAdjustOffsetRange, (ViSession vi, ViConstString channelList, ViReal64 range), (vi, channelList, range)) \
    X(UNSUPPORTED, ViStatus, calAdjustAccessoryGainAndOffset, (ViSession vi, ViConstString channelList, ViReal64 gain, ViReal64 offset), (vi, channelList, gain, offset)) \
    X(UNSUPPORTED, ViStatus, calSetAccessorySource, (ViSession vi, ViConstString channelList, ViInt32 source), (vi, channelList, source)) \
    X(UNSUPPORTED, ViStatus, calAdjustCompensationAttenuator, (ViSession vi, ViConstString channelList), (vi, channelList)) \
    X(UNSUPPORTED, ViStatus, calAdjustInternalReference, (ViSession vi, ViReal64 reference), (vi, reference)) \
    X(UNSUPPORTED, ViStatus, calRouteInternalReference, (ViSession vi, ViConstString channelList, ViInt32 route), (vi, channelList, route)) \
    X(UNSUPPORTED, ViStatus, calMeasureRISDistribution, (ViSession vi, ViInt32 bufferSize, ViReal64 distribution[]), (vi, bufferSize, distribution)) \
    X(UNSUPPORTED, ViStatus, pokeSATCR, (ViSession vi, ViUInt32 address, ViUInt32 value), (vi, address, value)) \
    X(UNSUPPORTED, ViStatus, getStreamEndpointHandle, (ViSession vi, ViConstString streamName, ViUInt32* handle), (vi, streamName, handle)) \
    /* 180 */ X(ATTRIBUTES, ViStatus, parseNumberOfChannels, (ViSession vi, ViConstString channelList, ViInt32* numberOfChannels), (vi, channelList, numberOfChannels)) \
    X(ATTRIBUTES, ViStatus, getInterleaveFactor, (ViSession vi, FetchDataType dataType, ViInt32* factor), (vi, dataType, factor)) \
    X(UNSUPPORTED, ViStatus, readRegister, (ViSession vi, ViUInt32 address, ViUInt32* value), (vi, address, value)) \
    X(UNSUPPORTED, ViStatus, writeRegister, (ViSession vi, ViUInt32 address, ViUInt32 value), (vi, address, value)) \
    X(UNSUPPORTED, ViStatus, writeSerial, (ViSession vi, ViInt32 count, const ViByte data[]), (vi, count, data)) \
    X(UNSUPPORTED, ViStatus, readSerial, (ViSession vi, ViInt32 count, ViByte data[]), (vi, count, data)) \
    X(UNSUPPORTED, ViStatus, readEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(UNSUPPORTED, ViStatus, writeEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    X(UNSUPPORTED, ViStatus, readTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(UNSUPPORTED, ViStatus, writeTAVOEeprom, (ViSession vi, ViInt32 address, ViInt32 count, const ViByte data[]), (vi, address, count, data)) \
    /* 190 */ X(UNSUPPORTED, ViStatus, getNumberOfEepromFields, (ViSession vi, ViInt32* count), (vi, count)) \
    X(UNSUPPORTED, ViStatus, getConfiguredEepromFields, (ViSession vi, ViInt32 bufferSize, ViChar fields[]), (vi, bufferSize, fields)) \
    X(UNSUPPORTED, ViStatus, getEepromMap, (ViSession vi, ViInt32 bufferSize, ViChar map[]), (vi, bufferSize, map)) \
    X(UNSUPPORTED, ViStatus, setEepromMapValue, (ViSession vi, ViConstString field, ViConstString value), (vi, field, value)) \
    X(UNSUPPORTED, ViStatus, getEepromMapValue, (ViSession vi, ViConstString field, ViInt32 bufferSize, ViChar value[]), (vi, field, bufferSize, value)) \
    X(UNSUPPORTED, ViStatus, getEepromMapName, (ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]), (vi, index, bufferSize, name)) \
    X(UNSUPPORTED, ViStatus, flushEepromMap, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, configureMemory, (ViSession vi, ViInt64 memorySize), (vi, memorySize)) \
    X(UNSUPPORTED, ViStatus, memoryFetch, (ViSession vi, ViInt64 address, ViInt32 count, ViByte data[]), (vi, address, count, data)) \
    X(UNSUPPORTED, ViStatus, configureEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, const ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    /* 200 */ X(UNSUPPORTED, ViStatus, getEqualizationFilterCoefficients, (ViSession vi, ViConstString channelList, ViInt32 count, ViReal64 coefficients[]), (vi, channelList, count, coefficients)) \
    X(UNSUPPORTED, ViStatus, getFrequencyResponse, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 frequencies[], ViReal64 amplitudes[], ViReal64 phases[], ViInt32* numberOfPoints), (vi, channelList, bufferSize, frequencies, amplitudes, phases, numberOfPoints)) \
    X(UNSUPPORTED, ViStatus, downloadWave, (ViSession vi, ViInt32 count, const ViReal64 waveform[]), (vi, count, waveform)) \
    X(UNSUPPORTED, ViStatus, getStartTimestampInformation, (ViSession vi, ViUInt32* word0, ViUInt32* word1, ViUInt32* word2, ViUInt32* word3, ViReal64* seconds), (vi, word0, word1, word2, word3, seconds)) \
    X(UNSUPPORTED, ViStatus, getScalingCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(UNSUPPORTED, ViStatus, getNormalizationCoefficients, (ViSession vi, ViConstString channelList, ViInt32 bufferSize, ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets), (vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets)) \
    X(UNSUPPORTED, ViStatus, reserved206, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, reserved207, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, getRefTrigMasterTSCorrection, (ViSession vi, ViReal64* correction), (vi, correction)) \
    X(UNSUPPORTED, ViStatus, adjustRefTrigTS, (ViSession vi, ViReal64 correction), (vi, correction)) \
    /* 210 */ X(UNSUPPORTED, ViStatus, digitalPotControl, (ViSession vi, ViInt32 potentiometer, ViInt32 value), (vi, potentiometer, value)) \
    X(UNSUPPORTED, ViStatus, reserved211, (ViSession vi), (vi)) \
    X(UNSUPPORTED, ViStatus, reserved212, (ViSession vi), (vi)) \
    X(PURE, ViStatus, cachedFetch, (ViSession vi, ViConstString channelList, ViInt32 numSamples, FetchDataType dataType, ViAddr data, WaveformInfo* waveformInfo), (vi, channelList, numSamples, dataType, data, waveformInfo)) \
    X(PURE, ViStatus, requestPrivilege, (ViSession vi, ViInt32 value), (vi, value)) \
    X(MEASURE, ViStatus, prepareFetchRecords, (ViSession vi, ViInt32 channelIndex, ViInt32 measFunction, ViBoolean fetchData, ViReal64 timeout), (vi, channelIndex, measFunction, fetchData, timeout)) \
    X(MEASURE, ViStatus, checkNotDDCAcquisition, (ViSession vi), (vi)) \
    X(PURE, ViStatus, addDriverAttributes, (ViSession vi), (vi)) \
    X(PURE, ViStatus, restoreAttributeDefaults, (ViSession vi), (vi)) \
    X(MEASURE, ViStatus, addMeasurementAttributes, (ViSession vi), (vi)) \
    /* 220 */ X(BASIC, ViStatus, addAttributeObject, (ViSession vi, tarvexcommon::iAPIAttributeTypeless* object), (vi, object)) \
    X(PURE, ViReal64, getInitialMaxInputFrequency, (), ()) \
    X(PURE, tarvexcommon::tRepCapParser*, getChannelParser, (), ()) \
    X(PURE, tarvexcommon::tRepCapParser*, getP2PStreamParser, (), ()) \
    X(CONFIGURE, ViStatus, configureVideoTriggerSettings, (ViSession vi, ViBoolean enableDCRestore, ViInt32 signalFormat, ViInt32 event, ViInt32 lineNumber, ViInt32 polarity, ViInt32 coupling), (vi, enableDCRestore, signalFormat, event, lineNumber, polarity, coupling)) \
    X(CONFIGURE, ViStatus, configureGlitchTriggerSettings, (ViSession vi, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 level, ViReal64 width), (vi, polarity, condition, coupling, level, width)) \
    X(CONFIGURE, ViStatus, configureWidthTriggerSettings, (ViSession vi, ViInt32 polarity, ViInt32 condition, ViInt32 coupling, ViReal64 level, ViReal64 lowThreshold, ViReal64 highThreshold), (vi, polarity, condition, coupling, level, lowThreshold, highThreshold)) \
    X(CONFIGURE, ViStatus, configureRuntTriggerSettings, (ViSession vi, ViInt32 polarity, ViInt32 coupling, ViReal64 lowThreshold, ViReal64 highThreshold), (vi, polarity, coupling, lowThreshold, highThreshold)) \
    X(MEASURE, ViStatus, createMeasurementObjects, (), ()) \
    X(AUTOSETUP, ViStatus, createAutoSetup, (ViSession vi), (vi)) \
    /* 230 */ X(MEASURE, ViStatus, loadMeasurementSettings, (ViSession vi, ViConstString channelName), (vi, channelName))
// clang-format on
