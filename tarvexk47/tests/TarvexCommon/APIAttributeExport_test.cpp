// Export and import of attribute values: what is captured, what an import
// writes back, and the variants that export differently.
#include "TarvexCommon/AttributeObjectFixture.h"

namespace tarvextest {
namespace {

using namespace tarvexcommon;

// Setup steps use ASSERT, which ends the test at once, since later expectations would mean nothing
// after a failed setup. The checks themselves use EXPECT and carry on.
class APIAttributeExport : public AttributeObjectTest {
protected:
    // The names work as beginnings: "Ivi_SetAttribute" also picks up entries such as
    // Ivi_SetAttributeViInt32.
    std::vector<std::string> writes() { return calls({"Ivi_SetAttribute", "Ivi_ResetAttribute"}); }
    // The session handle in decimal, as the logged calls show it.
    std::string v() const { return std::to_string(vi); }
};

// The engine holds 6 instead of the default 4, but the value was stored without the user mark.
// Export therefore succeeds with nothing captured, and even a forced import leaves the 6 in place.
TEST_F(APIAttributeExport, NothingIsCapturedForAnAttributeTheUserNeverSet) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 4, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, IVI_VAL_DONT_MARK_AS_SET_BY_USER, 6),
              VI_SUCCESS);

    EXPECT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    EXPECT_EQ(attribute.hasNoCapturedValues(), VI_TRUE);
    // Drops the calls made during setup, so that writes() lists those of the import alone.
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(engineInt32("0"), 6);
}

// An empty export still counts as one: it records that the user had set nothing. Going back to
// that state means a reset, which would discard the 8 set since, so it takes the force argument.
TEST_F(APIAttributeExport, AnAttributeSetAfterAnEmptyExportIsResetOnlyWhenForced) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 4, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 8), VI_SUCCESS);

    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(engineInt32("1"), 8);
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    // Both instances read the default 4 after the forced import, including "1", which held 8.
    EXPECT_EQ(engineInt32("0"), 4);
    EXPECT_EQ(engineInt32("1"), 4);
}

// Differs from the empty export above: with no export at all, a forced import has no state to
// return to and the user's 2 is not reset.
TEST_F(APIAttributeExport, ImportBeforeAnyExportChangesNothing) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.addWithDefault("A", 4, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, 0, 2), VI_SUCCESS);
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    // Checks the whole log and not just the writes, so the import may not even read from the
    // engine.
    EXPECT_TRUE(log().empty());
}

// Two imports in a row must give the same two writes, which shows that importing does not use up
// the captured values.
TEST_F(APIAttributeExport, CapturedValuesGoBackByPositionEveryImport) {
    tAPIAttributeR64 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "0", kAttrA, 0, 0.5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", kAttrA, 0, 1.5), VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    // Moves the engine away from the captured 1.5, so the import has a difference to undo.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", kAttrA, 0, 9.0), VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    // The 0x1 comes from the IVI_VAL_DIRECT_USER_CALL given to importValue; tests that import with
    // 0 expect 0x0 here.
    const std::string first = "Ivi_SetAttributeViReal64(" + v() + ", \"0\", 1150100, 0x1, 0.5)";
    const std::string second = "Ivi_SetAttributeViReal64(" + v() + ", \"1\", 1150100, 0x1, 1.5)";
    EXPECT_EQ(writes(), (std::vector<std::string>{first, second, first, second}));
}

// The number of writes is the smaller of the captured and the present instances: two captured with
// three channels give two writes, and two captured with one channel give one.
TEST_F(APIAttributeExport, ImportWritesNoMoreInstancesThanWereCapturedOrExist) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, 0, 10), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", kAttrA, 0, 11), VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);

    // Adds channel "2", for which no value was captured; it must get no write.
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1,2", VI_FALSE, nullptr), VI_SUCCESS);
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.importValue(0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(writes(), (std::vector<std::string>{
                            "Ivi_SetAttributeViInt32(" + v() + ", \"0\", 1150100, 0x0, 10)",
                            "Ivi_SetAttributeViInt32(" + v() + ", \"1\", 1150100, 0x0, 11)"}));

    // Now the captured 11 has no channel to go to. It is skipped without an error, and "0" still
    // gets its 10.
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0", VI_FALSE, nullptr), VI_SUCCESS);
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.importValue(0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(writes(), std::vector<std::string>{"Ivi_SetAttributeViInt32(" + v() +
                                                 ", \"0\", 1150100, 0x0, 10)"});
}

TEST_F(APIAttributeExport, AFailedCaptureLeavesNoExport) {
    tAPIAttributeI32 attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "0", kAttrA, 0, 10), VI_SUCCESS);
    // Makes the engine's read fail during the capture, the step that exportValue depends on for an
    // attribute the user has set.
    ivi_standin_inject("Ivi_GetAttributeViInt32", IVI_ERROR_INVALID_VALUE, 1, 1);

    // The engine's error code comes back unchanged, and no partly filled capture remains for a
    // later import to write.
    EXPECT_EQ(attribute.exportValue(0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(attribute.hasNoCapturedValues(), VI_TRUE);
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.importValue(0, VI_TRUE), VI_SUCCESS);
    EXPECT_TRUE(writes().empty());
}

