// What the plug-in's tests share: the shared directory in the build tree that
// the translators read their error files from, the graphical host's language
// answer, status records and IVI sessions with a language.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "IviEngine.h"
#include "ivi/IviEngineFixture.h"
#include "ivi_standin.h"
#include "support/htl.h"
#include "support/status.h"
#include "xlator/xlatorTestUtil.h"

namespace plugintest {

/// "<build>/tarvexk47/share": the copy of the installed texts (mierrors) and
/// the tests' own error files (errors). The whole test binary reads
/// "$_qvShared32Dir" as this folder.
const std::string& sharedDir();

/// The static description of a code no text explains, the texts installed
/// (sharedDir() holds them): exactly "Error description not found".
std::string notFoundText();

/// What the host's GetLangStr answers (a plain text, sent length-prefixed).
void setHostLanguage(const std::string& answer);

using Status = xlatortest::Status;

inline std::string text(const qvhtl::String& s) { return std::string(s.c_str(), s.size()); }

/// A clean engine for every test, and sessions that hold a language.
class PluginTest : public ivitest::IviEngineTest {
protected:
    void TearDown() override {
        IviEngineTest::TearDown();
        setHostLanguage("");
    }

    /// A session whose language attribute (1199999) holds `language`, and
    /// whose resource descriptor is `resource` (null: left empty).
    static ViSession openSession(ViInt32 language, const char* resource = nullptr) {
        ViSession vi = 0;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &vi), VI_SUCCESS);
        EXPECT_EQ(Ivi_AddAttributeViInt32(vi, 1199999, "SECM_ATTR_LANGUAGE", 0, 0x18, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, 1199999, 4, language), VI_SUCCESS);
        if (resource != nullptr) {
            EXPECT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, IVI_ATTR_RESOURCE_DESCRIPTOR, 0,
                                               resource),
                      VI_SUCCESS);
        }
        return vi;
    }

    struct ErrorInfo {
        ViStatus primary;
        ViStatus secondary;
        std::string elaboration;
    };
    /// The error information (whole elaboration), left in place.
    static ErrorInfo errorInfo(ViSession vi) {
        ErrorInfo e{};
        char text[1024] = "";
        EXPECT_GE(Ivi_GetAttributeViInt32(vi, VI_NULL, 1050101, 0, &e.primary), 0);
        EXPECT_GE(Ivi_GetAttributeViInt32(vi, VI_NULL, 1050102, 0, &e.secondary), 0);
        EXPECT_GE(Ivi_GetAttributeViString(vi, VI_NULL, 1050103, 0, sizeof text, text), 0);
        e.elaboration = text;
        return e;
    }
};

} // namespace plugintest
