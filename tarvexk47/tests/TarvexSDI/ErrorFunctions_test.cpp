// The exported error functions and the error language.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexSDI/ErrorReporting.h"
#include "common/PluginTest.h"
#include "helpers/Utf8Text.h"

namespace {

// Drives the exported error functions against sessions with a chosen language and checks the
// texts, return values and stored error information they leave. A test typically records an error
// with Ivi_SetErrorInfo, reads it back through one of the exported calls, and then looks at what
// remains, since a read can clear the error. Session 0 stands for the process instead of a
// session; its texts follow the global language or, in the Gx functions, the host's. That global
// language is shared by the tests, so the fixture resets it after each one.
constexpr int32_t errorFnCode(uint32_t bits) { return static_cast<int32_t>(bits); }
// The installed descriptions of 0xBFFA0010 and 0xBFFA4001.
constexpr const char* kErrorFnInvalidValue = "The value is not valid: it lies outside the range or set "
                                      "of values that the attribute or parameter accepts.";
constexpr const char* kInvalidValueGerman =
    "Der Wert ist ungültig: Er liegt außerhalb des Bereichs oder der Menge der Werte, die das "
    "Attribut oder der Parameter annimmt.";
constexpr const char* kInternal =
    "An internal error occurred in the driver; the details below name its origin.";

class ErrorFunctions : public plugintest::PluginTest {
protected:
    // The global language outlives a test, so without this reset a test that sets 2 or 9 would
    // change the texts expected by those that run after it.
    void TearDown() override {
        TarvexK47_setGlobalLanguage(0);
        PluginTest::TearDown();
    }
};

} // namespace

