/*
 * Converts UTF-8 text to the locale's multibyte form in stages: an ASCII scan that can finish
 * early, strict decoding to wide characters, then a measuring and a writing pass of wcsrtombs.
 * Failures go into the caller's status record, and the output is assigned only as the last step,
 * so the earlier returns leave it as it was. Both passes rely on the same locale, since the first
 * sizes the buffer for the second.
 */
#include "TarvexSDI/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "TarvexSDI/BridgeErrors.h"
#include "support/exception.h"

namespace tarvexsdi {

namespace {

void raise(qverr_Status* status, std::int32_t code, const qverr_ErrorSite* site) noexcept {
    qverr_Status_setCodeWithConstant(status, code, site, nullptr);
}

// Decodes one strict UTF-8 sequence at p (before end); false for anything
// RFC 3629 does not allow.
bool decodeStrict(const unsigned char*& p, const unsigned char* end, std::uint32_t& cp) noexcept {
    const unsigned char lead = *p;
    int length;
    std::uint32_t min;
    if (lead < 0x80) {
        cp = lead;
        ++p;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, cp = lead & 0x07u;
    } else {
        // Stray continuation bytes end here, as do C0 and C1, which could only start overlong
        // forms, and F5 upwards, which would exceed U+10FFFF.
        return false;
    }
    if (end - p < length)
        return false;
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    // E0 9F BF gives 0x7FF, below the three-byte minimum 0x800, and is refused; ED A0 80 gives the
    // surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    p += length;
    return true;
}

} // namespace

void utf8ToMultibyte(const char* text, qvhtl::String& out, qverr_Status* status) noexcept {
    if (status->code < 0)
        return;
    if (text == nullptr)
        text = "";
    const std::size_t length = std::strlen(text);
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const auto* end = begin + length;
    bool ascii = true;
    for (const unsigned char* p = begin; p < end && ascii; ++p)
        ascii = *p < 0x80;
    if (ascii) {
        out.assignRange(text, length, status);
        return;
    }
    std::wstring wide;
    try {
        // Each sequence takes at least one byte, so length bounds the number of wide characters.
        wide.reserve(length);
        for (const unsigned char* p = begin; p < end;) {
            std::uint32_t cp = 0;
            if (!decodeStrict(p, end, cp)) {
                raise(status, kErrorTextNotConvertible, QVERR_SITE(kErrorTextNotConvertible));
                return;
            }
            wide.push_back(static_cast<wchar_t>(cp));
        }
    } catch (...) {
        raise(status, kErrorMemoryFull, QVERR_SITE(kErrorMemoryFull));
        return;
    }
    // Own conversion state: wcstombs shares one per process.
    std::mbstate_t state{};
    const wchar_t* cursor = wide.c_str();
    const std::size_t bytes = std::wcsrtombs(nullptr, &cursor, 0, &state);
    if (bytes == static_cast<std::size_t>(-1)) {
        raise(status, kErrorTextNotConvertible, QVERR_SITE(kErrorTextNotConvertible));
        return;
    }
    std::string converted;
    try {
        converted.resize(bytes);
    } catch (...) {
        raise(status, kErrorMemoryFull, QVERR_SITE(kErrorMemoryFull));
        return;
    }
    // The writing pass must start from the initial state, as the measuring pass did.
    state = std::mbstate_t{};
    cursor = wide.c_str();
    // The count excludes the terminator, so none is written and the length is passed on
    // explicitly.
    std::wcsrtombs(converted.data(), &cursor, bytes, &state);
    out.assignRange(converted.data(), bytes, status);
}

} // namespace tarvexsdi
