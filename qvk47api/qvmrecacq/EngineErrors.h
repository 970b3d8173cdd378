// Errors raised by the multi-record acquisition engine.
//
// Engine errors throw qverr::Exception whose payload names the raise site and
// the error constant, and carries one fixed English debug text under
// kDebugKey (no translator). The constant texts and debug texts travel in the
// payload, so they are fixed.
//
//     qvmrecacq::raiseEngineError(
//         qvmrecacq::kErrorAcquisitionUnconfigured,
//         QVMRECACQ_SITE("qvmrecacq/StateManager", qvmrecacq::kErrorAcquisitionUnconfigured),
//         qvmrecacq::kDebugAcquisitionUnconfigured);
#pragma once

#include <cstdint>

#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvmrecacq {

/// A status code and the text the payload quotes as its "error_constant".
struct EngineError {
    std::int32_t code;
    const char* constant;
};

#define QVMRECACQ_ERROR(name, bits)                                                                \
    inline constexpr EngineError name = {qverr::code(bits), "qvmrecacq_errors::" #name}

// The engine's own block, 0xBFFA8100 to 0xBFFA812E.
QVMRECACQ_ERROR(kErrorBothSamplesAndRecordsAreUnbounded, 0xBFFA8100);
QVMRECACQ_ERROR(kErrorAcquisitionUnconfigured, 0xBFFA8101);
QVMRECACQ_ERROR(kErrorTooFewRecords, 0xBFFA8102);
QVMRECACQ_ERROR(kErrorPretriggerSamplesInContinuousAcquisition, 0xBFFA8103);
QVMRECACQ_ERROR(kErrorInvalidSamplesInFiniteAcquisition, 0xBFFA8104);
QVMRECACQ_ERROR(kErrorTooManyPretriggerSamples, 0xBFFA8105);
QVMRECACQ_ERROR(kErrorTooFewSamplesInInfiniteRecordAcquisition, 0xBFFA8106);
QVMRECACQ_ERROR(kErrorRecordsInInfiniteRecordAcquisition, 0xBFFA8107);
QVMRECACQ_ERROR(kErrorRequestedAllocationTooLarge, 0xBFFA8108);
QVMRECACQ_ERROR(kErrorInvalidOffsetRelativeToFirstSample, 0xBFFA8109);
QVMRECACQ_ERROR(kErrorInvalidOffsetRelativeToMostRecentSample, 0xBFFA810A);
QVMRECACQ_ERROR(kErrorInitiateNotCalled, 0xBFFA810B);
QVMRECACQ_ERROR(kErrorRelativeToIncorrect, 0xBFFA810C);
QVMRECACQ_ERROR(kErrorInvalidTimeout, 0xBFFA810D);
QVMRECACQ_ERROR(kErrorInvalidRequest, 0xBFFA810E);
QVMRECACQ_ERROR(kErrorInvalidOffset, 0xBFFA810F);
QVMRECACQ_ERROR(kErrorUnknownStatus, 0xBFFA8110);
/// A failed fetch left the fetch FIFO in an unknown state; only a new
/// initiate recovers.
QVMRECACQ_ERROR(kErrorFetchStreamLost, 0xBFFA8111);
QVMRECACQ_ERROR(kErrorTimeout, 0xBFFA8112);
QVMRECACQ_ERROR(kErrorDataOverwritten, 0xBFFA8113);
QVMRECACQ_ERROR(kErrorDataOverflow, 0xBFFA8114);
QVMRECACQ_ERROR(kErrorFailedToReceiveFpgaRequestStatus, 0xBFFA8115);
QVMRECACQ_ERROR(kErrorRequestNotFound, 0xBFFA8116);
QVMRECACQ_ERROR(kErrorTimeoutError, 0xBFFA8117);
QVMRECACQ_ERROR(kErrorInvalidRecordNumber, 0xBFFA8118);
QVMRECACQ_ERROR(kErrorTooManyRecordSamples, 0xBFFA811A);
QVMRECACQ_ERROR(kErrorFetchSizeTooLarge, 0xBFFA811B);
QVMRECACQ_ERROR(kErrorNoPretriggerSamplesAllowed, 0xBFFA8122);
QVMRECACQ_ERROR(kErrorTooFewPosttriggerSamples, 0xBFFA8123);
QVMRECACQ_ERROR(kErrorInvalidRecordsInFiniteAcquisition, 0xBFFA8125);
QVMRECACQ_ERROR(kErrorInvalidReferenceTriggerAdjustment, 0xBFFA8126);
QVMRECACQ_ERROR(kErrorRequestedSamplesAndRecordsTooLarge, 0xBFFA8128);
QVMRECACQ_ERROR(kErrorArraySizeGreaterThanZero, 0xBFFA812D);
QVMRECACQ_ERROR(kErrorFeatureDisabledOnFpga, 0xBFFA812E);

#undef QVMRECACQ_ERROR

/// A record request this engine never made came done: another session drives the module.
inline constexpr EngineError kErrorDeviceInUse{qverr::kErrorDeviceInUse,
                                               "qverr::kErrorDeviceInUse"};

/// An aborted wait: the code of kErrorTimeoutError under its own constant.
inline constexpr EngineError kErrorFetchAborted{qverr::code(0xBFFA8117), "fetchAbortError"};

// Platform codes raised inside the engine, under the constants the payload quotes.
inline constexpr EngineError kErrorFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported), "qvapalerr_featureUnsupported"};
inline constexpr EngineError kErrorStatusFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported),
    "nQVAPALS100::tStatus::kFeatureUnsupported"};
