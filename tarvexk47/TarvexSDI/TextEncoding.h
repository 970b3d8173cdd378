// Texts between the caller's locale (multibyte) and the device library (UTF-8).
#pragma once

#include "support/htl.h"
#include "support/status.h"

namespace tarvexsdi {

/// Replaces OUT by TEXT in the process locale's multibyte form. Pure ASCII
/// is copied as it stands; anything else must be strict UTF-8 (no overlong
/// form, no surrogate, nothing above U+10FFFF) that the locale can express,
/// else -52027; no memory -52000. OUT is unchanged on failure; nothing
/// happens for an error status.
void utf8ToMultibyte(const char* text, qvhtl::String& out, qverr_Status* status) noexcept;

} // namespace tarvexsdi
