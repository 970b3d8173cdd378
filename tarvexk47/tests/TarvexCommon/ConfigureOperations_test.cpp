// Vertical, horizontal, trigger and export configuration: the attribute writes
// each operation makes, in order, and how it reports a failure.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TarvexCommon/RepCapParser.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

using Lines = std::vector<std::string>;

// With its top bit clear this status is positive, so it counts as a warning. The three codes below
// start with 0xBFFA, do not fit a signed 32-bit value and need the cast, which makes them negative
// and therefore errors.
constexpr ViStatus kWarning = 0x3FFA2001;
constexpr ViStatus kHoldoffAndDelay = static_cast<ViStatus>(0xBFFA402C);
constexpr ViStatus kDigitalImmediate = static_cast<ViStatus>(0xBFFA4076);
constexpr ViStatus kDriverError = static_cast<ViStatus>(0xBFFA4001);

// The family's public setters and string read, forwarding one name to the
// engine as a direct user call (flags 0x1), so that the log tells them from
// the operations' own writes (flags 0x0).
class ConfiguringFamily : public RecordingFamily {
public:
    // The channel name and the status pass through unchanged. An error injected into the engine
    // call therefore comes back to the operation exactly as a refused user write would.
    ViStatus setAttributeViInt32(ViSession vi, ViConstString name, ViAttr id, ViInt32 v) override {
        return Ivi_SetAttributeViInt32(vi, name, id, IVI_VAL_DIRECT_USER_CALL, v);
    }
    ViStatus setAttributeViReal64(ViSession vi, ViConstString name, ViAttr id,
                                  ViReal64 v) override {
        return Ivi_SetAttributeViReal64(vi, name, id, IVI_VAL_DIRECT_USER_CALL, v);
    }
    ViStatus setAttributeViBoolean(ViSession vi, ViConstString name, ViAttr id,
                                   ViBoolean v) override {
        return Ivi_SetAttributeViBoolean(vi, name, id, IVI_VAL_DIRECT_USER_CALL, v);
    }
    ViStatus setAttributeViString(ViSession vi, ViConstString name, ViAttr id,
                                  ViConstString v) override {
        return Ivi_SetAttributeViString(vi, name, id, IVI_VAL_DIRECT_USER_CALL, v);
    }
    // The options argument is left unnamed and dropped: the read goes to the engine with the
    // direct-user-call flag, whatever the caller asked for.
    ViStatus getAttributeWithOptionsViString(ViSession vi, ViConstString name, ViAttr id, ViInt32,
                                             ViInt32 size, ViChar value[]) override {
        return Ivi_GetAttributeViString(vi, name, id, IVI_VAL_DIRECT_USER_CALL, size, value);
    }
};

