// Exported calibration C API of libqvk47api: each function is one row of the
// tables below (name, arguments, its required pointers and when they are
// checked, and the one hardware operation), run in the calibration call frame.
#include "qvK47Cal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "calibration/CalArguments.h"
#include "calibration/CalibrationApi.h"
#include "devcaps/getBitfilePath.h"
#include "hardware/HardwareErrors.h"
#include "support/libraryCalls.h"

using qvK47API::GarnelHardwareInterface;
using qvK47API::PointerCheck;

// Doubles that no device value can come from are refused alike on simulated and real
// sessions, before the session is asked.
using qvK47API::requireFiniteArgument;
// Integers wider than the device field they go to are refused alike, rather than cut; so
// are time-outs the engine cannot wait and divider pairs whose sum does not fit.
using qvK47API::requireFittingArgument;

namespace {

// Rows with this value have their required pointers checked before the session. When a call has
// both a null pointer and a handle that names no session, the row's choice decides which error the
// caller sees, so switching it changes the exported function's behaviour. Rows that require no
// pointer pass it with an empty list, as SetPhaseDacValue does. A pointer left out of the list
// goes on as it is: GetMagnitudeResponseCalData lists baselevel and valid, but hands its two
// arrays and their sizes to copyOutArrays.
constexpr PointerCheck kBefore = PointerCheck::beforeSession;
// Four rows take the session first and their pointers second: ReadAfeChannelSettings,
// ReadTempSensor, ReadPowerSensor and FetchTdcMeasurement. Their pointers are outputs, but that is
// no rule to go by, since GetAcquisitionStatus has seven outputs and uses kBefore; keep a row's
// value when editing it. The check still has to come before the operation: the sensor rows and
// FetchTdcMeasurement write through the pointer themselves, as in *temperature_C =
// hw.readTempSensor(sensor), with no test of their own. If the hardware call throws there, the
// assignment does not happen and the caller's variable keeps its old value.
constexpr PointerCheck kAfter = PointerCheck::afterSession;

/// The face a scope session also drives the synchronisation hardware through.
qvsdo::HardwareInterface& scopeFace(GarnelHardwareInterface& hardware) {
    // The implicit conversion gives a reference to the same object, so no state is copied. Through
    // it a call is looked up in qvsdo::HardwareInterface first, which matters when the other class
    // has a function of the same name; keep scopeFace(hw) in the rows that have it.
    // ConfigureSynxDividers checks its sum before coming here: with first 4294967290 the limit for
    // second is UINT32_MAX - first = 5, so 5 still fits (sum 4294967295) and 6 does not. That
    // subtraction cannot wrap, because first is itself a uint32_t.
    return hardware;
}

// Makes a session ready in two steps, construction and acquire, and gives the owning pointer to
// openCalSession through the lambdas below. In the two calls here mode is 0 for a hardware session
// and 1 for a simulated one; fpgaSession and calDataLevel reach the constructor unchanged and
// unchecked. It runs inside the open frame rather than directly in the exported function, because
// an exception from either step must not reach a C caller. A further way to open a session should
// come through here too, so that acquire is not forgotten.
qvK47API::CalSessionPtr newCalSession(int32_t mode, int32_t fpgaSession, int32_t calDataLevel) {
    // The smart pointer takes the new object in the same statement, so no raw pointer is left as
    // the sole owner while other code runs. That matters for the next step: if acquire throws,
    // unwinding destroys the pointer and with it the session. If the constructor itself throws,
    // the language frees the memory but does not run the destructor of GarnelCalSession, so what
    // the constructor had taken by then must be released by its members. The three arguments share
    // the type int32_t, and swapping two of them would compile without a message.
    qvK47API::CalSessionPtr session(
        new qvK47API::GarnelCalSession(mode, fpgaSession, calDataLevel));
    // Has to come after construction and before the return. Up to here this function has given the
    // pointer to nobody, and openCalSession receives it when the lambda returns, so a throw means
    // that no half-ready session is handed out. Both modes pass through this call, the simulated
    // one included. Code in acquire therefore cannot take a device for granted: for a simulated
    // session it works on an object built with mode 1 and zeros for the other two values.
    session->acquire();
    return session;
}

/// Key fields travel to the hardware as its 32-bit values; which of them count, and how
/// many bits, is the calibration data's business.
int32_t keyField(uint32_t value) {
    // Both types have 32 bits, so the bits are kept and only their reading changes: 3 stays 3,
    // 0x7FFFFFFF stays 2147483647, 0x80000000 becomes -2147483648 and 0xFFFFFFFF becomes -1.
    // Casting back to uint32_t gives the caller's value again. Nothing is cut, so there is nothing
    // for requireFittingArgument to refuse, unlike inputAttenuation in SetAfeChannelSettings, a
    // uint16_t held to 0xFF, where 255 fits and 256 does not. An odd key field is not reported at
    // this point. Rows that take a channel outside the full key, such as
    // InvalidateDcReferenceCalSection, pass it on without this conversion.
    return static_cast<int32_t>(value);
}

} // namespace

// Takes the parentheses off a row's pointer list. The row needs them because the preprocessor does
// not treat braces as grouping: ({dt, "dt"}, {waveform, "waveform"}) is one macro argument with
// them and four without. In QV_CAL_FUNCTION the words QV_CAL_LIST pointers become a call of this
// macro once the argument is filled in, which leaves {dt, "dt"}, {waveform, "waveform"} inside the
// outer braces. An empty () leaves {}, a list without entries. The operation needs no such help:
// it comes last, and __VA_ARGS__ collects its commas.
#define QV_CAL_LIST(...) __VA_ARGS__
/// One calibration function on a session: `parameters` in full (handle `session`
/// first, `status` last), the required pointers as ({pointer, "name"}, ...) and
/// when they are checked, then the operation on `hw`.
#define QV_CAL_FUNCTION(name, parameters, check, pointers, ...)                                    \
    int32_t name parameters {                                                                      \
        QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));         \
        return qvK47API::callOnCalSession(session, status, check, {QV_CAL_LIST pointers},          \
                                          [&](GarnelHardwareInterface& hw) { __VA_ARGS__; });      \
    }

