// Error information of the IVI engine, per session and for the process.
#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviErrorInfo = IviEngineTest;

// As signed 32-bit values the two error codes are negative, because their top bit is set, while
// the two warning codes below are positive. That sign tells an error from a warning, and the table
// in the next test depends on it.
constexpr ViStatus kError1 = static_cast<ViStatus>(0xBFFA4001);
constexpr ViStatus kError2 = static_cast<ViStatus>(0xBFFA0011);
constexpr ViStatus kWarning1 = 0x3FFC0104;
constexpr ViStatus kWarning2 = 0x3FFA4004;

// Each case records two entries in a row and checks which one survives. Without overwrite the
// earlier entry stays, unless it is a warning and the later one an error. With overwrite the later
// entry wins, even when both are warnings.
TEST_F(IviErrorInfo, FirstErrorStaysAndAnErrorReplacesAWarning) {
    struct Step {
        ViBoolean overwrite;
        ViStatus code;
        const char* text;
    };
    struct Case {
        Step first;
        Step second;
        ViStatus primary;
        // A null text is read back as an empty string, as the last case shows.
        const char* elaboration;
    } cases[] = {
        {{VI_FALSE, kError1, "one"}, {VI_FALSE, kError2, "two"}, kError1, "one"},
        {{VI_FALSE, kError1, "one"}, {VI_TRUE, kError2, "two"}, kError2, "two"},
        {{VI_FALSE, kWarning1, "one"}, {VI_FALSE, kError2, "two"}, kError2, "two"},
        {{VI_FALSE, kWarning1, "one"}, {VI_FALSE, kWarning2, "two"}, kWarning1, "one"},
        {{VI_FALSE, kError1, "one"}, {VI_FALSE, kWarning2, "two"}, kError1, "one"},
        {{VI_FALSE, kWarning1, nullptr}, {VI_TRUE, kWarning2, nullptr}, kWarning2, ""},
    };
    // One session serves all cases. This works because takeError clears the record at the end of
    // each round, so no case sees what the one before it left.
    const ViSession vi = open();
    for (const Case& c : cases) {
        EXPECT_EQ(Ivi_SetErrorInfo(vi, c.first.overwrite, c.first.code, 7, c.first.text),
                  VI_SUCCESS);
        // The call returns VI_SUCCESS even when the existing entry is kept and the new one is
        // dropped.
        EXPECT_EQ(Ivi_SetErrorInfo(vi, c.second.overwrite, c.second.code, 7, c.second.text),
                  VI_SUCCESS);
        const Error e = takeError(vi);
        EXPECT_EQ(e.primary, c.primary);
        EXPECT_EQ(e.secondary, 7);
        EXPECT_EQ(e.elaboration, c.elaboration);
    }
}

TEST_F(IviErrorInfo, GetReturnsAndClearsWhileTheAttributesOnlyRead) {
    const ViSession vi = open();
    // 300 characters are more than takeError's buffer holds but fit the 1024 bytes used for the
    // attribute, so the two ways of reading give different lengths.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, kError1, static_cast<ViStatus>(0xBFFC0003),
                               std::string(300, 'x').c_str()),
              VI_SUCCESS);
    // The attributes have to be read before takeError, which empties the record.
    ViInt32 primary = 0, secondary = 0;
    char elaboration[1024] = "";
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_PRIMARY_ERROR, 0, &primary), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_SECONDARY_ERROR, 0, &secondary), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof elaboration,
                                       elaboration),
              VI_SUCCESS);
    EXPECT_EQ(primary, kError1);
    EXPECT_EQ(secondary, static_cast<ViStatus>(0xBFFC0003));
    EXPECT_EQ(std::string(elaboration), std::string(300, 'x'));

    const Error e = takeError(vi); // a 256-byte elaboration buffer
    EXPECT_EQ(e.primary, kError1);
    // 255 characters and the terminating zero fill the 256 bytes; the rest of the text is cut.
    EXPECT_EQ(e.elaboration, std::string(255, 'x'));
    EXPECT_EQ(takeError(vi).primary, 0);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_PRIMARY_ERROR, 0, &primary), VI_SUCCESS);
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", IVI_ATTR_PRIMARY_ERROR, 0, 1),
              IVI_ERROR_ATTR_NOT_WRITABLE);
}

