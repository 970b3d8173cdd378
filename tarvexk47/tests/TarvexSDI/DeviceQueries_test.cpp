// The exported device queries over the system configuration stand-in and the
// process's session-information table. The device look-up starts the
// process's framework for the plug-in's driver list, and the table is the
// process's, so each test runs in a fresh process of this binary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "helpers/FreshProcess.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SysapiDirectory.h"

namespace {

using sysapitest::Device;

constexpr ViStatus kInvalidParameter = static_cast<ViStatus>(0xBFFA000F);
constexpr ViStatus kAliasNotFound = static_cast<ViStatus>(0xBFFA0060);
// Sixteen bytes that tie the two halves of these tests together: the described device carries them
// as its identifier, and registerSession uses them as the device key.
const std::vector<int> kIdentifier{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Describes one device that can be looked up as Dev1. A name missing here, such as Dev9, gives
// kAliasNotFound.
void describeDev1() {
    sysapitest::setDirectory({Device()
                                  .key("dev1-key")
                                  .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                  .number(qvsys::kPropertyProductCode, 0x7C47)
                                  .number(qvsys::kPropertySimulated, 0)
                                  .text(qvsys::kPropertySerialNumber, "1234")
                                  .bytes(qvsys::kPropertyIdentifier, kIdentifier)});
}

// Session 0 stands for the process: the queries take a device name and no session, so their errors
// are read there. The text is optional.
ViStatus processError(std::string* text = nullptr) {
    ViStatus primary = 0;
    ViStatus secondary = 0;
    ViChar elaboration[1024] = {};
    Ivi_GetErrorInfo(0, &primary, &secondary, elaboration);
    if (text != nullptr)
        *text = elaboration;
    return primary;
}

/// Registers session 5 of this process on Dev1.
void registerSession() {
    qverr::ScopedStatus status;
    qvslid::SessionInformationManagerInterface* manager =
        qvslid::SessionInformationManagerSingleton::getManager(status.get());
    ASSERT_NE(manager, nullptr);
    // The manager takes the lock as an argument when it registers. The lock is held until the
    // function returns, so the table does not change in between.
    const qvslid::tScopedLock lock(*manager, status.get());
    // These values come back in the JSON of the last test. Bit 0 of the mask gives the channel
    // list ["0"], and one channel out of 64 gives usesAllChannels false.
    qvslid::SessionRegistration r;
    r.session = 5;
    r.channelMask = 0x1;
    r.channelCount = 64;
    r.priority = 3;
    r.resourceName = "Dev1";
    qvslid::DeviceKey device;
    // The key has to equal the identifier in describeDev1 byte for byte, or the queries for Dev1
    // would not find this session.
    for (std::size_t i = 0; i < device.size(); ++i)
        device[i] = static_cast<std::uint8_t>(kIdentifier[i]);
    manager->registerSessionInThisProcess(lock, device, r, status.get());
    ASSERT_EQ(status.code(), 0);
}

} // namespace

// The real test has the DISABLED_ prefix, so an ordinary run skips it, and this one starts it in a
// process of its own. A result of 0 means that it passed there.
TEST(DeviceQueries, IsDeviceReadyOnAConfiguredDevice) {
    EXPECT_EQ(testing_process::runDisabledTest("DeviceQueries", "IsDeviceReady"), 0);
}

TEST(DeviceQueries, ReservationFollowsTheTable) {
    EXPECT_EQ(testing_process::runDisabledTest("DeviceQueries", "Reservation"), 0);
}

TEST(DeviceQueries, OpenSessionsInformationOfARegisteredSession) {
    EXPECT_EQ(testing_process::runDisabledTest("DeviceQueries", "OpenSessionsInformation"), 0);
}

TEST(DeviceQueries, DISABLED_IsDeviceReady) {
    describeDev1();
    // 99 is neither of the two answers, so an output left unwritten shows.
    ViBoolean ready = 99;
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev1"), "", &ready), 0);
    // The answer for ready is 16 and not VI_TRUE, so callers must not compare it with VI_TRUE.
    EXPECT_EQ(ready, 16);
    ready = 99;
    // A null reserved argument is accepted like an empty one.
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev1"), nullptr, &ready), 0);
    EXPECT_EQ(ready, 16);

    // A reserved argument that is not empty: not ready, as after any failure, and the
    // text names the argument, not a null pointer; or nowhere to answer.
    ready = 99;
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev1"), "x", &ready),
              kInvalidParameter);
    EXPECT_EQ(ready, 0);
    std::string elaboration;
    EXPECT_EQ(processError(&elaboration), kInvalidParameter);
    EXPECT_NE(elaboration.find("reserved argument"), std::string::npos) << elaboration;
    // Cleared so that the code read after the next failures cannot be this one.
    Ivi_ClearErrorInfo(0);
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev1"), "", nullptr),
              kInvalidParameter);

    // A name no device has: the retriever's code, and not ready.
    Ivi_ClearErrorInfo(0);
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev9"), "", &ready), kAliasNotFound);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(processError(), kAliasNotFound);

    // The graphical form also describes the failure, within the size it is given.
    ViChar message[1024];
    // The filler shows how far the call writes. It is told 1000 of the 1024 bytes, so the last 24
    // must still be '#'.
    std::memset(message, '#', sizeof message);
    ready = 99;
    EXPECT_EQ(TarvexK47_GxIsDeviceReady(const_cast<ViChar*>("Dev1"), "x", &ready, 1000, message),
              kInvalidParameter);
    EXPECT_EQ(ready, 0);
    // An ASSERT, because the string built on the next line would read past the array if there were
    // no terminator.
    ASSERT_NE(std::memchr(message, '\0', 1000), nullptr);
    EXPECT_NE(std::string(message).find("reserved argument"), std::string::npos) << message;
    EXPECT_EQ(std::string(message + 1000, sizeof message - 1000),
              std::string(sizeof message - 1000, '#'));
    EXPECT_EQ(TarvexK47_GxIsDeviceReady(const_cast<ViChar*>("Dev1"), "", &ready, sizeof message,
                                        message),
              0);
    EXPECT_EQ(ready, 16);
}

