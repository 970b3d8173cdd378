// Message texts in a session's language and the description of a session's
// error information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/PluginTest.h"
#include "qvsidl/errorMessages.h"

namespace {

constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kNullParameter = static_cast<ViStatus>(0xBFFA000F);
// The installed descriptions of the two codes.
constexpr const char* kInvalidValueText = "The value is not valid: it lies outside the range or "
                                          "set of values that the attribute or parameter accepts.";
constexpr const char* kNullParameterText =
    "A parameter is not valid: a required pointer or buffer was not given (null).";

class ErrorMessages : public plugintest::PluginTest {};

} // namespace

// The result is 0 when the text fits and otherwise the size it needs with its NUL: "abc" into 3
// bytes leaves "ab" and returns 4. Size 0 writes nothing, which the "untouched" prefill shows. A
// negative size copies the whole text without a limit, so the caller must know that the buffer is
// large enough.
TEST(CopyToBuffer, FollowsTheIviSizeRule) {
    const struct {
        int32_t size;
        int32_t result;
        const char* copied;
    } cases[] = {
        {0, 4, "untouched"}, {1, 4, ""}, {3, 4, "ab"}, {4, 0, "abc"}, {10, 0, "abc"}, {-1, 0, "abc"},
    };
    for (const auto& c : cases) {
        char buffer[16] = "untouched";
        EXPECT_EQ(qvsidl_copyToBuffer(buffer, c.size, "abc"), c.result) << c.size;
        EXPECT_STREQ(buffer, c.copied) << c.size;
    }
    // A null buffer turns the call into a size query, even though the stated 8 bytes would have
    // held the text.
    EXPECT_EQ(qvsidl_copyToBuffer(nullptr, 8, "abc"), 4);
}

// A stored number outside the known languages still reads with success but becomes 0: 6 and -3
// give 0, while 2 and 5 come back as stored.
TEST_F(ErrorMessages, SessionLanguageIsClampedAndReadFailuresReported) {
    const struct {
        ViInt32 stored;
        int32_t read;
    } cases[] = {{2, 2}, {5, 5}, {6, 0}, {-3, 0}};
    for (const auto& c : cases) {
        const ViSession vi = openSession(c.stored);
        int32_t language = 99;
        EXPECT_EQ(qvsidl_getSessionLanguage(vi, &language), VI_SUCCESS);
        EXPECT_EQ(language, c.read) << c.stored;
    }
    // This session comes straight from the engine and not from openSession, so reading its
    // language fails. The negative status is passed on and the output keeps its 99.
    ViSession plain = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &plain), VI_SUCCESS);
    int32_t language = 99;
    EXPECT_LT(qvsidl_getSessionLanguage(plain, &language), 0);
    EXPECT_EQ(language, 99);
}

// A session's own language wins over the argument: the German session asked for language 1 still
// answers "Fehler". The argument decides only when the session is 0. The session with the stored 6
// answers in English although 2 is passed, because its language has been clamped to 0.
TEST_F(ErrorMessages, MessageInTheSessionLanguageOrTheGivenOne) {
    const ViSession german = openSession(2);
    const ViSession invalid = openSession(6);
    const struct {
        ViSession vi;
        int32_t language;
        const char* text;
    } cases[] = {
        {0, 2, "Fehler"}, {0, 1, "Erreur"}, {0, 0, "Error"}, {0, 4, "오류"},
        {german, 1, "Fehler"}, {invalid, 2, "Error"},
    };
    for (const auto& c : cases) {
        char buffer[64] = "";
        EXPECT_EQ(qvsidl_errorMessageWithLanguage(c.vi, 3191, c.language, sizeof buffer, buffer), 0);
        EXPECT_STREQ(buffer, c.text) << c.vi << " " << c.language;
    }
    // One byte has room for the NUL alone, so the text is cut to nothing while the result still
    // reports the full size.
    char small[1] = {'x'};
    EXPECT_EQ(qvsidl_errorMessageWithLanguage(0, 3191, 2, 1, small), 7); // "Fehler" and the NUL
    EXPECT_EQ(small[0], '\0');
}