class ConfigureOperations : public DriverSessionTest {
protected:
    // The order matters. The session must be open before the channel table and the attributes can
    // be added to it, and the log is emptied last.
    void SetUp() override {
        DriverSessionTest::SetUp();
        vi = openDriverSession(&family);
        // Channels 0 and 1 exist and nothing else, so a list naming channel 2 is an
        // unknown-channel case.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        // The null arguments leave out the callbacks, so the engine merely stores what is written.
        // Refusals in these tests come from injected statuses, from the operations' own checks or
        // from attributes left unregistered, such as 1150122.
        for (ViAttr id : {1250005, 1150120, 1150119, 1150068, 1150004, 1150067})
            ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, id, "B", VI_FALSE, 0, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        // These also get no range table, so arbitrary numbers such as a coupling of 9 are
        // accepted.
        for (ViAttr id : {1250003, 1150272, 1150077, 1250012, 1250014, 1250018, 1150012})
            ASSERT_EQ(Ivi_AddAttributeViInt32(vi, id, "I", 0, 0, VI_NULL, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        for (ViAttr id : {1150001, 1150080, 1250009, 1250008})
            ASSERT_EQ(Ivi_AddAttributeViInt64(vi, id, "L", 0, 0, VI_NULL, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        // 1250103 and 1250006 are absent on purpose: the channel characteristics test adds them
        // itself as multi-channel attributes, and adding them here would give them the wrong
        // flags.
        for (ViAttr id : {1250001, 1250002, 1250004, 1150009, 1250011, 1250109, 1250015, 1250016,
                          1250017, 1150006, 1150013, 1150014})
            ASSERT_EQ(Ivi_AddAttributeViReal64(vi, id, "R", 0.0, 0, VI_NULL, VI_NULL, VI_NULL, 0),
                      VI_SUCCESS);
        // The strings start as VAL_NO_SOURCE, not as empty text, so a list that still holds no
        // terminal is recognised by that word.
        for (ViAttr id : {1250013, 1150098, 1150003})
            ASSERT_EQ(Ivi_AddAttributeViString(vi, id, "S", "VAL_NO_SOURCE", 0, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        // Drops whatever the set-up logged, so that writes() and reports() begin empty in the test
        // body.
        ivi_standin_clearLog();
    }

    // The error reports of the log, without the session argument.
    static Lines reports() {
        // A line is kept if it starts with the call's name, since rfind with position 0 can match
        // nowhere else. The cut after the first ", " removes the session number, so the rest can
        // be compared as fixed text.
        Lines lines;
        for (const std::string& line : log())
            if (line.rfind("Ivi_SetErrorInfo(", 0) == 0)
                lines.push_back(line.substr(line.find(", ") + 2));
        return lines;
    }
    // How a report with message m at position p is logged.
    std::string report(ViStatus status, std::int32_t message, const char* secondary) {
        // "0x", eight digits and the terminator take 11 of the 16 bytes. The unsigned cast prints
        // a negative status by its bits, for example 0xBFFA4001.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        return std::string("0, ") + code + ", " + secondary + ", \"" + messageText(vi, message) +
               "\")";
    }
    // The error the engine holds, read and cleared.
    ViStatus heldError() {
        ViStatus primary = VI_SUCCESS;
        EXPECT_EQ(Ivi_GetErrorInfo(vi, &primary, VI_NULL, VI_NULL), VI_SUCCESS);
        return primary;
    }
    // Reads a session-wide string of up to 255 characters. Just a negative status fails the check,
    // since positive returns of the engine are not errors.
    std::string text(ViAttr id) {
        char value[256] = "";
        EXPECT_GE(Ivi_GetAttributeViString(vi, VI_NULL, id, 0, sizeof value, value), 0);
        return value;
    }

    // The session is opened over this object, so it is a member and lives as long as the fixture
    // does.
    ConfiguringFamily family;
    ViSession vi = 0;
};

// Both operations must produce the same five writes with flags 0x1, which proves that they go
// through the overridable setters. The order is not that of the arguments: the Boolean comes
// first, then 10, 2 and 0.5, and the Int32 value 9 last.
TEST_F(ConfigureOperations, VerticalWritesThroughTheSettersAndReportsTheFailingArgument) {
    using Operation = ViStatus (tarvexcommon::cTarvexBasicImpl::*)(
        ViSession, ViConstString, ViReal64, ViReal64, ViInt32, ViReal64, ViBoolean);
    for (Operation operation : {&tarvexcommon::cTarvexBasicImpl::configureVertical,
                                &tarvexcommon::cTarvexBasicImpl::configureChannel}) {
        ivi_standin_clearLog();
        // Skips no call and fails one. The operation makes a single Int32 write, its last, so the
        // four writes before it succeed and the failing one is still logged.
        ivi_standin_inject("Ivi_SetAttributeViInt32", IVI_ERROR_INVALID_VALUE, 0, 1);
        EXPECT_EQ((family.*operation)(vi, "0", 2.0, 0.5, 9, 10.0, VI_TRUE),
                  IVI_ERROR_INVALID_VALUE);
        EXPECT_EQ(writes(),
                  (Lines{"Boolean(\"0\", 1250005, 0x1, 1)", "Real64(\"0\", 1250004, 0x1, 10)",
                         "Real64(\"0\", 1250001, 0x1, 2)", "Real64(\"0\", 1250002, 0x1, 0.5)",
                         "Int32(\"0\", 1250003, 0x1, 9)"}));
        // The engine recorded the setter's error, which stays: no report is built.
        EXPECT_EQ(reports(), Lines{});
        // Reading the error also clears it, so the second operation of the loop starts with none
        // held.
        EXPECT_EQ(heldError(), IVI_ERROR_INVALID_VALUE);
    }
}

// The list is resolved by a parser that the family hands out. Writes follow the order of the list,
// with both attributes of one channel before the next channel's.
TEST_F(ConfigureOperations, ChannelCharacteristicsAreWrittenPerListedChannel) {
    // The multi-channel flag lets channels 0 and 1 hold separate values, which the writes under a
    // channel name need.
    for (ViAttr id : {1250103, 1250006})
        ASSERT_EQ(Ivi_AddAttributeViReal64(vi, id, "R", 0.0, IVI_VAL_MULTI_CHANNEL, VI_NULL,
                                           VI_NULL, VI_NULL, 0),
                  VI_SUCCESS);
    // The parser reports a failed construction through this status record, so the code is checked
    // before the parser is used.
    qverr::ScopedStatus construction;
    tarvexcommon::tScopeChannelParser parser(vi, "", construction.get());
    ASSERT_EQ(construction.code(), 0);
    // The family receives a plain pointer to a local object. It has to be set back to null before
    // the parser goes out of scope.
    family.channelParser = &parser;
    // "1,0" keeps the caller's order. "0,2" writes nothing even for the valid channel 0, so the
    // whole list is checked before the first write. A list of blanks is refused with a status of
    // its own.
    const struct {
        const char* list;
        ViStatus status;
        Lines writes;
    } cases[] = {
        {"1,0",
         VI_SUCCESS,
         {"Real64(\"1\", 1250103, 0x0, 50)", "Real64(\"1\", 1250006, 0x0, 1000000)",
          "Real64(\"0\", 1250103, 0x0, 50)", "Real64(\"0\", 1250006, 0x0, 1000000)"}},
        {"0,2", IVI_ERROR_UNKNOWN_CHANNEL_NAME, {}},
        {"  ", static_cast<ViStatus>(0xBFFA0054), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ivi_standin_clearLog();
        EXPECT_EQ(family.configureChanCharacteristics(vi, c.list, 50.0, 1e6), c.status);
        EXPECT_EQ(writes(), c.writes);
    }

    // A failing channel ends the loop.
    ASSERT_EQ(Ivi_ClearErrorInfo(vi), VI_SUCCESS);
    // The refused lists above left an error held. It has just been cleared, so the one read at the
    // end belongs to this call.
    ivi_standin_clearLog();
    // Lets one Real64 write pass and fails the next, which is the second attribute of channel 0.
    // Channel 1 is never reached, hence two writes and not four.
    ivi_standin_inject("Ivi_SetAttributeViReal64", IVI_ERROR_INVALID_VALUE, 1, 1);
    EXPECT_EQ(family.configureChanCharacteristics(vi, "0,1", 50.0, 1e6), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(writes().size(), 2u);
    // The engine recorded the setter's error, which stays: no report is built.
    EXPECT_EQ(reports(), Lines{});
    EXPECT_EQ(heldError(), IVI_ERROR_INVALID_VALUE);
    // Without this the family would keep pointing at the parser after it is destroyed, while the
    // fixture still has to be torn down.
    family.channelParser = nullptr;
}

// Mode 0 turns a Boolean off and sets 1150077, mode 1 writes the count itself, and another mode is
// refused before a write.
TEST_F(ConfigureOperations, NumberOfSamplesByMode) {
    // A trigger type the user has set stays.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, 1250012, 0, 2), VI_SUCCESS);
    ivi_standin_clearLog();
    // The count of 100 appears in neither write of mode 0. The flags 0x4 on the second write keep
    // the attribute from being marked as set by the user.
    EXPECT_EQ(family.configureNumberOfSamples(vi, "0", 0, 100), VI_SUCCESS);
    EXPECT_EQ(writes(),
              (Lines{"Boolean(\"0\", 1150120, 0x0, 0)", "Int32(null, 1150077, 0x4, 388)"}));
    ViInt32 type = 0;
    // The writes above already lack 1250012. Reading it back also shows that the value 2 was not
    // changed in another way.
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, 1250012, 0, &type), VI_SUCCESS);
    EXPECT_EQ(type, 2);

    // The number of samples is an attribute the driver does not register.
    ivi_standin_clearLog();
    EXPECT_EQ(family.configureNumberOfSamples(vi, "0", 1, 100), IVI_ERROR_INVALID_ATTRIBUTE);
    // The write is logged although the engine refuses it, so the log shows what was attempted and
    // not what was stored.
    EXPECT_EQ(writes(), Lines{"Int32(\"0\", 1150122, 0x0, 100)"});

    // An unknown mode is reported with its message where no error is held,
    // and builds no report that the held error would keep out.
    EXPECT_EQ(heldError(), IVI_ERROR_INVALID_ATTRIBUTE);
    ivi_standin_clearLog();
    // The check above took the previous error away, so none is held now and this refusal has to
    // build its report.
    EXPECT_EQ(family.configureNumberOfSamples(vi, "0", 2, 100), kDriverError);
    EXPECT_EQ(writes(), Lines{});
    EXPECT_EQ(reports(), Lines{report(kDriverError, 3087, "0")});
    ivi_standin_clearLog();
    // The error of the call before is still held. The status is returned again, but no second
    // Ivi_SetErrorInfo call may appear.
    EXPECT_EQ(family.configureNumberOfSamples(vi, "0", 2, 100), kDriverError);
    EXPECT_EQ(reports(), Lines{});
    EXPECT_EQ(heldError(), kDriverError);
}

// Mode 1 writes the count of 5 and then the fetch defaults -1 and 0. Mode 0 ignores the count,
// switches two Booleans and sets both defaults to 1.
TEST_F(ConfigureOperations, NumberOfRecordsByModeSetsFetchDefaultsAsNotSetByUser) {
    const struct {
        ViInt32 mode;
        Lines writes;
    } cases[] = {
        {1,
         {"Int64(\"0\", 1150001, 0x0, 5)", "Boolean(\"0\", 1150119, 0x0, 1)",
          "Int64(null, 1150080, 0x4, -1)", "Int32(null, 1150272, 0x4, 0)"}},
        {0,
         {"Boolean(\"0\", 1150119, 0x0, 0)", "Boolean(\"0\", 1150068, 0x0, 1)",
          "Int64(null, 1150080, 0x4, 1)", "Int32(null, 1150272, 0x4, 1)"}},
    };
    for (const auto& c : cases) {
        ivi_standin_clearLog();
        EXPECT_EQ(family.configureNumberOfRecords(vi, "0", c.mode, 5), VI_SUCCESS);
        EXPECT_EQ(writes(), c.writes);
        // This is what the flags 0x4 are for: the default has changed, yet the attribute still
        // counts as untouched by the user, so later code can tell a default from a choice.
        EXPECT_FALSE(Ivi_AttributeWasSetByUser(vi, "", 1150080));
    }
    // A negative mode is refused like an unknown positive one, so the check cannot be a mere upper
    // limit.
    EXPECT_EQ(family.configureNumberOfRecords(vi, "0", -1, 5), kDriverError);
}

// The operations differ in how they state the time base but end in one sequence of writes. The
// expected lines are shared to hold them to that.
TEST_F(ConfigureOperations, HorizontalOperationsWriteTheRateAndOneRecord) {
    const Lines horizontal{"Boolean(null, 1150067, 0x0, 0)", "Int64(null, 1250009, 0x0, 1000)",
                           "Real64(null, 1150009, 0x0, 1000000)", "Real64(null, 1250011, 0x0, 50)",
                           "Int64(null, 1150001, 0x0, 1)"};
    // The time per record becomes a rate: 1000 samples in 0.001 s give 1000 / 0.001 = 1000000, the
    // value in the third write.
    EXPECT_EQ(family.configureHorizontal(vi, 0.001, 1000, 50.0), VI_SUCCESS);
    EXPECT_EQ(writes(), horizontal);

    ivi_standin_clearLog();
    // Here the rate is given directly, and the five writes must equal those computed from the time
    // above.
    EXPECT_EQ(family.configureHorizontalRate(vi, 1e6, 1000, 50.0), VI_SUCCESS);
    EXPECT_EQ(writes(), horizontal);

    ivi_standin_clearLog();
    // This variant has no reference position argument and writes 0 for it. The start time of 0.002
    // follows as a sixth write, after the horizontal settings.
    EXPECT_EQ(family.configureAcquisitionRecord(vi, 0.001, 1000, 0.002), VI_SUCCESS);
    EXPECT_EQ(writes(),
              (Lines{"Boolean(null, 1150067, 0x0, 0)", "Int64(null, 1250009, 0x0, 1000)",
                     "Real64(null, 1150009, 0x0, 1000000)", "Real64(null, 1250011, 0x0, 0)",
                     "Int64(null, 1150001, 0x0, 1)", "Real64(null, 1250109, 0x0, 0.002)"}));

    ivi_standin_clearLog();
    // The Boolean goes first and through the public setter, hence 0x1, while the rest are the
    // operation's own writes with 0x0. The record count 3 replaces the fixed 1.
    EXPECT_EQ(family.configureHorizontalTiming(vi, 2e6, 10, 20.0, 3, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(writes(),
              (Lines{"Boolean(null, 1150004, 0x1, 1)", "Boolean(null, 1150067, 0x0, 0)",
                     "Int64(null, 1250009, 0x0, 10)", "Real64(null, 1150009, 0x0, 2000000)",
                     "Real64(null, 1250011, 0x0, 20)", "Int64(null, 1150001, 0x0, 3)"}));
    // The session lock nests, so a single missing unlock on one of the paths above would leave a
    // count above 0 here.
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(ConfigureOperations, HorizontalReportsTheRecordsArgumentAndDropsWarnings) {
    // The first Int64 write is the record length and the second the number of records. Skipping
    // one call therefore puts the failure on the records argument.
    ivi_standin_inject("Ivi_SetAttributeViInt64", IVI_ERROR_INVALID_VALUE, 1, 1);
    EXPECT_EQ(family.configureMultiHorizontalRate(vi, 1e6, 1000, 50.0, 0), IVI_ERROR_INVALID_VALUE);
    // The engine recorded the setter's error, which stays: no report is built.
    EXPECT_EQ(reports(), Lines{});
    EXPECT_EQ(heldError(), IVI_ERROR_INVALID_VALUE);

    // The sequence contains Real64 writes, so the warning does occur. The operation still answers
    // plain VI_SUCCESS.
    ivi_standin_inject("Ivi_SetAttributeViReal64", kWarning, 0, -1);
    EXPECT_EQ(family.configureMultiHorizontalRate(vi, 1e6, 1000, 50.0, 1), VI_SUCCESS);
}

TEST_F(ConfigureOperations, ActualRecordLengthNarrowsTheSixtyFourBitLength) {
    // 1 << 31 is 2147483648, one more than 32 bits can hold, and is refused. Its negative is the
    // smallest value that fits and passes. It is spelled -2147483647 - 1 because the literal
    // 2147483648 is no int.
    const struct {
        ViInt64 length;
        bool nullOutput;
        ViStatus status;
        ViInt32 output;
    } cases[] = {
        {5, false, VI_SUCCESS, 5},
        {ViInt64{1} << 31, false, IVI_ERROR_INVALID_VALUE, -1},
        {-(ViInt64{1} << 31), false, VI_SUCCESS, -2147483647 - 1},
        {5, true, IVI_ERROR_INVALID_PARAMETER, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_EQ(Ivi_SetAttributeViInt64(vi, VI_NULL, 1250008, 0, c.length), VI_SUCCESS);
        // The -1 shows whether the output was touched: a refused length must leave it alone
        // instead of storing a truncated number.
        ViInt32 output = -1;
        EXPECT_EQ(family.actualRecordLength(vi, c.nullOutput ? nullptr : &output), c.status);
        EXPECT_EQ(output, c.output);
        // The engine must hold the same status as was returned. Taking it also keeps one case's
        // error out of the next.
        EXPECT_EQ(takeError(vi).primary, c.status);
    }
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(ConfigureOperations, TriggerSourceRefusesHoldoffWithDelayBeforeWriting) {
    // Both times are nonzero, a combination that is refused. The check comes before the first
    // write, so the trigger settings stay as they were.
    EXPECT_EQ(family.configureTriggerSource(vi, "0", 1, 1e-6, 1e-6), kHoldoffAndDelay);
    EXPECT_EQ(writes(), Lines{});
    EXPECT_EQ(takeError(vi).primary, kHoldoffAndDelay);

    ivi_standin_clearLog();
    // With one of the two at 0 the call is accepted, and the 0 is written as well. The log prints
    // doubles with 17 digits, which turns 1e-6 into 9.9999999999999995e-07.
    EXPECT_EQ(family.configureTriggerSource(vi, "0", 1, 1e-6, 0.0), VI_SUCCESS);
    EXPECT_EQ(writes(), (Lines{"Int32(null, 1250012, 0x0, 1)", "String(null, 1250013, 0x0, \"0\")",
                               "Real64(null, 1250015, 0x0, 9.9999999999999995e-07)",
                               "Real64(null, 1250016, 0x0, 0)"}));
}

// A composite trigger first runs the source part, with type, source, delay and holdoff, and then
// its own settings. The test follows a success, a refusal and a warning through that chain.
TEST_F(ConfigureOperations, CompositeTriggerRunsTheSettingsAfterTheSource) {
    // The entry point passes holdoff before delay.
    EXPECT_EQ(family.configureTriggerEdge(vi, "1", 0.25, 1, 3, 0.0, 2e-3), VI_SUCCESS);
    EXPECT_EQ(writes(), (Lines{"Int32(null, 1250012, 0x0, 1)", "String(null, 1250013, 0x0, \"1\")",
                               "Real64(null, 1250015, 0x0, 0.002)", "Real64(null, 1250016, 0x0, 0)",
                               "Real64(null, 1250017, 0x0, 0.25)", "Int32(null, 1250014, 0x0, 3)",
                               "Int32(null, 1250018, 0x0, 1)"}));

    // A refused source ends the chain.
    ivi_standin_clearLog();
    // Holdoff and delay are both nonzero now. Neither the source part nor the level, coupling and
    // slope may be written.
    EXPECT_EQ(family.configureTriggerEdge(vi, "1", 0.25, 1, 3, 1e-3, 2e-3), kHoldoffAndDelay);
    EXPECT_EQ(writes(), Lines{});

    // The source part drops its warnings; the settings part answers its own.
    ivi_standin_clearLog();
    // The string write is the trigger source, so this warning arises in the source part and must
    // not reach the caller.
    ivi_standin_inject("Ivi_SetAttributeViString", kWarning, 0, 1);
    EXPECT_EQ(family.configureTriggerDigital(vi, "VAL_PFI_0", 1, 0.0, 0.0), VI_SUCCESS);
    // The first Int32 write is the trigger type of the source part. Skipping it moves the warning
    // into the settings part, whose status is returned.
    ivi_standin_inject("Ivi_SetAttributeViInt32", kWarning, 1, 1);
    EXPECT_EQ(family.configureTriggerDigital(vi, "VAL_PFI_0", 1, 0.0, 0.0), kWarning);
}

TEST_F(ConfigureOperations, DigitalTriggerFromTheImmediateSourceWritesNothing) {
    // The source name alone decides this refusal, with its own status and message, before the
    // trigger type is written.
    EXPECT_EQ(family.configureTriggerDigital(vi, "VAL_IMMEDIATE", 1, 0.0, 0.0), kDigitalImmediate);
    EXPECT_EQ(writes(), Lines{});
    EXPECT_EQ(reports(), Lines{report(kDigitalImmediate, 3167, "0")});
}

TEST_F(ConfigureOperations, WindowTriggerWithEqualLevelsIsRefusedBeforeWriting) {
    // Equal low and high levels of 0.5 leave no window, so the call is refused up front and the
    // lock is released on that path too.
    EXPECT_EQ(family.configureWindowTrigger(vi, 1, 0, 0.5, 0.5), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(writes(), Lines{});
    EXPECT_EQ(reports(), Lines{report(IVI_ERROR_INVALID_VALUE, 3141, "0")});
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

// The source, level and slope are written in the same way for each source. What follows depends on
// the source's name and is listed per case.
TEST_F(ConfigureOperations, EdgeTriggerSourceChoosesTheTypeFromTheSource) {
    const Lines first{"Real64(null, 1250017, 0x0, 0.5)", "Int32(null, 1250018, 0x0, 1)"};
    // A channel gets type 1, VAL_IMMEDIATE type 6 and VAL_PFI_0 type 1002. VAL_EXTERNAL writes no
    // type. The channel and the external source also set 1150006 to 0.
    const struct {
        const char* source;
        Lines typeWrites;
    } cases[] = {
        {"1", {"Int32(null, 1250012, 0x0, 1)", "Real64(null, 1150006, 0x0, 0)"}},
        {"VAL_EXTERNAL", {"Real64(null, 1150006, 0x0, 0)"}},
        {"VAL_IMMEDIATE", {"Int32(null, 1250012, 0x0, 6)"}},
        {"VAL_PFI_0", {"Int32(null, 1250012, 0x0, 1002)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ivi_standin_clearLog();
        EXPECT_EQ(family.configureEdgeTriggerSource(vi, c.source, 0.5, 1), VI_SUCCESS);
        // The full sequence is put together as source, level, slope and then the writes of the
        // case, so their order is checked too.
        Lines expected{"String(null, 1250013, 0x0, \"" + std::string(c.source) + "\")"};
        expected.insert(expected.end(), first.begin(), first.end());
        expected.insert(expected.end(), c.typeWrites.begin(), c.typeWrites.end());
        EXPECT_EQ(writes(), expected);
        EXPECT_EQ(takeError(vi).primary, VI_SUCCESS);
        // The null session has an error slot of its own, which must be empty as well: trying a
        // name as a channel may leave nothing behind there.
        EXPECT_EQ(takeError(VI_NULL).primary, VI_SUCCESS);
    }
}

TEST_F(ConfigureOperations, ExportSignalKeepsATerminalListOfWholeItems) {
    // VAL_NO_SOURCE stands for an empty list on either side: a terminal added to it replaces it,
    // and exporting to it discards the whole list. An empty list takes the terminal without a
    // leading comma.
    const struct {
        const char* before;
        const char* terminal;
        const char* after;
        bool written;
    } cases[] = {
        {"VAL_PFI_0", "VAL_PFI_0", "VAL_PFI_0", false},
        {"VAL_PFI_0,VAL_PFI_2", "VAL_PFI_2", "VAL_PFI_0,VAL_PFI_2", false},
        // A terminal whose name starts another listed one is still added.
        {"VAL_PFI_10", "VAL_PFI_1", "VAL_PFI_10,VAL_PFI_1", true},
        {"VAL_NO_SOURCE", "VAL_PFI_2", "VAL_PFI_2", true},
        {"VAL_PFI_0,VAL_PFI_1", "VAL_NO_SOURCE", "VAL_NO_SOURCE", true},
        {"", "VAL_PFI_2", "VAL_PFI_2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.terminal);
        ASSERT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, 1150098, 0, c.before), VI_SUCCESS);
        // Clears the preparing write of the old list, so that the count below covers the export
        // alone.
        ivi_standin_clearLog();
        // Signal 1 takes no identifier, so the text "ignored" must have no effect on the result.
        EXPECT_EQ(family.exportSignal(vi, 1, "ignored", c.terminal), VI_SUCCESS);
        EXPECT_EQ(text(1150098), c.after);
        // A terminal already in the list causes no write at all, not a rewrite of the same text.
        EXPECT_EQ(writes().size(), c.written ? 1u : 0u);
    }
}

// Signal 0 succeeds without writing, so the single line expected after both calls comes from
// signal 100. Its flags 0x1 show that it passes through the public string setter.
TEST_F(ConfigureOperations, ExportSignalOtherSignals) {
    EXPECT_EQ(family.exportSignal(vi, 0, VI_NULL, "VAL_PFI_0"), VI_SUCCESS);
    EXPECT_EQ(family.exportSignal(vi, 100, VI_NULL, "VAL_PFI_3"), VI_SUCCESS);
    EXPECT_EQ(writes(), Lines{"String(null, 1150003, 0x1, \"VAL_PFI_3\")"});

    ivi_standin_clearLog();
    // A signal number outside the supported ones is refused with a report and without a write.
    EXPECT_EQ(family.exportSignal(vi, 14, VI_NULL, "VAL_PFI_0"), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(writes(), Lines{});
    EXPECT_EQ(reports(), Lines{report(IVI_ERROR_INVALID_VALUE, 3132, "0")});
}

TEST_F(ConfigureOperations, SoftwareTriggerFiresSelectorTwo) {
    // Makes the family's hook answer an error, to show that the status is both returned and
    // recorded on the session.
    family.results["sendSoftwareTriggerEdge"] = IVI_ERROR_INVALID_VALUE;
    EXPECT_EQ(family.sendSWTrigger(vi), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(family.calls, Lines{"sendSoftwareTriggerEdge(" + std::to_string(vi) + ", 2)"});
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_INVALID_VALUE);
}

} // namespace
} // namespace tarvextest
