// Typed attributes of the IVI engine: callbacks, range checking, string
// sizes, set-by-user marks, flags, repeated attributes, types and caching.
#include <cmath>
#include <string>
#include <vector>

#include "IviEngineFixture.h"

namespace ivitest {
namespace {

// One value serves the whole session, so the tests can pass this attribute different channel names
// and expect the same instance.
constexpr ViAttr kLevel = 1150100;  // Int32, never cached, range 0..32767
// Each channel has an instance with its own value and set-by-user mark, which is why calls on this
// attribute must name a channel.
constexpr ViAttr kRange = 1250001;  // Real64, repeated over "Channel"
constexpr ViAttr kSource = 1250013; // String
// The never-cache flag sends each accepted set or get to its callback, so the tests can compare
// `calls` exactly. The caching test replaces these flags.
constexpr IviAttrFlags kDriverFlags = IVI_VAL_CALLBACK_ATTRIBUTE | IVI_VAL_NEVER_CACHE;

// The second entry ends the list; the table carries no count. The cast is needed because ViString
// is not const while a literal is.
IviRangeTableEntry levelEntries[] = {{0.0, 32767.0, 0.0, const_cast<ViString>(""), 0},
                                     IVI_RANGE_TABLE_LAST_ENTRY};
IviRangeTable levelTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, levelEntries};

// What the callbacks saw, one line per call.
std::vector<std::string> calls;
// These variables play the device: write callbacks store here and read callbacks answer from here,
// so a test can also change a value behind the engine's back.
ViInt32 deviceLevel = 0;
ViReal64 deviceRange = 0.0;
std::string deviceSource = "from device";
ViInt32 lockDuringCallback = 0;

// A read passes an empty value, so its line ends in a space that the expected texts must repeat. A
// null channel prints as [null], an empty one as [].
std::string line(const char* what, ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                 const std::string& value) {
    return std::string(what) + " " + std::to_string(vi) + " " + std::to_string(io) + " [" +
           (channel ? channel : "null") + "] " + std::to_string(id) + " " + value;
}

ViStatus writeLevel(ViSession vi, ViSession io, ViConstString channel, ViAttr id, ViInt32 value) {
    calls.push_back(line("write", vi, io, channel, id, std::to_string(value)));
    // The count has to be sampled inside the callback; after the set has returned it would say
    // nothing about the lock held during the call.
    lockDuringCallback = ivi_standin_lockCount(vi);
    deviceLevel = value;
    return VI_SUCCESS;
}
// The answer comes from deviceLevel, not from what the engine last stored, so the two can be told
// apart.
ViStatus readLevel(ViSession vi, ViSession io, ViConstString channel, ViAttr id, ViInt32* value) {
    calls.push_back(line("read", vi, io, channel, id, ""));
    *value = deviceLevel;
    return VI_SUCCESS;
}
// std::to_string prints reals with six decimals: 2.0 is logged as 2.000000, and differences below
// that do not show in the log.
ViStatus writeRange(ViSession vi, ViSession io, ViConstString channel, ViAttr id, ViReal64 value) {
    calls.push_back(line("write", vi, io, channel, id, std::to_string(value)));
    deviceRange = value;
    return VI_SUCCESS;
}
ViStatus readRange(ViSession vi, ViSession io, ViConstString channel, ViAttr id, ViReal64* value) {
    calls.push_back(line("read", vi, io, channel, id, ""));
    *value = deviceRange;
    return VI_SUCCESS;
}
// A string callback has no output pointer. It gets the text the engine holds, which is logged, and
// hands over the new one through the engine; the status of that delivery becomes its own.
ViStatus readSource(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                    const ViConstString held) {
    calls.push_back(line("read", vi, io, channel, id, held));
    return Ivi_SetValInStringCallback(vi, id, deviceSource.c_str());
}
// Check callbacks get no I/O session, so 0 stands in its place in the log. Odd values pass,
// negative ones too, as -1 % 2 is -1 and not zero.
ViStatus checkOdd(ViSession vi, ViConstString channel, ViAttr id, ViInt32 value) {
    calls.push_back(line("check", vi, 0, channel, id, std::to_string(value)));
    return value % 2 ? VI_SUCCESS : IVI_ERROR_INVALID_VALUE;
}

class IviAttributes : public IviEngineTest {
protected:
    // The log and the device values are globals that outlive a test, so they are cleared here. No
    // test changes deviceSource, and it is left alone.
    void SetUp() override {
        IviEngineTest::SetUp();
        calls.clear();
        deviceLevel = 0;
        deviceRange = 0.0;
    }