TEST_F(ErrorMessages, GetErrorWithSizeZeroKeepsTheErrorAndTheReadClearsIt) {
    const ViSession vi = openSession(0);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, kInvalidValue, 0, "Range is 0 to 10"), VI_SUCCESS);
    const std::string expected = std::string(kInvalidValueText) + "\n\nRange is 0 to 10";

    ViStatus code = 0;
    // With size 0 the result is the size needed, text and NUL, and the code is delivered as well.
    // The error must survive this call, or the caller could not fetch the text just measured.
    EXPECT_EQ(qvsidl_getError(vi, 0, &code, 0, nullptr, true, true),
              static_cast<ViStatus>(expected.size() + 1));
    EXPECT_EQ(code, kInvalidValue);
    EXPECT_EQ(errorInfo(vi).primary, kInvalidValue) << "a size query clears nothing";

    char buffer[256] = "";
    code = 0;
    EXPECT_EQ(qvsidl_getError(vi, 0, &code, sizeof buffer, buffer, true, true), 0);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(code, kInvalidValue);
    EXPECT_EQ(errorInfo(vi).primary, 0) << "the read with a buffer clears";
}

// Parts are joined by a blank line. A primary code of 0 adds no text but its separator stays, so
// {0, 0, "Only this"} reads as "\n\nOnly this".
TEST_F(ErrorMessages, DescriptionJoinsPrimarySecondaryAndElaboration) {
    const std::string nf = kInvalidValueText;
    const std::string np = kNullParameterText;
    const struct {
        ViStatus primary;
        ViStatus secondary;
        const char* elaboration;
        // When true, drops a secondary code that names a parameter position: position 3 vanishes
        // with true and adds its sentence with false. Position 10 has no such meaning to the
        // engine, so it is joined even with true.
        bool omit;
        std::string expected;
    } cases[] = {
        {kInvalidValue, Ivi_ParamPositionError(3), nullptr, true, nf},
        {kInvalidValue, Ivi_ParamPositionError(3), nullptr, false,
         nf + "\n\nParameter 3 of the function is not valid."},
        // 0xBFFC000A: no parameter position the engine names, and no text.
        {kInvalidValue, Ivi_ParamPositionError(10), nullptr, true,
         nf + "\n\n" + plugintest::notFoundText()},
        {kInvalidValue, kNullParameter, "E", true, nf + "\n\n" + np + "\n\nE"},
        {0, kNullParameter, nullptr, true, "\n\n" + np},
        {0, 0, "Only this", true, "\n\nOnly this"},
    };
    for (const auto& c : cases) {
        const ViSession vi = openSession(0);
        ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, c.primary, c.secondary, c.elaboration), VI_SUCCESS);
        char buffer[512] = "";
        EXPECT_EQ(qvsidl_getError(vi, 0, nullptr, sizeof buffer, buffer, true, c.omit), 0);
        EXPECT_EQ(buffer, c.expected) << std::hex << c.secondary << " omit " << c.omit;
    }
}

TEST_F(ErrorMessages, DescriptionIsCutAt1023Characters) {
    const ViSession vi = openSession(0);
    const std::string elaboration(1000, 'e');
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, kInvalidValue, 0, elaboration.c_str()), VI_SUCCESS);
    // The first 1023 characters are kept whatever the buffer size, so the size query and the short
    // read below both report 1024, the cut text and its NUL.
    const std::string whole = std::string(kInvalidValueText) + "\n\n" + elaboration; // 1109 characters

    EXPECT_EQ(qvsidl_getError(vi, 0, nullptr, 0, nullptr, true, true), 1024);
    char cut[100];
    // The flag before the last is false here, so this read leaves the error in place for the full
    // read that follows. The 100 bytes take 99 characters and the NUL.
    EXPECT_EQ(qvsidl_getError(vi, 0, nullptr, sizeof cut, cut, false, true), 1024);
    EXPECT_EQ(std::string(cut), whole.substr(0, 99));
    char buffer[2048];
    EXPECT_EQ(qvsidl_getError(vi, 0, nullptr, sizeof buffer, buffer, true, true), 0);
    EXPECT_EQ(std::string(buffer), whole.substr(0, 1023));
}

TEST_F(ErrorMessages, GetErrorRefusesANullDescriptionAndReportsEngineFailures) {
    // A null buffer is refused once the size is not 0; with size 0 it is a plain size query.
    EXPECT_EQ(qvsidl_getError(0, 0, nullptr, 5, nullptr, true, true), kNullParameter);
    const ViSession vi = openSession(0);
    ivi_standin_inject("Ivi_GetAttributeViString", kInvalidValue, 0, 1);
    ViStatus code = 123;
    char buffer[16] = "x";
    // The engine's failure is returned as it is, and neither the code nor the buffer is written,
    // so both keep their starting values.
    EXPECT_EQ(qvsidl_getError(vi, 0, &code, sizeof buffer, buffer, true, true), kInvalidValue);
    EXPECT_EQ(code, 123);
    EXPECT_STREQ(buffer, "x");
}