// With size 0 and a null buffer, GetError returns the bytes needed, terminator included, and
// leaves the error in place. The read that fits returns 0 and clears it, so the second read finds
// an empty text and code 0. The lock count shows that none of these calls leaves the session
// locked.
TEST_F(ErrorFunctions, GetErrorSizeQueryKeepsTheErrorAndTheReadClearsIt) {
    const ViSession vi = openSession(0);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, errorFnCode(0xBFFA0010), 0, "Range is 0 to 10"), 0);
    const std::string expected = std::string(kErrorFnInvalidValue) + "\n\nRange is 0 to 10";

    ViStatus primary = 0;
    EXPECT_EQ(TarvexK47_GetError(vi, &primary, 0, nullptr), static_cast<ViStatus>(expected.size() + 1));
    char first[256] = "";
    EXPECT_EQ(TarvexK47_GetError(vi, &primary, sizeof first, first), 0);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(primary, errorFnCode(0xBFFA0010));
    char second[256] = "x";
    EXPECT_EQ(TarvexK47_GetError(vi, &primary, sizeof second, second), 0);
    EXPECT_STREQ(second, "");
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(ErrorFunctions, MessagesWithLanguageAndTheEnvironmentsLanguage) {
    char buffer[64] = "";
    EXPECT_EQ(TarvexK47_GetErrorMessageWithLanguage(0, 3191, sizeof buffer, buffer, 2), 0);
    EXPECT_STREQ(buffer, "Fehler");
    char one[1] = {'x'};
    // "Fehler" has 6 bytes and needs 7 with its terminator. A buffer that is too small gets the
    // required size as the return value, and here has room for nothing but the terminator.
    EXPECT_EQ(TarvexK47_GetErrorMessageWithLanguage(0, 3191, 1, one, 2), 7);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(TarvexK47_GetErrorMessage(0, 3191, sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "Error");

    const struct {
        const char* host;
        const char* text;
    } hosts[] = {{"French", "Erreur"}, {"German", "Fehler"}, {"Korean", "Error"}, {"Klingon", "Error"}};
    // The Gx variant takes its language from the host instead of an argument. Both the Korean host
    // and an unknown language name end in the English text.
    for (const auto& h : hosts) {
        plugintest::setHostLanguage(h.host);
        EXPECT_EQ(TarvexK47_GxGetErrorMessage(0, 3191, sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, h.text) << h.host;
    }
}

TEST_F(ErrorFunctions, GraphicalGetErrorUsesTheEnvironmentsLanguage) {
    // Message numbers explain themselves like any status code.
    const struct {
        const char* host;
        const char* text;
    } hosts[] = {{"German", "Fehler"}, {"Korean", "Error"}};
    for (const auto& h : hosts) {
        // Recorded again for each host, so that a pass does not depend on what the previous read
        // left behind.
        ASSERT_EQ(Ivi_SetErrorInfo(0, VI_FALSE, 3191, 0, VI_NULL), 0);
        plugintest::setHostLanguage(h.host);
        char buffer[64] = "";
        EXPECT_EQ(TarvexK47_GxGetError(0, nullptr, sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, h.text) << h.host;
    }
}

TEST_F(ErrorFunctions, GlobalLanguageIsStoredAsGivenAndClampedForTexts) {
    char message[256] = "";
    TarvexK47_setGlobalLanguage(2);
    EXPECT_EQ(TarvexK47_getGlobalLanguage(), 2);
    EXPECT_EQ(TarvexK47_error_message(0, 3191, message), 0);
    EXPECT_STREQ(message, "Fehler");

    // 9 is no language of the plug-in, yet the getter returns it unchanged. The fallback to
    // English happens when a text is looked up, not when the value is stored.
    TarvexK47_setGlobalLanguage(9);
    EXPECT_EQ(TarvexK47_getGlobalLanguage(), 9);
    EXPECT_EQ(TarvexK47_error_message(0, 3191, message), 0);
    EXPECT_STREQ(message, "Error");
    EXPECT_EQ(TarvexK47_error_message(0, 3191, nullptr), 0);

    const ViSession german = openSession(2);
    EXPECT_EQ(TarvexK47_error_message(german, 3192, message), 0);
    EXPECT_STREQ(message, "Warnung") << "a session's language wins";
    // Language 6 passes normaliseLanguage unchanged, as the last test shows, but the text expected
    // for it here is the English one.
    const ViSession invalid = openSession(6);
    EXPECT_EQ(TarvexK47_error_message(invalid, 3192, message), 0);
    EXPECT_STREQ(message, "Warning");
}

TEST_F(ErrorFunctions, ElaborationStringCopiesWithinTheBuffer) {
    const ViSession vi = openSession(1);
    char buffer[4] = "xyz";
    // Unlike GetErrorMessageWithLanguage, this function reports a cut text as success: 4 bytes
    // hold "Err" and the terminator, and the return value is 0, not the size needed.
    EXPECT_EQ(TarvexK47_GetElaborationString(vi, 3191, sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "Err"); // "Erreur" cut to 3 characters
    EXPECT_EQ(TarvexK47_GetElaborationString(vi, 3191, 0, buffer), 0);
    EXPECT_STREQ(buffer, "Err") << "size 0 writes nothing";
    // A null buffer with a size above 0 is an error, which is both returned and recorded in the
    // session.
    EXPECT_EQ(TarvexK47_GetElaborationString(vi, 3191, 4, nullptr), errorFnCode(0xBFFA4001));
    EXPECT_EQ(errorInfo(vi).primary, errorFnCode(0xBFFA4001));

    char english[8] = "";
    EXPECT_EQ(TarvexK47_GetElaborationString(0, 3191, sizeof english, english), 0);
    EXPECT_STREQ(english, "Error");
    EXPECT_EQ(errorInfo(0).primary, 0) << "without a session nothing is recorded for the process";
}

TEST_F(ErrorFunctions, ErrorHandlerDescribesTheCodeAndTheError) {
    // The code is printed in hexadecimal after widening to 64 bits, so a negative one gains eight
    // leading F digits: 0xBFFA4001 appears as FFFFFFFFBFFA4001, while the positive 0x3FFA4001
    // stays at eight digits. The sign also chooses between "Error" and "Warning". A null source
    // and an empty one both drop the "occurred at" part.
    const struct {
        ViStatus code;
        const char* source;
        std::string expected;
    } cases[] = {
        {errorFnCode(0xBFFA4001), "Configure",
         std::string("Error FFFFFFFFBFFA4001 occurred at Configure.\n\nPossible reason(s):  \n") +
             kInternal},
        // No warning of that number is described.
        {errorFnCode(0x3FFA4001), nullptr,
         std::string("Warning 3FFA4001.\n\nPossible reason(s):  \n") + plugintest::notFoundText()},
        {errorFnCode(0x3FFA4001), "",
         std::string("Warning 3FFA4001.\n\nPossible reason(s):  \n") + plugintest::notFoundText()},
    };
    for (const auto& c : cases) {
        char description[642] = "";
        EXPECT_EQ(TarvexK47_errorHandler(0, c.code, c.source, description), 0);
        EXPECT_EQ(description, c.expected);
    }

    // A valid session adds its error description (and reads it away).
    const ViSession vi = openSession(2);
    // The text recorded here ends up after the description of the code, separated by an empty
    // line. Building the description consumes the error, so the session holds code 0 afterwards.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, errorFnCode(0xBFFA0010), 0, "Bereich 0 bis 10"), 0);
    char description[642] = "";
    EXPECT_EQ(TarvexK47_errorHandler(vi, errorFnCode(0xBFFA0010), "Konfig", description), 0);
    EXPECT_EQ(std::string(description),
              std::string("Fehler FFFFFFFFBFFA0010 aufgetreten in Konfig.\n\nMögliche Ursache(n):  \n") +
                  kInvalidValueGerman + "\n\nBereich 0 bis 10");
    EXPECT_EQ(errorInfo(vi).primary, 0);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(ErrorFunctions, ErrorHandlerEdgeCases) {
    char description[642] = "junk";
    // Code 0 is no error: the call succeeds and replaces the old buffer content with an empty
    // string.
    EXPECT_EQ(TarvexK47_errorHandler(0, 0, "x", description), 0);
    EXPECT_STREQ(description, "");
    // A null description buffer is refused, and with no session given the refusal is recorded for
    // the process.
    EXPECT_EQ(TarvexK47_errorHandler(0, -1, "x", nullptr), errorFnCode(0xBFFA000F));
    EXPECT_EQ(errorInfo(0).primary, errorFnCode(0xBFFA000F));

    const std::string source(1000, 's');
    const ViSession vi = openSession(0);
    // A source and an elaboration of 1000 characters both overrun the 642-byte buffer, whether or
    // not a session contributes its error.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, -1, 0, std::string(1000, 'e').c_str()), 0);
    for (ViSession session : {ViSession{0}, vi}) {
        // Filling the buffer with 'x' leaves no zero byte from an earlier pass, so a length of 641
        // proves that this call wrote the terminator into the last byte.
        std::memset(description, 'x', sizeof description);
        EXPECT_GE(TarvexK47_errorHandler(session, -1, source.c_str(), description), 0);
        EXPECT_EQ(std::strlen(description), 641u) << session;
        EXPECT_EQ(std::string(description).substr(0, 34), "Error FFFFFFFFFFFFFFFF occurred at")
            << session;
    }
}

// Where the length is the driver's (the engine's 256-byte elaboration and its
// store of 1023 bytes, GetError's 1023 bytes, errorHandler's 641), a longer
// text ends where a character ends; the caller reads UTF-8.
TEST_F(ErrorFunctions, FixedSizeTextsEndWhereACharacterEnds) {
    using testing_utf8::paddedRepeat;
    constexpr ViStatus kCode = errorFnCode(0xBFFA0010);
    // Fetches a complete text into a buffer far larger than needed; the 0 it expects means nothing
    // was cut. The cases below assemble their uncut reference texts from these pieces.
    const auto message = [](ViInt32 language, ViStatus code) {
        std::vector<ViChar> text(4096);
        EXPECT_EQ(TarvexK47_GetErrorMessageWithLanguage(
                      VI_NULL, code, static_cast<ViInt32>(text.size()), text.data(), language),
                  0);
        return std::string(text.data());
    };
    struct Texts {
        std::string whole;
        std::string got;
    };
    // Each gives the whole text and what the function handed back, for a
    // session of the language, its pieces and the count of bytes before them.
    using Make = std::function<Texts(ViSession, ViInt32, const std::string&, std::size_t)>;
    // A limit counts bytes without the terminator, so GetErrorInfo's 256-byte buffer gives 255. A
    // make function has to ask for more text than its limit, and the caller's buffer must not be
    // the smaller bound, or the test would measure the wrong cut.
    const struct {
        const char* function;
        std::size_t limit;
        Make make;
    } functions[] = {
        {"GetErrorInfo", 255,
         [](ViSession vi, ViInt32, const std::string& piece, std::size_t pad) {
             const std::string text = paddedRepeat(pad, piece, 300);
             EXPECT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, kCode, 0, text.c_str()), 0);
             ViStatus primary = 0, secondary = 0;
             ViChar got[256] = "";
             EXPECT_EQ(TarvexK47_GetErrorInfo(vi, &primary, &secondary, got), 0);
             return Texts{text, got};
         }},
        {"the engine's elaboration", 1023,
         [](ViSession vi, ViInt32, const std::string& piece, std::size_t pad) {
             const std::string text = paddedRepeat(pad, piece, 1100);
             EXPECT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, kCode, 0, text.c_str()), 0);
             return Texts{text, errorInfo(vi).elaboration};
         }},
        {"GetError", 1023,
         [&](ViSession vi, ViInt32 language, const std::string& piece, std::size_t pad) {
             // The description counts towards GetError's 1023 bytes. Taking its size off 1050
             // makes the joined text too long while the elaboration alone still fits the engine's
             // store, so the cut comes from GetError and not from the engine.
             const std::string description = message(language, kCode) + "\n\n";
             const std::string text = paddedRepeat(pad, piece, 1050 - description.size());
             EXPECT_LE(text.size(), 1023u) << "the engine keeps it whole";
             EXPECT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, kCode, 0, text.c_str()), 0);
             std::vector<ViChar> got(4096);
             EXPECT_EQ(
                 TarvexK47_GetError(vi, nullptr, static_cast<ViInt32>(got.size()), got.data()), 0);
             return Texts{description + text, got.data()};
         }},
        {"errorHandler's source", 641,
         [&](ViSession, ViInt32 language, const std::string& piece, std::size_t pad) {
             const std::string source = paddedRepeat(pad, piece, 700);
             // Without a session the handler follows the global language, so it is set to the one
             // under test; TearDown puts it back. The reference text ends with the source, because
             // 700 bytes of source already pass the limit of 641.
             TarvexK47_setGlobalLanguage(language);
             ViChar got[642] = "";
             EXPECT_EQ(TarvexK47_errorHandler(VI_NULL, kCode, source.c_str(), got), 0);
             return Texts{message(language, 3191) + " FFFFFFFFBFFA0010 " + message(language, 3194) +
                              " " + source,
                          got};
         }},
        {"errorHandler's session error", 641,
         [&](ViSession vi, ViInt32 language, const std::string& piece, std::size_t pad) {
             // With a null source the head runs from the code straight to the reasons, so the cut
             // falls in the session's elaboration, which is sized to bring the whole to about 700
             // bytes.
             const std::string head = message(language, 3191) + " FFFFFFFFBFFA0010.\n\n" +
                                      message(language, 3195) + "  \n" + message(language, kCode) +
                                      "\n\n";
             const std::string text = paddedRepeat(pad, piece, 700 - head.size());
             EXPECT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, kCode, 0, text.c_str()), 0);
             ViChar got[642] = "";
             EXPECT_EQ(TarvexK47_errorHandler(vi, kCode, nullptr, got), 0);
             return Texts{head + text, got};
         }},
    };
    // Pieces of two-byte and of three-byte characters.
    const struct {
        ViInt32 language;
        const char* piece;
    } languages[] = {{2, "äöüß"}, {3, "測定は成功しました。"}};
    for (const auto& l : languages) {
        const ViSession vi = openSession(l.language);
        for (const auto& f : functions) {
            // Shifting the text moves the limit to different places within a character. At 255
            // bytes, two-byte characters are split with no padding (127 of them take 254) but fit
            // exactly after 1 byte. Three-byte characters fit exactly with no padding (85 of them)
            // and are split after 1 or 2 bytes.
            for (const std::size_t pad : {0u, 1u, 2u}) {
                SCOPED_TRACE(std::string(f.function) + ", language " + std::to_string(l.language) +
                             ", " + std::to_string(pad) + " bytes before");
                const Texts t = f.make(vi, l.language, l.piece, pad);
                // Guards the next check: a text within the limit would come back whole and prove
                // nothing about where a cut falls.
                ASSERT_GT(t.whole.size(), f.limit);
                EXPECT_TRUE(testing_utf8::isWholeCharacterPrefix(t.whole, t.got, f.limit));
            }
        }
    }
}

