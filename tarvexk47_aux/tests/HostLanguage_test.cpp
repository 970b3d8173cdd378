// The auxiliary library's copy of the translator client outside a graphical
// host: this test program exports no GetLangStr or PStrCmp.
#include <gtest/gtest.h>

#include "qvxlatorclient/languages.h"

TEST(HostLanguage, WithoutAHostTheLanguageIsEnglish) {
    EXPECT_EQ(qvmxlate_getHostLanguage(), 0);
}