inline constexpr EngineError kErrorSoftwareFault{
    static_cast<std::int32_t>(qvapalerr_softwareFaultAPALInternalUseOnly),
    "nQVAPALS100_tStatus_kSoftwareFault"};
inline constexpr EngineError kErrorInvalidParameter{
    static_cast<std::int32_t>(qvapalerr_invalidParameter), "qvapalerr_invalidParameter"};
inline constexpr EngineError kErrorStatusInvalidParameter{
    static_cast<std::int32_t>(qvapalerr_invalidParameter), "nQVAPALS100_tStatus_kInvalidParameter"};
inline constexpr EngineError kErrorResourceNotFound{
    static_cast<std::int32_t>(qvapalerr_resourceNotFound), "nQVAPALS100_tStatus_kResourceNotFound"};

// Device catalogue codes raised inside the engine.
/// A grant time out of range; raised for the translator with usage entries, no debug text.
inline constexpr EngineError kErrorInvalidAttributeValue{qverr::code(0xBFFA9126),
                                                         "qvmxl::kErrorInvalidAttributeValue"};
/// The wait for data of the acquisition facade.
inline constexpr EngineError kErrorWaitForDataTimeout{qverr::code(0xBFFA4016), "-1074118634"};

/// Payload member of the debug texts ("qvmrecacq" at two sites).
inline constexpr const char* kDebugKey = "qvmrecacq_debug";
inline constexpr const char* kDebugKeyShort = "qvmrecacq";

// Debug texts.
// Settings calculator.
inline constexpr const char* kDebugBothUnbounded =
    "one of numberOfSamples or numberOfRecords must be finite";
inline constexpr const char* kDebugTooFewRecords =
    "numberOfRecords must be >0 for finite acqisition";
inline constexpr const char* kDebugPretriggerInContinuous =
    "pretriggerSamples must be set to 0 for infinite samples";
inline constexpr const char* kDebugNoSamplesInFinite =
    "numberOfSamples must be >0 for finite acquisition";
inline constexpr const char* kDebugPretriggerTooLarge =
    "pretriggerSamples must be less than numberOfSamples";
inline constexpr const char* kDebugPretriggerNotBelowSamples =
    "pretriggerSamples must be < numberOfSamples";
