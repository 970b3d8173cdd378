// The descriptions a user receives: every catalogued status code and message
// number in every language the translators support, the error functions'
// texts, and a device error read back through GetError.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"

namespace tarvextest {
namespace {

using plugintest::Status;

struct CatalogueEntry {
    bool message;
    std::int32_t code;
    const char* constant;
    const char* module;
};

// Every code the modules' error catalogues define (written by the build from
// the catalogue headers and the text tables).
const CatalogueEntry kCatalogue[] = {
#include "errorCatalogue.inc"
};

constexpr const char* kNotFound = "Error description not found";
constexpr const char* kLanguages[] = {"English", "French", "German",
                                      "Japanese", "Korean", "ChineseS"};

// The static description of CODE through the plug-in's translator, or through
// the default translator (a record that names none).
std::string describe(std::int32_t code, std::uint32_t language, bool plugin = true) {
    Status record;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    if (plugin) {
        EXPECT_TRUE(qvxlator_attachTranslatorName("mxlator_Tarvex", record.get()).isActive());
    }
    Status status;
    qvhtl::String out;
    qvmxlate_translateStatus(record.get(), language, qvmxlate_kStaticText, out, status.get());
    EXPECT_EQ(status.code(), 0) << status.json();
    return plugintest::text(out);
}

TEST(ErrorTexts, EveryCataloguedCodeIsDescribedInEveryLanguage) {
    ASSERT_GT(std::size(kCatalogue), 100u);
    for (const CatalogueEntry& entry : kCatalogue) {
        const std::string english = describe(entry.code, 0);
        EXPECT_NE(english, entry.constant) << entry.constant;
        for (std::uint32_t language = 0; language < 6; ++language) {
            const std::string text = language == 0 ? english : describe(entry.code, language);
            SCOPED_TRACE(std::string(entry.module) + " " + entry.constant + " " +
                         std::to_string(entry.code) + " in " + kLanguages[language]);
            EXPECT_FALSE(text.empty());
            EXPECT_NE(text, kNotFound);
            // Each shipped language has a text of its own, not the English fallback.
            if (language != 0) {
                EXPECT_NE(text, english);
            }
            // Status codes are in the shared errors folder, which every
            // translator reads; message numbers are the plug-in's alone.
            if (!entry.message) {
                EXPECT_EQ(describe(entry.code, language, false), text);
            }
        }
    }
}

// Platform codes reach applications mapped into the driver's range; the
// plug-in's translator maps them back before the look-up.
TEST(ErrorTexts, MappedPlatformCodesReadAsThePlatformCode) {
    int checked = 0;
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.message || entry.code > -52000 || entry.code < -52256)
            continue;
        const std::int32_t mapped =
            static_cast<std::int32_t>(0xBFFA9400u + static_cast<std::uint32_t>(-52000 - entry.code));
        for (std::uint32_t language : {0u, 2u, 3u})
            EXPECT_EQ(describe(mapped, language), describe(entry.code, language)) << entry.constant;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST(ErrorTexts, UnknownCodesStillReadNotFound) {
    for (std::uint32_t language = 0; language < 6; ++language)
        EXPECT_EQ(describe(0x12345678, language), kNotFound) << kLanguages[language];
}

class ErrorTextsOfSessions : public DriverSessionTest {};

TEST_F(ErrorTextsOfSessions, ErrorMessageOfDriverCodesInEnglishAndGerman) {
    struct Case {
        std::uint32_t code;
        std::int32_t language;
        const char* expected;
    };
    const Case cases[] = {
        {0xBFFA0010, 0, "The value is not valid"},
        {0xBFFA0010, 2, "Der Wert ist ungültig"},
        {0xBFFA4001, 0, "An internal error occurred in the driver"},
        {0xBFFA4001, 2, "Im Treiber ist ein interner Fehler aufgetreten"},
        {0xBFFA2001, 0, "is not enabled"},
        {0xBFFA2001, 2, "ist nicht aktiviert"},
    };
    for (const Case& c : cases) {
        TarvexK47_setGlobalLanguage(c.language);
        ViChar message[256];
        std::memset(message, '#', sizeof message);
        EXPECT_EQ(TarvexK47_error_message(VI_NULL, static_cast<ViStatus>(c.code), message),
                  VI_SUCCESS);
        EXPECT_NE(std::string(message).find(c.expected), std::string::npos)
            << std::hex << c.code << ": " << message;
    }
    TarvexK47_setGlobalLanguage(0);
}

// The device library's payloads are rendered by its own translator, which the
// translator manager hands out: the CTest entry tarvexk47_manager_tests runs
// this with the manager stand-in on the library path.
class ErrorTextsWithTranslatorManager : public DriverSessionTest {};

// A vertical range of -3 is taken as a desired value and refused when the
// settings are verified at the next commit. The attribute's display name comes
// from the attribute table of the session's language (English and Japanese
// exist; German shows the English name).
TEST_F(ErrorTextsWithTranslatorManager, DISABLED_GetErrorOfAnInvalidVerticalRange) {
    const struct {
        const char* language;
        std::vector<std::string> lines;
    } cases[] = {
        {"en",
         {"The value of a property is not valid for the device", "Property: Vertical Range",
          "Channel Name: 0", "Invalid Value: -3.0", "Minimum Value: 0"}},
        {"de",
         {"Der Wert einer Eigenschaft ist für das Gerät ungültig", "Eigenschaft: Vertical Range",
          "Kanalname: 0", "Ungültiger Wert: -3.0", "Minimalwert: 0"}},
        {"jp",
         {"プロパティの値がデバイスに対して無効です", "プロパティ: 垂直レンジ", "無効な値: -3.0",
          "最小値: 0"}},
    };
    for (const auto& c : cases) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + c.language;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Range"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), static_cast<ViStatus>(0xBFFA9126));
        ViStatus code = 0;
        ViChar description[1024] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA9126));
        const std::string text = description;
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.language << ": " << line << "\n" << text;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A scope whose device refuses the accessory's gain is not opened: the
// process's error information says what was asked and what the device takes.
TEST_F(ErrorTextsWithTranslatorManager, DISABLED_GetErrorOfARefusedAccessoryGain) {
    ViSession vi = 123;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Accessory"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47;Accessory:Acc1", &vi),
              static_cast<ViStatus>(0xBFFA0010));
    EXPECT_EQ(vi, 0);
    ViStatus code = 0;
    ViChar description[1024] = "";
    EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof description, description), VI_SUCCESS);
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
    const std::string text = description;
    for (const char* line : {"Device: SimK47Accessory", "Property: Accessory Gain",
                             "Invalid Value: 250.0e-3", "Valid Values: 1.0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
} // namespace tarvextest
