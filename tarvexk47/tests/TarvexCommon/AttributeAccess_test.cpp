// Attribute access of the generic driver over channel and stream lists, the
// reads with options, channel names, and the error, revision, calibrate and
// simulation entries, against the engine stand-in with channels "0" and "1"
// of device "Dev1" and streams "s0" and "s1".
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "common/PluginTest.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

using plugintest::Status;

// Status codes are written as unsigned hex, and those from 0x80000000 up do not fit a signed
// 32-bit literal. The cast turns them negative, which is what marks an error: 0xBFFA0010 becomes
// -1074135024. A code such as 0x3FFC0104 stays positive and is a warning.
constexpr ViStatus code(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

constexpr ViAttr kChannelReal = 1150901;
constexpr ViAttr kChannelInt = 1150902;
constexpr ViAttr kChannelString = 1150903;
constexpr ViAttr kSessionInt = 1150904;
constexpr ViAttr kStreamInt = 1150905;
// The only id whose value lives in the handler instead of the engine: it is registered with the
// read and write callbacks that forward to DeviceValues.
constexpr ViAttr kDeviceInt64 = 1150906;
constexpr ViAttr kEngineReal = 1150907;
constexpr ViAttr kEngineInt = 1150908;
constexpr ViAttr kChannelBool = 1150909;

// The session's attribute handler: a 64-bit device value.
class DeviceValues final : public tarvexcommon::AttributeHandlerInterface {
public:
    ViInt64 int64 = 0;
    // No test passes -1 as an option, so any other value here shows that a read with options
    // really reached the handler.
    ViInt32 lastOptions = -1;

    // The methods that only return 0 leave their output arguments untouched. A test that reads
    // through one of them gets back whatever it put into the variable beforehand.
    ViStatus setAttributeViBoolean(ViConstString, ViAttr, ViBoolean) override { return 0; }
    ViStatus getAttributeViBoolean(ViConstString, ViAttr, ViBoolean*) override { return 0; }
    ViStatus setAttributeViInt32(ViConstString, ViAttr, ViInt32) override { return 0; }
    ViStatus getAttributeViInt32(ViConstString, ViAttr, ViInt32*) override { return 0; }
    ViStatus setAttributeViInt64(ViConstString, ViAttr, ViInt64 value) override {
        int64 = value;
        return 0;
    }
    ViStatus getAttributeViInt64(ViConstString, ViAttr, ViInt64* value) override {
        *value = int64;
        return 0;
    }
    ViStatus setAttributeViReal64(ViConstString, ViAttr, ViReal64) override { return 0; }
    ViStatus getAttributeViReal64(ViConstString, ViAttr, ViReal64*) override { return 0; }
    ViStatus setAttributeViString(ViConstString, ViAttr, ViConstString) override { return 0; }
    // Succeeds without calling the store callback, so no string ever reaches the caller from this
    // handler.
    ViStatus getAttributeViString(ViConstString, ViAttr,
                                  tarvexcommon::StringStoreCallback) override {
        return 0;
    }
    ViStatus getAttributeViSession(ViConstString, ViAttr, ViSession*) override { return 0; }
    ViStatus resetAttribute(ViConstString, ViAttr) override { return 0; }
    ViStatus getAttributeWithOptionsViInt32(ViConstString, ViAttr, ViInt32, ViInt32*) override {
        return 0;
    }
    // Returns the same number for every option and only notes which option came. Tests can
    // therefore check that the option is passed on, separately from the value.
    ViStatus getAttributeWithOptionsViInt64(ViConstString, ViAttr, ViInt32 options,
                                            ViInt64* value) override {
        lastOptions = options;
        *value = int64;
        return 0;
    }
    ViStatus getAttributeWithOptionsViReal64(ViConstString, ViAttr, ViInt32, ViReal64*) override {
        return 0;
    }
    ViStatus getAttributeWithOptionsViString(ViConstString, ViAttr, ViInt32, ViInt32, ViChar[],
                                             tarvexcommon::StringStoreCallback) override {
        return 0;
    }
    ViStatus getAttributeWithOptionsViBoolean(ViConstString, ViAttr, ViInt32,
                                              ViBoolean*) override {
        return 0;
    }
    ViStatus peekDesired(ViConstString, ViAttr, ViInt32*) override { return 0; }
    ViStatus peekDesired(ViConstString, ViAttr, ViInt64* value) override {
        *value = int64;
        return 0;
    }
    ViStatus peekDesired(ViConstString, ViAttr, ViReal64*) override { return 0; }
    ViStatus peekDesired(ViConstString, ViAttr, ViBoolean*) override { return 0; }
    ViStatus open(ViSession, ViConstString, ViConstString, ViConstString,
                  ViConstString) override {
        return 0;
    }
    ViStatus abort() override { return 0; }
    ViStatus reopen() override { return 0; }
    ViStatus reopenWithDownload() override { return 0; }
    ViStatus close() override { return 0; }
    ViStatus commit() override { return 0; }
    ViStatus uncommit() override { return 0; }
    ViStatus initiate() override { return 0; }
    ViStatus acquisitionStatus(ViInt32*) override { return 0; }
    ViStatus getSessionState(ViInt32*) override { return 0; }
    ViStatus sendSoftwareTriggerEdge(ViInt32) override { return 0; }
    ViStatus writeCableSenseSignalEnable(ViBoolean) override { return 0; }
    ViStatus getStartTimestampInformation(ViUInt32*, ViUInt32*, ViUInt32*, ViUInt32*,
                                          ViReal64*) override {
        return 0;
    }
    ViStatus getAttributeWithOptionsViSession(ViConstString, ViAttr, ViInt32,
                                              ViSession*) override {
        return 0;
    }
    ViStatus fetch(ViConstString, ViInt32, ViInt32, void* const[], void*, ViReal64) override {
        return 0;
    }
};

// Joins an engine session, the handler for the device value and the family object under test.
// Tests write through object and check through the engine, or the other way round, so that one
// side never confirms itself. The fixture owns both parsers, and object holds plain pointers to
// them.
class AttributeAccessTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        vi = openSession(0);
        // The tables come first, because the repeated attributes and the two parsers below refer
        // to the channel and stream names in them.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "s0,s1"), VI_SUCCESS);
        // Only the Channel attributes get this flag. The stream attribute is registered with 0,
        // and this difference decides which parser splits its name list.
        constexpr IviAttrFlags kPerChannel = IVI_VAL_MULTI_CHANNEL;
        ASSERT_EQ(Ivi_AddRepeatedAttributeViReal64(vi, "Channel", kChannelReal, "REAL", 0.0,
                                                   kPerChannel, VI_NULL, VI_NULL, VI_NULL, 0),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViInt32(vi, "Channel", kChannelInt, "INT", 0,
                                                  kPerChannel, VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViString(vi, "Channel", kChannelString, "STRING", "",
                                                   kPerChannel, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViBoolean(vi, "Channel", kChannelBool, "BOOL", VI_FALSE,
                                                    kPerChannel, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kSessionInt, "SESSION_INT", 0, 0, VI_NULL, VI_NULL,
                                          VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViInt32(vi, "P2PStreams", kStreamInt, "STREAM_INT", 0,
                                                  0, VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        // IVI_VAL_NEVER_CACHE makes each read call the callback. With caching, a change to
        // device.int64 or a change of handler could stay unseen.
        ASSERT_EQ(Ivi_AddAttributeViInt64(vi, kDeviceInt64, "DEVICE_INT64", 0,
                                          IVI_VAL_NEVER_CACHE, tarvexsdi::readCallbackViInt64,
                                          tarvexsdi::writeCallbackViInt64, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViReal64(vi, kEngineReal, "ENGINE_REAL", 1.5, 0, VI_NULL,
                                           VI_NULL, VI_NULL, 0),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kEngineInt, "ENGINE_INT", 3, 0, VI_NULL, VI_NULL,
                                          VI_NULL),
                  VI_SUCCESS);
        // The callbacks find the handler through the session, so this must happen before the first
        // access to kDeviceInt64. The session keeps only the pointer, and device lives as long as
        // the fixture.
        ASSERT_EQ(tarvexsdi::registerAttributeHandler(vi, &device), VI_SUCCESS);

        // One status collects the result of both constructors, so the single check after them
        // covers both parsers.
        Status status;
        channels = std::make_unique<tarvexcommon::tScopeChannelParser>(vi, "Dev1", status.get());
        streams = std::make_unique<tarvexcommon::tP2PStreamListParser>(vi, 2, "Dev1", status.get());
        ASSERT_EQ(status.code(), 0);
        object.channelParser = channels.get();
        object.p2pStreamParser = streams.get();
    }

    // Reads straight from the engine and so bypasses the object under test. Any type other than
    // ViReal64 takes the Int32 branch. Warnings pass, since only negative codes are errors.
    template <class T> T channelValue(ViAttr id, const char* channel) {
        T value{};
        if constexpr (std::is_same_v<T, ViReal64>)
            EXPECT_GE(Ivi_GetAttributeViReal64(vi, channel, id, 0, &value), 0);
        else
            EXPECT_GE(Ivi_GetAttributeViInt32(vi, channel, id, 0, &value), 0);
        return value;
    }

    // Counts the log lines that begin with the function's name. The added parenthesis keeps a name
    // from also matching longer names that start with it.
    std::size_t logged(const std::string& function) {
        std::size_t n = 0;
        for (const std::string& line : log())
            n += line.rfind(function + "(", 0) == 0;
        return n;
    }

    ViSession vi = 0;
    DeviceValues device;
    RecordingFamily object;
    std::unique_ptr<tarvexcommon::tRepCapParser> channels;
    std::unique_ptr<tarvexcommon::tRepCapParser> streams;
};

TEST_F(AttributeAccessTest, SetOverAListWritesEveryName) {
    EXPECT_EQ(object.setAttributeViReal64(vi, "0,1", kChannelReal, 2.5), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViReal64>(kChannelReal, "0"), 2.5);
    EXPECT_EQ(channelValue<ViReal64>(kChannelReal, "1"), 2.5);

    // An empty list stands for every channel.
    EXPECT_EQ(object.setAttributeViReal64(vi, "", kChannelReal, 3.5), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViReal64>(kChannelReal, "0"), 3.5);
    EXPECT_EQ(channelValue<ViReal64>(kChannelReal, "1"), 3.5);

    // A stream attribute without the per-channel flag goes through the stream list.
    EXPECT_EQ(object.setAttributeViInt32(vi, "s1, s0", kStreamInt, 9), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViInt32>(kStreamInt, "s0"), 9);
    EXPECT_EQ(channelValue<ViInt32>(kStreamInt, "s1"), 9);

    // The device prefix stands once, before the first name, and the list is still accepted for
    // channels "0" and "1".
    EXPECT_EQ(object.checkAttributeViInt32(vi, "Dev1/0,1", kChannelInt, 4), VI_SUCCESS);
    // Channel "2" does not exist, so the whole call fails. Whether "0" was written before the
    // refusal is not settled here.
    EXPECT_EQ(object.setAttributeViInt32(vi, "0,2", kChannelInt, 4), code(0xBFFA0020));
}

TEST_F(AttributeAccessTest, SessionWideAttributeTakesTheTextAsItCame) {
    ivi_standin_clearLog();
    ViInt32 value = 0;
    EXPECT_EQ(object.getAttributeViInt32(vi, "0,1", kSessionInt, &value), VI_SUCCESS);
    // A list that was split would give two engine calls. One call containing the text "0,1" shows
    // that an attribute without a repeated capability never passes through a parser.
    EXPECT_EQ(logged("Ivi_GetAttributeViInt32"), 1u);
    const std::vector<std::string> lines = log();
    EXPECT_NE(lines.back().find("\"0,1\""), std::string::npos) << lines.back();
}

TEST_F(AttributeAccessTest, GetOverAListNeedsOneValue) {
    const ViReal64 nan = std::numeric_limits<ViReal64>::quiet_NaN();
    // Each row prepares both channels and reads them as one list. The get functions fold the value
    // check into the status: a successful read with a wrong value returns -1, which equals no
    // expected code.
    const struct {
        const char* what;
        std::function<void(ViSession)> set; // channel "0", then "1"
        std::function<ViStatus(RecordingFamily&, ViSession)> get;
        ViStatus expected;
    } cases[] = {
        {"Int32 equal",
         [](ViSession s) {
             Ivi_SetAttributeViInt32(s, "0", kChannelInt, 0, 4);
             Ivi_SetAttributeViInt32(s, "1", kChannelInt, 0, 4);
         },
         [](RecordingFamily& o, ViSession s) {
             ViInt32 v = 0;
             const ViStatus st = o.getAttributeViInt32(s, "0,1", kChannelInt, &v);
             return st == VI_SUCCESS && v != 4 ? -1 : st;
         },
         VI_SUCCESS},
        {"Int32 different",
         [](ViSession s) {
             Ivi_SetAttributeViInt32(s, "0", kChannelInt, 0, 4);
             Ivi_SetAttributeViInt32(s, "1", kChannelInt, 0, 5);
         },
         [](RecordingFamily& o, ViSession s) {
             ViInt32 v = 0;
             return o.getAttributeViInt32(s, "0,1", kChannelInt, &v);
         },
         code(0xBFFA4028)},
        {"Boolean different",
         [](ViSession s) { Ivi_SetAttributeViBoolean(s, "1", kChannelBool, 0, VI_TRUE); },
         [](RecordingFamily& o, ViSession s) {
             ViBoolean v = 0;
             return o.getAttributeViBoolean(s, "0,1", kChannelBool, &v);
         },
         code(0xBFFA4028)},
        {"Real64 NaN",
         [nan](ViSession s) {
             // NaN is unequal to itself, so two channels that both hold NaN do not count as having
             // one value and the read fails.
             Ivi_SetAttributeViReal64(s, "0", kChannelReal, 0, nan);
             Ivi_SetAttributeViReal64(s, "1", kChannelReal, 0, nan);
         },
         [](RecordingFamily& o, ViSession s) {
             ViReal64 v = 0;
             return o.getAttributeViReal64(s, "0,1", kChannelReal, &v);
         },
         code(0xBFFA4028)},
        {"String equal",
         [](ViSession s) {
             Ivi_SetAttributeViString(s, "0", kChannelString, 0, "AB");
             Ivi_SetAttributeViString(s, "1", kChannelString, 0, "AB");
         },
         [](RecordingFamily& o, ViSession s) {
             char v[8] = "";
             const ViStatus st = o.getAttributeViString(s, "0,1", kChannelString, 8, v);
             return st == VI_SUCCESS && std::strcmp(v, "AB") != 0 ? -1 : st;
         },
         VI_SUCCESS},
        // A later value that begins with the earlier one is another value.
        {"String prefix",
         [](ViSession s) {
             Ivi_SetAttributeViString(s, "0", kChannelString, 0, "A");
             Ivi_SetAttributeViString(s, "1", kChannelString, 0, "AB");
         },
         [](RecordingFamily& o, ViSession s) {
             char v[8] = "";
             return o.getAttributeViString(s, "0,1", kChannelString, 8, v);
         },
         code(0xBFFA4028)},
        // Values that differ only beyond the caller's buffer differ too.
        {"String cut by the buffer",
         [](ViSession s) {
             Ivi_SetAttributeViString(s, "0", kChannelString, 0, "ABC");
             Ivi_SetAttributeViString(s, "1", kChannelString, 0, "ABD");
         },
         [](RecordingFamily& o, ViSession s) {
             // Three characters hold "AB" and the terminator, so "ABC" and "ABD" look alike once
             // copied here. The comparison has to use the full strings.
             char v[3] = "";
             return o.getAttributeViString(s, "0,1", kChannelString, 3, v);
         },
         code(0xBFFA4028)},
    };
    for (const auto& c : cases) {
        c.set(vi);
        EXPECT_EQ(c.get(object, vi), c.expected) << c.what;
        // A failure must also be recorded in the session, and a success must leave no record
        // behind.
        EXPECT_EQ(errorInfo(vi).primary, c.expected < 0 ? c.expected : 0) << c.what;
        // Empties the error record. Otherwise a row that succeeds after a failing one, such as the
        // equal strings after NaN, would find the old error.
        takeError(vi);
    }
}

TEST_F(AttributeAccessTest, NullStringBufferWithASizeIsRefused) {
    // A null buffer goes with size 0 only. The refusal also sets a secondary code and an
    // elaboration, which tell the user which of the arguments is at fault.
    EXPECT_EQ(object.getAttributeViString(vi, "0", kChannelString, 4, nullptr), code(0xBFFA000F));
    const ErrorInfo info = errorInfo(vi);
    EXPECT_EQ(info.secondary, code(0xBFFC0005));
    EXPECT_EQ(info.elaboration, "The buffer is a null pointer while the buffer size is not zero.");
}

TEST_F(AttributeAccessTest, ReadsWithOptions) {
    ViInt32 value = 77;
    // 2 to the power 31 is 2147483648, one more than the largest ViInt32. The read has to be
    // refused instead of wrapping to a negative number, and the caller's 77 stays as it was.
    device.int64 = std::int64_t{1} << 31;
    EXPECT_EQ(object.getAttributeWithOptionsViInt32(vi, "", kDeviceInt64, 1, &value),
              code(0xBFFA0010));
    EXPECT_EQ(value, 77);
    // The option arrived at the handler, so the range is checked on the value that came back and
    // not before the read.
    EXPECT_EQ(device.lastOptions, 1);
    EXPECT_EQ(errorInfo(vi).primary, code(0xBFFA0010));
    takeError(vi);

    device.int64 = 5;
    EXPECT_EQ(object.getAttributeWithOptionsViInt32(vi, "", kDeviceInt64, 1, &value), VI_SUCCESS);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(errorInfo(vi).primary, 0);

    ViInt64 wide = 0;
    // A negative number passes unchanged through the 64-bit read, where no narrowing takes place.
    device.int64 = -7;
    EXPECT_EQ(object.getAttributeWithOptionsViInt64(vi, "", kDeviceInt64, 2, &wide), VI_SUCCESS);
    EXPECT_EQ(wide, -7);
    EXPECT_EQ(device.lastOptions, 2);

    // Attributes the engine serves alone have no other view of their value.
    ViReal64 real = 0;
    EXPECT_EQ(object.getAttributeWithOptionsViReal64(vi, "", kEngineReal, 2, &real),
              code(0xBFFA0010));
    // The Real64 read returns the refusal without recording it in the session, whereas the Int32
    // read below does record it. Callers that look at the session's error see this difference.
    EXPECT_EQ(errorInfo(vi).primary, 0);
    // Option 1 is served from the engine and gives the registered 1.5, so only option 2 is out of
    // reach for such attributes.
    EXPECT_EQ(object.getAttributeWithOptionsViReal64(vi, "", kEngineReal, 1, &real), VI_SUCCESS);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(object.getAttributeWithOptionsViInt32(vi, "", kEngineInt, 2, &value),
              code(0xBFFA0010));
    EXPECT_EQ(errorInfo(vi).primary, code(0xBFFA0010));
    takeError(vi);
    EXPECT_EQ(object.getAttributeWithOptionsViInt32(vi, "", kEngineInt, 1, &value), VI_SUCCESS);
    EXPECT_EQ(value, 3);
    ViSession session = 0;
    EXPECT_EQ(object.getAttributeWithOptionsViSession(vi, "", kEngineInt, 2, &session),
              code(0xBFFA0010));
}

TEST_F(AttributeAccessTest, ChannelNameBySizeAndIndex) {
    // Indices start at 1 here, so index 2 names channel "1" and index 3 is out of range. Size 0
    // leaves the buffer alone and returns the needed size, 2 for "0" and its terminator. Size 1
    // has room for the terminator only and also returns 2. Size -1 copies without a limit.
    const struct {
        ViInt32 index;
        ViInt32 size;
        ViStatus result;
        const char* name;
    } cases[] = {
        {1, 0, 2, "#"},  {1, 1, 2, ""},         {2, 2, VI_SUCCESS, "1"},
        {2, -1, 0, "1"}, {3, 4, code(0xBFFA0051), ""},
    };
    for (const auto& c : cases) {
        // The mark tells an untouched buffer from an emptied one: size 0 leaves "#", while size 1
        // and the bad index write an empty string.
        char name[4] = "#";
        EXPECT_EQ(object.getChannelName(vi, c.index, c.size, name), c.result)
            << c.index << " " << c.size;
        EXPECT_STREQ(name, c.name) << c.index << " " << c.size;
    }
    EXPECT_EQ(object.getChannelName(vi, 1, 4, nullptr), code(0xBFFA000F));
}

TEST_F(AttributeAccessTest, ChannelNamesFromAnIndexList) {
    // Indices start at 0 here, unlike in getChannelName, and the order of the list is kept. "0-1"
    // expands to "0,1", which needs 4 characters with the terminator; size 2 gets "0" and the
    // answer 4. The bound 4000000000 exceeds a signed 32-bit number and must be reported as out of
    // range, not wrapped. Errors leave the buffer untouched.
    const struct {
        const char* indices;
        ViInt32 size;
        ViStatus result;
        const char* names;
    } cases[] = {
        {"1,0", 8, VI_SUCCESS, "1,0"},
        {"0-1", 2, 4, "0"},
        {"0-1", 0, 4, "#"},
        {"0-4000000000", 8, code(0xBFFA0051), "#"},
        {"", 8, code(0xBFFA003D), "#"},
    };
    for (const auto& c : cases) {
        char names[8] = "#";
        EXPECT_EQ(object.getChannelNameFromString(vi, c.indices, c.size, names), c.result)
            << c.indices << " " << c.size;
        EXPECT_STREQ(names, c.names) << c.indices;
    }
    char names[8];
    EXPECT_EQ(object.getChannelNameFromString(vi, nullptr, 8, names), code(0xBFFA000F));
    // A negative size is an error here, although getChannelName takes -1 to mean no limit.
    EXPECT_EQ(object.getChannelNameFromString(vi, "0", -1, names), code(0xBFFA000F));
    EXPECT_EQ(object.getChannelNameFromString(vi, "0", 8, nullptr), code(0xBFFA000F));
}

TEST_F(AttributeAccessTest, NumberOfChannelsInAList) {
    ViInt32 count = 0;
    EXPECT_EQ(object.parseNumberOfChannels(vi, "1", &count), VI_SUCCESS);
    EXPECT_EQ(count, 1);
    // A null list stands for every channel, so the count is that of the channel table.
    EXPECT_EQ(object.parseNumberOfChannels(vi, nullptr, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(object.parseNumberOfChannels(vi, "5", &count), code(0xBFFA0020));
}

TEST_F(AttributeAccessTest, ErrorQueryAnswersThatTheQueueIsNotRead) {
    // Starts at -1 so that the 0 below is known to come from the call.
    ViInt32 error = -1;
    char message[256] = "";
    // The code is positive, so a caller that tests for negative codes goes on and finds error 0
    // with an explanatory message.
    EXPECT_EQ(object.errorQuery(vi, &error, message), code(0x3FFC0104));
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(message, "Reading the error queue of the instrument is not supported.");
    EXPECT_EQ(object.errorQuery(vi, nullptr, message), code(0xBFFA000F));
    // The lock must be released on the refused call too, not only on the path that fills the
    // message.
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(AttributeAccessTest, RevisionQuery) {
    char driver[256] = "";
    char instrument[256] = "";
    // The first of these two attributes ends up in the driver text and the second in the
    // instrument text. Different values show that they are not swapped.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, 1050551, 0, "1.2"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, 1050510, 0, "fw 7"), VI_SUCCESS);
    EXPECT_EQ(object.revisionQuery(vi, driver, instrument), VI_SUCCESS);
    EXPECT_STREQ(driver, "1.2");
    EXPECT_STREQ(instrument, "fw 7");

    ivi_standin_clearLog();
    EXPECT_EQ(object.revisionQuery(vi, driver, nullptr), code(0xBFFA000F));
    // Both pointers are checked before anything is read, so a refused call causes no engine access
    // at all.
    EXPECT_EQ(logged("Ivi_GetAttributeViString"), 0u);

    // 300 characters do not fit the 256 the caller provides. The answer is an error, not a
    // shortened revision.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, 1050551, 0, std::string(300, 'x').c_str()),
              VI_SUCCESS);
    EXPECT_EQ(object.revisionQuery(vi, driver, instrument), code(0xBFFA0059));
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(AttributeAccessTest, ResetOfAnAttributeWithoutObjectFails) {
    // SetUp registered kChannelInt with the engine only. A reset goes through the attribute
    // object, and without one it fails even though the engine knows the id.
    EXPECT_EQ(object.resetAttribute(vi, "0", kChannelInt), code(0xBFFA000C));
    EXPECT_EQ(errorInfo(vi).primary, code(0xBFFA000C));
    // Resetting everything visits the attribute objects, so with none added it succeeds and does
    // nothing, even when forced.
    EXPECT_EQ(object.resetAllAttributes(vi, VI_TRUE), VI_SUCCESS);
}

TEST_F(AttributeAccessTest, ResetsExportAndImportGoThroughTheAttributeObjects) {
    constexpr ViAttr kObjectInt = 1150910;
    auto* attribute = new tarvexcommon::tAPIAttributeI32(vi, kObjectInt, "Channel");
    // The object is handed over and the test never deletes it. The raw pointer is used afterwards
    // only to register the attribute with the engine.
    ASSERT_EQ(object.addAttributeObject(vi, attribute), VI_SUCCESS);
    ASSERT_EQ(attribute->add("OBJECT_INT", nullptr, nullptr, nullptr), VI_SUCCESS);

    ASSERT_EQ(object.setAttributeViInt32(vi, "0,1", kObjectInt, 5), VI_SUCCESS);
    EXPECT_EQ(object.resetAttribute(vi, "1", kObjectInt), VI_SUCCESS);
    // The reset of channel "1" leaves channel "0" at 5. The null channel further down then resets
    // the instances that remain.
    EXPECT_EQ(channelValue<ViInt32>(kObjectInt, "0"), 5);
    EXPECT_EQ(channelValue<ViInt32>(kObjectInt, "1"), 0);
    EXPECT_EQ(object.resetAttribute(vi, nullptr, kObjectInt), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViInt32>(kObjectInt, "0"), 0);

    ASSERT_EQ(object.setAttributeViInt32(vi, "1", kObjectInt, 3), VI_SUCCESS);
    EXPECT_EQ(object.exportAttributes(vi), VI_SUCCESS);
    // 9 replaces the exported 3, so finding 3 after the import proves that the value was restored
    // and did not merely survive.
    ASSERT_EQ(object.setAttributeViInt32(vi, "1", kObjectInt, 9), VI_SUCCESS);
    EXPECT_EQ(object.importAttributes(vi), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViInt32>(kObjectInt, "1"), 3);

    // VI_FALSE asks for no forced reset, and the value of channel "1" still goes back to 0.
    EXPECT_EQ(object.resetAllAttributes(vi, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(channelValue<ViInt32>(kObjectInt, "1"), 0);
}

TEST_F(AttributeAccessTest, InterleaveFactor) {
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 1150072, "INTERLEAVED", VI_FALSE, 0, VI_NULL, VI_NULL),
              VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 1150311, "INTERLEAVED_IQ", VI_FALSE, 0, VI_NULL,
                                        VI_NULL),
              VI_SUCCESS);
    // The first attribute doubles the factor even for kind 1000. The second doubles it for kind 8
    // but not for 1000 or 0, so there the data type has a say. Both attributes set together is a
    // case this table does not cover.
    const struct {
        ViBoolean interleaved;
        ViBoolean iq;
        FetchDataType kind;
        ViInt32 factor;
    } cases[] = {
        {VI_FALSE, VI_FALSE, 1, 1}, {VI_TRUE, VI_FALSE, 1000, 2}, {VI_FALSE, VI_TRUE, 8, 2},
        {VI_FALSE, VI_TRUE, 1000, 1}, {VI_FALSE, VI_TRUE, 0, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, 1150072, 0, c.interleaved), VI_SUCCESS);
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, 1150311, 0, c.iq), VI_SUCCESS);
        ViInt32 factor = 0;
        EXPECT_EQ(object.getInterleaveFactor(vi, c.kind, &factor), VI_SUCCESS);
        EXPECT_EQ(factor, c.factor) << c.interleaved << c.iq << " " << c.kind;
    }
}

TEST_F(AttributeAccessTest, CalibrateRefusesOptionOneAndNeedsTheFamily) {
    // Option 1 is refused with a code of its own. Option 0 gets as far as the family's
    // calibration, which this family does not provide, hence the different code.
    EXPECT_EQ(object.calibrate(vi, "0", 1), code(0xBFFA0010));
    EXPECT_EQ(object.calibrate(vi, "0", 0), code(0xBFFA0011));
    // Neither failure may go on to the reset that follows a calibration, so no recorded call may
    // begin with "reset(".
    for (const std::string& call : object.calls)
        EXPECT_NE(call.rfind("reset(", 0), 0u) << call;
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

// A family that calibrates: its warning is the result, and reset follows.
class CalibratingFamily : public RecordingFamily {
public:
    // The call is recorded before the prepared answer is returned, so a failing calibration
    // appears in calls as well.
    ViStatus calSelfCalibrate(ViSession vi, ViConstString channelList, ViInt32 option) override {
        calls.push_back("calSelfCalibrate(" + std::to_string(vi) + ", \"" + channelList + "\", " +
                        std::to_string(option) + ")");
        return results["calSelfCalibrate"];
    }
};

TEST_F(AttributeAccessTest, CalibrateRunsTheFamilysCalibrationThenReset) {
    CalibratingFamily family;
    family.results["calSelfCalibrate"] = 0x3FFA0001;
    // The warning is positive, so the reset still runs, and its success does not replace the
    // warning in the result. The session records the warning too.
    EXPECT_EQ(family.calibrate(vi, "0,1", 0), 0x3FFA0001);
    EXPECT_EQ(family.calls,
              (std::vector<std::string>{"calSelfCalibrate(" + std::to_string(vi) + ", \"0,1\", 0)",
                                        "reset(" + std::to_string(vi) + ")"}));
    EXPECT_EQ(errorInfo(vi).primary, 0x3FFA0001);

    family.calls.clear();
    family.results["calSelfCalibrate"] = code(0xBFFA4001);
    EXPECT_EQ(family.calibrate(vi, "0", 0), code(0xBFFA4001));
    // An error ends the calibration before the reset: the one recorded call is the calibration
    // itself.
    EXPECT_EQ(family.calls.size(), 1u);
}

TEST_F(AttributeAccessTest, SimulationStateCannotChange) {
    const ViSession simulated = openSession(0);
    // Puts this session into simulation directly in the engine, so the check compares each request
    // with a stored VI_TRUE here and with the untouched value of vi in the other rows.
    ASSERT_EQ(Ivi_SetAttributeViBoolean(simulated, VI_NULL, 1050005, 0, VI_TRUE), VI_SUCCESS);
    const struct {
        ViSession session;
        ViBoolean value;
        ViStatus result;
        const char* elaboration;
    } cases[] = {
        {simulated, VI_FALSE, code(0xBFFA0062),
         "Simulation cannot be switched off after the session was initialised."},
        {simulated, VI_TRUE, VI_SUCCESS, ""},
        {vi, VI_TRUE, code(0xBFFA0062),
         "Simulation cannot be switched on after the session was initialised."},
        {vi, VI_FALSE, VI_SUCCESS, ""},
    };
    // Asking for the state the session already has is accepted and leaves no elaboration. A change
    // is refused in both directions, each with its own text.
    for (const auto& c : cases) {
        EXPECT_EQ(tarvexcommon::checkSimulateUnchanged(c.session, "", 1050005, c.value), c.result);
        EXPECT_EQ(errorInfo(c.session).elaboration, c.elaboration);
        takeError(c.session);
    }
}

TEST_F(AttributeAccessTest, AKnownHandlerServesItsOwnSessionWhileItsScopeLasts) {
    DeviceValues known;
    known.int64 = 7;
    // The two handlers hold different numbers, so the value read tells which one answered: 7 for
    // the known handler, 3 for the registered one.
    device.int64 = 3;
    // Reads through the engine, so the value comes by way of the read callback and its choice of
    // handler.
    const auto read = [&] {
        ViInt64 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, kDeviceInt64, 0, &value), VI_SUCCESS);
        return value;
    };
    {
        tarvexsdi::KnownAttributeHandler scope(vi, &known);
        EXPECT_EQ(read(), 7);
        {
            // Another session's scope: this session's handler is looked up.
            tarvexsdi::KnownAttributeHandler other(vi + 1, &known);
            EXPECT_EQ(read(), 3);
        }
        EXPECT_EQ(read(), 7);
    }
    EXPECT_EQ(read(), 3);
}

TEST_F(AttributeAccessTest, CallbacksWithoutHandlerFail) {
    // Clears the pointer under which the session keeps its handler and so undoes the registration
    // from SetUp.
    ASSERT_EQ(Ivi_SetAttributeViAddr(vi, VI_NULL, tarvexsdi::TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR, 0,
                                     VI_NULL),
              VI_SUCCESS);
    ViInt64 value = 0;
    // The callback is called directly, without the engine in between. It has to notice the null
    // handler, return an error and record it in the session, as there is no object to forward to.
    EXPECT_EQ(tarvexsdi::readCallbackViInt64(vi, 0, "", kDeviceInt64, &value), code(0xBFFA4001));
    EXPECT_EQ(errorInfo(vi).primary, code(0xBFFA4001));
}

} // namespace
} // namespace tarvextest
