// The error texts as they are installed, read from the explanation files
// themselves: the reference the check holds the text exports and the error
// information to, so that a fault in the lookup they all share is seen.
#pragma once

#include <string>

#include "IviEngine.h"

namespace hostile::detail {

/// The installed text of a status code in a language (0 English, 1 French,
/// 2 German, 3 Japanese, 4 Korean, 5 ChineseS; others read as English), found
/// where the driver's translator looks: the driver's message folder, then the
/// shared errors folder, each in the language and then in English. "" where
/// no installed file explains the code (or none is installed).
const std::string& installedText(ViInt32 language, ViStatus code);

} // namespace hostile::detail
