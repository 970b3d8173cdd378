// Language indices of the translator client: 0 English, 1 French, 2 German,
// 3 Japanese, 4 Korean, 5 ChineseS, and 6 for the invalid row of the tables.
#pragma once

#include <cstdint>

#include "support/status.h"

inline constexpr uint32_t qvmxlate_kLanguageCount = 6;
inline constexpr uint32_t qvmxlate_kInvalidLanguage = 6;

/// Columns of the language table.
enum qvmxlate_LanguageKind : uint32_t {
    qvmxlate_kTwoLetter = 0,   ///< "en", "fr", ... "zz"
    qvmxlate_kThreeLetter = 1, ///< "eng", "fra", ... "zzz"
    qvmxlate_kFullName = 2,    ///< "English", "French", ... "Invalid"
};

/// Index 0-5 of the first row whose column `kind` equals text ignoring case;
/// 6 when no row matches, text is null or kind is above 2.
uint32_t qvmxlate_languageFromName(const char* text, uint32_t kind);

/// The index, or 6 when above 5.
uint32_t qvmxlate_limitLanguage(uint32_t index);

/// The text of row qvmxlate_limitLanguage(index): kind 0 two-letter, 2 full
/// name, any other kind three-letter.
const char* qvmxlate_languageName(uint32_t index, uint32_t kind);

/// The index when below 6, else 0 (English).
uint32_t qvmxlate_clampLanguage(uint32_t index);

/// The translator manager's language number 1-6 for 0-5; another index is
/// -52005 ("invalid language") and gives 1. Maps a valid index whatever the
/// status holds.
uint32_t qvxlator_toXlatorLanguage(uint32_t index, qverr_Status* status);

/// The language of the graphical environment that runs this process: found
/// through GetLangStr and PStrCmp exported by the running program; 0 (English)
/// when the program exports neither or answers no language of the table.
int32_t qvmxlate_getHostLanguage();
