/// Calibration C API of libqvk47api: an outside calibration tool adjusts and
/// measures a module below the attribute model, on calibration sessions.
#pragma once

#include "qvK47API.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Every function below returns the resulting code and takes the status record
/// (qvK47API.h) as its last argument, which may be null. Unlike the device
/// functions, a call runs even when the record already holds an error; when it
/// succeeds it returns that error again and leaves the record unchanged. So a
/// chain of calls sharing one record ("set ...; commit") goes on after a failed
/// step: check every return value before the next call. A failure is merged
/// into the record (which keeps an error it holds while the return value is
/// the new one), or without a record kept in the session's (else the
/// library's) store. A record without its reallocate callback gives -52005 and
/// is left untouched. An unknown handle gives 0xBFFA9118; a null pointer
/// argument a function needs gives 0xBFFA9053 naming the parameter. Outputs are
/// written only on success. Out of memory gives -52000, another internal
/// failure -52003.

/// Opens a calibration session on the caller's FPGA session `fpgaSession`,
/// which stays the caller's (never downloaded, started or closed here), loading
/// calibration data by `calDataLevel` (0 to 5; another level gives -52005
/// before anything is opened). A null `session` gives 0xBFFA9053 and nothing is
/// opened; after a failure `*session` is unchanged. The session holds the module, with
/// the other calibration sessions, until it closes: a module whose scope session of this
/// process is committed gives 0xBFFA402E before the module is touched, and that scope
/// session's commit and initiate give 0xBFFA402E while a calibration session is open.
QVK47API_EXPORT int32_t qvK47Cal_OpenHardwareSession(int32_t fpgaSession, int32_t calDataLevel,
                                                     uint64_t* session, qverr_Status* status);
/// Opens a calibration session on a simulated K48.
QVK47API_EXPORT int32_t qvK47Cal_OpenSimulatedSession(uint64_t* session, qverr_Status* status);
/// Closes the session once every call running on it has returned; a handle not
/// open gives 0xBFFA9179.
QVK47API_EXPORT int32_t qvK47Cal_CloseSession(uint64_t session, qverr_Status* status);