/// The seven key fields of a device configuration, as parameters and as hardware arguments.
#define QV_CAL_KEY                                                                                 \
    uint32_t channel, uint32_t adcCores, uint32_t impedance, uint32_t bandwidth,                   \
        uint32_t coupling, uint32_t verticalRange, uint32_t inputAttenuation
// Has to name the fields of QV_CAL_KEY in the same order. They share one type, so swapping two
// here would compile and then store or look up data under the wrong key. Both macros expand to
// bare comma lists, for use inside the parentheses of a parameter list or a call: SetAdcCalData
// has session, seven key fields, three values and status, twelve parameters in all, and its
// hw.setAdcCalData call gets ten arguments, the key first. The names are taken from the function's
// own parameters, so a row that uses this macro needs QV_CAL_KEY in its parameter list.
#define QV_CAL_KEY_ARGS                                                                            \
    keyField(channel), keyField(adcCores), keyField(impedance), keyField(bandwidth),               \
        keyField(coupling), keyField(verticalRange), keyField(inputAttenuation)

extern "C" {

// Written out by hand because there is no handle yet: a table row starts from a session and works
// on its hardware, while here the session is what gets made. On success the caller has a 64-bit
// handle in *session, which it passes by value to the table functions and in the end to
// qvK47Cal_CloseSession. Neither fpgaSession nor calDataLevel is checked in this function. Both
// travel through the lambda to the GarnelCalSession constructor, so a rule about their range
// belongs behind that call or in newCalSession.
int32_t qvK47Cal_OpenHardwareSession(int32_t fpgaSession, int32_t calDataLevel, uint64_t* session,
                                     qverr_Status* status) {
    // First statement of the function, ahead of work on the arguments, as in the other three
    // functions written out by hand and in the body that QV_CAL_FUNCTION makes. It answers a call
    // that comes while the library is being unloaded; refusedCall gets status, so the refusal can
    // be reported in the caller's structure. Placed after the return statement the guard would not
    // be reached, and placed in the lambda it would come after openCalSession had started. A new
    // function written without the table macro needs this line of its own.
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // The work is passed as a lambda so that it runs inside openCalSession: an exception from
    // building or acquiring the session is raised there and not directly in this extern "C"
    // function. The [&] capture refers to the parameters fpgaSession and calDataLevel, which live
    // until this function returns, so the lambda has to run during the call and must not be kept
    // for later. The lambda does not touch the session output. Writing the handle is left to
    // openCalSession, which gets the pointer once acquire has succeeded.
    return qvK47API::openCalSession(session, status,
                                    [&] { return newCalSession(0, fpgaSession, calDataLevel); });
}

// Has no fpgaSession and no calDataLevel parameter, since a simulated session is made from fixed
// values. The handle is used like one from qvK47Cal_OpenHardwareSession: the table functions take
// it with no separate path in this code, and qvK47Cal_CloseSession ends it. Differences between
// simulated and real modules thus lie behind the hw object. Argument checks written in the rows,
// such as requireFiniteArgument for adjustment or the limit on the divider sum, run ahead of the
// hw call, so a test on a simulated session meets the same refusals from them as one on a real
// device.
int32_t qvK47Cal_OpenSimulatedSession(uint64_t* session, qverr_Status* status) {
    // Comes before the lambda is handed over, so a call refused here has built no session and has
    // nothing to undo. The guard is needed although no device is involved: the session object, its
    // handle and the code behind them belong to the library just the same. The leading :: makes
    // the names resolve from the global namespace, so the expression means the same here and in
    // the functions that QV_CAL_FUNCTION makes.
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Same path as the hardware open with fixed values: the constructor gets mode 1, then 0 for
    // fpgaSession and 0 for calDataLevel. A hardware open may also be called with 0 for either of
    // the last two, so code that must tell the kinds apart has to go by the mode. The capture list
    // is empty because nothing of this function is used inside; a new parameter for the simulated
    // open would have to be captured, as the other open does. An exception from acquire takes the
    // same way out as there.
    return qvK47API::openCalSession(session, status, [] { return newCalSession(1, 0, 0); });
}

// Ends a session of either kind. It is no table row because a row runs an operation on the
// hardware of a session that goes on living, while this call is about the session itself. The
// handle comes by value, so the caller's variable keeps its number afterwards, and that number
// must not be used for further calls. Each handle from a successful open needs a close, also when
// calls in between have failed, since no row in the tables calls closeCalSession.
int32_t qvK47Cal_CloseSession(uint64_t session, qverr_Status* status) {
    // A close that comes while the library is being unloaded is refused like the other calls and
    // does not get as far as closeCalSession. A caller that wants its sessions ended in an orderly
    // way therefore has to close them before it lets the library go. It should also look at the
    // result of a close, because a refusal means that this call did not end the session.
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // No lambda is passed, for there is no hardware operation to run. The handle goes on
    // unchecked: a number that names no session, or one that was closed before, is for
    // closeCalSession to judge. Its result is returned unchanged, as the other functions do with
    // the result of their frame. An action on the hardware at the end of a session belongs in the
    // session class or in closeCalSession, because this function has no hw object to work with.
    return qvK47API::closeCalSession(session, status);
}

// Front end, converters, sensors, single-record acquisition and Synx hardware.

QV_CAL_FUNCTION(qvK47Cal_ConfigureReferenceClockSource,
                (uint64_t session, uint16_t source, qverr_Status* status), kBefore, (),
                hw.configureReferenceClockSource(source))
QV_CAL_FUNCTION(qvK47Cal_SetPhaseDacValue, (uint64_t session, uint16_t value, qverr_Status* status),
                kBefore, (), hw.setPhaseDacValue(value))
QV_CAL_FUNCTION(qvK47Cal_SetAdcInputGainAndOffset,
                (uint64_t session, uint8_t adcInput, uint16_t gain, uint8_t offset,
                 uint8_t offsetIsNegative, qverr_Status* status),
                kBefore, (), hw.setAdcInputGainAndOffset(adcInput, gain, offset, offsetIsNegative))
QV_CAL_FUNCTION(qvK47Cal_CalibrateAdc, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.calibrateAdc())
QV_CAL_FUNCTION(qvK47Cal_SetAfeChannelSettings,
                (uint64_t session, uint32_t channel, uint16_t impedance, uint16_t coupling,
                 uint8_t omicBandwidth, uint16_t omicCompensationDacValue,
                 uint16_t inputAttenuation, uint8_t omicEnableAcPath, uint16_t offsetDacValue,
                 uint16_t afeGain, qverr_Status* status),
                kBefore, (),
                (requireFittingArgument("inputAttenuation", inputAttenuation, 0xFF),
                 hw.setAfeChannelSettings(channel, impedance, coupling, omicBandwidth,
                                          omicCompensationDacValue, inputAttenuation,
                                          omicEnableAcPath, offsetDacValue, afeGain)))
QV_CAL_FUNCTION(qvK47Cal_ReadAfeChannelSettings,
                (uint64_t session, uint32_t channel, uint16_t* impedance, uint16_t* coupling,
                 uint8_t* omicBandwdith, uint16_t* omicCompensationDacValue,
                 uint16_t* inputAttenuation, bool* omicEnableAcPath, uint16_t* offsetDacValue,
                 uint16_t* afeGain, qverr_Status* status),
                kAfter,
                ({impedance, "impedance"}, {coupling, "coupling"}, {omicBandwdith, "omicBandwdith"},
                 {omicCompensationDacValue, "omicCompensationDacValue"},
                 {inputAttenuation, "inputAttenuation"}, {omicEnableAcPath, "omicEnableAcPath"},
                 {offsetDacValue, "offsetDacValue"}, {afeGain, "afeGain"}),
                hw.readAfeChannelSettings(channel, impedance, coupling, omicBandwdith,
                                          omicCompensationDacValue, inputAttenuation,
                                          omicEnableAcPath, offsetDacValue, afeGain))
QV_CAL_FUNCTION(qvK47Cal_EnableOmicSleep, (uint64_t session, uint8_t enable, qverr_Status* status),
                kBefore, (), hw.enableOmicSleep(enable))
QV_CAL_FUNCTION(qvK47Cal_Connect1Mohm, (uint64_t session, uint8_t connect, qverr_Status* status),
                kBefore, (), hw.connect1Mohm(connect))
QV_CAL_FUNCTION(qvK47Cal_ReadTempSensor,
                (uint64_t session, uint8_t sensor, double* temperature_C, qverr_Status* status),
                kAfter, ({temperature_C, "temperature_C"}),
                *temperature_C = hw.readTempSensor(sensor))
QV_CAL_FUNCTION(qvK47Cal_ReadPowerSensor,
                (uint64_t session, uint8_t sensor, double* power_W, qverr_Status* status), kAfter,
                ({power_W, "power_W"}), *power_W = hw.readPowerSensor(sensor))
QV_CAL_FUNCTION(qvK47Cal_ChangeTempThreshold,
                (uint64_t session, double threshold, qverr_Status* status), kBefore, (),
                (qvK47API::temperatureThresholdCode(threshold), hw.changeTempThreshold(threshold)))
QV_CAL_FUNCTION(qvK47Cal_ChangePowerThreshold,
                (uint64_t session, double threshold, qverr_Status* status), kBefore, (),
                (qvK47API::powerThresholdCode(threshold), hw.changePowerThreshold(threshold)))
QV_CAL_FUNCTION(qvK47Cal_ConfigureSingleRecordAcquisition,
                (uint64_t session, const uint32_t* channels, uint32_t numberOfChannels,
                 uint8_t interleave, uint64_t recordLength, uint16_t decimationFactor,
                 qverr_Status* status),
                kBefore, ({channels, "channels"}),
                hw.configureSingleRecordAcquisition(channels, numberOfChannels, interleave,
                                                    recordLength, decimationFactor))
QV_CAL_FUNCTION(qvK47Cal_WaitUntilSettled, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.waitUntilSettled())
QV_CAL_FUNCTION(qvK47Cal_InitiateAcquisition, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.initiateAcquisition())
QV_CAL_FUNCTION(qvK47Cal_FetchSingleBinaryRecord,
                (uint64_t session, uint8_t channel, uint64_t numberOfSamples,
                 uint64_t fetchArgument, uint32_t fetchLimit, double* dt, int16_t* waveform,
                 qverr_Status* status),
                kBefore, ({dt, "dt"}, {waveform, "waveform"}), {
                    (void)qvK47API::timeoutArgument("fetchLimit", fetchLimit);
                    hw.fetchSingleBinaryRecord(channel, numberOfSamples, fetchArgument, fetchLimit,
                                               dt, waveform);
                })
QV_CAL_FUNCTION(qvK47Cal_GetAcquisitionStatus,
                (uint64_t session, bool* overflowOccurred, bool* acquisitionDone,
                 uint64_t* numberOfRecordsDone, bool* recordStarted, bool* referenceTriggerDetected,
                 uint64_t* referenceTriggerSampleNum, uint64_t* numberOfSamplesWritten,
                 qverr_Status* status),
                kBefore,
                ({overflowOccurred, "overflowOccurred"}, {acquisitionDone, "acquisitionDone"},
                 {numberOfRecordsDone, "numberOfRecordsDone"}, {recordStarted, "recordStarted"},
                 {referenceTriggerDetected, "referenceTriggerDetected"},
                 {referenceTriggerSampleNum, "referenceTriggerSampleNum"},
                 {numberOfSamplesWritten, "numberOfSamplesWritten"}),
                hw.getAcquisitionStatus(overflowOccurred, acquisitionDone, numberOfRecordsDone,
                                        recordStarted, referenceTriggerDetected,
                                        referenceTriggerSampleNum, numberOfSamplesWritten))
QV_CAL_FUNCTION(qvK47Cal_ConfigureSynxDividers,
                (uint64_t session, uint32_t first, uint32_t second, qverr_Status* status), kBefore,
                (),
                (requireFittingArgument("second", second, UINT32_MAX - first,
                                        qvK47API::kMessageSynxDividerSum),
                 scopeFace(hw).configureSynxDividers(first, second)))
QV_CAL_FUNCTION(qvK47Cal_SendTdcSyncPulse, (uint64_t session, qverr_Status* status), kBefore, (),
                scopeFace(hw).sendTdcSyncPulse())
QV_CAL_FUNCTION(qvK47Cal_EnableTdc, (uint64_t session, bool enable, qverr_Status* status), kBefore,
                (), enable ? scopeFace(hw).enableTdc() : scopeFace(hw).disableTdc())
QV_CAL_FUNCTION(qvK47Cal_FetchTdcMeasurement,
                (uint64_t session, uint32_t value, double* measurement_s, qverr_Status* status),
                kAfter, ({measurement_s, "measurement_s"}),
                *measurement_s = scopeFace(hw).fetchTdcMeasurement(value))
QV_CAL_FUNCTION(qvK47Cal_EnableSynx, (uint64_t session, uint8_t enable, qverr_Status* status),
                kBefore, (), hw.enableSynx(enable))
QV_CAL_FUNCTION(qvK47Cal_FetchAverage,
                (uint64_t session, uint8_t channel, uint8_t interleave, uint32_t numberOfSamples,
                 uint32_t averageArgument, double* average, double* maxValue, double* minValue,
                 qverr_Status* status),
                kBefore, ({average, "average"}, {maxValue, "maxValue"}, {minValue, "minValue"}),
                hw.fetchAverage(channel, interleave, numberOfSamples, averageArgument, average,
                                maxValue, minValue))

// Device control: overloads, filters, EEPROM, equalization, status, offset DAC,
// Synx adjustments, model values, health pulse and trigger.

QV_CAL_FUNCTION(qvK47Cal_CheckChannelOverload,
                (uint64_t session, uint8_t* channelOverloadMask_enabledChannels,
                 uint8_t* channelOverloadMask_allChannels, qverr_Status* status),
                kBefore,
                ({channelOverloadMask_enabledChannels, "channelOverloadMask_enabledChannels"},
                 {channelOverloadMask_allChannels, "channelOverloadMask_allChannels"}),
                hw.checkChannelOverload(channelOverloadMask_enabledChannels,
                                        channelOverloadMask_allChannels))
QV_CAL_FUNCTION(qvK47Cal_ClearChannelOverload, (uint64_t session, qverr_Status* status), kBefore,
                (), hw.clearChannelOverload())
QV_CAL_FUNCTION(qvK47Cal_SetFilterSelect,
                (uint64_t session, uint32_t channel, uint8_t filter, qverr_Status* status), kBefore,
                (), hw.setFilterSelect(channel, filter))
QV_CAL_FUNCTION(qvK47Cal_BlankEeprom, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.blankEeprom())
QV_CAL_FUNCTION(qvK47Cal_WriteSerialNumberToEeprom,
                (uint64_t session, uint64_t serialNumber, qverr_Status* status), kBefore, (),
                hw.writeSerialNumberToEeprom(serialNumber))
QV_CAL_FUNCTION(qvK47Cal_WriteHardwareRevisionToEeprom,
                (uint64_t session, const char* hardwareRevision, uint32_t length,
                 qverr_Status* status),
                kBefore, ({hardwareRevision, "hardwareRevision"}),
                hw.writeHardwareRevisionToEeprom(std::string(hardwareRevision, length)))
QV_CAL_FUNCTION(qvK47Cal_ConfigureEqualization,
                (uint64_t session, uint32_t channel, const double* coefficients, uint32_t count,
                 qverr_Status* status),
                kBefore, ({coefficients, "coefficients"}),
                hw.configureEqualization(channel, coefficients, count))
QV_CAL_FUNCTION(qvK47Cal_EnableEqualization,
                (uint64_t session, uint32_t channel, bool enable, qverr_Status* status), kBefore,
                (), hw.enableEqualization(channel, enable))
QV_CAL_FUNCTION(qvK47Cal_CheckStatus, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.checkStatus())
QV_CAL_FUNCTION(qvK47Cal_CalculateVerticalOffsetDacCode,
                (uint64_t session, double* actualOffset_V, uint16_t* dacCode_code, double gain,
                 double offset, double wantedOffset_V, qverr_Status* status),
                kBefore, ({actualOffset_V, "actualOffset_V"}, {dacCode_code, "dacCode_code"}),
                (requireFiniteArgument("gain", gain), requireFiniteArgument("offset", offset),
                 requireFiniteArgument("wantedOffset_V", wantedOffset_V),
                 hw.calculateVerticalOffsetDacCode(actualOffset_V, dacCode_code, gain, offset,
                                                   wantedOffset_V)))
QV_CAL_FUNCTION(qvK47Cal_EnableSyncPulseWrapback,
                (uint64_t session, bool enable, qverr_Status* status), kBefore, (),
                hw.enableSyncPulseWrapback(enable))
QV_CAL_FUNCTION(qvK47Cal_MakeSynxCoarseAdjustment,
                (uint64_t session, uint32_t first, uint32_t second, qverr_Status* status), kBefore,
                (), scopeFace(hw).makeSynxCoarseAdjustment(first, second))
QV_CAL_FUNCTION(qvK47Cal_CommitPhaseDacAdjustment,
                (uint64_t session, bool absolute, double adjustment, qverr_Status* status), kBefore,
                (),
                (requireFiniteArgument("adjustment", adjustment),
                 scopeFace(hw).commitPhaseDacAdjustment(absolute, adjustment)))
QV_CAL_FUNCTION(qvK47Cal_CommitDigitalSclkAdjustment,
                (uint64_t session, uint32_t adjustment, qverr_Status* status), kBefore, (),
                scopeFace(hw).commitDigitalSclkAdjustment(adjustment))
QV_CAL_FUNCTION(qvK47Cal_GetNumberOfChannels,
                (uint64_t session, int32_t* nummberOfChannels, qverr_Status* status), kBefore,
                ({nummberOfChannels, "nummberOfChannels"}),
                *nummberOfChannels = static_cast<int32_t>(scopeFace(hw).getNumberOfChannels()))
QV_CAL_FUNCTION(qvK47Cal_GetDefaultFpgaClockRate,
                (uint64_t session, double* defaultFpgaClockRate, qverr_Status* status), kBefore,
                ({defaultFpgaClockRate, "defaultFpgaClockRate"}),
                hw.getDefaultFpgaClockRate(defaultFpgaClockRate))
QV_CAL_FUNCTION(qvK47Cal_ConfigureSystemLevelHealthPulse,
                (uint64_t session, uint32_t channel, uint16_t mode, qverr_Status* status), kBefore,
                (), scopeFace(hw).configureSystemLevelHealthPulse(channel, mode))
QV_CAL_FUNCTION(qvK47Cal_ConfigureTrigger,
                (uint64_t session, uint16_t kind, uint32_t source, int8_t levelA, int8_t levelB,
                 uint8_t flag, qverr_Status* status),
                kBefore, (), hw.configureTrigger(kind, source, levelA, levelB, flag))

int32_t qvK47Cal_GetBitfilePath(int32_t productCode, char* buffer, uint32_t capacity,
                                int32_t* actualSize, qverr_Status* status) {
    // This function stands outside the table macro because it has no session parameter: the lookup
    // takes productCode and nothing else from the caller, so it can be asked before a session is
    // open. The guard still goes first, since the lookup and the error reporting are library code
    // as well. There is no list of required pointers either. The function does not test buffer or
    // actualSize itself, it hands them to copyWholeText as they come, the way GetMiscInfo does
    // with its own.
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Counterpart of callOnCalSession for work without hardware: it gets status and the lambda,
    // but no handle, no PointerCheck and no pointer list. The lambda returns nothing, so a failure
    // inside it has to be told by an exception, and the int32_t result comes from the frame around
    // it. Both the lookup and the copy stay inside the lambda for that reason; an exception raised
    // outside it would leave an extern "C" function directly. The [&] capture refers to parameters
    // of this call, so the lambda has to run before the call returns.
    return qvK47API::callWithoutCalSession(status, [&] {
        // The path is looked up before copyWholeText starts, because it is one of its arguments.
        // If getBitfilePath throws, buffer and *actualSize have not been touched by this call.
        // Should the path be a temporary string, it lives to the end of the full statement and so
        // through the copy; whoever splits the statement must keep the text itself in a variable
        // and not just a pointer into it. The capacity comes in as uint32_t while the size goes
        // out as int32_t, the same pairing as in GetMiscInfo, so a caller can handle both texts
        // with the same code.
        qvK47API::copyWholeText(qvK47API::getBitfilePath(productCode), buffer, capacity,
                                actualSize);
    });
}

// Calibration data in memory: invalidation, values and lists.

QV_CAL_FUNCTION(qvK47Cal_InvalidateFactoryCalSection, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.invalidateFactoryCalSection())
QV_CAL_FUNCTION(qvK47Cal_InvalidateExternalCalSection, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.invalidateExternalCalSection())
QV_CAL_FUNCTION(qvK47Cal_InvalidateCompensatedAttenuationCalSection,
                (uint64_t session, uint32_t channel, qverr_Status* status), kBefore, (),
                hw.invalidateCompensatedAttenuationCalSection(channel))
QV_CAL_FUNCTION(qvK47Cal_InvalidateDcReferenceCalSection,
                (uint64_t session, uint32_t channel, uint32_t impedance, qverr_Status* status),
                kBefore, (), hw.invalidateDcReferenceCalSection(channel, impedance))
QV_CAL_FUNCTION(qvK47Cal_InvalidateTimebaseCalSection, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.invalidateTimebaseCalSection())
QV_CAL_FUNCTION(qvK47Cal_InvalidateSelfCalSection, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.invalidateSelfCalSection())
QV_CAL_FUNCTION(qvK47Cal_InvalidateDcGainOffsetCalSection,
                (uint64_t session, uint32_t channel, uint32_t impedance, qverr_Status* status),
                kBefore, (), hw.invalidateDcGainOffsetCalSection(channel, impedance))
QV_CAL_FUNCTION(qvK47Cal_InvalidatePhaseDacGainOffsetCalSection,
                (uint64_t session, qverr_Status* status), kBefore, (),
                hw.invalidatePhaseDacGainOffsetCalSection())

QV_CAL_FUNCTION(qvK47Cal_GetModuleInfoCalData,
                (uint64_t session, uint64_t* moduleAssemblyDate_MSB,
                 uint64_t* moduleAssemblyDate_LSB, bool* valid, qverr_Status* status),
                kBefore,
                ({moduleAssemblyDate_MSB, "moduleAssemblyDate_MSB"},
                 {moduleAssemblyDate_LSB, "moduleAssemblyDate_LSB"}, {valid, "valid"}),
                hw.getModuleInfoCalData(moduleAssemblyDate_MSB, moduleAssemblyDate_LSB, valid))
QV_CAL_FUNCTION(qvK47Cal_SetModuleInfoCalData,
                (uint64_t session, uint64_t moduleAssemblyDate_MSB, uint64_t moduleAssemblyDate_LSB,
                 qverr_Status* status),
                kBefore, (),
                hw.setModuleInfoCalData(moduleAssemblyDate_MSB, moduleAssemblyDate_LSB))
QV_CAL_FUNCTION(qvK47Cal_GetFifoCalSampleIndexCalData,
                (uint64_t session, int32_t* fifoCalSampleIndex, bool* valid, qverr_Status* status),
                kBefore, ({fifoCalSampleIndex, "fifoCalSampleIndex"}, {valid, "valid"}),
                hw.getFifoCalSampleIndexCalData(fifoCalSampleIndex, valid))
QV_CAL_FUNCTION(qvK47Cal_SetFifoCalSampleIndexCalData,
                (uint64_t session, int32_t fifoCalSampleIndex, qverr_Status* status), kBefore, (),
                hw.setFifoCalSampleIndexCalData(fifoCalSampleIndex))
QV_CAL_FUNCTION(qvK47Cal_GetExternalTriggerDelayCalData,
                (uint64_t session, double* externalTriggerDelay, bool* valid, qverr_Status* status),
                kBefore, ({externalTriggerDelay, "externalTriggerDelay"}, {valid, "valid"}),
                hw.getExternalTriggerDelayCalData(externalTriggerDelay, valid))
QV_CAL_FUNCTION(qvK47Cal_SetExternalTriggerDelayCalData,
                (uint64_t session, double externalTriggerDelay, qverr_Status* status), kBefore, (),
                hw.setExternalTriggerDelayCalData(externalTriggerDelay))
QV_CAL_FUNCTION(qvK47Cal_GetSoftwareLimitedMemorySizeCalData,
                (uint64_t session, int32_t* softwareLimitedMemorySizeInMegaBytes, bool* valid,
                 qverr_Status* status),
                kBefore,
                ({softwareLimitedMemorySizeInMegaBytes, "softwareLimitedMemorySizeInMegaBytes"},
                 {valid, "valid"}),
                hw.getSoftwareLimitedMemorySizeCalData(softwareLimitedMemorySizeInMegaBytes, valid))
QV_CAL_FUNCTION(qvK47Cal_SetSoftwareLimitedMemorySizeCalData,
                (uint64_t session, int32_t softwareLimitedMemorySizeInMegaBytes,
                 qverr_Status* status),
                kBefore, (),
                hw.setSoftwareLimitedMemorySizeCalData(softwareLimitedMemorySizeInMegaBytes))
QV_CAL_FUNCTION(
    qvK47Cal_GetSystemLevelHealthVoltageLevelCalData,
    (uint64_t session, uint32_t channel, double* systemLevelHealthVoltageLevel, bool* valid,
     qverr_Status* status),
    kBefore, ({systemLevelHealthVoltageLevel, "systemLevelHealthVoltageLevel"}, {valid, "valid"}),
    hw.getSystemLevelHealthVoltageLevelCalData(channel, systemLevelHealthVoltageLevel, valid))
QV_CAL_FUNCTION(qvK47Cal_SetSystemLevelHealthVoltageLevelCalData,
                (uint64_t session, uint32_t channel, double systemLevelHealthVoltageLevel,
                 qverr_Status* status),
                kBefore, (),
                hw.setSystemLevelHealthVoltageLevelCalData(channel, systemLevelHealthVoltageLevel))
QV_CAL_FUNCTION(qvK47Cal_GetSystemLevelHealthEnabledCalData,
                (uint64_t session, bool* systemLevelHealthEnabled, bool* valid,
                 qverr_Status* status),
                kBefore, ({systemLevelHealthEnabled, "systemLevelHealthEnabled"}, {valid, "valid"}),
                hw.getSystemLevelHealthEnabledCalData(systemLevelHealthEnabled, valid))
QV_CAL_FUNCTION(qvK47Cal_SetSystemLevelHealthEnabledCalData,
                (uint64_t session, uint8_t systemLevelHealthEnabled, qverr_Status* status), kBefore,
                (), hw.setSystemLevelHealthEnabledCalData(systemLevelHealthEnabled))
QV_CAL_FUNCTION(qvK47Cal_GetTimebaseOffsetCalData,
                (uint64_t session, uint16_t* timebaseOffset, bool* valid, qverr_Status* status),
                kBefore, ({timebaseOffset, "timebaseOffset"}, {valid, "valid"}),
                hw.getTimebaseOffsetCalData(timebaseOffset, valid))
QV_CAL_FUNCTION(qvK47Cal_SetTimebaseOffsetCalData,
                (uint64_t session, uint16_t timebaseOffset, qverr_Status* status), kBefore, (),
                hw.setTimebaseOffsetCalData(timebaseOffset))

QV_CAL_FUNCTION(qvK47Cal_GetAdcCalData,
                (uint64_t session, QV_CAL_KEY, uint16_t* gain, uint8_t* offset,
                 uint8_t* offsetIsNegative, bool* valid, qverr_Status* status),
                kBefore,
                ({gain, "gain"}, {offset, "offset"}, {offsetIsNegative, "offsetIsNegative"},
                 {valid, "valid"}),
                hw.getAdcCalData(QV_CAL_KEY_ARGS, gain, offset, offsetIsNegative, valid))
QV_CAL_FUNCTION(qvK47Cal_SetAdcCalData,
                (uint64_t session, QV_CAL_KEY, uint16_t gain, uint8_t offset,
                 uint8_t offsetIsNegative, qverr_Status* status),
                kBefore, (), hw.setAdcCalData(QV_CAL_KEY_ARGS, gain, offset, offsetIsNegative))
QV_CAL_FUNCTION(qvK47Cal_GetOmicBwCalData,
                (uint64_t session, QV_CAL_KEY, uint8_t* omicBandwdith, bool* valid,
                 qverr_Status* status),
                kBefore, ({omicBandwdith, "omicBandwdith"}, {valid, "valid"}),
                hw.getOmicBwCalData(QV_CAL_KEY_ARGS, omicBandwdith, valid))
QV_CAL_FUNCTION(qvK47Cal_SetOmicBwCalData,
                (uint64_t session, QV_CAL_KEY, uint8_t omicBandwdith, qverr_Status* status),
                kBefore, (), hw.setOmicBwCalData(QV_CAL_KEY_ARGS, omicBandwdith))
QV_CAL_FUNCTION(qvK47Cal_GetCompensatedAttenuationCalData,
                (uint64_t session, QV_CAL_KEY, uint16_t* dacCode, bool* valid,
                 qverr_Status* status),
                kBefore, ({dacCode, "dacCode"}, {valid, "valid"}),
                hw.getCompensatedAttenuationCalData(QV_CAL_KEY_ARGS, dacCode, valid))
QV_CAL_FUNCTION(qvK47Cal_SetCompensatedAttenuationCalData,
                (uint64_t session, QV_CAL_KEY, uint16_t dacCode, qverr_Status* status), kBefore, (),
                hw.setCompensatedAttenuationCalData(QV_CAL_KEY_ARGS, dacCode))
QV_CAL_FUNCTION(qvK47Cal_GetDcReferenceCalData,
                (uint64_t session, QV_CAL_KEY, double* gain, double* offset, bool* valid,
                 qverr_Status* status),
                kBefore, ({gain, "gain"}, {offset, "offset"}, {valid, "valid"}),
                hw.getDcReferenceCalData(QV_CAL_KEY_ARGS, gain, offset, valid))
QV_CAL_FUNCTION(qvK47Cal_SetDcReferenceCalData,
                (uint64_t session, QV_CAL_KEY, double gain, double offset, qverr_Status* status),
                kBefore, (), hw.setDcReferenceCalData(QV_CAL_KEY_ARGS, gain, offset))
QV_CAL_FUNCTION(qvK47Cal_GetDcGainOffsetCalData,
                (uint64_t session, QV_CAL_KEY, double* gain, double* offset, bool* valid,
                 qverr_Status* status),
                kBefore, ({gain, "gain"}, {offset, "offset"}, {valid, "valid"}),
                hw.getDcGainOffsetCalData(QV_CAL_KEY_ARGS, gain, offset, valid))
QV_CAL_FUNCTION(qvK47Cal_SetDcGainOffsetCalData,
                (uint64_t session, QV_CAL_KEY, double gain, double offset, qverr_Status* status),
                kBefore, (), hw.setDcGainOffsetCalData(QV_CAL_KEY_ARGS, gain, offset))

QV_CAL_FUNCTION(qvK47Cal_GetMagnitudeResponseCalData,
                (uint64_t session, QV_CAL_KEY, double* analogResponse,
                 uint32_t analogResponseCapacity, int32_t* analogResponseSize, double* frequencies,
                 uint32_t frequenciesCapacity, int32_t* frequenciesSize, double* baselevel,
                 bool* valid, qverr_Status* status),
                kBefore, ({baselevel, "baselevel"}, {valid, "valid"}), {
                    std::vector<double> analog;
                    std::vector<double> hertz;
                    hw.getMagnitudeResponseCalData(QV_CAL_KEY_ARGS, analog, hertz, baselevel,
                                                   valid);
                    qvK47API::copyOutArrays(
                        {{analog, analogResponse, analogResponseCapacity, analogResponseSize},
                         {hertz, frequencies, frequenciesCapacity, frequenciesSize}});
                })
QV_CAL_FUNCTION(qvK47Cal_SetMagnitudeResponseCalData,
                (uint64_t session, QV_CAL_KEY, const double* analogResponse,
                 uint32_t analogResponseCount, const double* frequencies, uint32_t frequenciesCount,
                 double baselevel, qverr_Status* status),
                kBefore, ({analogResponse, "analogResponse"}, {frequencies, "frequencies"}),
                hw.setMagnitudeResponseCalData(QV_CAL_KEY_ARGS, analogResponse, analogResponseCount,
                                               frequencies, frequenciesCount, baselevel))
QV_CAL_FUNCTION(
    qvK47Cal_GetEqualizationCalData,
    (uint64_t session, QV_CAL_KEY, double* coefficients, uint32_t coefficientsCapacity,
     int32_t* coefficientsSize, double* timedelay, bool* valid, qverr_Status* status),
    kBefore, ({timedelay, "timedelay"}, {valid, "valid"}), {
        std::vector<double> list;
        hw.getEqualizationCalData(QV_CAL_KEY_ARGS, list, timedelay, valid);
        qvK47API::copyOutArrays({{list, coefficients, coefficientsCapacity, coefficientsSize}});
    })
QV_CAL_FUNCTION(qvK47Cal_SetEqualizationCalData,
                (uint64_t session, QV_CAL_KEY, const double* coefficients, uint32_t count,
                 double timedelay, qverr_Status* status),
                kBefore, ({coefficients, "coefficients"}),
                hw.setEqualizationCalData(QV_CAL_KEY_ARGS, coefficients, count, timedelay))
QV_CAL_FUNCTION(
    qvK47Cal_GetPhaseDacCalData,
    (uint64_t session, double* coefficients, uint32_t coefficientsCapacity,
     int32_t* coefficientsSize, bool* valid, qverr_Status* status),
    kBefore, ({valid, "valid"}), {
        std::vector<double> list;
        hw.getPhaseDacCalData(list, valid);
        qvK47API::copyOutArrays({{list, coefficients, coefficientsCapacity, coefficientsSize}});
    })
QV_CAL_FUNCTION(qvK47Cal_SetPhaseDacCalData,
                (uint64_t session, const double* coefficients, uint32_t count,
                 qverr_Status* status),
                kBefore, ({coefficients, "coefficients"}),
                hw.setPhaseDacCalData(coefficients, count))

// Calibration flash, XML files, dates, misc info and password. A simulated module's
// hardware does nothing for the flash ones.

QV_CAL_FUNCTION(qvK47Cal_CommitFactoryCalDataToFlash, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.commitFactoryCalDataToFlash())
QV_CAL_FUNCTION(qvK47Cal_CommitExternalCalDataToFlash,
                (uint64_t session, const char* externalCalPassword, uint32_t length,
                 qverr_Status* status),
                kBefore, ({externalCalPassword, "externalCalPassword"}),
                hw.commitExternalCalDataToFlash(std::string(externalCalPassword, length)))
QV_CAL_FUNCTION(qvK47Cal_CommitSelfCalDataToFlash, (uint64_t session, qverr_Status* status),
                kBefore, (), hw.commitSelfCalDataToFlash())
QV_CAL_FUNCTION(qvK47Cal_ReadFactoryCalDataFromXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.readFactoryCalDataFromXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_WriteFactoryCalDataToXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.writeFactoryCalDataToXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_ReadExternalCalDataFromXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.readExternalCalDataFromXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_WriteExternalCalDataToXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.writeExternalCalDataToXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_ReadSelfCalDataFromXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.readSelfCalDataFromXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_WriteSelfCalDataToXmlFile,
                (uint64_t session, const char* filename, uint32_t length, qverr_Status* status),
                kBefore, ({filename, "filename"}),
                hw.writeSelfCalDataToXmlFile(qvK47API::fileNameArgument(filename, length)))
QV_CAL_FUNCTION(qvK47Cal_EraseCalFlash, (uint64_t session, qverr_Status* status), kBefore, (),
                hw.eraseCalFlash())
QV_CAL_FUNCTION(qvK47Cal_SetExternalCalAdjustmentDateAndTemperature,
                (uint64_t session, uint64_t adjustmentDate_msb, uint64_t adjustmentDate_lsb,
                 const char* password, uint32_t length, double temperature, qverr_Status* status),
                kBefore, ({password, "password"}),
                (requireFiniteArgument("temperature", temperature),
                 hw.setExternalCalAdjustmentDateAndTemperature(adjustmentDate_msb,
                                                               adjustmentDate_lsb,
                                                               std::string(password, length),
                                                               temperature)))
QV_CAL_FUNCTION(qvK47Cal_GetExternalCalAdjustmentDateAndTemperature,
                (uint64_t session, uint64_t* adjustmentDate_msb, uint64_t* adjustmentDate_lsb,
                 double* temperature, qverr_Status* status),
                kBefore,
                ({adjustmentDate_msb, "adjustmentDate_msb"},
                 {adjustmentDate_lsb, "adjustmentDate_lsb"}, {temperature, "temperature"}),
                hw.getExternalCalAdjustmentDateAndTemperature(adjustmentDate_msb,
                                                              adjustmentDate_lsb, temperature))
QV_CAL_FUNCTION(qvK47Cal_SetSelfCalAdjustmentDateAndTemperature,
                (uint64_t session, uint64_t adjustmentDate_msb, uint64_t adjustmentDate_lsb,
                 double temperature, qverr_Status* status),
                kBefore, (),
                (requireFiniteArgument("temperature", temperature),
                 hw.setSelfCalAdjustmentDateAndTemperature(adjustmentDate_msb, adjustmentDate_lsb,
                                                           temperature)))
QV_CAL_FUNCTION(qvK47Cal_GetSelfCalAdjustmentDateAndTemperature,
                (uint64_t session, uint64_t* adjustmentDate_msb, uint64_t* adjustmentDate_lsb,
                 double* temperature, qverr_Status* status),
                kBefore,
                ({adjustmentDate_msb, "adjustmentDate_msb"},
                 {adjustmentDate_lsb, "adjustmentDate_lsb"}, {temperature, "temperature"}),
                hw.getSelfCalAdjustmentDateAndTemperature(adjustmentDate_msb, adjustmentDate_lsb,
                                                          temperature))
QV_CAL_FUNCTION(qvK47Cal_SetVerificationDate,
                (uint64_t session, uint64_t verificationDate_msb, uint64_t verificationDate_lsb,
                 const char* password, uint32_t length, qverr_Status* status),
                kBefore, ({password, "password"}),
                hw.setVerificationDate(verificationDate_msb, verificationDate_lsb,
                                       std::string(password, length)))
QV_CAL_FUNCTION(qvK47Cal_GetVerificationDate,
                (uint64_t session, uint64_t* verificationDate_msb, uint64_t* verificationDate_lsb,
                 qverr_Status* status),
                kBefore,
                ({verificationDate_msb, "verificationDate_msb"},
                 {verificationDate_lsb, "verificationDate_lsb"}),
                hw.getVerificationDate(verificationDate_msb, verificationDate_lsb))
QV_CAL_FUNCTION(qvK47Cal_SetCalibrationDueDate,
                (uint64_t session, uint64_t calibrationDueDate_msb, uint64_t calibrationDueDate_lsb,
                 const char* password, uint32_t length, qverr_Status* status),
                kBefore, ({password, "password"}),
                hw.setCalibrationDueDate(calibrationDueDate_msb, calibrationDueDate_lsb,
                                         std::string(password, length)))
QV_CAL_FUNCTION(qvK47Cal_GetCalibrationDueDate,
                (uint64_t session, uint64_t* calibrationDueDate_msb,
                 uint64_t* calibrationDueDate_lsb, qverr_Status* status),
                kBefore,
                ({calibrationDueDate_msb, "calibrationDueDate_msb"},
                 {calibrationDueDate_lsb, "calibrationDueDate_lsb"}),
                hw.getCalibrationDueDate(calibrationDueDate_msb, calibrationDueDate_lsb))
QV_CAL_FUNCTION(qvK47Cal_SetMiscInfo,
                (uint64_t session, const char* miscInfo, uint32_t miscInfoLength,
                 const char* password, uint32_t passwordLength, qverr_Status* status),
                kBefore, ({miscInfo, "miscInfo"}, {password, "password"}),
                hw.setMiscInfo(std::string(miscInfo, miscInfoLength),
                               std::string(password, passwordLength)))
QV_CAL_FUNCTION(qvK47Cal_GetMiscInfo,
                (uint64_t session, char* buffer, uint32_t capacity, int32_t* actualSize,
                 qverr_Status* status),
                kBefore, (),
                qvK47API::copyWholeText(hw.getMiscInfo(), buffer, capacity, actualSize))
// No pointer is required: a null one with length 0 is the empty text.
QV_CAL_FUNCTION(qvK47Cal_ChangePassword,
                (uint64_t session, const char* oldPassword, uint32_t oldPasswordLength,
                 const char* newPassword, uint32_t newPasswordLength, qverr_Status* status),
                kBefore, (), {
                    qvK47API::requireTextPointer(oldPassword, oldPasswordLength, "oldPassword");
                    qvK47API::requireTextPointer(newPassword, newPasswordLength, "newPassword");
                    hw.changePassword(qvK47API::textArgument(oldPassword, oldPasswordLength),
                                      qvK47API::textArgument(newPassword, newPasswordLength));
                })

} // extern "C"
