// Writes every error text the driver gives, so that two builds can be
// compared byte for byte: run by hand, once with and once without the
// translator manager on the library path, into the file QV_ERROR_TEXT_DUMP
// names, e.g.
//
//   QV_ERROR_TEXT_DUMP=/tmp/texts.txt tarvexk47_tests
//       --gtest_also_run_disabled_tests --gtest_filter='ErrorTextDump.*'
//
// One line per text: what was asked, then the text with its line feeds and
// backslashes escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "TarvexSDI/ErrorConversion.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/errorPayload.h"
#include "support/exception.h"

namespace tarvextest {
namespace {

using plugintest::Status;

// Asks for error texts along several routes and writes each under a key that spells out the
// request and, on most routes, the resulting status. One test goes through the catalogue, the
// payloads and converted device errors; the other provokes refusals through the exported
// functions. The fixture opens the output file before a test and closes it afterwards, and write()
// gives each text its single line. Statuses are mostly recorded rather than asserted, so a changed
// one shows up as a difference between two dumps.
struct DumpEntry {
    bool message;
    std::int32_t code;
    const char* constant;
    const char* module;
};

const DumpEntry kDumpCatalogue[] = {
#include "errorCatalogue.inc"
};

// Doubling backslashes keeps the result unambiguous: a line feed becomes a backslash and n, while
// a backslash followed by n in the text becomes two backslashes and n. Tabs and carriage returns
// pass unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Payloads of the kinds the driver builds: the plug-in's, the device
// library's (its translator comes from the manager), nested levels, a
// translator no one has, a nested error the walk refuses, and none at all.
const char* const kPayloads[] = {
    ("{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":-3.5},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValidValues\",\"value\":[\"1\",\"2\"]},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":1,"
    "\"value_type\":{\"type\":\"enum\",\"id\":1250003}},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1},"
    "{\"type\":\"elaboration\",\"usage\":\"kSidlInvalidTag\"},{\"type\":\"empty\"}]}}"),
    ("{\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeMinValue\",\"value\":\"0\"}]}}"),
    ("{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeDevice\",\"value\":\"PXI1Slot2\"}]},"
    "\"nested_error\":[{\"code\":-1074118362,\"translator\":\"mxlator_qvK47API\","
    "\"translator_info\":{\"ordered_data\":[{\"type\":\"usage\",\"usage\":"
    "\"kUsageTypeChannelName\",\"value\":\"1\"}]},\"nested_error\":{\"code\":3098,"
    "\"translator\":\"mxlator_Tarvex\"}}]}"),
    ("{\"translator\":\"mxlator_Nobody\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":\"v\"}]}}"),
    "{\"translator\":\"mxlator_Tarvex\",\"nested_error\":7}",
    "{}",
};

class ErrorTextDump : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        const char* path = std::getenv("QV_ERROR_TEXT_DUMP");
        // The skip returns from SetUp and keeps the test body from running, so write() is never
        // reached with a null out_. TearDown still runs and checks for it.
        if (path == nullptr)
            GTEST_SKIP() << "QV_ERROR_TEXT_DUMP names no file";
        out_ = std::fopen(path, "w");
        ASSERT_NE(out_, nullptr) << path;
    }
    void TearDown() override {
        if (out_ != nullptr)
            std::fclose(out_);
        // The global language outlives a test, and the refusal test leaves it at 5; tests that run
        // later in this process expect the default.
        TarvexK47_setGlobalLanguage(0);
        DriverSessionTest::TearDown();
    }

    // The key must hold no tab, since the first tab on a line ends it. Both parts go through %s,
    // so percent signs in a text are printed as they are.
    void write(const std::string& what, const std::string& text) {
        std::fprintf(out_, "%s\t%s\n", what.c_str(), escaped(text).c_str());
    }

    std::FILE* out_ = nullptr;
};

