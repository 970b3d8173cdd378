// Errors raised by the family's hardware objects. The sites' files and lines are those the
// payloads name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "devcaps/DevCapsErrors.h"
#include "qvsdo/builders/RuleErrors.h"
#include "support/qvapal_status.h"

namespace qvK47API {

/// An operation this hardware object cannot carry out (yet).
inline constexpr qvsdo::RuleError kErrorFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported), "qvapalerr_featureUnsupported"};
/// An argument outside the values an operation takes.
inline constexpr qvsdo::RuleError kErrorInvalidParameter{
    static_cast<std::int32_t>(qvapalerr_invalidParameter), "qvapalerr_invalidParameter"};
/// The factory calibration section is not valid where it is required.
inline constexpr qvsdo::RuleError kErrorPlatformSoftwareFault{
    static_cast<std::int32_t>(qvapalerr_softwareFaultAPALInternalUseOnly),
    "nQVAPALS100_tStatus_kSoftwareFault"};
/// The self-calibration section is not valid or cannot be read.
inline constexpr qvsdo::RuleError kErrorSelfCalConstsInvalid{qverr::code(0xBFFA9063),
                                                             "qvmxl::kErrorSelfCalConstsInvalid"};
/// The external calibration section is not valid or cannot be read.
inline constexpr qvsdo::RuleError kErrorExtCalConstsInvalid{qverr::code(0xBFFA9095),
                                                            "qvmxl::kErrorExtCalConstsInvalid"};
/// A trigger setting the trigger block cannot take; raised with one comment entry.
inline constexpr qvsdo::RuleError kErrorInvalidAttributeValue = qvsdo::kRuleInvalidAttributeValue;
/// Internal inconsistency; raised with one comment entry where the site has a message.
inline constexpr qvsdo::RuleError kErrorSoftwareFault = qvsdo::kRuleSoftwareFault;

/// Raise sites of the simulated hardware. An unknown model raises
/// kErrorDeviceEntryNotFound (DevCapsErrors.h).
inline constexpr const char* kSimulatedSource = "hardware/GarnelSimulated";
inline constexpr int kSimulatedUnknownModelLine = 26;

/// The FPGA session handler: the FPGA library's negative status is the code.
inline constexpr const char* kFpgaSessionHandlerSource = "hardware/AutoFPGASessionHandler";
inline constexpr const char* kFpgaStatusConstant = "fpgaStatus";
inline constexpr int kFpgaOpenLine = 22;
inline constexpr int kFpgaDownloadLine = 44;
inline constexpr int kFpgaRunLine = 51;

/// The factory's own download and run: the FPGA library's negative status is the code.
inline constexpr const char* kFactorySource = "hardware/GarnelHardwareFactory";
inline constexpr const char* kFactoryStatusConstant = "error______code";
inline constexpr int kFactoryDownloadLine = 28;
inline constexpr int kFactoryRunLine = 29;

/// Raise sites of the real hardware object.
inline constexpr const char* kHardwareSource = "hardware/GarnelHardware";
/// The FPGA library's answer to the device-node request; its negative status is the code.
inline constexpr const char* kDeviceNodeConstant = "status";
inline constexpr int kDeviceNodeLine = 105;
// Calibration data load: a section that is required and not valid, or reads short.
inline constexpr int kSelfSectionInvalidLine = 168;
inline constexpr int kSelfSectionShortLine = 181;
inline constexpr int kExternalSectionInvalidLine = 188;
inline constexpr int kExternalSectionShortLine = 201;
inline constexpr int kFactorySectionInvalidLine = 208;
inline constexpr int kFactorySectionShortLine = 221;
inline constexpr int kUnknownLoadModeLine = 231;

