// The session's channel-list and stream-list parsers over the engine's tables.
#include <cstdint>
#include <string>
#include <vector>

#include "TarvexCommon/RepCapParser.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace {

using plugintest::Status;
using tarvexcommon::tP2PStreamListParser;
using tarvexcommon::tRepCapParser;
using tarvexcommon::tScopeChannelParser;

// Codes such as 0xBFFA0020 do not fit a signed 32-bit status, and brace initialisation rejects the
// narrowing. The cast turns this one into -1074135008, negative as errors are.
constexpr ViStatus repCapCode(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

class RepCapParserTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        vi = openSession(0);
        // These two tables decide the results below: channels 0 and 1 exist, channel 2 does not,
        // and the one stream is called default.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "default"), VI_SUCCESS);
    }
    ViSession vi = 0;
};

// The function is static, so no session is needed. A comma counts as content even when it
// separates nothing.
TEST(RepCapParserBlank, OnlyNullEmptyAndWhiteSpaceAreBlank) {
    const struct {
        const char* text;
        bool blank;
    } cases[] = {{nullptr, true}, {"", true}, {" \t ", true}, {" 0", false}, {"\t,", false}};
    for (const auto& c : cases)
        EXPECT_EQ(tRepCapParser::isBlank(c.text), c.blank) << (c.text ? c.text : "null");
}

TEST_F(RepCapParserTest, ListsSelectChannelsInListOrder) {
    Status construction;
    // The device name is what the prefix in "dev1/1" is matched against. The match ignores case,
    // and channel 1 is left.
    tScopeChannelParser parser(vi, "Dev1", construction.get());
    ASSERT_EQ(construction.code(), 0);
    // A null or empty list selects both channels in table order, while "1,0" keeps the order in
    // which it was written.
    const struct {
        const char* list;
        std::vector<std::uint32_t> indices;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, {0, 1}, {"0", "1"}},
        {"", {0, 1}, {"0", "1"}},
        {"1,0", {1, 0}, {"1", "0"}},
        {"dev1/1", {1}, {"1"}},
    };
    for (const auto& c : cases) {
        const char* name = c.list ? c.list : "null";
        EXPECT_EQ(parser.setList(c.list), VI_SUCCESS) << name;
        Status status;
        std::vector<std::uint32_t> indices;
        std::vector<std::string> names;
        EXPECT_EQ(parser.getCount(status.get()), static_cast<std::int32_t>(c.indices.size()))
            << name;
        parser.getIndices(indices, status.get());
        parser.getNames(names, status.get());
        EXPECT_EQ(status.code(), 0) << name;
        EXPECT_EQ(indices, c.indices) << name;
        EXPECT_EQ(names, c.names) << name;
    }
}

TEST_F(RepCapParserTest, AListGivenAgainSelectsWhatItSelectedBefore) {
    Status construction;
    tScopeChannelParser parser(vi, "Dev1", construction.get());
    ASSERT_EQ(construction.code(), 0);
    // The same list straight after itself, after another, after a bad one.
    const struct {
        const char* list;
        ViStatus code;
        std::vector<std::string> names;
    } steps[] = {
        {"1", VI_SUCCESS, {"1"}},      {"1", VI_SUCCESS, {"1"}},
        {"0,1", VI_SUCCESS, {"0", "1"}}, {"1", VI_SUCCESS, {"1"}},
        {"1,2", repCapCode(0xBFFA0020), {}}, {"1,2", repCapCode(0xBFFA0020), {}},
        {"1", VI_SUCCESS, {"1"}},      {nullptr, VI_SUCCESS, {"0", "1"}},
        {"", VI_SUCCESS, {"0", "1"}},
    };
    for (const auto& step : steps) {
        const char* name = step.list ? step.list : "null";
        EXPECT_EQ(parser.setList(step.list), step.code) << name;
        EXPECT_EQ(errorInfo(vi).primary, step.code) << name;
        // Without taking the error away, the code left by "1,2" would still be there when the
        // following valid list expects success.
        takeError(vi);
        Status status;
        std::vector<std::string> names;
        parser.getNames(names, status.get());
        EXPECT_EQ(names, step.names) << name;
    }
}

TEST_F(RepCapParserTest, BadChannelListIsReportedWithTheListAndTheCapability) {
    Status construction;
    tScopeChannelParser parser(vi, "", construction.get());
    // Channel 2 is missing from the table, so "0,2" also names the capability. The unfinished
    // range "0-" and the repeated channel in "1,1" are refused with codes of their own and just
    // the list as text.
    const struct {
        const char* list;
        ViStatus code;
        const char* elaboration;
    } cases[] = {
        {"0,2", repCapCode(0xBFFA0020),
         "Invalid list: 0,2\nName not found in the repeated capability Channel\n"},
        {"0-", repCapCode(0xBFFA0054), "Invalid list: 0-\n"},
        {"1,1", repCapCode(0xBFFA003E), "Invalid list: 1,1\n"},
        // Blanks name no channel, unlike the empty list (every channel).
        {"  ", repCapCode(0xBFFA0054), "Invalid list:   \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser.setList(c.list), c.code) << c.list;
        const ErrorInfo info = errorInfo(vi);
        EXPECT_EQ(info.primary, c.code) << c.list;
        EXPECT_EQ(info.elaboration, c.elaboration);
        takeError(vi);
        Status status;
        // A refused list selects nothing, so the count is 0 even for "0,2", whose first name is
        // valid.
        EXPECT_EQ(parser.getCount(status.get()), 0) << c.list;
    }
}

TEST_F(RepCapParserTest, BadStreamListIsReportedWithTheListAndTheCapability) {
    Status construction;
    tP2PStreamListParser parser(vi, 1, "", construction.get());
    ASSERT_EQ(construction.code(), 0);
    EXPECT_EQ(parser.setList("other"), repCapCode(0xBFFA0020));
    const ErrorInfo info = errorInfo(vi);
    EXPECT_EQ(info.primary, repCapCode(0xBFFA0020));
    EXPECT_EQ(info.elaboration,
              "Invalid list: other\nName not found in the repeated capability P2PStreams\n");
    takeError(vi);

    // The refusal does not spoil the parser: a null list afterwards selects the whole table, here
    // one stream.
    EXPECT_EQ(parser.setList(nullptr), VI_SUCCESS);
    Status status;
    std::vector<std::string> names;
    parser.getNames(names, status.get());
    EXPECT_EQ(names, std::vector<std::string>{"default"});
}

TEST_F(RepCapParserTest, UnreadableChannelCountLeavesItsErrorAndNoParser) {
    // The constructor reads the channel count, so the failure has to be in place before the parser
    // is made.
    ivi_standin_inject("Ivi_GetAttributeViInt32", repCapCode(0xBFFA000C), 0, 1);
    Status status;
    tScopeChannelParser parser(vi, "", status.get());
    EXPECT_EQ(status.code(), repCapCode(0xBFFA000C));
    // A separate status keeps the construction error out of this read, which finds no channels.
    Status read;
    EXPECT_EQ(parser.getCount(read.get()), 0);
}

} // namespace
} // namespace tarvextest