TEST_F(ErrorTextDump, DISABLED_EveryText) {
    // Used for the payloads alone; the catalogue entries carry no items, so they are asked for
    // their static text.
    const std::uint32_t flags[] = {qvmxlate_kStaticText, qvmxlate_kDynamicItems,
                                   qvmxlate_kStaticAndDynamic, qvmxlate_kDynamicAndNested};
    // Runs from 0 to 6, one value further than the session and global language loops below.
    for (std::uint32_t language = 0; language < 7; ++language) {
        const std::string lang = std::to_string(language);
        for (const DumpEntry& entry : kDumpCatalogue) {
            const std::string code = std::to_string(entry.code);
            if (!entry.message) {
                // Starts empty, so a call that writes nothing leaves an empty text beside its
                // status instead of stale bytes.
                ViChar buffer[1024] = "";
                const ViStatus got = TarvexK47_GetErrorMessageWithLanguage(
                    VI_NULL, entry.code, sizeof buffer, buffer, static_cast<ViInt32>(language));
                write("withLanguage " + code + " " + lang + " " + std::to_string(got), buffer);
            }
            // Each code is translated with the plug-in's translator named and with none named,
            // keyed "plugin" and "default". The cast gives both elements one type; without it the
            // list's type could not be deduced.
            for (const char* translator : {"mxlator_Tarvex", static_cast<const char*>(nullptr)}) {
                Status record;
                ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), entry.code,
                                                             QVERR_SITE(code), nullptr));
                if (translator != nullptr)
                    static_cast<void>(qvxlator_attachTranslatorName(translator, record.get()));
                // A new status and output for each translation, so neither an error nor a text can
                // carry over into the next line.
                Status status;
                qvhtl::String out;
                qvmxlate_translateStatus(record.get(), language, qvmxlate_kStaticText, out,
                                         status.get());
                write(std::string("static ") + (translator ? "plugin " : "default ") + code + " " +
                          lang + " " + std::to_string(status.code()),
                      plugintest::text(out));
            }
        }
        // Six payloads, three codes and four flag sets give 72 lines for each language, 504 in
        // all. The key holds the payload's index, so inserting one before the end renames the
        // lines of those behind it and spoils a comparison with older dumps.
        for (std::size_t p = 0; p < std::size(kPayloads); ++p) {
            for (const std::int32_t code : {-1074135024, 3098, -1}) {
                for (const std::uint32_t f : flags) {
                    Status record;
                    qverr_Status_setCode(record.get(), code);
                    // The payload is set as raw JSON, not built through the attach functions, so
                    // that malformed shapes such as a numeric nested_error reach the translation
                    // too.
                    qverr_Status_setJson(record.get(), kPayloads[p]);
                    Status status;
                    qvhtl::String out;
                    qvmxlate_translateStatus(record.get(), language, f, out, status.get());
                    write("payload " + std::to_string(p) + " " + std::to_string(code) + " " +
                              lang + " " + std::to_string(f) + " " +
                              std::to_string(status.code()),
                          plugintest::text(out));
                }
            }
        }
    }
    // A device error converted for a session of each language, as the
    // plug-in records it.
    for (ViInt32 language = 0; language < 6; ++language) {
        const ViSession vi = openSession(language, "PXI1Slot2");
        Status record;
        // A new record for each language, because convertStatus works on the record it is given
        // and the next pass needs the device error unconverted.
        ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), -1, QVERR_SITE(-1), nullptr));
        ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_qvK47API", record.get())
                        .addUsageString("kUsageTypeChannelName", "0")
                        .addUsageFloat("kUsageTypeInvalidValue", -3.0)
                        .isActive());
        // The returned code is not needed: the text of interest is the elaboration that the
        // conversion stores in the session, read back on the next line.
        tarvexsdi::convertStatus(vi, record.get());
        write("converted " + std::to_string(language), errorInfo(vi).elaboration);
    }
}

// The texts of refusals through the exports, in sessions of every language
// that DriverSetup takes, and without a session in every global language.
TEST_F(ErrorTextDump, DISABLED_Refusals) {
    for (const char* language : {"en", "fr", "de", "jp"}) {
        ViSession vi = 0;
        // For French this gives "Simulate=1,DriverSetup=Model:K47;Language:fr": a comma parts the
        // options, a semicolon the entries within DriverSetup.
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:K47;Language:") + language;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Dump"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        std::vector<double> waveform(16);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        const char document[] = "{\"not\":\"a configuration\"}";
        // The lambdas capture by reference the session and buffers of this pass, so they must not
        // outlive it. Their position is part of the key, so new refusals belong at the end.
        const std::vector<std::function<ViStatus()>> refusals = {
            [&] { return TarvexK47_ConfigureVertical(vi, "7", 1.0, 0.0, 1, 1.0, VI_TRUE); },
            [&] { return TarvexK47_SetAttributeViInt32(vi, "", 1234567, 1); },
            [&] { return TarvexK47_SetAttributeViReal64(vi, "0", 1250001, -3.0); },
            [&] {
                return TarvexK47_FetchWaveform(vi, "0", -2, waveform.data(), &points, &x0, &dx);
            },
            [&] {
                return TarvexK47_ImportAttributeConfigurationBuffer(
                    vi, static_cast<ViInt32>(sizeof document), document);
            },
            [&] {
                // The vertical range of -3.0 is accepted when it is configured and refused only
                // when the acquisition starts, so the status returned is that of the second call.
                EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE),
                          VI_SUCCESS);
                return TarvexK47_InitiateAcquisition(vi);
            },
        };
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            const ViStatus refused = refusals[i]();
            ViStatus code = 0;
            ViChar description[4096] = "";
            // Read directly after the refusal, before another driver call on this session can
            // replace the recorded error. Both the refused call's status and the code read back go
            // into the key, so a mismatch between them is visible.
            const ViStatus got = TarvexK47_GetError(vi, &code, sizeof description, description);
            write(std::string("getError ") + language + " " + std::to_string(i) + " " +
                      std::to_string(refused) + " " + std::to_string(got) + " " +
                      std::to_string(code),
                  description);
            // The function is given no buffer size, so the array itself has to be large enough for
            // the longest message.
            ViChar message[256] = "";
            TarvexK47_error_message(vi, refused, message);
            write(std::string("errorMessage ") + language + " " + std::to_string(i), message);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
    for (ViInt32 language = 0; language < 6; ++language) {
        // With no session to supply a language, the texts follow this setting, so it is made
        // before the refused call.
        TarvexK47_setGlobalLanguage(language);
        ViSession vi = 123;
        // The model K99 is refused, so no session comes of it, and both the error and its message
        // are then asked for with VI_NULL.
        const ViStatus refused = TarvexK47_InitWithOptions(
            const_cast<ViRsrc>("SimK47DumpRefused"), VI_FALSE, VI_FALSE,
            "Simulate=1,DriverSetup=Model:K99", &vi);
        ViStatus code = 0;
        ViChar description[4096] = "";
        TarvexK47_GetError(VI_NULL, &code, sizeof description, description);
        write("global " + std::to_string(language) + " " + std::to_string(refused), description);
        ViChar message[256] = "";
        TarvexK47_error_message(VI_NULL, refused, message);
        write("globalMessage " + std::to_string(language), message);
    }
}

} // namespace
} // namespace tarvextest
