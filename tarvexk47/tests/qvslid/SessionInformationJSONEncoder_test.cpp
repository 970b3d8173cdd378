// The open-sessions document: its exact text, merged parent sessions, the
// channel list and the caller's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlidStatus.h"
#include "helpers/StatusRecord.h"
#include "qvslid/SessionInformationJSONEncoder.h"

namespace slidtest {
namespace {

using testing_status::Record;
using namespace qvslid;

// The start shared by the expected documents; with "]}" after it, it is the whole document of an
// empty table.
constexpr const char* kHead = R"({"formatVersion":2,"oldestCompatibleFormatVersion":2,"sessions":[)";

// The base the cases vary: no parent, one run as client and registrar, and mask 0x3, which is
// channels 0 and 1 out of 4.
SessionInfoContents session(std::uint32_t handle) {
    SessionInfoContents c;
    c.session = handle;
    c.client = {1234, 99};
    c.registrar = c.client;
    c.resourceName = "PXI1Slot2";
    c.channelMask = 0x3;
    c.channelCount = 4;
    return c;
}

/// The document of the records built from CONTENTS; buffer of its exact size.
std::string encode(const std::vector<SessionInfoContents>& contents, Record& status) {
    std::vector<SessionInfoRecord> records;
    std::vector<SessionInfoView> views;
    for (const SessionInfoContents& c : contents)
        records.emplace_back(c, &status);
    // A second pass, once the vector of records no longer grows: growing moves its elements, and a
    // view taken earlier could refer to an old place.
    for (const SessionInfoRecord& r : records)
        views.push_back(r.view());
    // The first call has no buffer and only asks for the length. That length leaves out the
    // terminating zero, hence the buffer of length + 1 for the second call.
    std::uint64_t length = 0;
    SessionInformationJSONEncoder().encode(views.data(), views.data() + views.size(), nullptr, 0,
                                           &length, &status);
    std::vector<char> buffer(length + 1, '#');
    SessionInformationJSONEncoder().encode(views.data(), views.data() + views.size(),
                                           buffer.data(), buffer.size(), &length, &status);
    return std::string(buffer.data());
}

TEST(SessionInformationJSONEncoder, TheEmptyTableHasNoSessions) {
    Record status;
    EXPECT_EQ(encode({}, status), std::string(kHead) + "]}");
    EXPECT_EQ(status.s.code, 0);
}

TEST(SessionInformationJSONEncoder, ASessionWithoutParentListsItsChannels) {
    SessionInfoContents c = session(7);
    c.coexistenceBehavior = 1;
    c.autoCloseBehavior = 2;
    c.priority = -4;
    c.tokens[0] = 1;
    // Above INT32_MAX, so it shows that tokens are written unsigned; the two tokens left unset are
    // written as 0.
    c.tokens[3] = 4000000000u;
    c.client.processId = 0x100000005ll; // written as a 32-bit number
    Record status;
    // Mask 0x3 gives channels "0" and "1"; two of four channels make usesAllChannels false. The
    // process id 0x100000005 is 2^32 + 5, and its low 32 bits leave 5.
    EXPECT_EQ(encode({c}, status),
              std::string(kHead) +
                  R"({"resourceName":"PXI1Slot2","channels":["0","1"],"usesAllChannels":false,)"
                  R"("coexistenceBehavior":"allowSessionOverlapSameProcess",)"
                  R"("autoCloseBehavior":"fromAnyProcess","tokens":[1,0,0,4000000000],)"
                  R"("priority":-4,"processID":5}]})");
    EXPECT_EQ(status.s.code, 0);
}

TEST(SessionInformationJSONEncoder, SessionsOfOneParentAppearOnceUnderTheParentResource) {
    SessionInfoContents a = session(1);
    a.parentSession = 40;
    a.parentResourceName = "Parent";
    SessionInfoContents b = session(2);
    b.parentSession = 40;
    b.parentResourceName = "Other";
    Record status;
    // The first record, a, gives the merged entry its name, and "Other" appears nowhere. An entry
    // for a parent has neither channels nor usesAllChannels.
    EXPECT_EQ(encode({a, b}, status),
              std::string(kHead) +
                  R"({"resourceName":"Parent","coexistenceBehavior":"respectAutoCloseBehavior",)"
                  R"("autoCloseBehavior":"never","tokens":[0,0,0,0],"priority":0,)"
                  R"("processID":1234}]})");
}

TEST(SessionInformationJSONEncoder, EqualParentHandlesOfDifferentProcessesAreDifferentParents) {
    SessionInfoContents a = session(1);
    a.parentSession = 40;
    a.parentResourceName = "ParentA";
    SessionInfoContents b = a;
    // The copy keeps parent handle 40, and only the client's process id differs, 5678 against
    // 1234. The different names alone would not separate the two, as the test before shows.
    b.client = {5678, 99};
    b.parentResourceName = "ParentB";
    Record status;
    const std::string text = encode({a, b}, status);
    EXPECT_NE(text.find(R"("resourceName":"ParentA")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("resourceName":"ParentB")"), std::string::npos) << text;
}

TEST(SessionInformationJSONEncoder, ChannelsAndBehaviourTexts) {
    std::string all;
    for (int i = 0; i < 64; ++i)
        all += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\"";
    struct Case {
        std::uint64_t mask, count;
        std::uint32_t autoClose, coexistence;
        std::string expected;
    };
    // The list follows the mask even beyond the channel count: all 64 bits with a count of 4 list
    // 64 channels, yet usesAllChannels is false. An empty mask with a count of 0 counts as all.
    // Behaviour values 3 and 2 have no text here and give empty strings.
    const Case cases[] = {
        {~0ull, 64, 0, 0,
         R"("channels":[)" + all +
             R"(],"usesAllChannels":true,"coexistenceBehavior":"respectAutoCloseBehavior","autoCloseBehavior":"never")"},
        {~0ull, 4, 1, 0,
         R"("channels":[)" + all +
             R"(],"usesAllChannels":false,"coexistenceBehavior":"respectAutoCloseBehavior","autoCloseBehavior":"fromSameProcess")"},
        {0, 0, 3, 2,
         R"("channels":[],"usesAllChannels":true,"coexistenceBehavior":"","autoCloseBehavior":"")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SessionInfoContents s = session(1);
        s.channelMask = c.mask;
        s.channelCount = c.count;
        s.autoCloseBehavior = c.autoClose;
        s.coexistenceBehavior = c.coexistence;
        Record status;
        const std::string text = encode({s}, status);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(SessionInformationJSONEncoder, ABufferOfTheTextLengthIsTooShort) {
    const std::string text = std::string(kHead) + "]}";
    std::vector<char> buffer(text.size() + 1, '#');
    std::uint64_t length = 0;
    Record status;
    // An empty range may be two null pointers. The size passed has room for the text but not for
    // its terminating zero, so the call fails.
    SessionInformationJSONEncoder().encode(nullptr, nullptr, buffer.data(), text.size(), &length,
                                           &status);
    // The length is set on failure too, so a caller can size its buffer from it and try again.
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(raised(status.s),
              (Raised{static_cast<std::int32_t>(0xBFFA0056u), "ivierrors::ERR_OUT_OF_MEMORY",
                      "mxlator_Tarvex", {}}));
    EXPECT_EQ(buffer[0], '#');

    // A fresh status and a zeroed length, so neither result can be left over from the failed call.
    Record fits;
    length = 0;
    SessionInformationJSONEncoder().encode(nullptr, nullptr, buffer.data(), text.size() + 1,
                                           &length, &fits);
    EXPECT_EQ(fits.s.code, 0);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(std::string(buffer.data()), text);
}

TEST(SessionInformationJSONEncoder, ALongDocumentGrowsItsBuffer) {
    std::vector<SessionInfoContents> many;
    for (std::uint32_t i = 0; i < 20; ++i) {
        SessionInfoContents s = session(i);
        // 64 channels take 309 characters as a quoted list (30 + 216 + 63 commas), so 20 sessions
        // pass 6000 characters in channels alone.
        s.channelMask = ~0ull;
        s.channelCount = 64;
        many.push_back(s);
    }
    Record status;
    const std::string text = encode(many, status);
    EXPECT_EQ(status.s.code, 0);
    // Closes the last session, the list and the document, so the text was not cut short.
    EXPECT_EQ(text.substr(text.size() - 3), "}]}");
    std::size_t entries = 0;
    // Each entry has this key once, and sessions without a parent are not merged, so 20 sessions
    // give 20 hits.
    for (std::size_t at = text.find("\"resourceName\""); at != std::string::npos;
         at = text.find("\"resourceName\"", at + 1))
        ++entries;
    EXPECT_EQ(entries, 20u);
}

} // namespace
} // namespace slidtest
