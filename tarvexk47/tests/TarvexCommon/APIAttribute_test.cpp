// Attribute objects against the IVI engine stand-in: registration, flags,
// set-by-user queries and resets.
#include <functional>
#include <memory>

#include "TarvexCommon/AttributeObjectFixture.h"

namespace tarvextest {
namespace {

using namespace tarvexcommon;

std::vector<std::string> hookCalls;
ViStatus hookAnswer = VI_SUCCESS;

// Writes session, channel and id as one text, with "null" for a null channel, so a test can
// compare the whole call at once. The answer comes from hookAnswer, which lets a test make the
// hook fail.
ViStatus resetHook(ViSession vi, ViConstString channel, ViAttr id) {
    hookCalls.push_back(std::to_string(vi) + " " + (channel ? channel : "null") + " " +
                        std::to_string(id));
    return hookAnswer;
}

class APIAttribute : public AttributeObjectTest {
protected:
    // The hook's record and answer are globals that survive a test, so each test starts with an
    // empty record and a succeeding hook.
    void SetUp() override {
        AttributeObjectTest::SetUp();
        hookCalls.clear();
        hookAnswer = VI_SUCCESS;
    }
};

TEST_F(APIAttribute, RegistersWithFlagsByRepeatedCapabilityAndType) {
    struct Case {
        const char* what;
        std::function<ViStatus(ViSession)> add;
        IviAttrFlags flags;
    };
    // The expected flags depend on the repeated capability and on the type. The Channel rows have
    // 0x4420, which is 0x400 more than the 0x4020 of the P2PStreams row, and the Addr row has 0x18
    // more than the other session-wide rows.
    const Case cases[] = {
        {"Int32 over Channel",
         [](ViSession vi) {
             return tAPIAttributeI32(vi, kAttrA, "Channel").add("A", nullptr, nullptr, nullptr);
         },
         0x4420},
        {"String over Channel",
         [](ViSession vi) {
             return tAPIAttributeString(vi, kAttrA, "Channel").add("A", nullptr, nullptr, nullptr);
         },
         0x4420},
        {"Boolean over P2PStreams",
         [](ViSession vi) {
             return tAPIAttributeBool(vi, kAttrA, "P2PStreams").add("A", nullptr, nullptr, nullptr);
         },
         0x4020},
        {"Real64 session-wide",
         [](ViSession vi) {
             return tAPIAttributeR64(vi, kAttrA, nullptr).addReadOnly("A", nullptr);
         },
         0x4020},
        {"Addr session-wide",
         [](ViSession vi) {
             return tAPIAttributeAddr(vi, kAttrA, nullptr).add("A", nullptr, nullptr, nullptr);
         },
         0x4038},
        {"Session session-wide",
         [](ViSession vi) {
             return tAPIAttributeSession(vi, kAttrA, nullptr)
                 .addWithDefault("A", 3, nullptr, nullptr);
         },
         0x4020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row registers the same id, so each one gets a reset engine and a session of its
        // own. The channel and stream tables are built before the object registers its attribute
        // over them.
        ivi_standin_reset();
        const ViSession s = open();
        ASSERT_EQ(Ivi_BuildChannelTable(s, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(s, "P2PStreams", "default"), VI_SUCCESS);
        ASSERT_EQ(c.add(s), VI_SUCCESS);
        IviAttrFlags flags = 0;
        ASSERT_EQ(Ivi_GetAttributeFlags(s, kAttrA, &flags), VI_SUCCESS);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(APIAttribute, RegistrationHandsTheDefaultAndRangeArgumentsToTheEngine) {
    IviRangeTableEntry entries[] = {{0.0, 10.0, 0.0, const_cast<ViString>(""), 0},
                                    IVI_RANGE_TABLE_LAST_ENTRY};
    // The engine receives the address of this table, as the "ptr" in the logged call shows, so
    // table and entries must live until the last set that is checked against them.
    IviRangeTable table = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, entries};
    tAPIAttributeR64 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("TARVEX_ATTR_A", 2.5, nullptr, nullptr, {&table, 3}),
              VI_SUCCESS);
    // The logged call shows where each argument ends up: 2.5 is the default, the two nulls are the
    // callbacks, and {&table, 3} is split into the last two arguments.
    EXPECT_EQ(calls({"Ivi_AddRepeated"}),
              std::vector<std::string>{"Ivi_AddRepeatedAttributeViReal64(" + std::to_string(vi) +
                                       ", \"Channel\", 1150100, \"TARVEX_ATTR_A\", "
                                       "2.5, 0x4420, null, null, ptr, 3)"});
    // The engine's range table applies: 11 is refused.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "0", kAttrA, 0, 11.0), IVI_ERROR_INVALID_VALUE);
}

TEST_F(APIAttribute, FlagsAreAddedAndCleared) {
    tAPIAttributeI32 attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    // Setting adds to the flags from registration and clearing takes away only the named one.
    // IVI_VAL_NOT_USER_WRITABLE is therefore still present in the final 0x4030.
    ASSERT_EQ(attribute.setAttributeFlags(IVI_VAL_NOT_USER_WRITABLE | IVI_VAL_NOT_READABLE),
              VI_SUCCESS);
    ASSERT_EQ(attribute.clearAttributeFlags(IVI_VAL_NOT_READABLE), VI_SUCCESS);
    IviAttrFlags flags = 0;
    ASSERT_EQ(Ivi_GetAttributeFlags(vi, kAttrA, &flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0x4030);
}

TEST_F(APIAttribute, SetByUserOnAnyInstanceLooksAtEveryChannel) {
    tAPIAttributeI32 repeated(vi, kAttrA, "Channel");
    tAPIAttributeI32 sessionWide(vi, kAttrB, nullptr);
    ASSERT_EQ(repeated.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(sessionWide.add("B", nullptr, nullptr, nullptr), VI_SUCCESS);
    // Starts as VI_TRUE, so the VI_FALSE below proves that the call wrote its answer.
    ViBoolean set = VI_TRUE;
    EXPECT_EQ(repeated.wasSetByUserOnAnyInstance(&set), VI_SUCCESS);
    EXPECT_EQ(set, VI_FALSE);
    EXPECT_EQ(sessionWide.wasSetByUserOnAnyInstance(&set), VI_SUCCESS);
    EXPECT_EQ(set, VI_FALSE);

    // Only channel "1" is set. A query that looked at channel "0" alone would still answer
    // VI_FALSE.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kAttrB, 0, 5), VI_SUCCESS);
    EXPECT_EQ(repeated.wasSetByUserOnAnyInstance(&set), VI_SUCCESS);
    EXPECT_EQ(set, VI_TRUE);
    EXPECT_EQ(sessionWide.wasSetByUserOnAnyInstance(&set), VI_SUCCESS);
    EXPECT_EQ(set, VI_TRUE);
    // A set without the user's mark does not count.
    ASSERT_EQ(Ivi_ResetAttribute(vi, nullptr, kAttrB), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kAttrB, IVI_VAL_DONT_MARK_AS_SET_BY_USER, 6),
              VI_SUCCESS);
    EXPECT_EQ(sessionWide.wasSetByUserOnAnyInstance(&set), VI_SUCCESS);
    EXPECT_EQ(set, VI_FALSE);
}

TEST_F(APIAttribute, ResetOfAnAttributeTheUserCannotWriteIsRefusedAndKeepsTheValue) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 7, nullptr, nullptr), VI_SUCCESS);
    // The set gives channel "0" the user's mark and a value other than the default 7. Without the
    // flag added next, both resets below would have something to do.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, 0, 3), VI_SUCCESS);
    ASSERT_EQ(attribute.setAttributeFlags(IVI_VAL_NOT_USER_WRITABLE), VI_SUCCESS);

    EXPECT_EQ(attribute.resetValue("0", IVI_VAL_DIRECT_USER_CALL), IVI_ERROR_ATTR_NOT_WRITABLE);
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_ATTR_NOT_WRITABLE);
    EXPECT_EQ(engineInt32("0"), 3);