inline constexpr const char* kDebugNoSamplesInInfiniteRecords =
    "numberOfSamples must be >0 when acquiring infinite records";
inline constexpr const char* kDebugRecordsInInfinite =
    "numberOfRecords must be set to 1 for infinite acquisition";
inline constexpr const char* kDebugAllocationTooLarge =
    "amount of mem available not enough to store single record";
inline constexpr const char* kDebugTooManyRecordSamples = "configured # of samples too large";
inline constexpr const char* kDebugNoPretriggerForImmediateReference =
    "pretrigger samples not allowed for immediate reference triggering";
inline constexpr const char* kDebugTooFewPosttriggerForImmediateAdvance =
    "posttrigger samples must be greater or equal to input samples per clock for immediate "
    "advance triggering";
inline constexpr const char* kDebugSamplesAndRecordsTooLarge =
    "requested number of samples/records don't fit in memory";
inline constexpr const char* kDebugImmediateTriggersDisabled =
    "Specified immediate trigger(s) are disabled";
inline constexpr const char* kDebugVariableSizedRecordsDisabled =
    "Variable sized records capability is disabled";
/// Traits that would divide by zero.
inline constexpr const char* kDebugZeroTraits =
    "input samples per clock, memory word bits and sample bits must be >0";
/// An unvalidated finite acquisition without records.
inline constexpr const char* kDebugNoRecordsToLayOut =
    "no memory layout for a finite acquisition of 0 records";
// State manager.
inline constexpr const char* kDebugAcquisitionUnconfigured = "acquisition must be configured";
inline constexpr const char* kDebugNotPrepared = "acquisition is not prepared for initiate";
inline constexpr const char* kDebugNotInitiated = "acquisition is not initiated";
inline constexpr const char* kDebugIllegalState = "illegal acquisitionState value";
// Wait strategy.
inline constexpr const char* kDebugWaitStrategyNotImplemented = "wait strategy not implemented";
inline constexpr const char* kDebugUnsupportedWaitStrategy = "unsupported wait strategy";
// Status processor.
inline constexpr const char* kDebugUnknownStatus = "illegal RecordStatusMessage readback";
inline constexpr const char* kDebugNoPendingRequest =
    "pending FPGA request queue shouldn't be empty";
inline constexpr const char* kDebugZeroRoundingDelta =
    "internal software error, rounding delta equals 0";
inline constexpr const char* kDebugStatusFifoNotEmpty = "status fifo should now be empty";
inline constexpr const char* kDebugDataOverflow = "a data overflow occurred on the FPGA";
inline constexpr const char* kDebugNoRequestStatus =
    "failed to receive status back from FPGA for record request";
inline constexpr const char* kDebugDataOverwritten =
    "the requested data has been overwritten in memory. therefore, it is no longer available "
    "for fetching";
inline constexpr const char* kDebugTimeout = "operation timed out";
inline constexpr const char* kDebugInvalidTimeout = "timeout val must be >= -1";
inline constexpr const char* kDebugPositiveAdjustment =
    "positive trigger adjustments not supported";
inline constexpr const char* kDebugInvalidAdjustment =
    "invalid reference trigger adjustment. the reference trigger can not be adjusted beyond "
    "the first pretrigger sample";
inline constexpr const char* kDebugInvalidCorrectionsBuffer =
    "invalid reference trigger corrections buffer";
/// Adjustments missing while a count is given.
inline constexpr const char* kDebugInvalidAdjustmentsBuffer =
    "invalid reference trigger adjustments buffer";
inline constexpr const char* kDebugInvalidTimestampBuffer = "invalid timestamp buffer";
inline constexpr const char* kDebugUnsupportedRecordState = "unsupported recordState";
inline constexpr const char* kDebugInvalidRecordState = "invalid record state";
/// Record slots the settings name but the record table does not hold.
inline constexpr const char* kDebugRecordTableMismatch =
    "record table does not hold the configured record slots";
