// Multibyte text of the process locale as 4-byte characters, for the texts
// the system configuration library works with.
#pragma once

#include "support/htl.h"
#include "support/status.h"

namespace qvslid {

using WideString = qvhtl::BasicString<wchar_t>;

/// Replaces OUT by TEXT converted with the process's current locale; an
/// empty (or null) text empties it. Text the locale cannot convert is
/// 0xBFFA914D, no memory -52000; OUT keeps its text then. Nothing happens for
/// an error status.
void mbsToWide(const char* text, WideString& out, qverr_Status* status) noexcept;

} // namespace qvslid