    // Resetting everything the user set skips it without an error.
    ivi_standin_clearLog();
    // Forcing does not override the flag either: the attribute has a default and a user's value,
    // yet the engine sees neither a reset nor a set.
    EXPECT_EQ(attribute.resetIfSetByUser(VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(engineInt32("0"), 3);
    EXPECT_TRUE(calls({"Ivi_ResetAttribute", "Ivi_SetAttributeViInt32"}).empty());
}

TEST_F(APIAttribute, ResetWritesTheDefaultWithoutTheUserMarkThenCallsTheHook) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, resetHook), VI_SUCCESS);
    // The default is given to the object after registration, so the engine does not know it. That
    // is why resetValue has to write 7 itself once the engine's own reset is done.
    attribute.setDefaultValue(7);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 3), VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(attribute.resetValue("1", IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    const std::string v = std::to_string(vi);
    EXPECT_EQ(
        calls({"Ivi_ResetAttribute", "Ivi_SetAttribute"}),
        (std::vector<std::string>{"Ivi_ResetAttribute(" + v + ", \"1\", 1150100)",
                                  "Ivi_SetAttributeViInt32(" + v + ", \"1\", 1150100, 0x5, 7)"}));
    EXPECT_EQ(hookCalls, std::vector<std::string>{v + " 1 1150100"});
    EXPECT_EQ(engineInt32("1"), 7);
    // The write of 7 must not leave the user's mark, otherwise a later resetIfSetByUser would take
    // the default for a value the user chose.
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "1", kAttrA), VI_FALSE);
}

