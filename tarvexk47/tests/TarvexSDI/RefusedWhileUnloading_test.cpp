// A call refused once the library's state is gone (the end of the process, or
// an unload, with other threads still calling) writes every output its
// contract says a failure writes: no session, the code, the refusal's text.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "TarvexK47.h"
#include "common/TextTables.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/TestPaths.h"
#include "support/libraryCalls.h"

namespace {

constexpr ViStatus kRefused = static_cast<ViStatus>(0xBFFA9420);

// The English text of -52032 as the device library's text table has it.
std::string catalogueText() {
    return texttables::englishText("qvk47api/xlator/errorTexts.tbl", "-52032");
}

// A buffer the caller did not initialise: canary bytes all through, and past
// the size the call is given.
struct Buffer {
    static constexpr int kSize = 1100;
    char bytes[kSize + 8];
    Buffer() { std::memset(bytes, '#', sizeof bytes); }
    std::string text() const { return std::string(bytes, strnlen(bytes, kSize)); }
    bool untouchedFrom(int at) const {
        for (std::size_t i = static_cast<std::size_t>(at); i < sizeof bytes; ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
};

struct Outputs {
    ViStatus result = 0;
    ViSession session = 4242;
    ViStatus code = 4242;
    ViStatus secondary = 4242;
    Buffer text;
};

struct RefusedExport {
    const char* name;
    // The size the text output is given (0: none), and whether the call writes
    // a session, a code and a secondary code.
    int textSize;
    bool session, code, secondary;
    std::function<void(Outputs&)> call;
};

const RefusedExport kExports[] = {
    {"InitWithOptions", 0, true, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                              "Simulate=1", &o.session);
     }},
    {"GxInitWithOptions", 40, true, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_GxInitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                                "Simulate=1", &o.session, 40, o.text.bytes);
     }},
    {"CalStart", 0, true, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_CalStart(const_cast<ViRsrc>("SimK47"), "", &o.session);
     }},
    {"GxCalStart", 1024, true, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_GxCalStart(const_cast<ViRsrc>("SimK47"), "", &o.session, 1024,
                                         o.text.bytes);
     }},
    {"GetError", 1024, false, true, false,
     [](Outputs& o) { o.result = TarvexK47_GetError(0, &o.code, 1024, o.text.bytes); }},
    {"GetError into a short buffer", 10, false, true, false,
     [](Outputs& o) { o.result = TarvexK47_GetError(0, &o.code, 10, o.text.bytes); }},
    {"GxGetError", 1024, false, true, false,
     [](Outputs& o) { o.result = TarvexK47_GxGetError(0, &o.code, 1024, o.text.bytes); }},
    {"GetErrorInfo", 256, false, true, true,
     [](Outputs& o) {
         o.result = TarvexK47_GetErrorInfo(0, &o.code, &o.secondary, o.text.bytes);
     }},
    {"error_message", 256, false, false, false,
     [](Outputs& o) { o.result = TarvexK47_error_message(0, -1074003951, o.text.bytes); }},
    {"GetErrorMessage", 300, false, false, false,
     [](Outputs& o) { o.result = TarvexK47_GetErrorMessage(0, -1074003951, 300, o.text.bytes); }},
    {"GetErrorMessageWithLanguage", 300, false, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_GetErrorMessageWithLanguage(0, -1074003951, 300, o.text.bytes, 2);
     }},
    {"GxGetErrorMessage", 300, false, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_GxGetErrorMessage(0, -1074003951, 300, o.text.bytes);
     }},
    {"GetElaborationString", 300, false, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_GetElaborationString(0, -1074003951, 300, o.text.bytes);
     }},
    {"errorHandler", 642, false, false, false,
     [](Outputs& o) {
         o.result = TarvexK47_errorHandler(0, -1074003951, "here", o.text.bytes);
     }},
};

// What is wrong with the outputs of E's refusal; empty when nothing.
std::string checkRefusal(const RefusedExport& e, const std::string& expected) {
    Outputs o;
    e.call(o);
    std::string wrong;
    if (o.result != kRefused)
        wrong += " result " + std::to_string(o.result);
    if (e.session && o.session != 0)
        wrong += " session " + std::to_string(o.session);
    if (e.code && o.code != kRefused)
        wrong += " code " + std::to_string(o.code);
    if (e.secondary && o.secondary != 0)
        wrong += " secondary code " + std::to_string(o.secondary);
    if (e.textSize > 0) {
        const std::string want = expected.substr(0, static_cast<std::size_t>(e.textSize) - 1);
        if (o.text.text() != want)
            wrong += " text \"" + o.text.text() + "\"";
        if (!o.text.untouchedFrom(static_cast<int>(want.size()) + 1))
            wrong += " wrote past its text";
    }
    return wrong;
}

} // namespace

// In a child, where the library's state is closed for good: each export is
// refused and writes its outputs.
TEST(RefusedWhileUnloading, EveryRefusalWritesTheOutputsOfAFailure) {
    const std::string expected = catalogueText();
    ASSERT_FALSE(expected.empty());
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        static_cast<void>(qvsupport::closeLibraryCalls());
        int failed = 0;
        for (const RefusedExport& e : kExports) {
            const std::string wrong = checkRefusal(e, expected);
            if (!wrong.empty()) {
                std::fprintf(stderr, "%s:%s\n", e.name, wrong.c_str());
                ++failed;
            }
        }
        ::_exit(failed);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how);
    EXPECT_EQ(code, 0) << (code < 0 ? how : std::to_string(code) + " exports (see above)");
}
