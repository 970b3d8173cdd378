// Names of a session's repeated capability, loaded from the IVI engine.
#include <string>

#include "ivi/IviEngineFixture.h"
#include "qvsidl/IviCapInfo.h"

namespace {

using tarvexk47::nQVSIDL100::tIviCapInfo;

// Every test starts with a session that has the channels "0" and "1" and a second capability with
// the names "StreamA" and "StreamB", so a look-up in the wrong table shows at once.
class IviCapInfoTest : public ivitest::IviEngineTest {
protected:
    void SetUp() override {
        IviEngineTest::SetUp();
        vi = open("Simulate=1");
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "StreamA, StreamB"), VI_SUCCESS);
    }
    ViSession vi = 0;
};

TEST_F(IviCapInfoTest, ChannelNames) {
    const tIviCapInfo info(vi, "Channel", 2);
    EXPECT_STREQ(info.getNameList(), "0,1");
    EXPECT_EQ(info.getCount(), 2);
    EXPECT_STREQ(info.getName(0), "0");
    EXPECT_STREQ(info.getName(1), "1");
    EXPECT_STREQ(info.getName(2), "");
    EXPECT_EQ(info.getIndex("1"), 1);
    EXPECT_EQ(info.getIndex("0"), 0);
    EXPECT_EQ(info.getIndex("2"), -1);
    EXPECT_EQ(info.getIndex(""), -1);
}

TEST_F(IviCapInfoTest, OtherCapabilityThroughItsOwnTable) {
    const tIviCapInfo info(vi, "P2PStreams", 2);
    // The names are joined by a bare comma; the blank in the text given to the engine is gone.
    EXPECT_STREQ(info.getNameList(), "StreamA,StreamB");
    // The engine coerces the name to the table's spelling.
    EXPECT_EQ(info.getIndex("streamb"), 1);
    // "0" is a channel but no stream, so it must not be found here.
    EXPECT_EQ(info.getIndex("0"), -1);
    EXPECT_STREQ(info.getName(1), "StreamB");
}

TEST_F(IviCapInfoTest, CapabilityNameChannelIgnoresCase) {
    EXPECT_STREQ(tIviCapInfo(vi, "CHANNEL", 2).getNameList(), "0,1");
    // Clearing the log leaves just the calls of the next object in it. None may mention RepCap,
    // which shows that a lower-case "channel" still takes the channel path.
    ivi_standin_clearLog();
    EXPECT_EQ(tIviCapInfo(vi, "channel", 1).getIndex("1"), -1); // only "0" was loaded
    for (const std::string& line : log())
        EXPECT_EQ(line.find("RepCap"), std::string::npos) << line;
}

TEST_F(IviCapInfoTest, NamesTheEngineDoesNotHandOutAreSkipped) {
    const tIviCapInfo more(vi, "Channel", 4);
    EXPECT_STREQ(more.getNameList(), "0,1");
    // The count is the number asked for, not the number of names found: 4 here with two names.
    // Code that loops up to it must expect empty names.
    EXPECT_EQ(more.getCount(), 4);
    EXPECT_STREQ(more.getName(2), "");

    const tIviCapInfo none(vi, "Channel", 0);
    EXPECT_STREQ(none.getNameList(), "");
    EXPECT_EQ(none.getCount(), 0);
    EXPECT_EQ(none.getIndex("0"), -1);
}

} // namespace