/// Raise sites of the trigger engine: converters raise kErrorInvalidAttributeValue with
/// their message as the comment.
inline constexpr const char* kTriggerEngineSource = "hardware/TriggerEngine";
inline constexpr int kBasicTriggerIndexLine = 299;
inline constexpr int kBasicTriggerTypeLine = 322;
inline constexpr int kReferenceTriggerTypeLine = 350;
inline constexpr int kDataTriggerTypeLine = 378;
inline constexpr int kDigitalSlopeLine = 391;
inline constexpr int kEdgeSlopeLine = 406;
inline constexpr int kWindowConditionLine = 421;
inline constexpr int kPulseSlopeLine = 436;
inline constexpr int kSoftwareTriggerLine = 462;
inline constexpr int kTimeQualifierLine = 481;
/// kErrorSoftwareFault: an analog trigger type without a condition request.
inline constexpr int kUnmatchedTriggerTypeLine = 158;

inline constexpr const char* kMessageInvalidBasicTrigger = "Invalid basic trigger";
inline constexpr const char* kMessageInvalidBasicTriggerType = "Invalid basic trigger type";
inline constexpr const char* kMessageInvalidReferenceTriggerType = "Invalid reference trigger type";
inline constexpr const char* kMessageInvalidDataTriggerType = "Invalid data trigger type";
inline constexpr const char* kMessageInvalidDigitalSlope = "Invalid digital trigger slope";
inline constexpr const char* kMessageInvalidEdgeSlope = "Invalid edge trigger slope";
inline constexpr const char* kMessageInvalidWindowCondition = "Invalid window trigger condition";
inline constexpr const char* kMessageInvalidPulseSlope = "Invalid pulse trigger slope";
inline constexpr const char* kMessageInvalidSoftwareTrigger = "Invalid software trigger";
inline constexpr const char* kMessageInvalidTimeQualifier = "Invalid time qualifier condition";
inline constexpr const char* kMessageInvalidTriggerType = "Invalid trigger type";

/// The synchronisation engine and the TDC computer raise kErrorInvalidParameter with one
/// top-level member naming the object, whose text says what is wrong.
inline constexpr const char* kSyncEngineSource = "hardware/SyncEngine";
inline constexpr const char* kSyncEngineMember = "SyncEngine";
inline constexpr int kSyncEngineNoDivisorLine = 38;
inline constexpr const char* kMessageNoSynxDivisor = "synxDivisor is not greater than 0";

inline constexpr const char* kFtdcSource = "qvftdc/FTDCMeasurementComputer";
inline constexpr const char* kFtdcMember = "FTDCMeasurementComputer";
inline constexpr int kFtdcConstructorLine = 20;
inline constexpr int kFtdcComputeLine = 47;
inline constexpr const char* kMessageNoMclkDivisor = "mclkDivisor is 0";
inline constexpr const char* kMessageNoMclkMultiplier = "mclkMultiplier is 0";
inline constexpr const char* kMessageNoMclkTimebaseRate = "mclkTimebaseRate is not greater than 0.0";
inline constexpr const char* kMessageNoStartClockRate = "startClockRate is not greater than 0.0";
inline constexpr const char* kMessageNoStopClockPeriod = "stop clock period is not greater than 0.0";
inline constexpr const char* kMessageNoStopPulsePeriod = "stop pulse period is not greater than 0.0";

/// A feature the module's calibration data does not enable.
inline constexpr qvsdo::RuleError kErrorPlatformFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported),
    "nQVAPALS100_tStatus_kFeatureUnsupported"};
/// Calibration values a front-end setting needs are missing or not valid.
inline constexpr qvsdo::RuleError kErrorEepromDataInvalid{qverr::code(0xBFFA9111),
                                                          "qvmxl::kErrorEEPROMDataInvalid"};
inline constexpr qvsdo::RuleError kErrorCompensationAttenuatorDataInvalid{
    qverr::code(0xBFFA8317), "hsaiCalDataErrors::kError1MOhmCompensationAttenuatorDataInvalid"};
inline constexpr qvsdo::RuleError kErrorDcCalibrationInvalid{
    qverr::code(0xBFFA8312), "hsaiCalDataErrors::kErrorDcCalibrationInvalid"};
