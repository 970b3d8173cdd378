// The device bridge over a fake of the device library: one device call per
// operation, the string conversions, the opens, the closes and the pointer
// arrays of a fetch.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/DeviceBridge.h"
#include "TarvexSDI/FakeDevice.h"
#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/TestPaths.h"

namespace tarvextest {
namespace {

using plugintest::Status;

// The cast turns the unsigned literals of this suite into the signed status the bridge returns.
// 0xBFFA0010 becomes -1074135024, so these codes compare as negative errors.
constexpr ViStatus bridgeCode(std::uint32_t bits) { return static_cast<ViStatus>(bits); }
constexpr ViAttr kAttribute = 1150901;

// Each test gets its own fake, a table of functions taken from that fake, and a bridge built on
// the table. The fake logs every device call as text in device.calls, and most checks compare that
// log whole, so an extra call or a changed order fails them too.
class DeviceBridgeTest : public plugintest::PluginTest {
protected:
    // The bridge is built on the member api, and some tests replace an entry of it later. They
    // count on the bridge looking the function up in this table when it calls, so api must stay
    // where it is while the bridge lives.
    void SetUp() override {
        PluginTest::SetUp();
        api = device.api();
        bridge = std::make_unique<tarvexsdi::tSDI>(api);
    }
    // The bridge goes first, while the fake and the base fixture's sessions are still there for
    // whatever its destructor has to close.
    void TearDown() override {
        bridge.reset();
        PluginTest::TearDown();
    }

