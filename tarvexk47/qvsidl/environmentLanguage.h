// The language of the graphical programming environment that hosts the
// plug-in, for the entry points prefixed TarvexK47_Gx.
#pragma once

#include <cstdint>

/// 0 English, 1 French, 2 German, 3 Japanese, 4 Korean, 5 ChineseS, as the
/// host's GetLangStr answers (compared with its PStrCmp); 0 when the running
/// program exports neither or answers another language.
int32_t tarvexk47_gxEnvironmentLanguage();
