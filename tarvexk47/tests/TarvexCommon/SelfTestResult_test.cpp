// The self test's pass/fail answer in the session language.
#include <cstring>
#include <string>

#include "TarvexCommon/TarvexBasicImpl.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace {

using tarvexcommon::getSelfTestResult;

class SelfTestResult : public plugintest::PluginTest {
protected:
    struct Answer {
        ViStatus status;
        ViInt16 result;
        std::string message;
    };
    static Answer ask(ViSession vi, ViBoolean passed) {
        // The result starts at -1, which is neither answer, so an output left unwritten is
        // noticed.
        Answer answer{0, -1, ""};
        char message[256];
        // The filler exposes a missing terminator: strnlen then stops at 256 and the message
        // carries the extra characters.
        std::memset(message, '#', sizeof message);
        answer.status = getSelfTestResult(vi, passed, &answer.result, message);
        answer.message.assign(message, strnlen(message, sizeof message));
        return answer;
    }
};

TEST_F(SelfTestResult, PassedAndFailedInTheSessionLanguage) {
    // The result is the reverse of the flag: 0 for passed, 1 for failed.
    const struct {
        ViInt32 language;
        ViBoolean passed;
        ViInt16 result;
        const char* message;
    } cases[] = {
        {0, VI_TRUE, 0, "Self test passed."},
        {0, VI_FALSE, 1, "Self test failed."},
        {2, VI_TRUE, 0, "Selbsttest bestanden."},
        {1, VI_FALSE, 1, "Échec de l'auto-test."},
    };
    for (const auto& c : cases) {
        // The language belongs to the session, so each case opens its own.
        const Answer answer = ask(openSession(c.language), c.passed);
        EXPECT_EQ(answer.status, VI_SUCCESS) << c.message;
        EXPECT_EQ(answer.result, c.result) << c.message;
        EXPECT_EQ(answer.message, c.message);
    }
}

// The tests' Korean text of 3098 (tests/share/mierrors/Tarvex/Korean) is 300
// characters long.
TEST_F(SelfTestResult, ALongTextIsCutTo255Characters) {
    // The expected text runs through the alphabet again and again, ending at index 254 with 'U'
    // (254 % 26 = 20). With the terminator, 255 characters fill the 256-byte buffer exactly.
    std::string expected;
    for (int i = 0; i < 255; ++i)
        expected += static_cast<char>('A' + i % 26);
    const Answer answer = ask(openSession(4), VI_TRUE);
    EXPECT_EQ(answer.status, VI_SUCCESS);
    EXPECT_EQ(answer.message, expected);
}

} // namespace
} // namespace tarvextest