    // A session with the product code and the given option string.
    ViSession openWith(const char* options) {
        // The checks here are EXPECTs, so a failed step is reported but the session is still
        // returned and the test goes on with it.
        ViSession s = 0;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", options, &s), VI_SUCCESS);
        EXPECT_EQ(Ivi_AddAttributeViInt32(s, 1199999, "SECM_ATTR_LANGUAGE", 0, 0x18, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        // 0x7C47 is 31815, the number that ends the open calls in the expected logs. The bridge
        // takes it from this attribute, as no caller passes it to open.
        EXPECT_EQ(Ivi_AddAttributeViInt32(s, tarvexsdi::TARVEX_ATTR_PRODUCT_CODE, "PRODUCT", 0x7C47,
                                          IVI_VAL_HIDDEN, VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        return s;
    }
    // The empty default serves simulated opens, whose device call has no bitfile argument. The
    // three names are fixed because the expected logs spell them out; Dev1 shows up in the real
    // open only.
    ViStatus openBridge(ViSession s, const char* bitfile = "") {
        return bridge->open(s, "PXI1Slot2", "RIO0", "Dev1", bitfile);
    }
    // The opening parenthesis is part of the comparison, so a name counts only when it is the
    // whole function name. "OpenSession" matches "OpenSession(PXI1Slot2, ..." but would not match
    // a longer name that starts the same way.
    std::size_t callsNamed(const std::string& name) const {
        std::size_t n = 0;
        for (const std::string& call : device.calls)
            n += call.compare(0, name.size() + 1, name + "(") == 0;
        return n;
    }

    // Declared before api and bridge so that it is destroyed after them: the bridge calls into
    // this fake through the table.
    FakeDevice device;
    tarvexsdi::DeviceApi api{};
    std::unique_ptr<tarvexsdi::tSDI> bridge;
};

// The noise is given in percent and reaches the device as a fraction: 5 becomes 0.05. A MemorySize
// with nothing after the colon makes no device call, instead of setting a size of 0.
TEST_F(DeviceBridgeTest, SimulatedOpenAppliesNoiseAndLeavesAnEmptyMemorySize) {
    const ViSession s = openWith("Simulate=1,DriverSetup=Noise:5;MemorySize:");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    // The fake's first session has the handle 7 and the next one 8; the tests that reopen tell the
    // old session from the new one by these numbers.
    EXPECT_EQ(bridge->handle(), 7u);
    const std::vector<std::string> expected = {
        "OpenSimulatedSession(PXI1Slot2, RIO0, 31815)",
        "SetAttributeDouble(, 1100124)=0.050000",
    };
    EXPECT_EQ(device.calls, expected);
}

TEST_F(DeviceBridgeTest, SimulatedOpenSetsTheMemorySize) {
    const ViSession s = openWith("Simulate=1,DriverSetup=MemorySize:1048576");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    const std::vector<std::string> expected = {
        "OpenSimulatedSession(PXI1Slot2, RIO0, 31815)",
        "SetAttributeInt64(, 1100143)=1048576",
    };
    EXPECT_EQ(device.calls, expected);
}

// The simulation's values are taken whole or refused before the device
// opens: a value of 256 characters ending in 1048576, cut to the 255 its
// reader holds, would be 104857.
TEST_F(DeviceBridgeTest, SimulatedOpenTakesOnlyWholeValues) {
    // 248 zeros and the seven digits make 255 characters, the longest value accepted. The leading
    // zeros leave the number itself at 1048576, so only the length differs between the cases.
    const std::string memory255 = std::string(248, '0') + "1048576";
    const std::string memory256 = "0" + memory255;
    // An empty call list means that the value was refused before the device was opened. For the
    // noise, 252 zeros and "2.5" make 255 characters and give 2.5 / 100 = 0.025; one more zero
    // makes 256, which cut to 255 would read as "2.".
    const struct {
        std::string driverSetup;
        ViStatus status;
        std::vector<std::string> calls;
    } cases[] = {
        {"MemorySize:" + memory255, VI_SUCCESS,
         {"OpenSimulatedSession(PXI1Slot2, RIO0, 31815)", "SetAttributeInt64(, 1100143)=1048576"}},
        {"MemorySize:" + memory256, bridgeCode(0xBFFA004C), {}},
        {"MemorySize:" + memory256 + "x", bridgeCode(0xBFFA004C), {}},
        {"Noise:" + std::string(252, '0') + "2.5", VI_SUCCESS,
         {"OpenSimulatedSession(PXI1Slot2, RIO0, 31815)",
          "SetAttributeDouble(, 1100124)=0.025000"}},
        {"Noise:" + std::string(253, '0') + "2.5", bridgeCode(0xBFFA004C), {}},
    };
    // The one bridge serves all the cases, so each pass ends with a close, which succeeds after a
    // refused open as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverSetup.substr(0, 12) + "... of " +
                     std::to_string(c.driverSetup.size()));
        const ViSession s = openWith(("Simulate=1,DriverSetup=" + c.driverSetup).c_str());
        // Drops the close that the previous pass left in the log.
        device.calls.clear();
        EXPECT_EQ(openBridge(s), c.status);
        EXPECT_EQ(device.calls, c.calls);
        EXPECT_EQ(bridge->close(), VI_SUCCESS);
        // The session must hold the same code that open returned, which for the accepted values is
        // VI_SUCCESS.
        EXPECT_EQ(takeError(s).primary, c.status);
    }
}

// Without Simulate=1 the bridge takes the path of a real device, which checks the bitfile before
// it calls the library. A path that does not exist, a directory, and a directory with a trailing
// slash are all refused.
TEST_F(DeviceBridgeTest, RealOpenNeedsARegularBitfile) {
    const ViSession s = openWith("");
    const std::string directory = qvtest::binaryDir();
    const std::string missing = directory + "/no-such.gxbitx";
    for (const std::string& path : {missing, directory, directory + "/"}) {
        Status status;
        bridge->open(s, "PXI1Slot2", "RIO0", "Dev1", nullptr); // keeps the names
        // The result and the calls of the open above do not matter here. Clearing the log makes
        // the count below cover openDeviceSession alone.
        device.calls.clear();
        bridge->openDeviceSession(false, path.c_str(), status.get());
        EXPECT_EQ(status.code(), bridgeCode(0xBFFA9186)) << path;
        EXPECT_NE(status.json().find("\"kUsageTypeFilePath\""), std::string::npos);
        // The path is searched for as it stands, so this holds only while the directory of the
        // test binary has no character that JSON would escape.
        EXPECT_NE(status.json().find("\"value\":\"" + path + "\""), std::string::npos)
            << status.json();
        EXPECT_EQ(callsNamed("OpenSession"), 0u);
        EXPECT_EQ(bridge->handle(), 0u);
    }
    // The same refusal through the public open, which also leaves the error on the session.
    EXPECT_EQ(openBridge(s, missing.c_str()), bridgeCode(0xBFFA9186));
    EXPECT_EQ(takeError(s).primary, bridgeCode(0xBFFA9186));
}

// An open with download fails, one without succeeds.
decltype(tarvexsdi::DeviceApi::OpenSession) gOpenSession = nullptr;
// Sets or clears the fake's failure just before handing the call on, so the outcome follows the
// download flag of each call. The fake still logs both attempts. The table holds plain function
// pointers, which cannot carry state, so the function replaced here is kept in a global.
std::int32_t failingDownload(const char* r, const char* dr, const char* dd, const char* b,
                             bool download, std::int32_t p, std::uint64_t* h, ViSession vi,
                             qverr_Status* s) {
    FakeDevice::current()->failures["OpenSession"] = download ? bridgeCode(0xBFFA4064) : 0;
    return gOpenSession(r, dr, dd, b, download, p, h, vi, s);
}

// Supplies the regular file that a real open insists on. It is empty: the bridge checks what kind
// of file it is, and the fake accepts it without looking at the content.
class BitfileTest : public DeviceBridgeTest {
protected:
    void SetUp() override {
        DeviceBridgeTest::SetUp();
        bitfile = std::string(qvtest::binaryDir()) + "/bridge-test.gxbitx";
        std::FILE* f = std::fopen(bitfile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override {
        std::remove(bitfile.c_str());
        DeviceBridgeTest::TearDown();
    }
    std::string bitfile;
};

TEST_F(BitfileTest, RealOpenPassesTheNamesAndTheBitfile) {
    const ViSession s = openWith("");
    ASSERT_EQ(openBridge(s, bitfile.c_str()), VI_SUCCESS);
    // The 0 before the product code is the download flag: a plain open does not ask for a
    // download.
    const std::vector<std::string> expected = {"OpenSession(PXI1Slot2, RIO0, Dev1, " + bitfile +
                                               ", 0, 31815)"};
    EXPECT_EQ(device.calls, expected);
}

TEST_F(BitfileTest, FailedDownloadIsRetriedWithoutAndItsErrorStays) {
    const ViSession s = openWith("");
    // A reopen has no bitfile parameter and takes the path from this attribute, so it has to be on
    // the session before reopenWithDownload is called.
    ASSERT_EQ(Ivi_AddAttributeViString(s, tarvexsdi::TARVEX_ATTR_FPGA_BITFILE_PATH, "BITFILE",
                                       bitfile.c_str(), 0, VI_NULL, VI_NULL),
              VI_SUCCESS);
    ASSERT_EQ(openBridge(s, bitfile.c_str()), VI_SUCCESS);
    device.calls.clear();
    // The first open (with download) fails, the second one succeeds.
    gOpenSession = api.OpenSession;
    // Swapped in after the first open, so that open and its handle 7 come from the fake untouched.
    api.OpenSession = failingDownload;

    // The caller gets the code of the failed download even though the second attempt opened the
    // device. Success here would hide that the bitfile was not downloaded.
    EXPECT_EQ(bridge->reopenWithDownload(), bridgeCode(0xBFFA4064));
    // The old session is closed before either attempt. The two opens differ in the download flag
    // alone, 1 and then 0.
    const std::vector<std::string> expected = {
        "CloseSession(7)",
        "OpenSession(PXI1Slot2, RIO0, Dev1, " + bitfile + ", 1, 31815)",
        "OpenSession(PXI1Slot2, RIO0, Dev1, " + bitfile + ", 0, 31815)",
    };
    EXPECT_EQ(device.calls, expected);
    // The device session of the second attempt is the bridge's: a close ends it.
    EXPECT_EQ(bridge->handle(), 8u);
    // The close must reach handle 8. If the bridge had dropped the handle because it returns an
    // error, the second session would stay open on the device.
    EXPECT_EQ(bridge->close(), VI_SUCCESS);
    EXPECT_EQ(device.calls.back(), "CloseSession(8)");
}

TEST_F(BitfileTest, ReopenReadsTheBitfileAttributeAndReleasesTheRoutes) {
    const ViSession s = openWith("");
    ASSERT_EQ(Ivi_AddAttributeViString(s, tarvexsdi::TARVEX_ATTR_FPGA_BITFILE_PATH, "BITFILE",
                                       bitfile.c_str(), 0, VI_NULL, VI_NULL),
              VI_SUCCESS);
    ASSERT_EQ(openBridge(s, bitfile.c_str()), VI_SUCCESS);
    device.calls.clear();
    EXPECT_EQ(bridge->reopen(), VI_SUCCESS);
    // The routes are released on handle 8, the new session, so that step has to come after the
    // open.
    const std::vector<std::string> expected = {
        "CloseSession(7)",
        "OpenSession(PXI1Slot2, RIO0, Dev1, " + bitfile + ", 0, 31815)",
        "ReleaseAllRoutes(8)",
    };
    EXPECT_EQ(device.calls, expected);
}

TEST_F(DeviceBridgeTest, ClosingTwiceClosesTheDeviceSessionOnce) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    EXPECT_EQ(bridge->close(), VI_SUCCESS);
    EXPECT_EQ(bridge->close(), VI_SUCCESS);
    // The destructor is a third chance to close the device session. The count stays at one because
    // the first close left the bridge without a handle.
    bridge.reset();
    EXPECT_EQ(callsNamed("CloseSession"), 1u);
}

// A reset closes the device session and opens it again. A thread of the
// parent inside that close when the process forks (before the device let go
// of the session, or after): the child's close of the bridge succeeds, and
// closes the device session it still holds.
std::atomic<int> gCloseHeld{0};
// Chooses the side of the real close on which the thread waits. It is set before the thread
// starts, and holdAt reads it at both points.
std::atomic<bool> gHeldAfterTheDevice{false};
decltype(tarvexsdi::DeviceApi::CloseSession) gCloseSession = nullptr;
// gCloseHeld goes from 0 (nothing held yet) to 1 (a close is waiting) to 2 (let go). Any value but
// 0 lets a close pass, so only the first close of a round is held. The child inherits the 1, which
// is why its own close runs straight through instead of waiting for a release that cannot reach
// it.
void holdAt(bool afterTheDevice) {
    if (gHeldAfterTheDevice.load() != afterTheDevice || gCloseHeld.load() != 0)
        return;
    gCloseHeld = 1;
    qvtest::waitForThreads("the test to let a held close go",
                           [&] { return gCloseHeld.load() == 2; });
}
// Calls holdAt on both sides of the real close; the flag makes one of the two do nothing.
std::int32_t heldClose(std::uint64_t handle, qverr_Status* status) {
    holdAt(false);
    const std::int32_t code = gCloseSession(handle, status);
    holdAt(true);
    return code;
}

TEST_F(DeviceBridgeTest, AChildClosesTheDeviceSessionItsParentsResetWasClosing) {
    for (const bool afterTheDevice : {false, true}) {
        SCOPED_TRACE(afterTheDevice ? "the device had let go" : "the device had not let go");
        const ViSession s = openWith("Simulate=1");
        ASSERT_EQ(Ivi_AddAttributeViString(s, tarvexsdi::TARVEX_ATTR_FPGA_BITFILE_PATH, "BITFILE",
                                           "", 0, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(openBridge(s), VI_SUCCESS);
        // Taken before the reset starts, as the reset changes the bridge's handle. The child has
        // to close exactly this session.
        const std::string closing = "CloseSession(" + std::to_string(bridge->handle()) + ")";
        // Saved before the entry is replaced, and put back at the end of each pass. Otherwise the
        // second pass would save heldClose as the real function and it would call itself without
        // end.
        gCloseSession = api.CloseSession;
        api.CloseSession = heldClose;
        gHeldAfterTheDevice = afterTheDevice;
        // The previous pass left 2 here, which would let the close through without holding it.
        gCloseHeld = 0;
        std::thread resetting([&] { EXPECT_EQ(bridge->reopen(), VI_SUCCESS); });
        qvtest::waitForThreads("a close to be held", [&] { return gCloseHeld.load() == 1; });
        // Output still in the stdio buffers would be copied into the child and written twice.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        // The child has a copy of the memory but only the thread that called fork; the resetting
        // thread does not exist in it. In the second pass the fake is told to fail the close of
        // this handle, and the bridge's close must still report success. The child reports through
        // stderr and its exit code, since test results recorded here would be lost to the parent.
        if (pid == 0) {
            // The device no longer knows a session it let go of.
            if (afterTheDevice)
                device.failures[closing] = bridgeCode(0xBFFA1190);
            device.calls.clear();
            const ViStatus closed = bridge->close();
            const bool closedOnce = device.calls == std::vector<std::string>{closing};
            if (closed != VI_SUCCESS || !closedOnce) {
                std::fprintf(stderr, "the child's close: %d, its device calls:", closed);
                for (const std::string& call : device.calls)
                    std::fprintf(stderr, " %s", call.c_str());
                std::fprintf(stderr, "\n");
            }
            // _exit does not flush the stdio buffers, so the message would be lost without this.
            std::fflush(nullptr);
            ::_exit(closed == VI_SUCCESS && closedOnce ? 0 : 1);
        }
        std::string how;
        const int code =
            pid > 0 ? testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how) : -1;
        // The held close is let go only once the child has finished, so the fork's picture stays
        // true on both sides. No check before the join returns early: leaving the scope with a
        // joinable thread would end the process.
        gCloseHeld = 2;
        resetting.join();
        api.CloseSession = gCloseSession;
        EXPECT_EQ(code, 0) << how;
        // The parent's reset went on after the child and opened a new session, which is closed
        // here before the next pass opens its own.
        EXPECT_EQ(bridge->close(), VI_SUCCESS);
    }
}

// 0x100 and 0x200 have a low byte of 0, so cutting the value to one byte would send false. The
// bridge has to compare with zero first.
TEST_F(DeviceBridgeTest, BooleansAreOneByteOnTheDeviceSide) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    // Any non-zero ViBoolean is true; a true device byte reads as VI_TRUE.
    EXPECT_EQ(bridge->setAttributeViBoolean("0", kAttribute, 0x100), VI_SUCCESS);
    EXPECT_EQ(device.calls.back(), "SetAttributeBoolean(0, 1150901)=1");
    // Neither VI_TRUE nor VI_FALSE, so an output that was not written shows.
    ViBoolean value = 0x55;
    EXPECT_EQ(bridge->getAttributeViBoolean("0", kAttribute, &value), VI_SUCCESS);
    EXPECT_EQ(value, VI_TRUE);
    EXPECT_EQ(bridge->writeCableSenseSignalEnable(0x200), VI_SUCCESS);
    EXPECT_EQ(device.calls.back(), "WriteCableSenseSignalEnable(1)");
}

TEST_F(DeviceBridgeTest, ReadsKeepTheCallersValueOnFailureAndLeaveSessionsAlone) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    device.failures["GetAttributeWithOptionsInt32"] = bridgeCode(0xBFFA0010);
    ViInt32 value = 42;
    EXPECT_EQ(bridge->getAttributeWithOptionsViInt32("", kAttribute, 2, &value), bridgeCode(0xBFFA0010));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(takeError(s).primary, bridgeCode(0xBFFA0010));

    // Reading an attribute of the session type succeeds but writes nothing, so the 99 stays.
    ViSession session = 99;
    EXPECT_EQ(bridge->getAttributeViSession("", kAttribute, &session), VI_SUCCESS);
    EXPECT_EQ(session, 99u);

    // The nines mark what was not written. The second output is passed as null and skipped, so
    // words[1] keeps its 9 while the outputs around it are filled.
    ViUInt32 words[4] = {9, 9, 9, 9};
    ViReal64 time = 0;
    EXPECT_EQ(bridge->getStartTimestampInformation(&words[0], nullptr, &words[2], &words[3], &time),
              VI_SUCCESS);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 9u);
    EXPECT_EQ(words[3], 4u);
    EXPECT_EQ(time, 0.25);
}

TEST_F(DeviceBridgeTest, StringReadWithOptionsIntoASmallBuffer) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    device.texts[{"", kAttribute}] = "abcdefghi";
    char buffer[8] = "zzzzzzz";
    // The text has 9 characters, and the positive result 10 is the size needed with the
    // terminator. A size of 4 takes "abc" and its terminator, and buffer[4] shows that nothing
    // beyond was touched.
    EXPECT_EQ(bridge->getAttributeWithOptionsViString("", kAttribute, 1, 4, buffer, nullptr), 10);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'z');
    // A size of 0 or less writes nothing at all.
    for (ViInt32 size : {0, -1}) {
        char guarded[4] = {'x', 'y', 'z', 'w'};
        // The pointer is one character into the array, so a write just before the buffer would
        // show as well as one into it.
        EXPECT_EQ(bridge->getAttributeWithOptionsViString("", kAttribute, 1, size, guarded + 1,
                                                          nullptr),
                  10);
        EXPECT_EQ(std::string(guarded, 4), "xyzw") << size;
    }
    char whole[16] = "";
    EXPECT_EQ(bridge->getAttributeWithOptionsViString("", kAttribute, 2, sizeof whole, whole,
                                                      nullptr),
              VI_SUCCESS);
    EXPECT_STREQ(whole, "abcdefghi");
}

TEST_F(DeviceBridgeTest, StringReadForTheEngineGoesToTheStoreCallback) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    device.texts[{"1", kAttribute}] = "PFI0";
    // Static so that the lambda can use it without a capture.
    static std::string stored;
    auto store = [](ViSession, ViAttr, ViConstString value) -> ViStatus {
        stored = value;
        return 0;
    };
    EXPECT_EQ(bridge->getAttributeViString("1", kAttribute, store), VI_SUCCESS);
    EXPECT_EQ(stored, "PFI0");
}

