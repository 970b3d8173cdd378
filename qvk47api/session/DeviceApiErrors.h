// Errors raised by the device C API's own entry checks.
#pragma once

#include "qvsdo/builders/RuleErrors.h"
#include "support/qvapal_status.h"

namespace qvK47API {

using qvsdo::RuleError;

/// A null session output of an open.
inline constexpr RuleError kApiNullSessionPointer = qvsdo::kRuleBadSelector;
/// A null output or array argument of a session operation; names the parameter.
inline constexpr RuleError kApiNullPointer = qvsdo::kRuleBadSelector;
/// A session of that resource name (ignoring case) is already open.
inline constexpr RuleError kApiResourceInUse{qverr::kErrorDeviceInUse,
                                             "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 46L)"};
/// Close of a handle the table does not hold.
inline constexpr RuleError kApiCloseUnknownHandle{qverr::kErrorInvalidSession, "0xBFFA1190"};
/// A caller's status record without its reallocate callback; names "status".
inline constexpr RuleError kApiIncompleteStatus{static_cast<int32_t>(qvapalerr_invalidParameter),
                                                "qvapalerr_invalidParameter"};
/// What a null text handed to a string constructor reports; the frame turns it
/// into 0xBFFA4001 with this text as "std_exception_what".
inline constexpr const char* kTextNullString = "basic_string::_S_construct null not valid";

} // namespace qvK47API
