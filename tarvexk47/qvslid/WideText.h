// Texts of the system configuration library: wide strings of UTF-16 code
// units (a character above U+FFFF is a surrogate pair), to and from UTF-8.
#pragma once

#include <cstddef>

#include "support/htl.h"
#include "support/status.h"

namespace qvslid {

using WideString = qvhtl::BasicString<wchar_t>;

/// Replaces OUT by TEXT (UTF-8, read leniently: a byte that starts no valid
/// sequence stands for itself) as UTF-16 units. -52000 when memory runs out.
void utf8ToWide(const char* text, WideString& out, qverr_Status* status) noexcept;

/// Replaces OUT by the UTF-16 units of TEXT in UTF-8; a surrogate without its
/// partner is encoded as it stands. -52000 when memory runs out.
void wideToUtf8(const wchar_t* text, qvhtl::String& out, qverr_Status* status) noexcept;

}  // namespace qvslid