inline constexpr qvsdo::RuleError kError50OhmDcReferenceDataInvalid{
    qverr::code(0xBFFA8315), "hsaiCalDataErrors::kError50OhmDCReferenceDataInvalid"};
inline constexpr qvsdo::RuleError kError1MOhmDcReferenceDataInvalid{
    qverr::code(0xBFFA8316), "hsaiCalDataErrors::kError1MOhmDCReferenceDataInvalid"};
/// The phase DAC needs the onboard sample clock locked to the PXI reference clock.
inline constexpr qvsdo::RuleError kErrorInvalidClockConfigForPhaseDac{
    qverr::code(0xBFFA835B), "hsaiConfigErrors::kErrorInvalidClockConfigForPhaseDac"};
/// A value outside what a device field holds; names the value and the largest one.
inline constexpr qvsdo::RuleError kErrorValueOutOfRange = qvsdo::kRuleInvalidValue;
/// The record's timestamps needed before its data are missing.
inline constexpr qvsdo::RuleError kErrorTimestampsMissing{
    qverr::code(0xBFFA2003), "((((-2147483647L-1) + 0x3FFA0000L) + 0x2000)+0x0003L)"};
/// The fetched record came without its start trigger timestamp.
inline constexpr qvsdo::RuleError kErrorStartTimestampMissing{
    qverr::code(0xBFFA4016), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 22L)"};

/// Fetch: timestamps missing before and after the data.
inline constexpr int kFetchTimestampsMissingLine = 806;
inline constexpr int kFetchStartTimestampMissingLine = 833;
/// In a forked child, a fetch of a thread the fork did not copy left its request and data
/// in the engine: the engine's "fetch stream lost" until the next initiate, with
/// kAuxTermFetchLeftAtFork as its elaboration.
inline constexpr qvsdo::RuleError kErrorFetchLeftAtFork{qverr::code(0xBFFA8111),
                                                        "qvmrecacq_errors::kErrorFetchStreamLost"};
inline constexpr int kFetchLeftAtForkLine = 49;

/// Channel, clocking and trigger commits.
inline constexpr int kOmicBandwidthMissingLine = 268;
inline constexpr int kCompensatedAttenuationMissingLine = 278;
inline constexpr int kDcGainOffsetMissingLine = 725;
inline constexpr int kFilterSelectChannelLine = 2213;
inline constexpr int kTriggerFilterChannelLine = 2291;
inline constexpr int kHealthPulseDisabledLine = 2777;
inline constexpr int kHealthPulseModeLine = 2793;

/// Calibration operations: kErrorInvalidParameter for an ADC input, a trigger kind or a
/// bandwidth outside their tables; kErrorSoftwareFault with kMessageInvalidDacCode.
inline constexpr int kAdcInputLine = 1416;
inline constexpr int kDacCodeRangeLine = 1604;
inline constexpr int kDcReferenceInvalidLine = 1641;
inline constexpr int kTisCalibrationInvalidLine = 1702;
inline constexpr int kEqualizationInvalidLine = 1789;
inline constexpr int kBandwidthCodeLine = 1822;
inline constexpr int kTriggerKindLine = 1911;
inline constexpr int kHealthLevelInvalidLine = 1957;
inline constexpr const char* kMessageInvalidDacCode = "Invalid Dac Code Result";

/// Synchronisation operations.
inline constexpr int kPhaseDacClockLine = 2424;
inline constexpr int kPhaseDacCodeLine = 2437;
inline constexpr const char* kMessagePhaseDacNeedsPxiClock =
    "Must be configured for onboard sample clock with PXI reference clock in order to use phase "
    "DAC";