    // A session with four channels and the test attributes.
    ViSession session(const char* options = "") {
        // The checks in this helper are EXPECTs because a gtest ASSERT can only stand in a
        // function returning void. A failed step therefore lets the test run on.
        const ViSession vi = open(options);
        EXPECT_EQ(Ivi_BuildChannelTable(vi, "0,1,2,3", VI_FALSE, nullptr), VI_SUCCESS);
        // The default of 1 is what the reset test expects to find again. The order of these three
        // registrations matters too: the enumeration test expects them last and in this order.
        EXPECT_EQ(Ivi_AddAttributeViInt32(vi, kLevel, "TARVEX_ATTR_POLL_INTERVAL", 1, kDriverFlags,
                                          readLevel, writeLevel, &levelTable),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_AddRepeatedAttributeViReal64(
                      vi, "Channel", kRange, "TARVEX_ATTR_VERTICAL_RANGE", 10.0,
                      kDriverFlags | IVI_VAL_MULTI_CHANNEL, readRange, writeRange, nullptr, 0),
                  VI_SUCCESS);
        // Only a read callback is given, so the device can answer for this attribute but is not
        // told of a new value.
        EXPECT_EQ(Ivi_AddAttributeViString(vi, kSource, "TARVEX_ATTR_TRIGGER_SOURCE",
                                           "VAL_IMMEDIATE", kDriverFlags, readSource, nullptr),
                  VI_SUCCESS);
        return vi;
    }
};

TEST_F(IviAttributes, NeverCachedAttributeRunsCheckAndCallbacksEveryTime) {
    const ViSession vi = session("Simulate=1");
    const std::string id = std::to_string(kLevel), v = std::to_string(vi);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 5), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 5), VI_SUCCESS);
    // 40000 lies above the table's 32767 and is refused before the write callback, so it leaves no
    // line in the log.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 40000), IVI_ERROR_INVALID_VALUE);
    ViInt32 value = 0;
    // The device now differs from the 5 last set. Reading 9 proves that the get asked the
    // callback.
    deviceLevel = 9;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kLevel, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kLevel, 0, &value), VI_SUCCESS);
    // The second write of the same 5 is the point here: a cached attribute would have dropped it.
    // Simulation does not keep the callbacks from running either.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "write " + v + " 0 [] " + id + " 5", "write " + v + " 0 [] " + id + " 5",
                         "read " + v + " 0 [] " + id + " ", "read " + v + " 0 [] " + id + " "}));
    EXPECT_GE(lockDuringCallback, 1); // callbacks run under the session lock
}

TEST_F(IviAttributes, RangeCheckOffLetsAnyValueThrough) {
    const ViSession vi = session("RangeCheck=0");
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 40000), VI_SUCCESS);
    EXPECT_EQ(deviceLevel, 40000);
    // A check runs whatever the session's range checking, and writes nothing.
    EXPECT_EQ(Ivi_CheckAttributeViInt32(vi, "", kLevel, 0, -1), IVI_ERROR_INVALID_VALUE);
    // The pair of checks shows both answers, -1 below the range and 7 within it, while the device
    // keeps its 40000.
    EXPECT_EQ(Ivi_CheckAttributeViInt32(vi, "", kLevel, 0, 7), VI_SUCCESS);
    EXPECT_EQ(deviceLevel, 40000);
    // The single line is the set's write; neither check reached a callback.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(IviAttributes, CheckCallbackReplacesTheRangeTable) {
    const ViSession vi = session();
    ASSERT_EQ(Ivi_SetAttrCheckCallbackViInt32(vi, kLevel, checkOdd), VI_SUCCESS);
    // The values are chosen to contradict the table: 40001 is outside it but odd, and 4 is inside
    // it but even. Each result can only come from checkOdd.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 40001), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 4), IVI_ERROR_INVALID_VALUE);
    const std::string id = std::to_string(kLevel), v = std::to_string(vi);
    // The check runs before the write, and the refused 4 has a check line with no write after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"check " + v + " 0 [] " + id + " 40001",
                                               "write " + v + " 0 [] " + id + " 40001",
                                               "check " + v + " 0 [] " + id + " 4"}));
}