// Texts in a UTF-8 locale: what the locale cannot read never reaches the device.
class LocaleTest : public DeviceBridgeTest {
protected:
    // The locale belongs to the whole process. The name that setlocale returns may be overwritten
    // by the next call, so it is copied before the change. TearDown runs after a skip too and
    // restores it.
    void SetUp() override {
        DeviceBridgeTest::SetUp();
        previous = std::setlocale(LC_CTYPE, nullptr);
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            GTEST_SKIP() << "no C.UTF-8 locale";
    }
    void TearDown() override {
        std::setlocale(LC_CTYPE, previous.c_str());
        DeviceBridgeTest::TearDown();
    }
    std::string previous;
};

TEST_F(LocaleTest, TextsAreUtf8OnTheDeviceSide) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    // The bytes are "été" in UTF-8, which must come through the conversion unchanged.
    EXPECT_EQ(bridge->setAttributeViString("", kAttribute, "\xC3\xA9t\xC3\xA9"), VI_SUCCESS);
    EXPECT_EQ((device.texts[{"", kAttribute}]), "\xC3\xA9t\xC3\xA9");

    // -52027 in its IVI form (0xBFFA9400 + 27); the device value stays.
    EXPECT_EQ(bridge->setAttributeViString("", kAttribute, "ab\xFF"), bridgeCode(0xBFFA941B));
    EXPECT_EQ((device.texts[{"", kAttribute}]), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(takeError(s).primary, bridgeCode(0xBFFA941B));
}

