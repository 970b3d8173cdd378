// Index lists ("0-3,5") and the channel names GetChannelName reports for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvslid/ChannelNameFromString.h"
#include "qvslid/SlidStatus.h"

namespace {

using slidtest::Raised;
using slidtest::raised;

// The failure codes have their top bit set and do not fit a signed 32-bit value as written. The
// cast gives the negative code and avoids a narrowing conversion in the braced tables.
constexpr std::int32_t code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

struct IndexCase {
    const char* text;
    std::uint32_t channelCount;
    std::vector<std::uint32_t> indices; // also what was appended before a failure
    std::int32_t code;
};

// Ranges run in either direction, and blanks around a number and a comma at the end are accepted.
// A failure keeps what was already appended: "3-x" leaves 3, 2, 1, 0 and "0,2" over two channels
// leaves 0. A caller must therefore look at the status before using the indices.
const IndexCase kIndexLists[] = {
    {"3-1", 8, {3, 2, 1}, 0},
    {"1-3", 8, {1, 2, 3}, 0},
    {" 0 , 2 ,", 8, {0, 2}, 0},
    {"3-x", 8, {3, 2, 1, 0}, code(0xBFFA0054)},
    {"x", 8, {}, code(0xBFFA0054)},
    {"1 2", 8, {1}, code(0xBFFA0054)},
    {"1-,2", 8, {}, code(0xBFFA0054)},
    {"", 8, {}, code(0xBFFA003D)},
    {" \t", 8, {}, code(0xBFFA003D)},
    {nullptr, 8, {}, code(0xBFFA003D)},
    // Numbers at or beyond the channels fail before any range is expanded.
    {"0-4000000000", 2, {}, code(0xBFFA0051)},
    {"99999999999999999999", 2, {}, code(0xBFFA0051)},
    {"0,2", 2, {0}, code(0xBFFA0051)},
    {"1-0", 2, {1, 0}, 0},
};

TEST(ParseIndicesStringTest, ListsGiveIndicesOrFail) {
    for (const IndexCase& c : kIndexLists) {
        qverr::ScopedStatus status;
        // The 42 shows that earlier contents are dropped, also when the list fails: "x" must leave
        // an empty vector.
        std::vector<std::uint32_t> indices{42};
        qvslid::parseIndicesString(c.text, c.channelCount, indices, status.get());
        const char* name = c.text ? c.text : "null";
        EXPECT_EQ(status.code(), c.code) << name;
        EXPECT_EQ(indices, c.indices) << name;
    }
}

TEST(ParseIndicesStringTest, ErrorsNameTheirConstantExceptTheEmptyList) {
    qverr::ScopedStatus empty;
    std::vector<std::uint32_t> indices;
    qvslid::parseIndicesString("", 2, indices, empty.get());
    // An empty list records the bare code, without a constant, a component or entries, unlike the
    // range failure below.
    EXPECT_EQ(raised(empty.record), (Raised{code(0xBFFA003D), "", "", {}}));

    qverr::ScopedStatus range;
    qvslid::parseIndicesString("0-7", 2, indices, range.get());
    EXPECT_EQ(raised(range.record),
              (Raised{code(0xBFFA0051), "qvslid::kErrorChannelIndexOutOfRange", "mxlator_Tarvex",
                      {"usage kUsageTypeInvalidValue=7"}}));
}

// GetChannelName over the names "A", "B", "C", "D" (index from 1), with the
// calls it received.
std::vector<std::string> g_calls;
ViStatus g_failSizeQuery = 0;
ViStatus g_failRead = 0;
// Replaces the size 2 that the query normally returns; 0 leaves it alone.
ViInt32 g_sizeOverride = 0;

// Follows the engine's two steps: a call with size 0 returns the size needed with the NUL, and a
// second call copies the name. A positive result of the first step is therefore a size and not a
// warning.
ViStatus fakeGetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar buffer[]) {
    g_calls.push_back(std::to_string(vi) + ":" + std::to_string(index) + ":" +
                      std::to_string(bufferSize));
    // Index 1 gives "A" and index 3 gives "C".
    const char name[2] = {static_cast<char>('A' + index - 1), '\0'};
    if (bufferSize == 0)
        return g_failSizeQuery ? g_failSizeQuery : (g_sizeOverride ? g_sizeOverride : 2);
    if (g_failRead)
        return g_failRead;
    std::memcpy(buffer, name, 2);
    return 0;
}

class ChannelNameFromStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so calls or failures left by one would reach the next.
        g_calls.clear();
        g_failSizeQuery = g_failRead = g_sizeOverride = 0;
    }
    qvslid::GetChannelNameAdapter adapter{fakeGetChannelName};
    // Must stay below the adapter: members are initialised in the order of their declaration, and
    // this one is built from it. The 5 is the session that leads each recorded call.
    qvslid::ChannelNameFromIndexGetter getter{adapter, 5};
};

TEST_F(ChannelNameFromStringTest, AsksForEachIndexPlusOneAndJoinsTheNames) {
    qverr::ScopedStatus status;
    std::string names = "old";
    qvslid::getChannelNameFromString("0,2", 4, getter, names, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(names, "A,C");
    // List index 0 is asked for as 1 and index 2 as 3. Each name takes a size query and then a
    // read with the size returned, "5:1:0" before "5:1:2".
    EXPECT_EQ(g_calls, (std::vector<std::string>{"5:1:0", "5:1:2", "5:3:0", "5:3:2"}));
}

TEST_F(ChannelNameFromStringTest, BadListAsksForNoName) {
    qverr::ScopedStatus status;
    std::string names;
    qvslid::getChannelNameFromString("0-4000000000", 4, getter, names, status.get());
    EXPECT_EQ(status.code(), code(0xBFFA0051));
    // The whole list is parsed before the first name is requested, so a bad list costs no engine
    // call.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(names, "");
}

TEST_F(ChannelNameFromStringTest, GetterFailuresCarryTheirConstants) {
    const struct {
        ViStatus sizeQuery;
        // A size of 1 has room for the NUL alone and is reported as a software fault, without a
        // read.
        ViInt32 size;
        // A positive status such as 0x3FFA0001 counts as a failure here just like a negative one,
        // and the name stays empty.
        ViStatus read;
        Raised expected;
    } cases[] = {
        {code(0xBFFA0051), 0, 0,
         {code(0xBFFA0051), "bufferSize", "mxlator_Tarvex", {}}},
        {0, 1, 0, slidtest::softwareFault()},
        {0, 0, code(0xBFFA000F), {code(0xBFFA000F), "error", "mxlator_Tarvex", {}}},
        {0, 0, 0x3FFA0001, {0x3FFA0001, "error", "mxlator_Tarvex", {}}},
    };
    for (const auto& c : cases) {
        g_failSizeQuery = c.sizeQuery;
        g_sizeOverride = c.size;
        g_failRead = c.read;
        qverr::ScopedStatus status;
        std::string name;
        getter.getName(1, name, status.get());
        EXPECT_EQ(raised(status.record), c.expected);
        EXPECT_EQ(name, "");
    }
}

} // namespace
