// Exported calibration C API of libqvk47api: each function is one row of the
// tables below (name, arguments, its required pointers and when they are
// checked, and the one hardware operation), run in the calibration call frame.
#include "qvK47Cal.h"

#include <string>

#include "calibration/CalibrationApi.h"
#include "devcaps/getBitfilePath.h"

using qvK47API::GarnelHardwareInterface;
using qvK47API::PointerCheck;

namespace {

constexpr PointerCheck kBefore = PointerCheck::beforeSession;
constexpr PointerCheck kAfter = PointerCheck::afterSession;

/// The face a scope session also drives the synchronisation hardware through.
qvsdo::HardwareInterface& scopeFace(GarnelHardwareInterface& hardware) {
    return hardware;
}

qvK47API::CalSessionPtr newCalSession(int32_t mode, int32_t fpgaSession, int32_t calDataLevel) {
    qvK47API::CalSessionPtr session(
        new qvK47API::GarnelCalSession(mode, fpgaSession, calDataLevel));
    session->acquire();
    return session;
}

} // namespace

#define QV_CAL_LIST(...) __VA_ARGS__
/// One calibration function on a session: `parameters` in full (handle `session`
/// first, `status` last), the required pointers as ({pointer, "name"}, ...) and
/// when they are checked, then the operation on `hw`.
#define QV_CAL_FUNCTION(name, parameters, check, pointers, ...)                                    \
    int32_t name parameters {                                                                      \
        return qvK47API::callOnCalSession(session, status, check, {QV_CAL_LIST pointers},          \
                                          [&](GarnelHardwareInterface& hw) { __VA_ARGS__; });      \
    }

extern "C" {

int32_t qvK47Cal_OpenHardwareSession(int32_t fpgaSession, int32_t calDataLevel, uint64_t* session,
                                     qverr_Status* status) {
    return qvK47API::openCalSession(session, status,
                                    [&] { return newCalSession(0, fpgaSession, calDataLevel); });
}

int32_t qvK47Cal_OpenSimulatedSession(uint64_t* session, qverr_Status* status) {
    return qvK47API::openCalSession(session, status, [] { return newCalSession(1, 0, 0); });
}

int32_t qvK47Cal_CloseSession(uint64_t session, qverr_Status* status) {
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
                hw.setAfeChannelSettings(channel, impedance, coupling, omicBandwidth,
                                         omicCompensationDacValue, inputAttenuation,
                                         omicEnableAcPath, offsetDacValue, afeGain))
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
                hw.changeTempThreshold(threshold))
QV_CAL_FUNCTION(qvK47Cal_ChangePowerThreshold,
                (uint64_t session, double threshold, qverr_Status* status), kBefore, (),
                hw.changePowerThreshold(threshold))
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
                kBefore, ({dt, "dt"}, {waveform, "waveform"}),
                hw.fetchSingleBinaryRecord(channel, numberOfSamples, fetchArgument, fetchLimit, dt,
                                           waveform))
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
                (), scopeFace(hw).configureSynxDividers(first, second))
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
                hw.calculateVerticalOffsetDacCode(actualOffset_V, dacCode_code, gain, offset,
                                                  wantedOffset_V))
QV_CAL_FUNCTION(qvK47Cal_EnableSyncPulseWrapback,
                (uint64_t session, bool enable, qverr_Status* status), kBefore, (),
                hw.enableSyncPulseWrapback(enable))
QV_CAL_FUNCTION(qvK47Cal_MakeSynxCoarseAdjustment,
                (uint64_t session, uint32_t first, uint32_t second, qverr_Status* status), kBefore,
                (), scopeFace(hw).makeSynxCoarseAdjustment(first, second))
QV_CAL_FUNCTION(qvK47Cal_CommitPhaseDacAdjustment,
                (uint64_t session, bool absolute, double adjustment, qverr_Status* status), kBefore,
                (), scopeFace(hw).commitPhaseDacAdjustment(absolute, adjustment))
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
    return qvK47API::callWithoutCalSession(status, [&] {
        qvK47API::copyWholeText(qvK47API::getBitfilePath(productCode), buffer, capacity,
                                actualSize);
    });
}

} // extern "C"