// Uses 300 characters to show that neither the capture nor the restore cuts a long value short.
TEST_F(APIAttributeExport, ALongUserStringSurvivesCaptureAndRestore) {
    tAPIAttributeString attribute(vi, kAttrA, "Channel");
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    std::string text;
    // Cycles through the alphabet, so a shortened or shifted copy would compare unequal; the last
    // character, at i = 299, is 'n'.
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('a' + i % 26);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "1", kAttrA, 0, text.c_str()), VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "1", kAttrA, 0, "short"), VI_SUCCESS);

    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(engineString("1"), text);
    // Instance "0" was never given a text and must not pick up the one restored to "1".
    EXPECT_EQ(engineString("0"), "");
}

// Contrast with the first test: here a value stored without the user mark is captured all the
// same, and writing it back must not make it look like the user's choice.
TEST_F(APIAttributeExport, AnAuthFlagAttributeIsCapturedThoughNeverSetAndRestoredUnmarked) {
    tAPIAttributeAuthFlag<tAPIAttributeI32> attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.addWithDefault("A", 1, nullptr, nullptr), VI_SUCCESS);
    // The driver chose 1004 itself; the user never set the attribute.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kAttrA, IVI_VAL_DONT_MARK_AS_SET_BY_USER, 1004),
              VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    EXPECT_EQ(attribute.hasNoCapturedValues(), VI_FALSE);
    // Changes the value without marking it, so the import below can restore 1004 without force.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kAttrA, IVI_VAL_DONT_MARK_AS_SET_BY_USER, 6),
              VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_FALSE), VI_SUCCESS);
    // The invalidation must come before the write. The flags 0x5 are the caller's 0x1 plus 0x4,
    // the bit that keeps the attribute unmarked, as the check of Ivi_AttributeWasSetByUser
    // confirms.
    EXPECT_EQ(calls({"Ivi_InvalidateAttribute", "Ivi_SetAttribute"}),
              (std::vector<std::string>{
                  "Ivi_InvalidateAttribute(" + v() + ", \"IVI_ALL_CHANNELS\", 1150100)",
                  "Ivi_SetAttributeViInt32(" + v() + ", null, 1150100, 0x5, 1004)"}));
    EXPECT_EQ(engineInt32(nullptr), 1004);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, nullptr, kAttrA), VI_FALSE);

    // Set by the user since the export: only a forced import writes it back.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kAttrA, 0, 2), VI_SUCCESS);
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(engineInt32(nullptr), 2);
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(engineInt32(nullptr), 1004);
}

// Once the user has set the value, the special path is not taken: there is no invalidation, the
// flags are the plain 0x1 and the attribute stays marked as set by the user.
TEST_F(APIAttributeExport, AnAuthFlagAttributeTheUserSetExportsLikeItsValueClass) {
    tAPIAttributeAuthFlag<tAPIAttributeI64> attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.add("A", nullptr, nullptr, nullptr), VI_SUCCESS);
    // 5000000000 does not fit in 32 bits, so a capture through a narrower type would show up in
    // the restored value.
    ASSERT_EQ(Ivi_SetAttributeViInt64(vi, nullptr, kAttrA, 0, 5000000000), VI_SUCCESS);
    ASSERT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt64(vi, nullptr, kAttrA, 0, 3), VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(calls({"Ivi_InvalidateAttribute", "Ivi_SetAttribute"}),
              std::vector<std::string>{"Ivi_SetAttributeViInt64(" + v() +
                                       ", null, 1150100, 0x1, 5000000000)"});
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, nullptr, kAttrA), VI_TRUE);
}

// The reset does not depend on the user mark: nothing was set here, yet two calls of
// resetIfSetByUser log two resets.
TEST_F(APIAttributeExport, ACompositeAttributeIsResetEveryTimeAndNeverExported) {
    tAPIAttributeComposite attribute(vi, kAttrA, nullptr);
    ASSERT_EQ(attribute.addWithDefault("A", 1.0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(attribute.setAttributeFlags(IVI_VAL_NOT_USER_WRITABLE), VI_SUCCESS);
    ivi_standin_clearLog();

    EXPECT_EQ(attribute.resetIfSetByUser(VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(attribute.resetIfSetByUser(VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(log(), (std::vector<std::string>{"Ivi_ResetAttribute(" + v() + ", null, 1150100)",
                                               "Ivi_ResetAttribute(" + v() + ", null, 1150100)"}));

    // Even a value the user did set is left out: export and import both succeed without a single
    // engine call, so the log stays empty.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, kAttrA, 0, 3.0), VI_SUCCESS);
    ivi_standin_clearLog();
    EXPECT_EQ(attribute.exportValue(IVI_VAL_DIRECT_USER_CALL), VI_SUCCESS);
    EXPECT_EQ(attribute.importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE), VI_SUCCESS);
    EXPECT_TRUE(log().empty());
}

} // namespace
} // namespace tarvextest
