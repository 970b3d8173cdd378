/*
 * Converts between language names, table indices and the translator manager's numbers, and asks a
 * host program which language it runs in. Name lookups in both directions read the table through
 * column, which checks no bounds, so its callers pass rows 0 to 6 only. The two host function
 * pointers are the only state kept between calls.
 */
#include "qvxlatorclient/languages.h"


#include <atomic>
#include <cstring>

#include "support/dynlib.h"
#include "support/unicode.h"
#include "support/xlator/errorFiles.h"
#include "support/xlator/translator.h"

namespace {

// The position is the language index. Both arrays need qvmxlate_kLanguageCount + 1 entries,
// because row 6 is read for an index out of range.
const char* const kTwoLetter[] = {"en", "fr", "de", "jp", "ko", "ch", "zz"};
const char* const kThreeLetter[] = {"eng", "fra", "deu", "jpn", "kor", "chs", "zzz"};

// The full names are the support base's language names.
const char* fullName(uint32_t row) {
    const char* name = qvxlator_languageName(row);
    return name != nullptr ? name : "Invalid";
}

const char* column(uint32_t kind, uint32_t row) {
    switch (kind) {
    case qvmxlate_kTwoLetter:
        return kTwoLetter[row];
    case qvmxlate_kFullName:
        return fullName(row);
    default:
        return kThreeLetter[row];
    }
}

// The host's interface: its language as a length-prefixed text, and the
// comparison of two length-prefixed texts (0 when equal).
using GetLangStrFn = void (*)(unsigned char* buffer);
using PStrCmpFn = int32_t (*)(const unsigned char* a, const unsigned char* b);

} // namespace

uint32_t qvmxlate_languageFromName(const char* text, uint32_t kind) {
    if (text == nullptr || kind > qvmxlate_kFullName) {
        return qvmxlate_kInvalidLanguage;
    }
    const size_t length = std::strlen(text);
    // Row 6 is not searched: "zz" falls through to the final return, which gives 6 as well.
    for (uint32_t row = 0; row < qvmxlate_kLanguageCount; ++row) {
        const char* name = column(kind, row);
        if (qvunicode::compareIgnoringCase(text, text + length, name, name + std::strlen(name)) ==
            0) {
            return row;
        }
    }
    return qvmxlate_kInvalidLanguage;
}

uint32_t qvmxlate_limitLanguage(uint32_t index) {
    return index < qvmxlate_kLanguageCount ? index : qvmxlate_kInvalidLanguage;
}

const char* qvmxlate_languageName(uint32_t index, uint32_t kind) {
    return column(kind, qvmxlate_limitLanguage(index));
}

uint32_t qvmxlate_clampLanguage(uint32_t index) {
    return index < qvmxlate_kLanguageCount ? index : 0;
}

uint32_t qvxlator_toXlatorLanguage(uint32_t index, qverr_Status* status) {
    if (index < qvmxlate_kLanguageCount) {
        return index + 1;
    }
    qvxlator_raiseInvalidLanguage(status, static_cast<int32_t>(index));
    return 1;
}

int32_t qvmxlate_getHostLanguage() {
    // Found once and kept (a forked child inherits them), looked for again
    // only while missing: a host may be loaded later.
    static std::atomic<GetLangStrFn> gGetLangStr{nullptr};
    static std::atomic<PStrCmpFn> gPStrCmp{nullptr};
    GetLangStrFn getLangStr = gGetLangStr.load(std::memory_order_acquire);
    PStrCmpFn pStrCmp = gPStrCmp.load(std::memory_order_acquire);
    // The pointers are stored one after the other, so another thread may see just one of them; it
    // then repeats the lookup instead of calling through null.
    if (getLangStr == nullptr || pStrCmp == nullptr) {
        getLangStr = reinterpret_cast<GetLangStrFn>(qvdynlib_findInProgram("GetLangStr"));
        pStrCmp = reinterpret_cast<PStrCmpFn>(qvdynlib_findInProgram("PStrCmp"));
        if (getLangStr != nullptr && pStrCmp != nullptr) {
            gGetLangStr.store(getLangStr, std::memory_order_release);
            gPStrCmp.store(pStrCmp, std::memory_order_release);
        }
    }
    if (getLangStr == nullptr || pStrCmp == nullptr) {
        return 0;
    }
    // A length byte counts up to 255 characters, so such a text takes at most 256 bytes. The zero
    // fill reads as an empty text if the host writes nothing.
    unsigned char answer[264] = {};
    getLangStr(answer);
    // Ordered as indices 1 to 5. The literals are split after the length because a hex escape
    // would also take the F of "French" as a digit.
    static const unsigned char* const kNames[] = {
        reinterpret_cast<const unsigned char*>("\x06" "French"),
        reinterpret_cast<const unsigned char*>("\x06" "German"),
        reinterpret_cast<const unsigned char*>("\x08" "Japanese"),
        reinterpret_cast<const unsigned char*>("\x06" "Korean"),
        reinterpret_cast<const unsigned char*>("\x08" "ChineseS"),
    };
    for (int32_t i = 0; i < 5; ++i) {
        if (pStrCmp(answer, kNames[i]) == 0) {
            // "German" matches at i = 1 and gives 2. English has no entry, so it ends in the same
            // 0 as an unknown answer.
            return i + 1;
        }
    }
    return 0;
}
