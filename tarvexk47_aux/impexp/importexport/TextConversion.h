// Texts read from the IVI engine are multibyte texts of the process locale;
// documents hold UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace impexp_auxTemplate {

/// Replaces OUT by TEXT in UTF-8. Plain ASCII is copied unchanged; other text
/// gives -52002 when ASCII_ONLY is set, -52027 when the locale cannot convert
/// it, -52000 without memory (OUT unchanged on failure). A null TEXT leaves
/// OUT as it is. Returns 0 on success.
std::int32_t multibyteToUtf8(const char* text, bool asciiOnly, std::string& out);

} // namespace impexp_auxTemplate