TEST_F(IviAttributes, StringReadCallbackDeliversThroughTheEngine) {
    const ViSession vi = session();
    char buffer[64] = "";
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kSource, 0, sizeof buffer, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "from device");
    // The callback was handed VAL_IMMEDIATE, the default given at registration, since nothing has
    // set the attribute before.
    EXPECT_EQ(calls, (std::vector<std::string>{"read " + std::to_string(vi) + " 0 [] " +
                                               std::to_string(kSource) + " VAL_IMMEDIATE"}));
    // Outside a string callback there is nothing to deliver to.
    EXPECT_EQ(Ivi_SetValInStringCallback(vi, kSource, "x"), IVI_ERROR_INVALID_PARAMETER);
}

TEST_F(IviAttributes, StringGetReportsTheSizeItNeeds) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_AddAttributeViString(vi, kSource, "S", "abcdef", 0, nullptr, nullptr),
              VI_SUCCESS);
    // "abcdef" needs 7 bytes with its terminator. A smaller size returns 7 and cuts the text: size
    // 4 leaves "abc", size 1 an empty text, and size 0 writes nothing. Size -1 copies the whole
    // text without a limit.
    struct Case {
        ViInt32 size;
        ViStatus result;
        const char* text;
    } cases[] = {{0, 7, "untouched"}, {1, 7, ""},        {4, 7, "abc"},
                 {7, 0, "abcdef"},    {64, 0, "abcdef"}, {-1, 0, "abcdef"}};
    for (const Case& c : cases) {
        // The buffer is refilled for each case, so that a size that writes nothing can be told
        // from one that writes an empty text.
        char buffer[64] = "untouched";
        EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kSource, 0, c.size, buffer), c.result) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    // A null buffer is accepted only as a question for the size, with size 0. With size 4 it is an
    // invalid parameter.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kSource, 0, 0, nullptr), 7);
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", kSource, 0, 4, nullptr),
              IVI_ERROR_INVALID_PARAMETER);
}

TEST_F(IviAttributes, WithoutCallbacksTheEngineKeepsEveryTypeOfValue) {
    const ViSession vi = open();
    // Its address serves as a pointer value that no default could match.
    int anchor = 0;
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1, "i32", 0, 0, nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt64(vi, 2, "i64", 0, 0, nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViReal64(vi, 3, "r64", 0.0, 0, nullptr, nullptr, nullptr, 0),
              VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViString(vi, 4, "str", "", 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 5, "bool", VI_FALSE, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViSession(vi, 6, "session", 0, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViAddr(vi, 7, "addr", nullptr, 0, nullptr, nullptr), VI_SUCCESS);

    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, -7), VI_SUCCESS);
    // The value needs more than 32 bits; cut to 32 it would read back as 0. The cast comes before
    // the shift because shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(Ivi_SetAttributeViInt64(vi, "", 2, 0, ViInt64(1) << 40), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", 3, 0, 2.5e-9), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", 4, 0, "Dev1/PFI0"), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViBoolean(vi, "", 5, 0, VI_TRUE), VI_SUCCESS);
    // A value with the top bit set shows that the full unsigned range of a session handle
    // survives.
    EXPECT_EQ(Ivi_SetAttributeViSession(vi, "", 6, 0, 0xFFFFFFF0u), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViAddr(vi, "", 7, 0, &anchor), VI_SUCCESS);

    // Each variable starts with something other than the value set above, so a get that succeeds
    // without writing its output is caught below.
    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    char str[32] = "";
    ViBoolean b = 0;
    ViSession s = 0;
    ViAddr a = nullptr;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", 1, 0, &i32), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt64(vi, "", 2, 0, &i64), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", 3, 0, &r64), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", 4, 0, sizeof str, str), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, "", 5, 0, &b), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViSession(vi, "", 6, 0, &s), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViAddr(vi, "", 7, 0, &a), VI_SUCCESS);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, ViInt64(1) << 40);
    EXPECT_EQ(r64, 2.5e-9);
    EXPECT_STREQ(str, "Dev1/PFI0");
    EXPECT_EQ(b, VI_TRUE);
    EXPECT_EQ(s, 0xFFFFFFF0u);
    EXPECT_EQ(a, &anchor);
}

