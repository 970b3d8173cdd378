/*
 * Converts a locale multibyte text to UTF-8: a text whose bytes are all below 0x80 is copied
 * directly, any other goes through the support library's converter. Failures come back as status
 * codes instead of exceptions from the string, and out is assigned only from a finished result.
 */
#include "impexp/importexport/TextConversion.h"

#include <new>

#include "support/htl.h"
#include "support/qvapal_status.h"
#include "support/utf8.h"

namespace impexp_auxTemplate {

std::int32_t multibyteToUtf8(const char* text, bool asciiOnly, std::string& out) {
    if (!text)
        return 0;
    bool ascii = true;
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Tested only after the scan, so a plain ASCII text succeeds under either setting.
    if (!ascii && asciiOnly)
        return static_cast<std::int32_t>(qvapalerr_featureUnsupported);
    if (ascii) {
        try {
            out.assign(text);
        } catch (const std::bad_alloc&) {
            return static_cast<std::int32_t>(qvapalerr_memoryFull);
        }
        return 0;
    }
    qverr::ScopedStatus status;
    qvhtl::String utf8;
    qvsstutf8::mbsToUtf8(text, utf8, status.get());
    if (status.code() < 0)
        return status.code();
    try {
        out.assign(utf8.c_str(), utf8.size());
    } catch (const std::bad_alloc&) {
        return static_cast<std::int32_t>(qvapalerr_memoryFull);
    }
    return 0;
}

} // namespace impexp_auxTemplate
