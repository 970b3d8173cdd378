// Channel lists with and without a device prefix, as the fully qualified
// parser reads them over one device named "Dev1" with channels "0" and "1".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvslid/ChannelParser.h"
#include "qvslid/FullyQualifiedChannelParser.h"
#include "qvslid/SlidStatus.h"

namespace {

using slidtest::Raised;
using slidtest::raised;

// Names of a capability; look-up as exact as the engine's coercion is for
// names made of digits.
class Names final : public qvslid::iRepCapInfo {
public:
    explicit Names(std::vector<std::string> names) : m_names(std::move(names)) {}
    // Returns the position of the name, or -1 when there is none. The comparison is exact, so "01"
    // would not find "1".
    std::int32_t getIndex(const char* name) const noexcept override {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    // The pointer refers to a string held by this object and is valid only as long as the object
    // lives. An index past the end gives an empty string and not null.
    const char* getName(std::uint32_t index) const noexcept override {
        return index < m_names.size() ? m_names[index].c_str() : "";
    }
    const char* getNameList() const noexcept override { return ""; }
    std::int32_t getCount() const noexcept override {
        return static_cast<std::int32_t>(m_names.size());
    }

private:
    std::vector<std::string> m_names;
};

// Stands at namespace scope, so it outlives the parsers that the tests build over it.
const Names kTwoChannels({"0", "1"});

// Builds the record expected of a failed list. An empty value adds no entry: for ",0" the name
// before the comma is empty, and the error carries no channel name.
Raised channelError(std::uint32_t code, const char* constant, std::string value) {
    Raised r{static_cast<std::int32_t>(code), constant, "mxlator_Tarvex", {}};
    if (!value.empty())
        r.entries.push_back("usage kUsageTypeChannelName=" + value);
    return r;
}
// For text that cannot be read as a name or a range. The whole item is quoted, as with "0-" or "0
// 1".
Raised badName(std::string value) {
    return channelError(0xBFFA0054, "ivierrors::ERR_BAD_CHANNEL_NAME", std::move(value));
}
// For a well-formed name that the device does not have. A range reports the one missing name, "2"
// for "0-2", and a device prefix in the list is kept, as in "Dev1/2".
Raised unknownName(std::string value) {
    return channelError(0xBFFA0020, "ivierrors::ERR_UNKNOWN_CHANNEL_NAME", std::move(value));
}
// For a channel given twice, directly or through overlapping ranges. The first name to repeat is
// reported: "1-0,0-1" gives "0", since 0 comes first in the second range.
Raised duplicate(std::string value) {
    return channelError(0xBFFA003E, "ivierrors::ERR_DUPLICATE_CHANNEL_STRING", std::move(value));
}

struct ListCase {
    const char* list;
    std::vector<std::uint32_t> indices; // on success
    Raised error;                        // code 0: success
};

// A range may use "-" or ":" and run either way, and the order given is the order of the indices.
// Blanks around names and separators are skipped, and the device name is matched without regard to
// case. A comma at the end is accepted, but one at the start leaves an empty name and fails.
const ListCase kLists[] = {
    {"0-1", {0, 1}, {}},
    {"1:0", {1, 0}, {}},
    {" 0 , 1 ,", {0, 1}, {}},
    {"1", {1}, {}},
    {"0 - 1", {0, 1}, {}},
    {"dev1/0", {0}, {}},
    {"Dev1/1, DEV1 /0", {1, 0}, {}},
    {"0,0", {}, duplicate("0")},
    {"0-1,1", {}, duplicate("1")},
    {"Dev1/0-1,Dev1/1", {}, duplicate("Dev1/1")},
    {"1-0,0-1", {}, duplicate("0")}, // a duplicate across items
    {"0-", {}, badName("0-")},
    {",0", {}, badName("")},
    {"/0", {}, badName("/0")},
    {"Dev1/", {}, badName("Dev1/")},
    {"0 1", {}, badName("0 1")},
    {"-1", {}, badName("-1")},
    {"2", {}, unknownName("2")},
    {"0-2", {}, unknownName("2")},
    {"Dev1/2", {}, unknownName("Dev1/2")},
    {"Dev2/0", {},
     {static_cast<std::int32_t>(0xBFFA917Fu), "qvmxl::kErrorDeviceEntryNotFound",
      "mxlator_Tarvex", {"usage kUsageTypeDevice=Dev2"}}},
};

TEST(FullyQualifiedChannelParserTest, ListsGiveIndicesOrTheOffendingName) {
    qverr::ScopedStatus construction;
    // One parser serves all the cases, so each parse has to replace the result of the one before
    // it, including that of a failed one.
    qvslid::FullyQualifiedChannelParser parser("Dev1", kTwoChannels, construction.get());
    ASSERT_EQ(construction.code(), 0);
    for (const ListCase& c : kLists) {
        // Needs to be new for each case: parse does nothing on a record that already holds an
        // error, so one failure would silence all the cases after it.
        qverr::ScopedStatus status;
        parser.parse(c.list, true, status.get());
        EXPECT_EQ(raised(status.record), c.error) << c.list;
        if (c.error.code != 0)
            continue;
        std::vector<std::uint32_t> indices;
        parser.getChannelIndices("Dev1", indices, status.get());
        EXPECT_EQ(indices, c.indices) << c.list;
    }
}

// Null and "" stand for all channels when the flag is set and for none otherwise. A list of blanks
// is not empty in this sense: " \t" selects no channel even with the flag, and without an error.
TEST(FullyQualifiedChannelParserTest, EmptyListMeansAllOnlyWhenAsked) {
    qverr::ScopedStatus status;
    qvslid::FullyQualifiedChannelParser parser("Dev1", kTwoChannels, status.get());
    const struct {
        const char* list;
        bool emptyMeansAll;
        std::vector<std::uint32_t> indices;
    } cases[] = {
        {nullptr, true, {0, 1}}, {"", true, {0, 1}}, {nullptr, false, {}},
        {"", false, {}},         {" \t", true, {}},
    };
    for (const auto& c : cases) {
        parser.parse(c.list, c.emptyMeansAll, status.get());
        // The 99 must disappear even when no channel is selected, which shows that the read
        // replaces the vector and does not append to it.
        std::vector<std::uint32_t> indices{99};
        parser.getChannelIndices("Dev1", indices, status.get());
        EXPECT_EQ(indices, c.indices) << (c.list ? c.list : "null") << " " << c.emptyMeansAll;
    }
    EXPECT_EQ(status.code(), 0);
}

TEST(FullyQualifiedChannelParserTest, ResultReadsAsNamesAndFullyQualifiedNames) {
    qverr::ScopedStatus status;
    qvslid::FullyQualifiedChannelParser parser("Dev1", kTwoChannels, status.get());
    // The reversed order must survive in each of the lists read below; sorting by index would give
    // "0,1".
    parser.parse("1,0", true, status.get());

    std::string list = "old";
    parser.getFullyQualifiedNameList(list, status.get());
    EXPECT_EQ(list, "Dev1/1,Dev1/0");
    // "dev1" finds the device despite its case, and this list leaves out the device prefix.
    parser.getChannelNameList("dev1", list, status.get());
    EXPECT_EQ(list, "1,0");
    std::vector<std::string> names{"old"};
    parser.getDeviceNames(names, status.get());
    EXPECT_EQ(names, std::vector<std::string>{"Dev1"});
    parser.getChannelNames(nullptr, names, status.get()); // no device: untouched
    EXPECT_EQ(names, std::vector<std::string>{"Dev1"});
    EXPECT_EQ(status.code(), 0);
}

TEST(FullyQualifiedChannelParserTest, DeviceNamesCompareWithFullCaseFolding) {
    // Latin full folding: "ß" folds to "ss"; Greek is not folded.
    qverr::ScopedStatus status;
    qvslid::FullyQualifiedChannelParser latin("STRASSE", kTwoChannels, status.get());
    // The literal is split because a hex escape takes in all the hex digits that follow, and the
    // "e" is one. Unsplit, it would join the escape.
    latin.parse("Stra\xC3\x9F" "e/1", true, status.get());
    EXPECT_EQ(status.code(), 0);

    qvslid::FullyQualifiedChannelParser greek("\xCE\xA3", kTwoChannels, status.get()); // Sigma
    // Small and capital sigma differ without folding, so the prefix names an unknown device and
    // the parse fails.
    greek.parse("\xCF\x83/1", true, status.get());                                     // sigma
    EXPECT_EQ(status.code(), static_cast<std::int32_t>(0xBFFA917Fu));
}

TEST(FullyQualifiedChannelParserTest, ReadsDoNothingOnceTheRecordHoldsAnError) {
    qverr::ScopedStatus status;
    qvslid::FullyQualifiedChannelParser parser("Dev1", kTwoChannels, status.get());
    parser.parse("0", true, status.get());
    // From here on the calls see the error and return early: the vector keeps its 7, and the name
    // list stays empty although "0" had been parsed.
    qverr_Status_setCode(status.get(), -1);
    std::vector<std::uint32_t> indices{7};
    parser.getChannelIndices("Dev1", indices, status.get());
    parser.parse("1", true, status.get());
    EXPECT_EQ(indices, std::vector<std::uint32_t>{7});
    std::string list;
    parser.getFullyQualifiedNameList(list, status.get());
    EXPECT_EQ(list, "");
}

TEST(ChannelParserTest, FailedParseKeepsTheOffendingText) {
    const struct {
        const char* list;
        std::int32_t code;
        // The text at fault, kept by the parser itself. Leading blanks are dropped, "x!" from "
        // x!", but an unfinished range keeps its end as written, "1 : ". After a success it is
        // empty.
        const char* errorText;
    } cases[] = {
        {"0,1,0", static_cast<std::int32_t>(0xBFFA003Eu), "0"},
        {"0, x!", static_cast<std::int32_t>(0xBFFA0020u), "x!"},
        {"1 : ,0", static_cast<std::int32_t>(0xBFFA0054u), "1 : "},
        {"0-1", 0, ""},
        {nullptr, 0, ""},
    };
    // The parser is shared by the cases, so "0-1" also checks that a success clears the text left
    // by the failure before it.
    qvslid::ChannelParser parser(kTwoChannels);
    for (const auto& c : cases) {
        qverr::ScopedStatus status;
        parser.parse(c.list, status.get());
        EXPECT_EQ(status.code(), c.code) << (c.list ? c.list : "null");
        EXPECT_EQ(parser.errorText(), c.errorText) << (c.list ? c.list : "null");
    }
}

} // namespace
