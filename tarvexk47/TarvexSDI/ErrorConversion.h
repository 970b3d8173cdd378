// Conversion of a device-library status record into the IVI shape: the code
// the application gets and the error information the engine keeps.
#pragma once

#include "IviEngine.h"
#include "support/status.h"

namespace tarvexsdi {

/// Replaces the record's code by qvmxl_mapErrorCode of it; payload untouched.
void mapStatusCode(qverr_Status* status) noexcept;

/// Maps the record's code, wraps an error outside the IVI ranges as
/// 0xBFFA4001 with the original payload (plus its "code") under
/// "nested_error", and records the code with its text in the session
/// language as the session's error information: the device part
/// ("Device: <resource descriptor>") followed by the record's explanation
/// with its nested errors. Returns the record's code, 0 for a record holding
/// 0; a text that cannot be made leaves only the device part. While an
/// UnreadRefusals lives on the thread, the code is recorded without a text.
ViStatus convertStatus(ViSession vi, qverr_Status* status) noexcept;

} // namespace tarvexsdi
