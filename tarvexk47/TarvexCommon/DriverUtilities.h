// Small helpers of the IVI entry points and the session bookkeeping: single
// DriverSetup options of a session, the automatic-close word, string
// attributes of any length, and status records handed to the IVI engine.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/htl.h"
#include "support/status.h"

namespace tarvexcommon {

/// Copies the value of the DriverSetup option KEY of the session (inherent
/// attribute 1050007) into BUFFER; the empty text when the option is absent.
/// KEY matches a whole tag at the start of an entry (case-sensitive), so
/// "Model" never matches "AccModel"; blanks around the value are dropped, and
/// for "ParentResource" every '|' becomes ','. Returns the attribute read's
/// status (0 or a warning, which also goes to the error information); a
/// failed read, or 0xBFFF003C without memory, is returned and recorded with
/// Ivi_SetErrorInfo. A value of BUFFER_SIZE bytes or more is never cut:
/// 0xBFFA004C, its text naming the entry and the longest value taken in the
/// session's language, and BUFFER stays empty.
ViStatus getDriverSetupOption(ViSession vi, ViConstString key, ViInt32 bufferSize,
                              ViChar buffer[]) noexcept;

/// The automatic-close behaviour of an "AutoCloseBehavior" option: "Never" 0,
/// "SameProcess" 1, "AnyProcess" 2 without regard to case; 1 for an empty
/// (or null) text and for an error status. Another word gives 1 and puts
/// 0xBFFA004C into the status.
std::int32_t parseAutoCloseBehavior(const char* text, qverr_Status* status) noexcept;

/// A string-attribute read with the shape of the plug-in's
/// TarvexK47_GetAttributeWithOptionsViString: buffer size 0 answers the size
/// needed, terminator included.
using StringAttributeReader = ViStatus (*)(ViSession vi, ViConstString channelName,
                                           ViAttr attributeId, ViInt32 options,
                                           ViInt32 bufferSize, ViChar buffer[]);

/// Replaces OUT by the attribute's text of any length, read through READ with
/// the options passed unchanged: the size first (a failure also goes to
/// Ivi_SetErrorInfo), then the text. Returns the second read's status, 0 for
/// an empty text, 0xBFFF003C without memory.
ViStatus getAttributeString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                            ViInt32 options, qvhtl::String& out,
                            StringAttributeReader read) noexcept;

/// Hands the record's error or warning to the IVI engine: CODE (may be null)
/// receives it, and Ivi_SetErrorInfo(vi, overwrite false, code, 0, the
/// record's description in LANGUAGE, or what the translator client gives when
/// it cannot translate; no elaboration for an empty text). A load refused in
/// a forked child adds its cause (tarvexsdi::appendLoadRefusalCause).
/// False, and nothing else, for a record holding 0.
bool setIviErrorFromStatus(ViSession vi, const qverr_Status* status, std::int32_t language,
                           ViStatus* code) noexcept;

/// A class time limit in milliseconds as the fetch's seconds: the class's
/// "wait for ever" (-1) stays the fetch's infinite -1.0; every other value is
/// divided, so 999 waits 0.999 s and another negative value does not wait.
constexpr ViReal64 timeLimitSeconds(ViInt32 milliseconds) noexcept {
    return milliseconds == -1 ? -1.0 : milliseconds / 1000.0;
}

/// The longest time-out a fetch waits, in seconds: its milliseconds fit a
/// signed 32-bit count (the device refuses longer ones).
inline constexpr ViReal64 kLongestFetchTimeout = 2147483.647;

} // namespace tarvexcommon