// Fetch manager, fetch FIFO and facade.
inline constexpr const char* kDebugOffsetBeforeFirstSample =
    "offset must be greater than or equal to zero when fetching relative to first sample";
inline constexpr const char* kDebugOffsetAfterMostRecentSample =
    "offset must be less than or equal to zero when fetching relative to most recent sample";
inline constexpr const char* kDebugRelativeToIncorrect =
    "data relative to reference trigger or first pretrigger sample cannot be fetched when "
    "acquisition is configured for infinite samples";
inline constexpr const char* kDebugRequestPastLastSample = "request starts past last known sample";
inline constexpr const char* kDebugRequestPastTheLastSample =
    "request starts past the last known sample";
inline constexpr const char* kDebugNegativeStartingSample =
    "Starting sample num of request is negative";
inline constexpr const char* kDebugRequestedDataOverwritten = "requested data has been overwritten";
inline constexpr const char* kDebugRecordOverwritten = "record has been overwritten in memory";
inline constexpr const char* kDebugDataOverflowShort = "data overflow on FPGA";
inline constexpr const char* kDebugRequestNotFound = "no outstanding record request found";
inline constexpr const char* kDebugOperationAborted = "operation aborted";
inline constexpr const char* kDebugInvalidRecordNumber = "requested recordNumber is invalid";
inline constexpr const char* kDebugFetchSizeTooLarge = "requested fetch size is too large";
inline constexpr const char* kDebugTooManyRecords = "requested number of records is too large";
inline constexpr const char* kDebugFetchFifoNotEmpty = "fetch fifo should now be empty";
/// A failed fetch whose leftover data or completion report could not be cleared away.
inline constexpr const char* kDebugFetchStreamLost =
    "a failed fetch left the fetch fifo in an unknown state; initiate the acquisition again";
inline constexpr const char* kDebugInvalidArguments = "one or more arguments are invalid";
inline constexpr const char* kDebugInvalidCommitPortion = "invalid commit portion";
inline constexpr const char* kDebugOverRelease =
    "all elements in this recordRequest have already been released. Calling release on more "
    "elements is bad!";
inline constexpr const char* kDebugDirectRetrievalUnfinished =
    "retrieve record edvr should have completed in one fetchDataEDVR";
inline constexpr const char* kDebugBadRecordStatus = "bad record status";
inline constexpr const char* kDebugBadRecordStateValue = "bad value for record state";
inline constexpr const char* kDebugBadSampleStatus = "bad sample status";
inline constexpr const char* kDebugBadSampleStateValue = "bad value for sample state";
inline constexpr const char* kDebugBadRelativeTo = "bad FetchRelativeTo value";
inline constexpr const char* kDebugInvalidFetchSampleDataType = "invalid fetchSampleDataType";

/// Throws the error with its site and, when the code is taken, the debug
/// text under `key` (none for a null text).
[[noreturn]] void raiseEngineError(const EngineError& error, const qverr_ErrorSite* site,
                                   const char* debugText, const char* key = kDebugKey);

/// As raiseEngineError, with the debug text under kDebugKey, for a code the device
/// library's translator explains to the caller: the payload names it.
[[noreturn]] void raiseExplainedEngineError(const EngineError& error,
                                            const qverr_ErrorSite* site, const char* debugText);

} // namespace qvmrecacq

/// Static raise site: the file as the payload names it (without extension),
/// this line, and the constant text of a qvmrecacq::EngineError.
#define QVMRECACQ_SITE(file, error)                                                                \
    ([]() noexcept -> const qverr_ErrorSite* {                                                     \
        static const qverr_ErrorSite qvmrecacqSite_{(file), __LINE__, QV_COMPONENT_NAME,           \
                                                    (error).constant};                             \
        return &qvmrecacqSite_;                                                                    \
    }())
