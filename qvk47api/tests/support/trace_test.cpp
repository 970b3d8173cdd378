/*
 * Checks the trace functions mainly by what they hand to the output hook. The fixture swaps in a
 * hook that appends each write to gLines, so a test makes a call and compares the recorded text,
 * while the number of entries tells how many writes were made. The hook, the threshold and gLines
 * are global state shared by the tests. The field and number tests fill buffers of their own and
 * need no fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/trace.h"

namespace {

std::vector<std::string> gLines;
void capture(const char* text) { gLines.emplace_back(text); }

// Collects what the trace writes instead of printing it.
class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals outlive the test, so TearDown has to put them back; otherwise later tests
        // would still write to gLines or keep a raised threshold.
        savedOutput_ = qvsdbg_outputHook;
        savedThreshold_ = qvsdbg_debugThreshold;
        qvsdbg_outputHook = capture;
        gLines.clear();
    }
    void TearDown() override {
        qvsdbg_outputHook = savedOutput_;
        qvsdbg_debugThreshold = savedThreshold_;
    }
    static std::string only() {
        // A failed EXPECT does not return, so the empty case is handled apart: back() on an empty
        // vector is undefined.
        EXPECT_EQ(gLines.size(), 1u);
        return gLines.empty() ? "" : gLines.back();
    }

private:
    qvsdbg_OutputHook savedOutput_;
    int32_t savedThreshold_;
};

TEST_F(Trace, PrintfWritesPlainText) {
    qvsdbg_printf("plain %d|%s", 5, "x");
    EXPECT_EQ(only(), "plain 5|x");
    gLines.clear();
    qvsdbg_printf("%s", std::string(700, 'a').c_str());
    EXPECT_EQ(only(), std::string(511, 'a'));
}

TEST_F(Trace, PrefixedLineFields) {
    struct Case {
        const char* file;
        int32_t line;
        const char* expected;
    };
    const std::string path100 = std::string(66, 'p') + "/abcdefghijklmnopqrstuvwxyz012.cpp";
    // The file name takes 32 places, padded on the left or cut to its last 32 characters: of the
    // 66 + 34 in path100, the first 68 fall away. The line number takes four, so 12345 shows as
    // 2345.
    const Case cases[] = {
        {"f.cpp", 53, "[  qvk47api|                           f.cpp|0053] msg 1\n"},
        {"f.cpp", 7, "[  qvk47api|                           f.cpp|0007] msg 1\n"},
        {"f.cpp", 12345, "[  qvk47api|                           f.cpp|2345] msg 1\n"},
        {"f.cpp", 0, "[  qvk47api|                           f.cpp|0000] msg 1\n"},
        {path100.c_str(), 1, "[  qvk47api|bcdefghijklmnopqrstuvwxyz012.cpp|0001] msg 1\n"},
    };
    for (const Case& c : cases) {
        gLines.clear();
        const qvsdbg_LineInfo info{c.file, c.line, "\n"};
        qvsdbg_linePrintf(&info, "msg %d", 1);
        EXPECT_EQ(only(), c.expected);
    }
    ASSERT_EQ(path100.size(), 100u);
}

TEST_F(Trace, LongMessageIsCutSoTheSuffixFits) {
    const qvsdbg_LineInfo info{"f.cpp", 1, "\n"};
    qvsdbg_linePrintf(&info, "%s", std::string(600, 'm').c_str());
    const std::string line = only();
    // The message gives way to the suffix: index 510 holds the line break, 509 the last m. A
    // five-character suffix starts at 511 - 5 = 506.
    ASSERT_EQ(line.size(), 511u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line[509], 'm');

    gLines.clear();
    const qvsdbg_LineInfo wide{"f.cpp", 1, "<end>"};
    qvsdbg_VarLine(wide).print("%s", std::string(600, 'm').c_str());
    EXPECT_EQ(only().size(), 511u);
    EXPECT_EQ(only().substr(506), "<end>");
}

TEST_F(Trace, VarLinePrintsThePrefixedLine) {
    qvsdbg_VarLine line("dir/x.cpp", 99);
    line.print("value=%s", "v");
    EXPECT_EQ(only(), "[  qvk47api|                       dir/x.cpp|0099] value=v\n");
}

TEST_F(Trace, PrintAtLevelHonoursTheThreshold) {
    const qvsdbg_LineInfo info{"f.cpp", 1, "\n"};
    // No threshold is set here, so the one in force must reject 4095 and let 4096 through.
    qvsdbg_printAtLevel(4095, &info, "below");
    EXPECT_TRUE(gLines.empty());
    qvsdbg_printAtLevel(4096, &info, "at");
    qvsdbg_printAtLevel(qvsdbg_kLibraryLevel, &info, "library");
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[1], "[  qvk47api|                           f.cpp|0001] library\n");
    gLines.clear();
    qvsdbg_debugThreshold = 20000;
    QVSDBG_TRACE("suppressed %d", 1);
    EXPECT_TRUE(gLines.empty());
}

TEST_F(Trace, AssertReportGoesOn) {
    // Static, because a lambda without captures, as a function pointer needs, cannot reach an
    // automatic local. The reset below serves repeated runs in one process.
    static int hookCalls;
    hookCalls = 0;
    const qvsdbg_AssertHook saved = qvsdbg_assertHook;
    qvsdbg_assertHook = [](const qvsdbg_LineInfo*, const char* text) {
        EXPECT_STREQ(text, "1 == 2");
        ++hookCalls;
    };
    const qvsdbg_LineInfo info{"a.cpp", 3, "\n"};
    qvsdbg_reportAssert(&info, "1 == 2");
    // The fixture does not save this hook, so it is restored by hand.
    qvsdbg_assertHook = saved;
    EXPECT_EQ(hookCalls, 1);
    ASSERT_EQ(gLines.size(), 3u);
    EXPECT_EQ(gLines[0], "[qvk47api|a.cpp|3] !!ASSERT!!\n");
    EXPECT_EQ(gLines[1], "[  qvk47api|                           a.cpp|0003] 1 == 2\n");
    EXPECT_EQ(gLines[2], "[  qvk47api|                           a.cpp|0003]  \n");
}

TEST(TraceField, RightAlignsPadsAndKeepsTheTail) {
    struct Case {
        const char* text;
        size_t width;
        char fill;
        size_t space;
        const char* expected;
    };
    // The width keeps the end of a long text, and 0 takes the text as it is. The space counts the
    // terminator and cuts at the other end: "...abc" in 5 bytes becomes "...a".
    const Case cases[] = {
        {"qvk47api", 10, ' ', 64, "  qvk47api"}, {"abcdef", 4, ' ', 64, "cdef"},
        {"7", 4, '0', 64, "0007"},               {"", 4, '0', 64, "0000"},
        {"whole", 0, ' ', 64, "whole"},          {"abc", 6, '.', 5, "...a"},
        {"abc", 0, ' ', 1, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        char* end = qvsdbg_writeField(buf, c.space, c.text, c.width, c.fill);
        EXPECT_EQ(*end, '\0');
        EXPECT_STREQ(buf, c.expected) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - buf), std::string(c.expected).size());
    }
}

TEST(TraceNumber, FormatsInBases2To36Only) {
    struct Case {
        uint64_t value;
        unsigned base;
        const char* expected;
    };
    // Base 16 gets 0x, base 10 nothing and other bases their number and #. The longest result is 2
    // + 64 characters, which fits the 80 bytes.
    const Case cases[] = {
        {255, 16, "0xFF"},
        {0, 10, "0"},
        {18446744073709551615ull, 10, "18446744073709551615"},
        {5, 2, "2#101"},
        {35, 36, "36#Z"},
        {18446744073709551615ull, 2, "2#1111111111111111111111111111111111111111111111111111111111111111"},
        {9, 0, ""},
        {9, 1, ""},
        {9, 37, ""},
    };
    for (const Case& c : cases) {
        char buf[80];
        char* end = qvsdbg_formatNumber(buf, c.value, c.base);
        EXPECT_EQ(*end, '\0');
        EXPECT_STREQ(buf, c.expected) << c.base;
    }
}

TEST_F(Trace, ConsoleDestination) {
    auto& console = qvK47API::nQVAPAL000::getConsoleTraceDestination();
    // The text is not a format: %s must come out unchanged.
    console.write("text %s");
    console.writeCounted("abcdef", 3);
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[0], "text %s");
    EXPECT_EQ(gLines[1], "abc");

    char small[10];
    size_t needed = 0;
    console.describe(small, sizeof small, &needed);
    EXPECT_STREQ(small, " --destin");
    // The size needed is that of the whole text, 19 characters and the terminator, even when only
    // 9 characters fit or no buffer is given.
    EXPECT_EQ(needed, 20u);
    char big[40];
    console.describe(big, sizeof big, nullptr);
    EXPECT_STREQ(big, " --destination apal");
    console.describe(nullptr, 0, &needed);
    EXPECT_EQ(needed, 20u);
    EXPECT_STREQ(console.printRoutineName(), "qvsdbg_printf");

    qvK47API::nQVAPAL000::tTrace trace(&console);
    EXPECT_TRUE(trace.isEnabled());
    trace.disable();
    EXPECT_FALSE(trace.isEnabled());
    EXPECT_TRUE(qvK47API::nQVAPAL000::getTrace().isEnabled());
}

} // namespace