TEST_F(IviAttributes, BooleansAreStoredAsTrueOrFalse) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 1150200, "FLAG", VI_FALSE, 0, VI_NULL, VI_NULL),
              VI_SUCCESS);
    // 2 and 0xFFFF are the interesting cases: both count as true and must read back as exactly
    // VI_TRUE, not as the number given.
    for (ViBoolean set : {ViBoolean{2}, ViBoolean{0xFFFF}, ViBoolean{1}, ViBoolean{0}}) {
        // 7 is neither of the two permitted results, so an output left unwritten fails.
        ViBoolean read = 7;
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, "", 1150200, 0, set), VI_SUCCESS);
        ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, "", 1150200, 0, &read), VI_SUCCESS);
        EXPECT_EQ(read, set ? VI_TRUE : VI_FALSE) << set;
    }
}

TEST_F(IviAttributes, SetMarksTheUserSettingAndResetClearsIt) {
    const ViSession vi = session();
    // With option 4 the value is set but not marked as the user's. The same set with option 0, and
    // the one with option 1 below, leave a mark.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 4, 3), VI_SUCCESS);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", kLevel), VI_FALSE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 3), VI_SUCCESS);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", kLevel), VI_TRUE);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "2", kRange, 1, 5.0), VI_SUCCESS);
    // The mark belongs to one channel: setting "2" leaves "1" unmarked.
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "2", kRange), VI_TRUE);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "1", kRange), VI_FALSE);

    // The session-wide attribute can be reset with a null name; the repeated one must name the
    // channel whose mark is to go.
    EXPECT_EQ(Ivi_ResetAttribute(vi, nullptr, kLevel), VI_SUCCESS);
    EXPECT_EQ(Ivi_ResetAttribute(vi, "2", kRange), VI_SUCCESS);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", kLevel), VI_FALSE);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "2", kRange), VI_FALSE);
    // The default comes back where no read callback answers.
    ASSERT_EQ(Ivi_SetAttrReadCallbackViInt32(vi, kLevel, nullptr), VI_SUCCESS);
    // With readLevel removed, the get has to answer from the engine. It finds the default 1 from
    // session(), not the 3 set above.
    ViInt32 value = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kLevel, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 1);
}

TEST_F(IviAttributes, SetByUserMarkAnswersForEveryNameForm) {
    const ViSession vi = session();
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, 0, 3), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "2", kRange, 0, 5.0), VI_SUCCESS);
    // Only channel "2" was set for kRange, so a row expecting true there either names it or asks
    // about the channels together. Failing names give false here, where a set or get would give an
    // error.
    const struct {
        const char* channel;
        ViAttr id;
        ViBoolean marked;
    } cases[] = {
        // A session-wide attribute has one mark, whatever name is given.
        {nullptr, kLevel, VI_TRUE},
        {"3", kLevel, VI_TRUE},
        {"no such", kLevel, VI_TRUE},
        {"2", kRange, VI_TRUE},
        {"1", kRange, VI_FALSE},
        {IVI_ALL_CHANNELS, kRange, VI_TRUE}, // any channel marked
        // Names that reach no instance answer no.
        {nullptr, kRange, VI_FALSE},
        {"", kRange, VI_FALSE},
        {"9", kRange, VI_FALSE},
        {"2", 1299999, VI_FALSE},
    };
    // Streaming a null char pointer is undefined, so the failure message puts a text in its place.
    for (const auto& c : cases)
        EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, c.channel, c.id), c.marked)
            << (c.channel ? c.channel : "(null)") << " " << c.id;
}