/// Front end, converters, clocks and sensors. ADC inputs and channels are 0 or
/// 1 (others -52005).
QVK47API_EXPORT int32_t qvK47Cal_ConfigureReferenceClockSource(uint64_t session, uint16_t source,
                                                               qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetPhaseDacValue(uint64_t session, uint16_t value,
                                                  qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetAdcInputGainAndOffset(uint64_t session, uint8_t adcInput,
                                                          uint16_t gain, uint8_t offset,
                                                          uint8_t offsetIsNegative,
                                                          qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_CalibrateAdc(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetAfeChannelSettings(
    uint64_t session, uint32_t channel, uint16_t impedance, uint16_t coupling,
    uint8_t omicBandwidth, uint16_t omicCompensationDacValue, uint16_t inputAttenuation,
    uint8_t omicEnableAcPath, uint16_t offsetDacValue, uint16_t afeGain, qverr_Status* status);
/// The outputs are checked once the session is found.
QVK47API_EXPORT int32_t qvK47Cal_ReadAfeChannelSettings(
    uint64_t session, uint32_t channel, uint16_t* impedance, uint16_t* coupling,
    uint8_t* omicBandwdith, uint16_t* omicCompensationDacValue, uint16_t* inputAttenuation,
    bool* omicEnableAcPath, uint16_t* offsetDacValue, uint16_t* afeGain, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_EnableOmicSleep(uint64_t session, uint8_t enable,
                                                 qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_Connect1Mohm(uint64_t session, uint8_t connect,
                                              qverr_Status* status);
/// Degrees Celsius; the output is checked once the session is found.
QVK47API_EXPORT int32_t qvK47Cal_ReadTempSensor(uint64_t session, uint8_t sensor,
                                                double* temperature_C, qverr_Status* status);
/// Watts; the output is checked once the session is found.
QVK47API_EXPORT int32_t qvK47Cal_ReadPowerSensor(uint64_t session, uint8_t sensor, double* power_W,
                                                 qverr_Status* status);
/// Thresholds go to the module as 16-bit codes: trunc((threshold_C + 273.15) x 4096 /
/// 503.975) and trunc(threshold_W x 100). A threshold whose code is outside 0 to 65535
/// gives 0xBFFA0010 naming it with the thresholds of the codes 0 and 65535 (-273.15 to
/// about 7790.33 degrees Celsius, 0 to 655.35 W); NaN or an infinity gives -52005 naming
/// "threshold". Nothing is sent then.
QVK47API_EXPORT int32_t qvK47Cal_ChangeTempThreshold(uint64_t session, double threshold,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_ChangePowerThreshold(uint64_t session, double threshold,
                                                      qverr_Status* status);

/// A plain single-record acquisition: `recordLength` samples (half before the
/// trigger) on the listed channels, each listed once and below the model's
/// channel count (-52005 otherwise); `interleave` non-zero takes one channel.
QVK47API_EXPORT int32_t qvK47Cal_ConfigureSingleRecordAcquisition(
    uint64_t session, const uint32_t* channels, uint32_t numberOfChannels, uint8_t interleave,
    uint64_t recordLength, uint16_t decimationFactor, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_WaitUntilSettled(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InitiateAcquisition(uint64_t session, qverr_Status* status);
/// Raw samples of one channel into `waveform` (room for `numberOfSamples`);
/// `*dt` receives the sample interval in seconds.
QVK47API_EXPORT int32_t qvK47Cal_FetchSingleBinaryRecord(uint64_t session, uint8_t channel,
                                                         uint64_t numberOfSamples,
                                                         uint64_t fetchArgument,
                                                         uint32_t fetchLimit, double* dt,
                                                         int16_t* waveform, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetAcquisitionStatus(
    uint64_t session, bool* overflowOccurred, bool* acquisitionDone, uint64_t* numberOfRecordsDone,
    bool* recordStarted, bool* referenceTriggerDetected, uint64_t* referenceTriggerSampleNum,
    uint64_t* numberOfSamplesWritten, qverr_Status* status);

/// Trigger-clock synchronisation hardware.
QVK47API_EXPORT int32_t qvK47Cal_ConfigureSynxDividers(uint64_t session, uint32_t first,
                                                       uint32_t second, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SendTdcSyncPulse(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_EnableTdc(uint64_t session, bool enable, qverr_Status* status);
/// Seconds; the output is checked once the session is found.
QVK47API_EXPORT int32_t qvK47Cal_FetchTdcMeasurement(uint64_t session, uint32_t value,
                                                     double* measurement_s, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_EnableSynx(uint64_t session, uint8_t enable, qverr_Status* status);
/// Device-computed average, maximum and minimum of a channel's samples.
QVK47API_EXPORT int32_t qvK47Cal_FetchAverage(uint64_t session, uint8_t channel, uint8_t interleave,
                                              uint32_t numberOfSamples, uint32_t averageArgument,
                                              double* average, double* maxValue, double* minValue,
                                              qverr_Status* status);

/// Device control. Overload masks: bit n for channel n.
QVK47API_EXPORT int32_t qvK47Cal_CheckChannelOverload(uint64_t session,
                                                      uint8_t* channelOverloadMask_enabledChannels,
                                                      uint8_t* channelOverloadMask_allChannels,
                                                      qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_ClearChannelOverload(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetFilterSelect(uint64_t session, uint32_t channel, uint8_t filter,
                                                 qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_BlankEeprom(uint64_t session, qverr_Status* status);
/// A read-back that differs gives 0xBFFA9111.
QVK47API_EXPORT int32_t qvK47Cal_WriteSerialNumberToEeprom(uint64_t session, uint64_t serialNumber,
                                                           qverr_Status* status);
/// `length` bytes at `hardwareRevision`: exactly one capital letter A to Z
/// (another text -52005, an empty one -52003); a read-back that differs gives
/// 0xBFFA9111.
QVK47API_EXPORT int32_t qvK47Cal_WriteHardwareRevisionToEeprom(uint64_t session,
                                                               const char* hardwareRevision,
                                                               uint32_t length,
                                                               qverr_Status* status);
/// 1 to 16 coefficients (the filter's words; another count gives -52005 naming "count"
/// before the array is read), each a number (NaN or an infinity: -52005 naming
/// "coefficients"); values outside -1 to 1 are saturated. A channel other than 0 or 1 gives
/// -52005 naming "channel" here and in qvK47Cal_EnableEqualization.
QVK47API_EXPORT int32_t qvK47Cal_ConfigureEqualization(uint64_t session, uint32_t channel,
                                                       const double* coefficients, uint32_t count,
                                                       qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_EnableEqualization(uint64_t session, uint32_t channel, bool enable,
                                                    qverr_Status* status);
/// The first error condition of the device, if any.
QVK47API_EXPORT int32_t qvK47Cal_CheckStatus(uint64_t session, qverr_Status* status);
/// code = round(wantedOffset_V x gain + offset) and the offset it gives; a code
/// outside the offset DAC's range gives 0xBFFA9178. An input that is NaN or an infinity
/// gives -52005 naming it, as does a gain without a finite offset (0). Nothing goes to the
/// device.
QVK47API_EXPORT int32_t qvK47Cal_CalculateVerticalOffsetDacCode(
    uint64_t session, double* actualOffset_V, uint16_t* dacCode_code, double gain, double offset,
    double wantedOffset_V, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_EnableSyncPulseWrapback(uint64_t session, bool enable,
                                                         qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_MakeSynxCoarseAdjustment(uint64_t session, uint32_t first,
                                                          uint32_t second, qverr_Status* status);
/// Needs the onboard sample clock with the PXI reference clock (0xBFFA835B otherwise).
QVK47API_EXPORT int32_t qvK47Cal_CommitPhaseDacAdjustment(uint64_t session, bool absolute,
                                                          double adjustment, qverr_Status* status);
/// The adjustment times the adjustment clock's steps per sample clock (6 on K47, 2 on K48
/// and K49) goes to a 16-bit register: an adjustment above 65535 / steps gives 0xBFFA0010
/// naming it and that largest value, and nothing is sent.
QVK47API_EXPORT int32_t qvK47Cal_CommitDigitalSclkAdjustment(uint64_t session, uint32_t adjustment,
                                                             qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetNumberOfChannels(uint64_t session, int32_t* nummberOfChannels,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetDefaultFpgaClockRate(uint64_t session,
                                                         double* defaultFpgaClockRate,
                                                         qverr_Status* status);
/// Modes 0 to 2 (others -52005) once the calibration data enables the feature
/// (-52002 otherwise).
QVK47API_EXPORT int32_t qvK47Cal_ConfigureSystemLevelHealthPulse(uint64_t session, uint32_t channel,
                                                                 uint16_t mode,
                                                                 qverr_Status* status);
/// `kind` 0 immediate, 1 edge (others -52005); `source` channel 0 or 1 (others -52005 naming
/// "source", before anything is sent).
QVK47API_EXPORT int32_t qvK47Cal_ConfigureTrigger(uint64_t session, uint16_t kind, uint32_t source,
                                                  int8_t levelA, int8_t levelB, uint8_t flag,
                                                  qverr_Status* status);

/// Calibration values of the module held in memory by the session (the flash changes only
/// through the commits below). Keyed functions take the seven fields of a device
/// configuration; each uses only the fields its values are kept by (listed per function)
/// and ignores the others, inputAttenuation always. The channel counts whole, every other
/// used field by its low 16 bits; a used field outside its range gives -52005 and changes
/// nothing. Impedance 0 is the 50 ohm data, 1 the 1 Mohm data. A getter of a key never set
/// gives 0xBFFA8313 and leaves its outputs; an invalidated value comes back with its last
/// contents and `*valid` false, without error. A setter creates the entry when absent and
/// makes it valid; a double (or list element) that is NaN or an infinity gives -52005
/// naming the parameter and changes nothing.
#define QVK47CAL_KEY                                                                               \
    uint32_t channel, uint32_t adcCores, uint32_t impedance, uint32_t bandwidth,                   \
        uint32_t coupling, uint32_t verticalRange, uint32_t inputAttenuation

/// Invalidation keeps the values and marks them not valid.
QVK47API_EXPORT int32_t qvK47Cal_InvalidateFactoryCalSection(uint64_t session,
                                                             qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateExternalCalSection(uint64_t session,
                                                              qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateCompensatedAttenuationCalSection(uint64_t session,
                                                                            uint32_t channel,
                                                                            qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateDcReferenceCalSection(uint64_t session, uint32_t channel,
                                                                 uint32_t impedance,
                                                                 qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateTimebaseCalSection(uint64_t session,
                                                              qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateSelfCalSection(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidateDcGainOffsetCalSection(uint64_t session,
                                                                  uint32_t channel,
                                                                  uint32_t impedance,
                                                                  qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_InvalidatePhaseDacGainOffsetCalSection(uint64_t session,
                                                                        qverr_Status* status);

/// Single values; the module assembly date as two halves, whole seconds since 1904 first.
QVK47API_EXPORT int32_t qvK47Cal_GetModuleInfoCalData(uint64_t session,
                                                      uint64_t* moduleAssemblyDate_MSB,
                                                      uint64_t* moduleAssemblyDate_LSB, bool* valid,
                                                      qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetModuleInfoCalData(uint64_t session,
                                                      uint64_t moduleAssemblyDate_MSB,
                                                      uint64_t moduleAssemblyDate_LSB,
                                                      qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetFifoCalSampleIndexCalData(uint64_t session,
                                                              int32_t* fifoCalSampleIndex,
                                                              bool* valid, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetFifoCalSampleIndexCalData(uint64_t session,
                                                              int32_t fifoCalSampleIndex,
                                                              qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetExternalTriggerDelayCalData(uint64_t session,
                                                                double* externalTriggerDelay,
                                                                bool* valid, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetExternalTriggerDelayCalData(uint64_t session,
                                                                double externalTriggerDelay,
                                                                qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetSoftwareLimitedMemorySizeCalData(
    uint64_t session, int32_t* softwareLimitedMemorySizeInMegaBytes, bool* valid,
    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetSoftwareLimitedMemorySizeCalData(
    uint64_t session, int32_t softwareLimitedMemorySizeInMegaBytes, qverr_Status* status);
/// One level per channel 0 and 1 (others -52005).
QVK47API_EXPORT int32_t qvK47Cal_GetSystemLevelHealthVoltageLevelCalData(
    uint64_t session, uint32_t channel, double* systemLevelHealthVoltageLevel, bool* valid,
    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetSystemLevelHealthVoltageLevelCalData(
    uint64_t session, uint32_t channel, double systemLevelHealthVoltageLevel, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetSystemLevelHealthEnabledCalData(uint64_t session,
                                                                    bool* systemLevelHealthEnabled,
                                                                    bool* valid,
                                                                    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetSystemLevelHealthEnabledCalData(
    uint64_t session, uint8_t systemLevelHealthEnabled, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetTimebaseOffsetCalData(uint64_t session,
                                                          uint16_t* timebaseOffset, bool* valid,
                                                          qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetTimebaseOffsetCalData(uint64_t session, uint16_t timebaseOffset,
                                                          qverr_Status* status);

/// ADC gain and offset by channel and adcCores.
QVK47API_EXPORT int32_t qvK47Cal_GetAdcCalData(uint64_t session, QVK47CAL_KEY, uint16_t* gain,
                                               uint8_t* offset, uint8_t* offsetIsNegative,
                                               bool* valid, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetAdcCalData(uint64_t session, QVK47CAL_KEY, uint16_t gain,
                                               uint8_t offset, uint8_t offsetIsNegative,
                                               qverr_Status* status);
/// Front-end bandwidth code by channel, impedance and verticalRange.
QVK47API_EXPORT int32_t qvK47Cal_GetOmicBwCalData(uint64_t session, QVK47CAL_KEY,
                                                  uint8_t* omicBandwdith, bool* valid,
                                                  qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetOmicBwCalData(uint64_t session, QVK47CAL_KEY,
                                                  uint8_t omicBandwdith, qverr_Status* status);
/// Compensated attenuation DAC code by channel and verticalRange.
QVK47API_EXPORT int32_t qvK47Cal_GetCompensatedAttenuationCalData(uint64_t session, QVK47CAL_KEY,
                                                                  uint16_t* dacCode, bool* valid,
                                                                  qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetCompensatedAttenuationCalData(uint64_t session, QVK47CAL_KEY,
                                                                  uint16_t dacCode,
                                                                  qverr_Status* status);
/// DC reference (external section) and DC gain/offset (self-calibration section) by
/// channel, adcCores, impedance, coupling and verticalRange.
QVK47API_EXPORT int32_t qvK47Cal_GetDcReferenceCalData(uint64_t session, QVK47CAL_KEY, double* gain,
                                                       double* offset, bool* valid,
                                                       qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetDcReferenceCalData(uint64_t session, QVK47CAL_KEY, double gain,
                                                       double offset, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetDcGainOffsetCalData(uint64_t session, QVK47CAL_KEY,
                                                        double* gain, double* offset, bool* valid,
                                                        qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetDcGainOffsetCalData(uint64_t session, QVK47CAL_KEY, double gain,
                                                        double offset, qverr_Status* status);

/// Lists of doubles. A getter writes each list's element count to its size pointer (when
/// given) first, then copies each list whose buffer is not null, in parameter order; a
/// capacity below the count gives 0xBFFA90F1 and that list and the ones after it are not
/// copied. Null buffers thus ask for the sizes. A setter needs its pointers also with a
/// count of 0 (an empty list).
/// Magnitude response by channel, adcCores, impedance and verticalRange.
QVK47API_EXPORT int32_t qvK47Cal_GetMagnitudeResponseCalData(
    uint64_t session, QVK47CAL_KEY, double* analogResponse, uint32_t analogResponseCapacity,
    int32_t* analogResponseSize, double* frequencies, uint32_t frequenciesCapacity,
    int32_t* frequenciesSize, double* baselevel, bool* valid, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetMagnitudeResponseCalData(
    uint64_t session, QVK47CAL_KEY, const double* analogResponse, uint32_t analogResponseCount,
    const double* frequencies, uint32_t frequenciesCount, double baselevel, qverr_Status* status);
/// Equalization filter by channel, adcCores, impedance, bandwidth and verticalRange.
QVK47API_EXPORT int32_t qvK47Cal_GetEqualizationCalData(
    uint64_t session, QVK47CAL_KEY, double* coefficients, uint32_t coefficientsCapacity,
    int32_t* coefficientsSize, double* timedelay, bool* valid, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetEqualizationCalData(uint64_t session, QVK47CAL_KEY,
                                                        const double* coefficients, uint32_t count,
                                                        double timedelay, qverr_Status* status);
/// The phase DAC polynomial of the self-calibration section.
QVK47API_EXPORT int32_t qvK47Cal_GetPhaseDacCalData(uint64_t session, double* coefficients,
                                                    uint32_t coefficientsCapacity,
                                                    int32_t* coefficientsSize, bool* valid,
                                                    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetPhaseDacCalData(uint64_t session, const double* coefficients,
                                                    uint32_t count, qverr_Status* status);

#undef QVK47CAL_KEY

/// The module's calibration flash and XML files. Texts are `length` bytes at their pointer
/// (no terminator needed). The external commit, the external adjustment, verification and
/// due dates, the misc info and the password change need the calibration password; the
/// default password passes every check too. The default is "QORV" unless the installation
/// sets another or none: the first line of the root-owned setting file
/// `<sysconfdir>/tarvex/calibration-password`, an empty line disabling it (README
/// "Settings"). A wrong password gives 0xBFFA9116 and writes nothing; a password other than
/// the default on a module without a stored one gives 0xBFFA9174. A getter of a record never
/// written (or erased) gives 0xBFFA9174 and leaves its outputs. Every flash write is read
/// back: a record the flash did not keep as written (write-protected, failing) gives
/// 0xBFFA9174. On a simulated session the flash functions succeed and do nothing (getters
/// leave their outputs, the misc info is empty); the XML functions work on real files.
QVK47API_EXPORT int32_t qvK47Cal_CommitFactoryCalDataToFlash(uint64_t session,
                                                             qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_CommitExternalCalDataToFlash(uint64_t session,
                                                              const char* externalCalPassword,
                                                              uint32_t length,
                                                              qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_CommitSelfCalDataToFlash(uint64_t session, qverr_Status* status);
/// A file name with a zero byte among its `length` bytes gives -52005. A file refused when
/// read leaves the section in memory as it was. Only a regular file of at most 16 MiB is
/// read; every integer in it must be a decimal number within its field's type, and keys
/// must name channel 0 or 1 and adcCores 0 or 1 (else the section's code, 0xBFFA9178 for
/// the factory section). A key whose valid flag is 0 is read as it stands (no query reaches
/// its entry); writing that section to a file or to the flash then gives 0xBFFA9178 naming
/// the section, the member and the key, until a document without it is read. A file that
/// cannot be read or written gives -52003 with the errno
/// under "internal_error" in the payload. An export that would hold a NaN or an infinity
/// writes nothing and gives 0xBFFA0010 naming the value.
QVK47API_EXPORT int32_t qvK47Cal_ReadFactoryCalDataFromXmlFile(uint64_t session,
                                                               const char* filename,
                                                               uint32_t length,
                                                               qverr_Status* status);
/// The qvK47Cal_Write*CalDataToXmlFile functions replace the file whole (a failure leaves
/// the old one): a link is followed to the file it names, a file the caller may not write
/// is refused, an existing file keeps its permission bits but no set-user-ID, set-group-ID
/// or sticky bit, a new one gets 0666 less the umask. The name then holds a new file: other
/// hard links of the old file keep the old document.
QVK47API_EXPORT int32_t qvK47Cal_WriteFactoryCalDataToXmlFile(uint64_t session,
                                                              const char* filename, uint32_t length,
                                                              qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_ReadExternalCalDataFromXmlFile(uint64_t session,
                                                                const char* filename,
                                                                uint32_t length,
                                                                qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_WriteExternalCalDataToXmlFile(uint64_t session,
                                                               const char* filename,
                                                               uint32_t length,
                                                               qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_ReadSelfCalDataFromXmlFile(uint64_t session, const char* filename,
                                                            uint32_t length, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_WriteSelfCalDataToXmlFile(uint64_t session, const char* filename,
                                                           uint32_t length, qverr_Status* status);
/// Every section erased: the module has no committed calibration until a commit.
QVK47API_EXPORT int32_t qvK47Cal_EraseCalFlash(uint64_t session, qverr_Status* status);
/// Dates as two halves, whole seconds since 1904 first; temperatures kept as given. A
/// temperature that is NaN or an infinity gives -52005 naming "temperature" (before the
/// password is judged) and writes nothing.
QVK47API_EXPORT int32_t qvK47Cal_SetExternalCalAdjustmentDateAndTemperature(
    uint64_t session, uint64_t adjustmentDate_msb, uint64_t adjustmentDate_lsb,
    const char* password, uint32_t length, double temperature, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetExternalCalAdjustmentDateAndTemperature(
    uint64_t session, uint64_t* adjustmentDate_msb, uint64_t* adjustmentDate_lsb,
    double* temperature, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(uint64_t session,
                                                                        uint64_t adjustmentDate_msb,
                                                                        uint64_t adjustmentDate_lsb,
                                                                        double temperature,
                                                                        qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(
    uint64_t session, uint64_t* adjustmentDate_msb, uint64_t* adjustmentDate_lsb,
    double* temperature, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetVerificationDate(uint64_t session,
                                                     uint64_t verificationDate_msb,
                                                     uint64_t verificationDate_lsb,
                                                     const char* password, uint32_t length,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetVerificationDate(uint64_t session,
                                                     uint64_t* verificationDate_msb,
                                                     uint64_t* verificationDate_lsb,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_SetCalibrationDueDate(uint64_t session,
                                                       uint64_t calibrationDueDate_msb,
                                                       uint64_t calibrationDueDate_lsb,
                                                       const char* password, uint32_t length,
                                                       qverr_Status* status);
QVK47API_EXPORT int32_t qvK47Cal_GetCalibrationDueDate(uint64_t session,
                                                       uint64_t* calibrationDueDate_msb,
                                                       uint64_t* calibrationDueDate_lsb,
                                                       qverr_Status* status);
/// 1 to 4 bytes, zero bytes included (0 gives 0xBFFA901A, more than 4 0xBFFA901F, judged
/// before the password).
QVK47API_EXPORT int32_t qvK47Cal_SetMiscInfo(uint64_t session, const char* miscInfo,
                                             uint32_t miscInfoLength, const char* password,
                                             uint32_t passwordLength, qverr_Status* status);
/// `*actualSize` (when not null) receives the text's length plus one; a buffer (when not
/// null) below that gives 0xBFFA90F1 and nothing is copied, otherwise it receives the text
/// and a zero byte.
QVK47API_EXPORT int32_t qvK47Cal_GetMiscInfo(uint64_t session, char* buffer, uint32_t capacity,
                                             int32_t* actualSize, qverr_Status* status);
/// Stores the new password (any text, the empty one included) once the old one passes;
/// the default keeps passing. A null pointer is the empty text with length 0 and gives
/// -52003 with another length.
QVK47API_EXPORT int32_t qvK47Cal_ChangePassword(uint64_t session, const char* oldPassword,
                                                uint32_t oldPasswordLength, const char* newPassword,
                                                uint32_t newPasswordLength, qverr_Status* status);

/// Where the bitfile of the model `productCode` (qvK47ProductIds.h; another
/// code gives -52005) is installed; needs no session. `*actualSize` (when not
/// null) receives the path's size with its terminating zero. A null `buffer`
/// copies nothing; a `capacity` below the size gives 0xBFFA90F1 and copies
/// nothing: the path is never cut.
QVK47API_EXPORT int32_t qvK47Cal_GetBitfilePath(int32_t productCode, char* buffer,
                                                uint32_t capacity, int32_t* actualSize,
                                                qverr_Status* status);

#ifdef __cplusplus
}
#endif