TEST_F(LocaleTest, DeviceTextsMustBeStrictUtf8) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    const struct {
        const char* utf8;
        bool valid;
    } cases[] = {
        {"\xC3\xA9", true},          // U+00E9
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xC0\xAF", false},         // overlong '/'
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // a lone continuation byte
    };
    // The text is put straight into the fake, past the bridge's own check on writing. The 16 bytes
    // of the buffer exceed the longest case, so a failure comes from the decoding and not from the
    // size.
    for (const auto& c : cases) {
        device.texts[{"", kAttribute}] = c.utf8;
        char buffer[16] = "";
        const ViStatus status = bridge->getAttributeWithOptionsViString("", kAttribute, 1,
                                                                         sizeof buffer, buffer,
                                                                         nullptr);
        if (c.valid) {
            EXPECT_EQ(status, VI_SUCCESS);
            EXPECT_STREQ(buffer, c.utf8);
        } else {
            EXPECT_EQ(status, bridgeCode(0xBFFA941B)) << c.utf8;
        }
    }
}

TEST(FetchPointers, MapTheDeviceOrderToTheCallersList) {
    // Made-up addresses are enough: they are compared and never followed.
    void* data[4] = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000),
                     reinterpret_cast<void*>(0x3000), reinterpret_cast<void*>(0x4000)};
    unsigned char info[4 * 64];
    // In these cases the list repeats for each group of waveforms: device entry i goes to caller
    // entry (i / n) * n + list[i % n]. With {1, 0} and 4 waveforms, i = 2 gives 2 + 1 = 3 and i =
    // 3 gives 2 + 0 = 2. With 3 waveforms, i = 2 again gives 3, which lies outside the caller's
    // arrays, so it is left out.
    const struct {
        std::vector<std::uint32_t> list;
        std::uint64_t waveforms;
        std::vector<int> entries; // caller entries in device order
    } cases[] = {
        {{1, 0}, 4, {1, 0, 3, 2}},
        {{0, 1}, 4, {0, 1, 2, 3}},
        {{0, 1}, 2, {0, 1}},
        // A count that is no multiple of the list: nothing at or beyond W.
        {{0, 1}, 3, {0, 1, 2}},
        {{1, 0}, 3, {1, 0}},
        {{}, 4, {}},
    };
    for (const auto& c : cases) {
        Status status;
        std::vector<std::uint64_t> built;
        std::vector<void*> records;
        tarvexsdi::buildFetchPointers(c.list.data(), c.list.size(), c.waveforms, data, info, built,
                                      records, status.get());
        // Leaving entries out is no error at this level; it is fetch that refuses a list that
        // comes out too short.
        EXPECT_EQ(status.code(), 0);
        ASSERT_EQ(built.size(), c.entries.size());
        ASSERT_EQ(records.size(), c.entries.size());
        for (std::size_t i = 0; i < built.size(); ++i) {
            EXPECT_EQ(built[i], reinterpret_cast<std::uint64_t>(data[c.entries[i]]));
            // The info records lie 64 bytes apart, so caller entry 3 starts at byte 192.
            EXPECT_EQ(records[i], info + c.entries[i] * 64);
        }
    }
}

