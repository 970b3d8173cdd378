#include "qvslid/WideText.h"

#include <cwchar>

#include "qvslid/SlidErrors.h"

namespace qvslid {

static_assert(sizeof(wchar_t) == 4, "4-byte characters");

void mbsToWide(const char* text, WideString& out, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (text == nullptr || *text == '\0') {
        out.erase(0, out.length());
        return;
    }
    // Own conversion state: mbstowcs shares one per process.
    std::mbstate_t state{};
    const char* cursor = text;
    const std::size_t length = std::mbsrtowcs(nullptr, &cursor, 0, &state);
    if (length == static_cast<std::size_t>(-1)) {
        raise(status, kErrorUnconvertibleText, QVSLID_SITE(kErrorUnconvertibleText));
        return;
    }
    WideString wide;
    wide.reserve(length, status);
    if (!failed(status)) {
        state = std::mbstate_t{};
        cursor = text;
        std::mbsrtowcs(wide.data(), &cursor, length + 1, &state);
        out.assignRange(wide.c_str(), length, status);
    }
    // A memory failure keeps the support's site and names the translator too.
    if (failed(status))
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
}

} // namespace qvslid