TEST(DeviceQueries, DISABLED_Reservation) {
    describeDev1();
    ViChar message[1024] = {};
    ViBoolean reserved = 99;
    EXPECT_EQ(TarvexK47_GxIsDeviceReserved(const_cast<ViChar*>("Dev1"), "", &reserved,
                                           sizeof message, message),
              0);
    EXPECT_EQ(reserved, VI_FALSE);
    // The same query now answers true. The session was entered in the table directly, without
    // opening a device, so the answer comes from the table.
    registerSession();
    EXPECT_EQ(TarvexK47_GxIsDeviceReserved(const_cast<ViChar*>("Dev1"), "", &reserved,
                                           sizeof message, message),
              0);
    EXPECT_EQ(reserved, VI_TRUE);
    // Still ready: ready means known to the system configuration.
    ViBoolean ready = 0;
    EXPECT_EQ(TarvexK47_IsDeviceReady(const_cast<ViChar*>("Dev1"), "", &ready), 0);
    EXPECT_EQ(ready, 16);
    // With nowhere to put the answer the call fails, even though the device is known.
    EXPECT_EQ(TarvexK47_GxIsDeviceReserved(const_cast<ViChar*>("Dev1"), "", nullptr,
                                           sizeof message, message),
              kInvalidParameter);
}

TEST(DeviceQueries, DISABLED_OpenSessionsInformation) {
    describeDev1();
    ViChar buffer[512];
    ViUInt64 size = 0;
    ViChar* dev1 = const_cast<ViChar*>("Dev1");
    // Each of the four calls has one bad argument: no name, no buffer, no place for the size, a
    // negative size. The null buffer is refused even with a size of 0, so asking for the length
    // needs a real pointer too.
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(nullptr, buffer, sizeof buffer, &size),
              kInvalidParameter);
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, nullptr, 0, &size), kInvalidParameter);
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, sizeof buffer, nullptr),
              kInvalidParameter);
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, -1, &size), kInvalidParameter);

    const std::string empty = R"({"formatVersion":2,"oldestCompatibleFormatVersion":2,"sessions":[]})";
    // A device without sessions still gets a complete document with an empty list. The size is the
    // length of the text without its terminator.
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(std::string(buffer), empty);
    EXPECT_EQ(size, empty.size());

    registerSession();
    // The process ID is that of this process, because the session was registered here; the text is
    // therefore put together at run time.
    const std::string expected =
        R"({"formatVersion":2,"oldestCompatibleFormatVersion":2,"sessions":[)"
        R"({"resourceName":"Dev1","channels":["0"],"usesAllChannels":false,)"
        R"("coexistenceBehavior":"respectAutoCloseBehavior","autoCloseBehavior":"never",)"
        R"("tokens":[0,0,0,0],"priority":3,"processID":)" +
        std::to_string(getpid()) + "}]}";
    size = 0;
    // A size of 0 asks for the length alone and counts as success.
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, 0, &size), 0);
    EXPECT_EQ(size, expected.size());
    // A buffer of exactly the reported length has no room for the terminator and is refused.
    // Callers must allocate size + 1.
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, static_cast<ViInt64>(size), &size),
              static_cast<ViStatus>(0xBFFA0056));
    EXPECT_EQ(TarvexK47_GetOpenSessionsInformation(dev1, buffer, sizeof buffer, &size), 0);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(size, expected.size());
}