TEST_F(IviAttributes, FlagsAndOptionsGuardReadsAndWrites) {
    const ViSession vi = session();
    IviAttrFlags flags = 0;
    ASSERT_EQ(Ivi_GetAttributeFlags(vi, kLevel, &flags), VI_SUCCESS);
    // The flags read back exactly as registered; the engine adds none of its own to them.
    EXPECT_EQ(flags, kDriverFlags);
    // Each row pairs flags with the options of a call. Not-user-writable refuses option 1 but lets
    // 0 through, hidden refuses both directions for 1 but neither for 4, and not-writable or
    // not-readable refuse even option 0.
    struct Case {
        IviAttrFlags flags;
        ViInt32 options;
        ViStatus set;
        ViStatus get;
    } cases[] = {
        {IVI_VAL_NOT_USER_WRITABLE, 1, IVI_ERROR_ATTR_NOT_WRITABLE, VI_SUCCESS},
        {IVI_VAL_NOT_USER_WRITABLE, 0, VI_SUCCESS, VI_SUCCESS},
        {IVI_VAL_HIDDEN, 1, IVI_ERROR_ATTR_NOT_WRITABLE, IVI_ERROR_ATTR_NOT_READABLE},
        {IVI_VAL_HIDDEN, 4, VI_SUCCESS, VI_SUCCESS},
        {IVI_VAL_NOT_WRITABLE, 0, IVI_ERROR_ATTR_NOT_WRITABLE, VI_SUCCESS},
        {IVI_VAL_NOT_READABLE, 0, VI_SUCCESS, IVI_ERROR_ATTR_NOT_READABLE},
    };
    for (const Case& c : cases) {
        // The new flags replace the old ones. The last row relies on this: its set succeeds
        // although the row before had forbidden writing.
        ASSERT_EQ(Ivi_SetAttributeFlags(vi, kLevel, c.flags), VI_SUCCESS);
        ViInt32 value = 0;
        EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", kLevel, c.options, 3), c.set) << c.flags;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kLevel, c.options, &value), c.get) << c.flags;
    }
}

TEST_F(IviAttributes, RepeatedAttributeNeedsOneOfItsNames) {
    const ViSession vi = session();
    // The channel table holds 0 to 3, so "9" is an unknown name. An empty or null name is a
    // different error: none was given.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "9", kRange, 0, 1.0), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", kRange, 0, 1.0), IVI_ERROR_CHANNEL_NAME_REQUIRED);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, kRange, 0, 1.0),
              IVI_ERROR_CHANNEL_NAME_REQUIRED);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 4242, 0, 1), IVI_ERROR_INVALID_ATTRIBUTE);
    ViReal64 value = 0;
    // Several channels have no single value to return, so the name that works for a set is refused
    // for a get.
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, IVI_ALL_CHANNELS, kRange, 0, &value),
              IVI_ERROR_CHANNEL_NAME_REQUIRED);
    // The refusals happen before any callback, so a wrong name does not touch the device.
    EXPECT_TRUE(calls.empty());

    // A session-wide attribute ignores the channel text, lists included.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0,1", kLevel, 0, 3), VI_SUCCESS);
    // The 3 comes back although "junk" is no channel and the set used a list: both texts reached
    // the same single instance.
    ViInt32 level = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "junk", kLevel, 0, &level), VI_SUCCESS);
    EXPECT_EQ(level, 3);
}