TEST_F(ErrorFunctions, ErrorInformationWithAMessage) {
    const ViSession vi = openSession(1);
    EXPECT_EQ(tarvexcommon::setErrorInfoWithMessage(vi, VI_FALSE, errorFnCode(0xBFFA0020), 0, 3066), 0);
    auto info = errorInfo(vi);
    EXPECT_EQ(info.primary, errorFnCode(0xBFFA0020));
    EXPECT_EQ(info.elaboration, "La liste de voies est vide ou ne désigne aucune voie.");

    // With session 0 the error is recorded for the process. The message number turns into the
    // elaboration text, and the secondary code carries the position of the offending parameter.
    EXPECT_EQ(tarvexk47::reportErrorWithMessage(0, VI_FALSE, errorFnCode(0xBFFA000F),
                                                Ivi_ParamPositionError(5), 3181, 9),
              0);
    info = errorInfo(0);
    EXPECT_EQ(info.primary, errorFnCode(0xBFFA000F));
    EXPECT_EQ(info.secondary, Ivi_ParamPositionError(5));
    EXPECT_EQ(info.elaboration, "The session output is a null pointer.");

    qvhtl::String text;
    EXPECT_EQ(tarvexcommon::getMessageTextStatus(vi, 3098, text), 0);
    EXPECT_EQ(plugintest::text(text), "Auto-test réussi.");
}

TEST_F(ErrorFunctions, LanguagesOutsideThePluginsListBecomeEnglish) {
    // 4 and 5 lie between accepted values and still become 0, so the rule is a list of known
    // languages and not a range check. The value is changed in place.
    const struct {
        int32_t in;
        int32_t out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 6}, {4, 0}, {5, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases) {
        int32_t language = c.in;
        tarvexk47::normaliseLanguage(language);
        EXPECT_EQ(language, c.out) << c.in;
    }
}
