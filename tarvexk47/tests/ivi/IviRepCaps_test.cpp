// Channel and repeated-capability tables of the IVI engine.
#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviRepCaps = IviEngineTest;

TEST_F(IviRepCaps, ChannelTableSetsTheChannelCountAndNamesByIndex) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1,2,3", VI_FALSE, nullptr), VI_SUCCESS);
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &count), VI_SUCCESS);
    EXPECT_EQ(count, 4);
    for (ViInt32 i = 1; i <= 4; ++i) {
        ViConstString name = nullptr;
        EXPECT_EQ(Ivi_GetNthChannelString(vi, i, &name), VI_SUCCESS);
        EXPECT_STREQ(name, std::to_string(i - 1).c_str());
        EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Channel", i, &name), VI_SUCCESS);
        EXPECT_STREQ(name, std::to_string(i - 1).c_str());
    }
    // Past the last name: success without a name; before the first: an error.
    ViConstString name = "stale";
    EXPECT_EQ(Ivi_GetNthChannelString(vi, 5, &name), VI_SUCCESS);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(Ivi_GetNthChannelString(vi, 0, &name), IVI_ERROR_INVALID_VALUE);
}

TEST_F(IviRepCaps, OtherTablesWorkTheSameWay) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "default"), VI_SUCCESS);
    ViConstString name = nullptr;
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "P2PStreams", 1, &name), VI_SUCCESS);
    EXPECT_STREQ(name, "default");
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "P2PStreams", 2, &name), VI_SUCCESS);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(Ivi_CoerceRepCapName(vi, "p2pstreams", "DEFAULT", &name), VI_SUCCESS);
    EXPECT_STREQ(name, "default");
    EXPECT_EQ(Ivi_CoerceRepCapName(vi, "P2PStreams", "other", &name),
              IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Nothing", 1, &name), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    ViInt32 count = -1;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &count), VI_SUCCESS);
    EXPECT_EQ(count, 0);

    // Attributes repeat over it like over the channels.
    ASSERT_EQ(Ivi_AddRepeatedAttributeViInt64(vi, "P2PStreams", 1150340, "SAMPLES", 0, 0x4020,
                                              nullptr, nullptr, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt64(vi, "Default", 1150340, 0, 12), VI_SUCCESS);
    ViInt64 samples = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt64(vi, "default", 1150340, 0, &samples), VI_SUCCESS);
    EXPECT_EQ(samples, 12);
    EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, 1150340, &name), VI_SUCCESS);
    EXPECT_STREQ(name, "P2PStreams");
    EXPECT_EQ(Ivi_SetAttributeViInt64(vi, "0", 1150340, 0, 1), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
}

TEST_F(IviRepCaps, CoercionFindsTheTableSpellingAndIndex) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_BuildChannelTable(vi, " ch0 , CH1,ch2", VI_FALSE, nullptr), VI_SUCCESS);
    ViConstString coerced = nullptr;
    EXPECT_EQ(Ivi_CoerceChannelName(vi, "ch1", &coerced), VI_SUCCESS);
    EXPECT_STREQ(coerced, "CH1");
    EXPECT_EQ(Ivi_CoerceChannelName(vi, "Ch2", nullptr), VI_SUCCESS);
    ViInt32 index = 0;
    EXPECT_EQ(Ivi_GetChannelIndex(vi, "ch2", &index), VI_SUCCESS);
    EXPECT_EQ(index, 3);

    EXPECT_EQ(Ivi_CoerceChannelName(vi, "VAL_EXTERNAL", &coerced), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(Ivi_GetChannelIndex(vi, "ch3", &index), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
}

TEST_F(IviRepCaps, BadListsLeaveTheTableAlone) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
    EXPECT_EQ(Ivi_BuildChannelTable(vi, "0,,1", VI_FALSE, nullptr), IVI_ERROR_BAD_CHANNEL_NAME);
    EXPECT_EQ(Ivi_BuildChannelTable(vi, "0,1,", VI_FALSE, nullptr), IVI_ERROR_BAD_CHANNEL_NAME);
    EXPECT_EQ(Ivi_BuildChannelTable(vi, "0,1,2,1", VI_FALSE, nullptr),
              IVI_ERROR_DUPLICATE_CHANNEL_STRING);
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "", VI_FALSE, nullptr), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &count), VI_SUCCESS);
    EXPECT_EQ(count, 0);
}

TEST_F(IviRepCaps, AttributeValidationByName) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddRepeatedAttributeViBoolean(vi, "Channel", 1250005, "ENABLED", VI_TRUE, 0x400,
                                                nullptr, nullptr),
              VI_SUCCESS);
    struct Case {
        const char* name;
        ViAttr id;
        ViStatus expected;
    } cases[] = {
        {"1", 1250005, VI_SUCCESS},
        {IVI_ALL_CHANNELS, 1250005, VI_SUCCESS},
        {"2", 1250005, IVI_ERROR_UNKNOWN_CHANNEL_NAME},
        {"", 1250005, IVI_ERROR_CHANNEL_NAME_REQUIRED},
        {"", IVI_ATTR_CACHE, VI_SUCCESS},
        {"anything", IVI_ATTR_CACHE, VI_SUCCESS},
        {"1", 4242, IVI_ERROR_INVALID_ATTRIBUTE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ivi_ValidateAttrForChannel(vi, c.name, c.id), c.expected) << c.name << c.id;
        EXPECT_EQ(Ivi_ValidateAttrForRepCapName(vi, c.name, c.id), c.expected) << c.name << c.id;
    }
}

} // namespace
} // namespace ivitest
