// Errors raised by the scope session, its state delegate and its time coordinator. The
// sites' files and lines are those the payloads name.
#pragma once

#include "qvsdo/builders/RuleErrors.h"
#include "support/errorCodes.h"

namespace qvsdo {

/// A typed read of an attribute whose value is of another type. (A typed write
/// raises the registry's own type-mismatch error instead.)
inline constexpr RuleError kSessionWrongAttributeType{qverr::kErrorTypeMismatch,
                                                      "(((-2147483647L-1) + 0x3FFA0000L) + 0x14)"};
/// A read option other than 0 (coerced), 1 (desired) and 2 (default): kRuleBadSelector.

/// Initiate while the data clock is not locked.
inline constexpr RuleError kSessionSampleClockNotLocked{qverr::code(0xBFFA90E8),
                                                        "qvmxl::kErrorSampClkDCMLock"};
/// A state step or fetch resolution before the session's rule graph was set.
inline constexpr RuleError kSessionWithoutRuleGraph{qverr::kErrorInternal, "errorInternalError"};
inline constexpr const char* kCommentNoRuleGraph = "The session has no rule graph.";

/// A fetch before any initiate (or after an uncommit), or the cable sense
/// written while no acquisition runs.
inline constexpr RuleError kSessionNotRunning{
    qverr::code(0xBFFA402A), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 42L)"};
/// A fetch that does not wait found none of its records complete or started.
inline constexpr RuleError kSessionNoRecordsAvailable{
    qverr::code(0xBFFA4016), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 22L)"};
/// The reference session's time of a trigger-relative record did not come in time.
inline constexpr RuleError kSessionReferenceTimeNotAvailable{
    qverr::code(0xBFFA2003), "((((-2147483647L-1) + 0x3FFA0000L) + 0x2000)+0x0003L)"};

// Device status flags as codes; the payloads quote the constant "code".
inline constexpr RuleError kDeviceChannelOverload{qverr::code(0x3FFA9000), "code"};
inline constexpr RuleError kDeviceLmkPllUnlocked{qverr::code(0xBFFA90E1), "code"};
inline constexpr RuleError kDeviceLmkPllUnlockedWarning{qverr::code(0x3FFA9002), "code"};
inline constexpr RuleError kDeviceDataClockPllUnlocked{qverr::code(0xBFFA90E7), "code"};
inline constexpr RuleError kDeviceStatusReserved{qverr::code(0xBFFA830B), "code"};
inline constexpr RuleError kDeviceStatusReservedWarning{qverr::code(0x3FFA830B), "code"};
inline constexpr RuleError kDeviceRecommitRequired{qverr::code(0xBFFA830D), "code"};
inline constexpr RuleError kDeviceFrontEndNotAlive{qverr::code(0xBFFA830C), "code"};
inline constexpr RuleError kDeviceFrontEndNotAliveWarning{qverr::code(0x3FFA830C), "code"};
/// A device status error found after a commit, raised afresh under this constant.
inline constexpr const char* kConstantCommitDeviceStatus = "localStatus.code";

/// Start times asked for before the first initiate.
inline constexpr RuleError kSessionTimesNotCoordinated = kRuleSoftwareFault;
inline constexpr const char* kTextTimesNotCoordinated =
    "System and device time have not been coordinated";

inline constexpr const char* kScopeSessionSource = "qvsdo/session/ScopeSession";
inline constexpr int kWrongAttributeTypeLine = 312;
inline constexpr int kBadReadOptionLine = 296;
inline constexpr const char* kSessionOperationsSource = "qvsdo/session/ScopeSessionOperations";
inline constexpr const char* kSessionFetchSource = "qvsdo/session/ScopeSessionFetch";
inline constexpr const char* kSessionTimestampsSource = "qvsdo/session/ScopeSessionTimestamps";
inline constexpr const char* kTimeCoordinatorSource = "qvsdo/synchronisation/TimeCoordinator";

inline constexpr const char* kStateDelegateSource = "qvsdo/session/StateDelegate";
inline constexpr int kSampleClockNotLockedLine = 58;
inline constexpr int kNoRuleGraphLine = 31;

} // namespace qvsdo