TEST_F(DeviceBridgeTest, FetchWritesItsSettingsThenHandsTheDeviceTheMappedArrays) {
    const ViSession s = openWith("Simulate=1");
    ASSERT_EQ(Ivi_BuildChannelTable(s, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(openBridge(s), VI_SUCCESS);
    device.calls.clear();
    // The waveform count the fake reports: two channels with two records each. The bridge sizes
    // its arrays by it.
    device.numbers[{"", tarvexsdi::kDeviceFetchWaveformCount}] = 4;
    double samples[4][2];
    void* data[4] = {samples[0], samples[1], samples[2], samples[3]};
    unsigned char info[4 * 64];
    EXPECT_EQ(bridge->fetch("1,0", 2, 8, data, info, 5.0), VI_SUCCESS);
    // The two reads at the start keep the values found, for writing back if the fetch is refused.
    // The waveform count is asked for after the new settings are in place and before the fetch.
    const std::vector<std::string> expected = {
        "GetAttributeInt64(, 1150500)",
        "GetAttributeInt32(, 1150502)",
        "SetAttributeInt64(, 1150500)=2",
        "SetAttributeInt32(, 1150502)=8",
        "GetAttributeInt64(, 1150503)",
        "Fetch(5.000000)",
    };
    EXPECT_EQ(device.calls, expected);
    const std::vector<std::uint64_t> dataExpected = {
        reinterpret_cast<std::uint64_t>(data[1]), reinterpret_cast<std::uint64_t>(data[0]),
        reinterpret_cast<std::uint64_t>(data[3]), reinterpret_cast<std::uint64_t>(data[2])};
    EXPECT_EQ(device.fetchedData, dataExpected);
    const std::vector<void*> infoExpected = {info + 64, info, info + 192, info + 128};
    EXPECT_EQ(device.fetchedInfo, infoExpected);

    // A count the list cannot map is refused before the device writes any
    // samples, and the fetch's values make way for the ones it found.
    device.fetchedData.clear();
    device.calls.clear();
    device.numbers[{"", tarvexsdi::kDeviceFetchWaveformCount}] = 3;
    // With 3 waveforms the list {1, 0} maps only two of them, as in the table of FetchPointers. By
    // then 7 and 2 have been written, so the last two calls put back the 2 and 8 of the earlier
    // fetch.
    EXPECT_EQ(bridge->fetch("1,0", 7, 2, data, info, 5.0), bridgeCode(0xBFFA4001));
    EXPECT_TRUE(device.fetchedData.empty());
    EXPECT_EQ(device.calls.back(), "SetAttributeInt32(, 1150502)=8");
    EXPECT_EQ(device.calls[device.calls.size() - 2], "SetAttributeInt64(, 1150500)=2");
}

} // namespace
} // namespace tarvextest
