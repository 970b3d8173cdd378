// Errors raised by the scope session and its state delegate. The sites' files and lines
// are those the payloads name.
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

/// A session operation this library does not carry out yet.
inline constexpr RuleError kSessionOperationNotAvailable{
    qverr::kErrorFunctionNotSupported, "(((-2147483647L-1) + 0x3FFA0000L) + 0x11)"};

inline constexpr const char* kScopeSessionSource = "qvsdo/session/ScopeSession";
inline constexpr int kWrongAttributeTypeLine = 312;
inline constexpr int kBadReadOptionLine = 296;
inline constexpr int kOperationNotAvailableLine = 400;

inline constexpr const char* kStateDelegateSource = "qvsdo/session/StateDelegate";
inline constexpr int kSampleClockNotLockedLine = 58;
inline constexpr int kNoRuleGraphLine = 31;

} // namespace qvsdo