TEST_F(IviAttributes, AllChannelsReachesEveryChannel) {
    const ViSession vi = session();
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, IVI_ALL_CHANNELS, kRange, 0, 2.0), VI_SUCCESS);
    // This has to be an ASSERT, because the loop indexes calls[0] to calls[3].
    ASSERT_EQ(calls.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) {
        const std::string name = std::to_string(ch);
        // The callback gets one channel name per call, in the order of the channel table, and not
        // the name for all channels.
        EXPECT_EQ(calls[static_cast<size_t>(ch)],
                  line("write", vi, 0, name.c_str(), kRange, std::to_string(2.0)));
        EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, name.c_str(), kRange), VI_TRUE);
    }
    EXPECT_EQ(Ivi_ResetAttribute(vi, IVI_ALL_CHANNELS, kRange), VI_SUCCESS);
    // This question is true if even one channel is marked, so false proves that the reset reached
    // them all.
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, IVI_ALL_CHANNELS, kRange), VI_FALSE);
}

TEST_F(IviAttributes, OtherTypeAndExistingIdAreRefused) {
    const ViSession vi = session();
    ViReal64 real = 0;
    ViInt32 integer = 0;
    // Types are not converted, not even from an integer to a real. The caller must use the
    // function of the type the attribute was registered with.
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kLevel, 0, &real), IVI_ERROR_TYPES_DO_NOT_MATCH);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0", kRange, 0, 1), IVI_ERROR_TYPES_DO_NOT_MATCH);
    // The engine's own attributes follow the same rule; this one was not added by the test.
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CACHE, 0, &integer),
              IVI_ERROR_TYPES_DO_NOT_MATCH);
    // The type is checked even when the callback is null, so removing a callback also needs the
    // matching function.
    EXPECT_EQ(Ivi_SetAttrReadCallbackViInt64(vi, kLevel, nullptr), IVI_ERROR_TYPES_DO_NOT_MATCH);

    ViAddr cb = nullptr;
    EXPECT_EQ(Ivi_GetAttrCallback(vi, kLevel, IVI_VAL_INT64, IVI_VAL_READ_CALLBACK, &cb),
              IVI_ERROR_TYPES_DO_NOT_MATCH);
    EXPECT_EQ(Ivi_GetAttrCallback(vi, kLevel, IVI_VAL_INT32, IVI_VAL_READ_CALLBACK, &cb),
              VI_SUCCESS);
    // Callbacks come back as plain addresses, hence the cast. The comparison shows that asking for
    // the read and the write callback returns the right one of the two.
    EXPECT_EQ(cb, reinterpret_cast<ViAddr>(readLevel));
    EXPECT_EQ(Ivi_GetAttrCallback(vi, kLevel, IVI_VAL_INT32, IVI_VAL_WRITE_CALLBACK, &cb),
              VI_SUCCESS);
    EXPECT_EQ(cb, reinterpret_cast<ViAddr>(writeLevel));

    EXPECT_EQ(Ivi_AddAttributeViInt32(vi, kLevel, "again", 0, 0, nullptr, nullptr, nullptr),
              IVI_ERROR_ITEM_ALREADY_EXISTS);
    // The engine's own ids are taken as well, so a driver cannot register over them, even with a
    // matching type.
    EXPECT_EQ(Ivi_AddAttributeViBoolean(vi, IVI_ATTR_CACHE, "again", 0, 0, nullptr, nullptr),
              IVI_ERROR_ITEM_ALREADY_EXISTS);
}