/// The fetch channel selection: kErrorPlatformSoftwareFault without entries.
inline constexpr const char* kFetchChannelSelectSource = "TarvexFPGA_cpp/FetchChannelSelectSettings";
inline constexpr int kFetchSelectNoChannelsLine = 97;
inline constexpr int kFetchSelectGroupLine = 102;
inline constexpr int kFetchSelectEnabledMaskLine = 107;
inline constexpr int kFetchSelectRequestedMaskLine = 112;

/// Record timestamp words: kErrorPlatformSoftwareFault with a "msg" member.
inline constexpr const char* kTimestampSource = "TarvexFPGA_cpp/TimestampUtilities";
inline constexpr const char* kTimestampMember = "msg";

/// Device status: the first flag that applies, with its text as the comment.
inline constexpr qvsdo::RuleError kErrorOnboardPllUnlocked{
    qverr::code(0xBFFA8302), "hsaiConfigErrors::kErrorOnboardPllUnlocked"};
inline constexpr qvsdo::RuleError kErrorFpgaPllUnlocked{qverr::code(0xBFFA8303),
                                                        "hsaiConfigErrors::kErrorFpgaPllUnlocked"};
inline constexpr qvsdo::RuleError kErrorDeviceInitialization{
    qverr::code(0xBFFA830E), "hsaiConfigErrors::kErrorDeviceInitialization"};
inline constexpr qvsdo::RuleError kErrorChannelOverload{qverr::code(0xBFFA8307),
                                                        "hsaiConfigErrors::kErrorChannelOverload"};
inline constexpr const char* kMessageLmkPllUnlocked = "LMK PLL Unlocked";
inline constexpr const char* kMessageDataClockPllUnlocked = "Data Clock PLL Unlocked";
inline constexpr const char* kMessageAfeNotAlive = "AFE Not Alive";
inline constexpr const char* kMessageChannelOverload = "Channel Overload Detected";
inline constexpr int kStatusCheckLine = 2861;
/// The report: the FPGA library's negative status is the code.
inline constexpr int kDeviceReportLine = 2843;

/// Calibration password and the texts it guards.
inline constexpr qvsdo::RuleError kErrorIncorrectPassword{qverr::code(0xBFFA9116),
                                                          "qvmxl::kErrorIncorrectPassword"};
inline constexpr qvsdo::RuleError kErrorMiscInfoBadLength{
    qverr::code(0xBFFA901A), "qvmxl::kErrorUserDefInfoStringBadLength"};
inline constexpr qvsdo::RuleError kErrorMiscInfoTooLong{qverr::code(0xBFFA901F),
                                                        "qvmxl::kErrorUserDefInfoStringTooLong"};
/// Longest misc-info text the flash section takes.
inline constexpr std::size_t kMiscInfoMaximumLength = 4;
inline constexpr const char* kMiscInfoParameterName = "miscInfo";
inline constexpr int kPasswordLine = 2962;
inline constexpr int kMiscInfoLengthLine = 2987;

/// EEPROM writers: a read-back that differs raises kErrorEepromDataInvalid; a revision
/// other than one capital letter kErrorInvalidParameter with the message as its comment.
inline constexpr int kEepromReadBackLine = 2901;
inline constexpr int kHardwareRevisionLine = 2917;
inline constexpr const char* kMessageHardwareRevision =
    "Hardware Revision is expected to be a single capital character (between A and Z)";

/// Sensors and single-record acquisition: kErrorInvalidParameter for arguments outside what
/// the operation takes; kErrorPlatformSoftwareFault with a comment for a reading or an
/// average that has no value (denominator or count 0).
inline constexpr int kSingleRecordArgumentLine = 3021;
inline constexpr int kSingleRecordFetchLine = 3080;
inline constexpr int kAverageBlockLengthLine = 3131;
inline constexpr int kNoValueLine = 3150;
inline constexpr const char* kMessageSensorWithoutDenominator =
    "The sensor reported a denominator of 0";
inline constexpr const char* kMessageAverageWithoutSamples = "The average covers no samples";
inline constexpr const char* kMessageNoBlockLength = "The module reported a block length of 0";