TEST_F(APIAttribute, HookErrorIsReturnedAfterASuccessfulReset) {
    tAPIAttributeString attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, resetHook), VI_SUCCESS);
    ASSERT_EQ(attribute.setDefaultValue("VAL_NO_SOURCE"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, nullptr, kAttrA, 0, "PFI0"), VI_SUCCESS);
    hookAnswer = static_cast<ViStatus>(0xBFFA4005);

    // The hook runs last, so its error reaches the caller although the value is already back at
    // its default. A caller cannot conclude from this error that nothing was reset.
    EXPECT_EQ(attribute.resetValue(nullptr, 0), hookAnswer);
    EXPECT_EQ(engineString(nullptr), "VAL_NO_SOURCE");
    EXPECT_EQ(hookCalls.size(), 1u);
}

TEST_F(APIAttribute, ResetWithoutDefaultOnlyResetsInTheEngine) {
    tAPIAttributeR64 attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.addWithDefault("A", 1.5, nullptr, nullptr), VI_SUCCESS);
    tAPIAttributeR64 plain(vi, kAttrB, nullptr);
    ASSERT_EQ(plain.add("B", nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, kAttrB, 0, 4.0), VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(plain.resetValueOnAllInstances(0), VI_SUCCESS);
    // The names given to calls are prefixes, so "Ivi_SetAttribute" would match a set of any type.
    // One entry in total means one engine reset for the single session-wide instance and no write
    // of a default.
    EXPECT_EQ(calls({"Ivi_ResetAttribute", "Ivi_SetAttribute"}).size(), 1u);
    ViReal64 value = -1.0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, nullptr, kAttrB, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 0.0);
}

TEST_F(APIAttribute, ResetIfSetByUserResetsWhatTheUserSetOrForcedDefaults) {
    struct Case {
        const char* what;
        bool userSets;
        bool hasDefault;
        ViBoolean force;
        size_t resets; // one per channel when the attribute is reset
    };
    // Forcing matters only when there is a default: the first row is forced but has none, so
    // nothing is reset. In the last row the user set channel "1" alone, yet both channels are
    // reset, because the decision is made for the attribute as a whole.
    const Case cases[] = {
        {"untouched, no default, forced", false, false, VI_TRUE, 0},
        {"untouched, default, not forced", false, true, VI_FALSE, 0},
        {"untouched, default, forced", false, true, VI_TRUE, 2},
        {"set on one channel, not forced", true, false, VI_FALSE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ivi_standin_reset();
        // The fixture's session belongs to the engine state that was just reset, so vi is replaced
        // before the helpers that use it are called.
        vi = open();
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
        tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
        ASSERT_EQ(c.hasDefault ? attribute.addWithDefault("A", 9, nullptr, nullptr)
                               : attribute.add("A", nullptr, nullptr, nullptr),
                  VI_SUCCESS);
        if (c.userSets) {
            ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 4), VI_SUCCESS);
        }
        ivi_standin_clearLog();
        EXPECT_EQ(attribute.resetIfSetByUser(c.force), VI_SUCCESS);
        EXPECT_EQ(calls({"Ivi_ResetAttribute"}).size(), c.resets);
        if (c.resets) {
            // With a default the object writes 9; without one the engine's reset leaves 0 in place
            // of the user's 4.
            EXPECT_EQ(engineInt32("1"), c.hasDefault ? 9 : 0);
        }
    }
}

TEST_F(APIAttribute, AnEngineErrorStopsTheWalkOverInstances) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 9, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, 0, 1), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 1), VI_SUCCESS);
    // The injected error lets the first reset through and hits the second. Channel "0" is thus
    // already at 9 when the walk stops, while channel "1" keeps 1: a failed walk is not rolled
    // back.
    ivi_standin_inject("Ivi_ResetAttribute", IVI_ERROR_INVALID_VALUE, 1, 1);

    EXPECT_EQ(attribute.resetValueOnAllInstances(0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(engineInt32("0"), 9);
    EXPECT_EQ(engineInt32("1"), 1);
}

TEST_F(APIAttribute, AWarningIsReturnedWhenNothingFails) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 9, nullptr, nullptr), VI_SUCCESS);
    // A warning is a positive status, so it does not end the walk. It is kept and returned at the
    // end, even if the calls after it succeed.
    const ViStatus warning = 0x3FFA0042;
    ivi_standin_inject("Ivi_GetNthRepCapName", warning, 1, 1);
    EXPECT_EQ(attribute.resetValueOnAllInstances(0), warning);
    EXPECT_EQ(engineInt32("1"), 9);
}

} // namespace
} // namespace tarvextest