TEST_F(IviAttributes, CachedAttributeCallsTheDeviceOnlyWhenNeeded) {
    const ViSession vi = session();
    // Replacing the flags drops the never-cache one, which would otherwise send each access below
    // to the device.
    ASSERT_EQ(Ivi_SetAttributeFlags(vi, kRange, IVI_VAL_MULTI_CHANNEL), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttrComparePrecision(vi, kRange, 6), VI_SUCCESS);
    ViReal64 value = 0;
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "1", kRange, 0, 1.0), VI_SUCCESS);
    // The values first differ in their eighth digit, so at 6 digits they count as equal and no
    // write follows.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "1", kRange, 0, 1.0000001),
              VI_SUCCESS); // 6 digits equal
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "1", kRange, 0, &value), VI_SUCCESS);
    // The device still has 1.0 here. The get answers from the cache, which took the new value
    // although the write was skipped.
    EXPECT_EQ(value, 1.0000001); // the engine holds the value last set
    EXPECT_EQ(calls.size(), 1u);
    // 1.1 differs in the second digit, so it is written and makes the second call.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "1", kRange, 0, 1.1), VI_SUCCESS);
    EXPECT_EQ(calls.size(), 2u);

    // After this the first get has to read the device, which is call three. It fills the cache
    // again, and the second get adds no call.
    EXPECT_EQ(Ivi_InvalidateAttribute(vi, "1", kRange), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "1", kRange, 0, &value), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "1", kRange, 0, &value), VI_SUCCESS);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(Ivi_InvalidateAllAttributes(vi), VI_SUCCESS);
    // The value equals the one held before, but after the invalidation the engine cannot rely on
    // it and writes again, which is call four.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "1", kRange, 0, 1.1), VI_SUCCESS);
    EXPECT_EQ(calls.size(), 4u);

    // Cache=0 sends every access to the device.
    const ViSession uncached = session("Cache=0");
    calls.clear();
    // The never-cache flag must go here too, or it would hide whether the session option alone
    // turns caching off.
    ASSERT_EQ(Ivi_SetAttributeFlags(uncached, kRange, IVI_VAL_MULTI_CHANNEL), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(uncached, "1", kRange, 0, 1.0), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(uncached, "1", kRange, 0, 1.0), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(uncached, "1", kRange, 0, &value), VI_SUCCESS);
    // Two equal sets and one get make three calls; with caching there would have been one.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(IviAttributes, EnumerationNamesEveryAttribute) {
    const ViSession vi = session();
    ViInt32 count = 0;
    // The engine's own attributes come first and their number is not fixed here, so the test
    // counts back from the end.
    ASSERT_EQ(Ivi_GetNumAttributes(vi, &count), VI_SUCCESS);
    ViAttr ids[3] = {};
    // Positions start at 1, so the last three are count - 2, count - 1 and count.
    for (ViInt32 i = 0; i < 3; ++i)
        ASSERT_EQ(Ivi_GetNthAttribute(vi, count - 2 + i, &ids[i]), VI_SUCCESS);
    EXPECT_EQ(ids[0], kLevel);
    EXPECT_EQ(ids[1], kRange);
    EXPECT_EQ(ids[2], kSource);
    ViAttr none = 0;
    // Both neighbours of the valid range are refused: 0 before the first position and count + 1
    // after the last.
    EXPECT_EQ(Ivi_GetNthAttribute(vi, 0, &none), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_GetNthAttribute(vi, count + 1, &none), IVI_ERROR_INVALID_VALUE);

    char name[8] = "";
    // TARVEX_ATTR_VERTICAL_RANGE has 26 characters, and the terminator makes 27. Size 0 with a
    // null buffer only asks for this number.
    EXPECT_EQ(Ivi_GetAttributeName(vi, kRange, 0, nullptr), 27);
    // Eight bytes take the first 7 characters and a terminator. The return value is still the full
    // size, so a caller can see that the name was cut.
    EXPECT_EQ(Ivi_GetAttributeName(vi, kRange, sizeof name, name), 27);
    EXPECT_STREQ(name, "TARVEX_");

    ViConstString repCap = nullptr;
    EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, kRange, &repCap), VI_SUCCESS);
    EXPECT_STREQ(repCap, "Channel");
    // A session-wide attribute answers with an empty text, so the call succeeds and the pointer
    // can be read as a string.
    EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, kLevel, &repCap), VI_SUCCESS);
    EXPECT_STREQ(repCap, "");
    // An unknown id is a plain no here, where a set on the same id gives an error.
    EXPECT_EQ(Ivi_AttributeIsAvailable(vi, 4242), VI_FALSE);
}

} // namespace
} // namespace ivitest