/// Arguments of the calibration operations checked as the caller gave them, before anything
/// reaches the device: kErrorInvalidParameter naming the parameter (with a comment saying
/// what it takes where there is one), or kErrorValueOutOfRange for a value whose device code
/// does not fit its field.
inline constexpr int kCalArgumentLine = 1411;
inline constexpr int kCalValueRangeLine = 1413;
inline constexpr const char* kMessageEqualizationCount =
    "count must be 1 to 16: the equalization filter takes up to 16 coefficient words";
/// The Synx divisor is the sum of the two dividers and is kept in 32 bits.
inline constexpr const char* kMessageSynxDividerSum =
    "first + second is the Synx divisor: their sum must not exceed 4294967295";
/// The acquisition engine waits in signed 32-bit milliseconds, -1 without limit.
inline constexpr const char* kMessageTimeoutMilliseconds =
    "a time-out in milliseconds: 0 to 2147483647, or 4294967295 to wait without limit";

/// Throws the error with its site; when the code is taken, names the translator
/// "mxlator_qvK47API" and calls fill(qverr::ErrorPayload) to append the entries.
template <class Fill>
[[noreturn]] void raiseHardwareError(std::int32_t code, const qverr_ErrorSite* site, Fill&& fill) {
    qvsdo::raiseRuleError(code, site, std::forward<Fill>(fill));
}

/// As above, with no entries.
[[noreturn]] void raiseHardwareError(std::int32_t code, const qverr_ErrorSite* site);

/// As above, with one comment entry.
[[noreturn]] void raiseHardwareErrorWithComment(std::int32_t code, const qverr_ErrorSite* site,
                                                const char* comment);

/// kErrorInvalidParameter at kCalArgumentLine naming `parameter`, with `comment` as a comment
/// entry when not null.
[[noreturn]] void raiseInvalidArgument(const char* parameter, const char* comment = nullptr);

/// A double argument must be a number: NaN and the infinities raise raiseInvalidArgument.
void requireFiniteArgument(const char* parameter, double value);

/// An integer argument whose device field holds at most `largest`: a larger one raises
/// kErrorValueOutOfRange at kCalValueRangeLine naming `parameter`, the value and `largest`,
/// with `comment` as a comment entry when not null.
void requireFittingArgument(const char* parameter, std::uint32_t value, std::uint32_t largest,
                            const char* comment = nullptr);

/// A caller's time-out in milliseconds as the acquisition engine takes it: 0xFFFFFFFF waits
/// without limit (-1); any other value above INT32_MAX raises kErrorValueOutOfRange as
/// requireFittingArgument does, with kMessageTimeoutMilliseconds.
std::int32_t timeoutArgument(const char* parameter, std::uint32_t milliseconds);

/// The 16-bit device codes of a temperature threshold (degrees Celsius) and of a power
/// threshold (watts). A threshold that is not a number raises raiseInvalidArgument; one whose
/// code does not fit the field raises kErrorValueOutOfRange naming it with the thresholds of
/// the codes 0 and 65535. Checked by the calibration functions also where the module is
/// simulated, so that a session takes the same thresholds either way.
std::uint16_t temperatureThresholdCode(double threshold);
std::uint16_t powerThresholdCode(double threshold);

/// As above, with one top-level string member `member`: `text` and no entries.
[[noreturn]] void raiseHardwareErrorWithMember(std::int32_t code, const qverr_ErrorSite* site,
                                               const char* member, const char* text);

} // namespace qvK47API

/// Static raise site of the hardware layer: the file as the payload names it, the line and
/// the constant text.
#define QV_HARDWARE_SITE(file, line, constant)                                                    \
    ([]() noexcept -> const qverr_ErrorSite* {                                                     \
        static const qverr_ErrorSite qvHardwareSite_{(file), (line), QV_COMPONENT_NAME,            \
                                                     (constant)};                                  \
        return &qvHardwareSite_;                                                                   \
    }())
