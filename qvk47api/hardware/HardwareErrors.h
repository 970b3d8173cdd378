// Errors raised by the family's hardware objects. The sites' files and lines are those the
// payloads name.
#pragma once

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
/// An operation that is not available on the real hardware yet (kErrorFeatureUnsupported,
/// with the operation's name as its comment).
inline constexpr int kNotYetAvailableLine = 1;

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