TEST_F(IviErrorInfo, SessionZeroIsTheProcess) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_SetErrorInfo(0, VI_FALSE, kError1, 0, "process"), VI_SUCCESS);
    // Different codes and texts on the process and the session show whether one record leaks into
    // the other.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, kError2, 0, "session"), VI_SUCCESS);
    char text[64] = "";
    ViInt32 primary = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(0, "", IVI_ATTR_PRIMARY_ERROR, 0, &primary), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViString(0, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof text, text),
              VI_SUCCESS);
    EXPECT_EQ(primary, kError1);
    EXPECT_STREQ(text, "process");
    // Clearing the session leaves the process's entry in place, and the read through the unknown
    // handle below depends on that.
    EXPECT_EQ(Ivi_ClearErrorInfo(vi), VI_SUCCESS);
    EXPECT_EQ(takeError(vi).primary, 0);
    // A handle that names no session shares the process's information.
    EXPECT_EQ(takeError(vi + 100).elaboration, "process");
    // The read through vi + 100 also cleared the process's record, so nothing is left here.
    EXPECT_EQ(takeError(0).primary, 0);
}

TEST_F(IviErrorInfo, FailingEngineCallRecordsItsError) {
    const ViSession vi = open();
    ViInt32 value = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", 4242, 0, &value), IVI_ERROR_INVALID_ATTRIBUTE);
    // This second failure does not replace the first, so the record still holds the invalid
    // attribute error.
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CACHE, 0, &value),
              IVI_ERROR_TYPES_DO_NOT_MATCH);
    const Error e = takeError(vi);
    EXPECT_EQ(e.primary, IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(e.secondary, 0);
    EXPECT_EQ(e.elaboration, "");
    // A failure on a live session is not copied to the process. Only the bad handle below, which
    // has no session to hold the error, puts it there.
    EXPECT_EQ(takeError(0).primary, 0);

    EXPECT_EQ(Ivi_LockSession(vi + 100, nullptr), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(takeError(0).primary, IVI_ERROR_INVALID_SESSION_HANDLE);
}

TEST_F(IviErrorInfo, UnsupportedFunctionsRecordTheirError) {
    const ViSession vi = open();
    EXPECT_EQ(Ivi_ClearInstrSpecificErrorQueue(vi), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // Without a session parameter the process holds it.
    EXPECT_EQ(Ivi_DisposeLogicalNamesList(nullptr), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(takeError(VI_NULL).primary, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(IviErrorInfo, InventedCodesStayOutOfThePublicMeanings) {
    // The public code of "channel name required", and the engine-specific
    // range for a code the public list has no meaning for.
    EXPECT_EQ(IVI_ERROR_CHANNEL_NAME_REQUIRED, static_cast<ViStatus>(0xBFFA0044));
    EXPECT_GE(static_cast<uint32_t>(IVI_ERROR_LOCK_NOT_HELD), 0xBFFA1000u);
    EXPECT_LE(static_cast<uint32_t>(IVI_ERROR_LOCK_NOT_HELD), 0xBFFA1FFFu);
}

TEST_F(IviErrorInfo, ParameterPositionErrors) {
    // The position is added to 0xBFFC0000, so parameter 5 gives 0xBFFC0005.
    EXPECT_EQ(Ivi_ParamPositionError(5), static_cast<ViStatus>(0xBFFC0005));
    EXPECT_EQ(Ivi_ParamPositionError(1), static_cast<ViStatus>(0xBFFC0001));
}

} // namespace
} // namespace ivitest
