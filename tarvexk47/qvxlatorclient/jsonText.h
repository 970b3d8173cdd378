// Reading texts out of JSON payloads for the translator client.
#pragma once

#include "support/htl.h"
#include "support/status.h"

namespace qvxlator {

/// Appends the decoded text of a JSON string body (length bytes, escapes not
/// decoded); a body with an invalid escape appends nothing. Out of memory is
/// -52000.
void appendDecoded(const char* body, size_t length, qvhtl::String& out,
                   qverr_Status* status) noexcept;

/// Replaces out by the decoded string member `name` of the object text; false
/// (out emptied) when the object is null or the member is missing or no string.
bool stringMember(const char* object, const char* name, qvhtl::String& out,
                  qverr_Status* status) noexcept;

} // namespace qvxlator
