// The simulated module: its FPGA library calls and its kernel driver, reached
// by the production proxy over the seam the stand-in exports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hardware/garnelRequestCatalogue.h"
#include "hardware/proxyRequest.h"
#include "hardware/simulatedModule.h"
#include "hardware/tInterfaceProxy_garnel.h"
#include "support/deviceWindow.h"

using nQVAPALS100::tStatus;
using qvK47API::AfeChannelSettings;
using qvK47API::tInterfaceProxy_garnel;
using qvtest::SimulatedModule;

namespace {

// For the FPGA library's calls. The tests open sessions themselves, because the open is part of
// what some of them check in the log.
class SimulatedFpga : public ::testing::Test {
protected:
    SimulatedModule module;
};

// For the kernel driver. The proxy is the production class, but its system calls go to the
// simulated device files, so a request passes through the real encoding before the module sees it.
class SimulatedDriver : public ::testing::Test {
protected:
    SimulatedDriver() { open(); }

    // Replaces the current proxy, which also lets a test connect again after recreating the
    // module. It is a void function of its own so that ASSERT can be used from the constructor.
    void open() {
        proxy =
            std::make_unique<atut::ProxyHelper<tInterfaceProxy_garnel>>(*qvsim_deviceSystemCalls());
        tStatus status;
        proxy->open(module.devicePath().c_str(), status);
        ASSERT_EQ(status.code, 0);
    }

    // Declared before the proxy, so the proxy is destroyed while the module still exists.
    SimulatedModule module;
    std::unique_ptr<atut::ProxyHelper<tInterfaceProxy_garnel>> proxy;
};

} // namespace

// FPGA interface library ------------------------------------------------------

TEST_F(SimulatedFpga, OpenNeedsAModuleForTheResourceAndAnExistingBitfile) {
    // Not 0 at the start, so the check below proves that a failed open clears the handle.
    uint32_t session = 77;
    EXPECT_LT(QvFpgaDll_Open(module.bitfile().c_str(), nullptr, "PXI9Slot9-unknown",
                             QVFPGADLL_OPEN_ATTRIBUTE, &session),
              0);
    EXPECT_EQ(session, 0u);
    const std::string missing = module.imageDirectory() + "/missing.gxbitx";
    EXPECT_LT(QvFpgaDll_Open(missing.c_str(), nullptr, module.resource(), QVFPGADLL_OPEN_ATTRIBUTE,
                             &session),
              0);
    EXPECT_EQ(QvFpgaDll_Open(module.bitfile().c_str(), nullptr, module.resource(),
                             QVFPGADLL_OPEN_ATTRIBUTE, &session),
              0);
    EXPECT_NE(session, 0u);
}

// The loop makes 0x2100 = 8448 sessions, more than 0x2000 = 8192, so handles counted up one by one
// would reach the forbidden bit within it. The FPX wrapper refuses a handle with that bit.
TEST_F(SimulatedFpga, SessionHandlesAreNonZeroAndNeverCarryBit0x2000) {
    // Closed at once: a new handle is never one in use, and an open copies
    // the table of open sessions, so 0x2100 kept open cost a quadratic time.
    for (int i = 0; i < 0x2100; ++i) {
        const uint32_t s = module.openSession();
        ASSERT_NE(s, 0u);
        ASSERT_EQ(s & 0x2000u, 0u);
        QvFpgaDll_Close(s, QVFPGADLL_CLOSE_ATTRIBUTE);
    }
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 0x2100);
}

TEST_F(SimulatedFpga, DownloadRunAndCloseAreRecordedAndAClosedSessionIsGone) {
    const uint32_t session = module.openSession();
    EXPECT_EQ(QvFpgaDll_Download(session), 0);
    EXPECT_EQ(QvFpgaDll_Run(session, 0), 0);
    EXPECT_EQ(QvFpgaDll_Close(session, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
    EXPECT_EQ(module.log(), (std::vector<std::string>{"QvFpgaDll_Open", "QvFpgaDll_Download",
                                                      "QvFpgaDll_Run", "QvFpgaDll_Close"}));
    // A call on a closed session cannot be tied to a module, so it fails and the module's count
    // stays at the one earlier run.
    EXPECT_EQ(QvFpgaDll_Run(session, 0), QVSIM_ERROR_INVALID_SESSION);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 1);
}

TEST_F(SimulatedFpga, AnInjectedFailureHitsOnlyTheChosenCalls) {
    const uint32_t session = module.openSession();
    // One call is let through and the next one fails, so the three downloads below answer 0,
    // -63000 and 0.
    qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_Download", -63000, 1, 1);
    EXPECT_EQ(QvFpgaDll_Download(session), 0);
    EXPECT_EQ(QvFpgaDll_Download(session), -63000);
    EXPECT_EQ(QvFpgaDll_Download(session), 0);
    // A count of -1 keeps the fault in place for the calls that follow. The status here is
    // positive, a warning, and comes back just as an error does.
    qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_Run", 63001, 0, -1);
    EXPECT_EQ(QvFpgaDll_Run(session, 0), 63001);
    EXPECT_EQ(QvFpgaDll_Run(session, 0), 63001);
    EXPECT_EQ(module.lastLogLine(), "QvFpgaDll_Run -> 63001");
}

TEST_F(SimulatedFpga, WithTheLogOffCallsAreNeitherLoggedNorCountedButFaultsStillHit) {
    const uint32_t session = module.openSession();
    ASSERT_EQ(qvsim_setLogging(module.resource(), 0), 0);
    // Set to hit one run. The run made while the log is off uses it up, so the run after logging
    // returns answers 0.
    qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_Run", -63000, 0, 1);
    EXPECT_EQ(QvFpgaDll_Download(session), 0);
    EXPECT_EQ(QvFpgaDll_Run(session, 0), -63000);
    ASSERT_EQ(qvsim_setLogging(module.resource(), 1), 0);
    EXPECT_EQ(QvFpgaDll_Run(session, 0), 0);
    // The log holds the open from before and the last run. What happened in between is not added
    // afterwards, and the counts below agree.
    EXPECT_EQ(module.log(), (std::vector<std::string>{"QvFpgaDll_Open", "QvFpgaDll_Run"}));
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 0);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 1);
    EXPECT_EQ(qvsim_setLogging("PXI9Slot9-unknown", 0), QVSIM_ERROR_RESOURCE_NOT_FOUND);
}

TEST_F(SimulatedFpga, ClientFunctionThreeWritesTheDeviceNodePath) {
    const uint32_t session = module.openSession();
    char path[256];
    // Filled with x so that the string comparison below holds only if the library writes the
    // terminating zero itself.
    std::memset(path, 'x', sizeof path);
    // The library gets the address and size of the caller's buffer in this record and writes the
    // path through it. The size check below pins its layout, a pointer and a 64-bit size.
    QvFpgaDll_BufferRecord record{path, sizeof path};
    ASSERT_EQ(sizeof record, 16u);
    EXPECT_EQ(QvFpgaDll_ClientFunctionCall(session, QVFPGADLL_FUNCTION_DEVICE_NODE, nullptr,
                                           &record, sizeof record, nullptr, 0),
              0);
    EXPECT_EQ(std::string(path), "/dev/qvsim/" + std::string(module.resource()));

    // The prefix /dev/qvsim/ alone has 11 characters, so 8 bytes cannot hold the path and the call
    // must refuse.
    char tiny[8];
    QvFpgaDll_BufferRecord small{tiny, sizeof tiny};
    EXPECT_EQ(QvFpgaDll_ClientFunctionCall(session, 3, nullptr, &small, sizeof small, nullptr, 0),
              QVSIM_ERROR_BUFFER_TOO_SMALL);
}

TEST_F(SimulatedFpga, ConfiguringGivesADepthOfAtLeastTheRequestedOne) {
    const uint32_t session = module.openSession();
    uint32_t fifo = 0;
    ASSERT_EQ(QvFpgaDll_FindFifoPrivate(session, "acq.fetch fifo 0", QVFPGADLL_ANY_RESOURCE, &fifo),
              0);
    // Up to the deepest data FIFO the driver's fetch rules let through: 0xFFFF0000 bytes.
    for (size_t requested : {size_t{1}, size_t{16}, size_t{17}, size_t{1000}, size_t{262144},
                             size_t{1} << 31, size_t{0xFFFF0000}}) {
        SCOPED_TRACE(requested);
        // Reset for each request so that an earlier, larger depth cannot satisfy the comparison.
        size_t actual = 0;
        EXPECT_EQ(QvFpgaDll_ConfigureFifo2(session, fifo, requested, &actual), 0);
        EXPECT_GE(actual, requested);
    }
    size_t actual = 0;
    // One element more than 2^32 is refused outright instead of being cut down to a smaller depth.
    EXPECT_EQ(QvFpgaDll_ConfigureFifo2(session, fifo, (size_t{1} << 32) + 1, &actual),
              QVSIM_ERROR_INVALID_PARAMETER);
    uint32_t none = 0;
    EXPECT_EQ(QvFpgaDll_FindFifoPrivate(session, "acq.fetch fifo x", QVFPGADLL_ANY_RESOURCE, &none),
              QVSIM_ERROR_NAME_NOT_FOUND);
}

TEST_F(SimulatedFpga, ReadsNeverWaitWithTimeOutZeroAndWakeWhenDataArrives) {
    const uint32_t session = module.openSession();
    uint32_t fifo = 0;
    ASSERT_EQ(
        QvFpgaDll_FindFifoPrivate(session, "acq.status fifo 1", QVFPGADLL_ANY_RESOURCE, &fifo), 0);
    uint64_t words[4] = {};
    // Starts at 99 so that the 0 below shows the count is written on a timeout too.
    size_t remaining = 99;
    EXPECT_EQ(QvFpgaDll_ReadFifoU64(session, fifo, words, 4, 0, &remaining), QVSIM_ERROR_TIMEOUT);
    EXPECT_EQ(remaining, 0u);

    // Waits 20 ms before pushing, so that the read below is normally already blocked when the
    // words arrive. All four go in with one push, which is what the read asks for.
    std::thread producer([&] {
        const uint64_t sent[4] = {1, 2, 3, 4};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        qvsim_pushStatusMessages(module.resource(), 1, sent, 4);
    });
    EXPECT_EQ(QvFpgaDll_ReadFifoU64(session, fifo, words, 4, 0xFFFFFFFF, &remaining), 0);
    // Joined before the checks: a std::thread destroyed while still joinable ends the program.
    producer.join();
    EXPECT_EQ(words[3], 4u);
    // The FIFO holds 64-bit words, so the byte version is refused even when it asks for 0
    // elements.
    EXPECT_EQ(QvFpgaDll_ReadFifoU8(session, fifo, nullptr, 0, 0, &remaining),
              QVSIM_ERROR_INVALID_PARAMETER)
        << "the element type is the FIFO's";
}

TEST_F(SimulatedFpga, AcquisitionsAreContiguousAndReleasesFreeTheOldestFirst) {
    const uint32_t session = module.openSession();
    uint32_t fifo = 0;
    ASSERT_EQ(QvFpgaDll_FindFifoPrivate(session, "acq.fetch fifo 2", QVFPGADLL_ANY_RESOURCE, &fifo),
              0);
    size_t depth = 0;
    // A depth of exactly 16 is required, because the slot positions worked out below depend on
    // where the ring wraps.
    ASSERT_EQ(QvFpgaDll_ConfigureFifo2(session, fifo, 16, &depth), 0);
    ASSERT_EQ(depth, 16u);
    std::vector<uint8_t> first(12);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(qvsim_pushFetchData(module.resource(), 2, first.data(), first.size()), 12u);
    uint8_t skipped[10];
    size_t remaining = 0;
    // Takes 0 to 9 out, which moves the read position to slot 10 and leaves the values 10 and 11
    // in slots 10 and 11.
    ASSERT_EQ(QvFpgaDll_ReadFifoU8(session, fifo, skipped, 10, 0, &remaining), 0);
    std::vector<uint8_t> second(10);
    for (size_t i = 0; i < second.size(); ++i) {
        second[i] = static_cast<uint8_t>(100 + i);
    }
    // These fill slots 12 to 15 and go on in slots 0 to 5, so the waiting data now crosses the end
    // of the ring.
    ASSERT_EQ(qvsim_pushFetchData(module.resource(), 2, second.data(), second.size()), 10u);

    // 12 available from ring slot 10: six before the ring wraps.
    uint8_t* elements = nullptr;
    size_t acquired = 0;
    ASSERT_EQ(
        QvFpgaDll_AcquireFifoReadElementsU8(session, fifo, &elements, 12, 0, &acquired, &remaining),
        0);
    // Slots 10 to 15 hold 10, 11, 100, 101, 102 and 103. The other six elements need a second
    // acquisition, which starts at slot 0 with 104.
    EXPECT_EQ(acquired, 6u);
    EXPECT_EQ(elements[0], 10);
    EXPECT_EQ(elements[2], 100);
    EXPECT_EQ(remaining, 6u);
    uint8_t* rest = nullptr;
    ASSERT_EQ(
        QvFpgaDll_AcquireFifoReadElementsU8(session, fifo, &rest, 6, 0, &acquired, &remaining), 0);
    EXPECT_EQ(acquired, 6u);
    EXPECT_EQ(rest[0], 104);
    // Gives back the first span, as releases go in the order of acquisition; the span in rest is
    // still held.
    ASSERT_EQ(QvFpgaDll_ReleaseFifoElements(session, fifo, 6), 0);
    // Before the release 12 of the 16 slots were taken, so just four were free. Six bytes fit only
    // because the released slots count as free again.
    ASSERT_EQ(qvsim_pushFetchData(module.resource(), 2, first.data(), 6), 6u)
        << "the released slots take new data";
    // Six elements are still acquired, so releasing seven is refused. For the same reason the
    // depth cannot be changed in the next call.
    EXPECT_EQ(QvFpgaDll_ReleaseFifoElements(session, fifo, 7), QVSIM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QvFpgaDll_ConfigureFifo2(session, fifo, 32, &depth), QVSIM_ERROR_ELEMENTS_HELD);
    // Stopping works even with elements held. It drops the six in rest as well as the six pushed
    // last, so pointers from earlier acquisitions must not be used after it.
    ASSERT_EQ(QvFpgaDll_StopFifo(session, fifo), 0);
    EXPECT_EQ(QvFpgaDll_ReadFifoU8(session, fifo, nullptr, 0, 0, &remaining), 0);
    EXPECT_EQ(remaining, 0u) << "stopping discards what the FIFO held";
}

// Kernel driver -----------------------------------------------------------------

TEST_F(SimulatedDriver, GetAttributeTwoAnswersTheModelsProductIdentifier) {
    for (uint32_t product : {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48, QVK47_PRODUCT_ID_K49}) {
        // A separate module for each model, so its log starts empty and must contain exactly the
        // open and one request.
        SimulatedModule other(product);
        atut::ProxyHelper<tInterfaceProxy_garnel> device(*qvsim_deviceSystemCalls());
        tStatus status;
        device.open(other.devicePath().c_str(), status);
        EXPECT_EQ(device.getAttribute(2, status), product);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(other.log(), (std::vector<std::string>{"open", "ioctl getAttribute"}));
        EXPECT_EQ(other.count("getAttribute"), 1);
    }
    tStatus status;
    // Attribute 3 is not answered: the driver reports -52005, and the proxy passes that on in the
    // status.
    proxy->getAttribute(3, status);
    EXPECT_EQ(status.code, -52005);
}

TEST_F(SimulatedDriver, EveryRequestOfTheProxyIsAcceptedAndItsDriverStatusComesBack) {
    // Goes through the catalogue's table, so a request added there is covered without a change
    // here.
    for (const auto& method : garnel_requests::methods()) {
        SCOPED_TRACE(method.name);
        const uint32_t code = garnel_requests::expectedCode(method.name);
        // The arguments after the code are the driver status, the errno, the calls to let through
        // and the calls to hit. Here the system call succeeds and the driver's answer carries
        // -1234.
        ASSERT_EQ(qvsim_injectRequest(module.resource(), code, -1234, 0, 0, 1), 0);
        // Cleared after the injection, so the log must hold exactly one line, the request that the
        // method sent.
        qvsim_clearLog(module.resource());
        tStatus status;
        garnel_requests::Placeholders args;
        args.status = &status;
        method.call(*proxy, args);
        EXPECT_EQ(module.log(),
                  (std::vector<std::string>{"ioctl " + std::string(method.name) + " -> D -1234"}));
        // A method without a status parameter has nowhere to put the result, so for it the log
        // line above is the whole check.
        if (method.takesStatus) {
            EXPECT_EQ(status.code, -1234);
            EXPECT_STREQ(status.file, qvK47API::codegen::kProxySource);
        }
    }
}

TEST_F(SimulatedDriver, WithTheLogOffRequestsAreNeitherLoggedNorCounted) {
    qvsim_clearLog(module.resource());
    ASSERT_EQ(qvsim_setLogging(module.resource(), 0), 0);
    tStatus status;
    // The request is still carried out and answered; switching the log off affects only what is
    // recorded.
    EXPECT_EQ(proxy->getAttribute(2, status), QVK47_PRODUCT_ID_K47);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(module.log().empty());
    EXPECT_EQ(module.count("getAttribute"), 0);
}

TEST_F(SimulatedDriver, ABlockOfTheWrongSizeOrAnUnknownCodeIsRefused) {
    uint8_t in[8] = {};
    uint8_t out[8] = {};
    // An ioctl code holds a size in its upper half: 0xC0200104 says 0x20 = 32 and 0xC0100104 says
    // 16. The first two rows have the right code but a wrong block size, the third a wrong size
    // field. An unknown request number is told apart by its own status, -52002.
    const struct {
        uint32_t code;
        uint32_t inSize;
        uint32_t outSize;
        int64_t status;
    } cases[] = {
        {0xC0200104, 8, 4, -52005}, // commitSettings takes 4 bytes
        {0xC0200104, 4, 8, -52005},
        {0xC0100104, 4, 4, -52005}, // size field 16
        {0xC02001FE, 4, 4, -52002}, // no such request
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        tStatus status;
        proxy->ioctl(c.code, in, c.inSize, out, c.outSize, status);
        EXPECT_EQ(status.code, c.status);
        EXPECT_NE(module.lastLogLine().find("refused"), std::string::npos) << module.lastLogLine();
    }
    // Refused requests leave a line in the log but do not add to the method's count.
    EXPECT_EQ(module.count("commitSettings"), 0);
}

TEST_F(SimulatedDriver, AnInjectedErrnoFailsTheSystemCall) {
    // This time the driver status is 0 and the errno is set, so the system call itself fails. The
    // proxy turns that into -52006, whatever the errno was meant to say about the driver.
    qvsim_injectRequest(module.resource(), 0xC0200104, 0, ENODEV, 0, 1);
    tStatus status;
    proxy->commitSettings(status);
    EXPECT_EQ(status.code, -52006);
    EXPECT_STRNE(status.file, qvK47API::codegen::kProxySource) << "the device file's own site";
    // A fresh status, so its 0 shows that the fault hit one call and was then used up.
    tStatus next;
    proxy->commitSettings(next);
    EXPECT_EQ(next.code, 0);
}

TEST_F(SimulatedDriver, RecordsAreReadBackAtOnceAndTakeEffectWithTheCommit) {
    AfeChannelSettings written;
    written.impedance = 0;
    written.offsetDacValue = 0x1234;
    tStatus status;
    // Stores the record without putting it into effect. The proxy reads back the new values at
    // once, while qvsim_readRecord() below looks at what the module is working with.
    proxy->setAfeChannelSettings(1, written, status);
    AfeChannelSettings read{};
    proxy->getAfeChannelSettings(1, &read, status);
    EXPECT_EQ(read.impedance, 0);
    EXPECT_EQ(read.offsetDacValue, 0x1234);

    AfeChannelSettings committed;
    // Answers the number of bytes in the record, 14. The impedance is still the module's earlier
    // 1, not the 0 just written.
    ASSERT_EQ(qvsim_readRecord(module.resource(), 0xC020010A, 1, 1, &committed, sizeof committed),
              14u);
    EXPECT_EQ(committed.impedance, 1) << "not yet committed";
    proxy->commitSettings(status);
    qvsim_readRecord(module.resource(), 0xC020010A, 1, 1, &committed, sizeof committed);
    EXPECT_EQ(committed.impedance, 0);
    EXPECT_EQ(committed.offsetDacValue, 0x1234);
    EXPECT_EQ(status.code, 0);

    proxy->setAfeChannelSettings(2, written, status);
    EXPECT_EQ(status.code, -52005) << "channels 0 and 1 only";
}

TEST_F(SimulatedDriver, IdentityAndCapabilitiesAnswerAsTheModuleWasBuilt) {
    tStatus status;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    proxy->getCpldRevisionDate(&year, &month, &day, &hour, status);
    // The date is in hexadecimal digits that read as decimal ones: 0x2021 is the year 2021 and
    // 0x15 the 15th, not 21.
    EXPECT_EQ(year, 0x2021);
    EXPECT_EQ(month, 0x06);
    EXPECT_EQ(day, 0x15);
    EXPECT_EQ(hour, 0x10);
    uint8_t resetPath = 0;
    proxy->command5A(&resetPath, status);
    EXPECT_EQ(resetPath, 1);
    uint8_t capabilities[26] = {};
    proxy->command42(capabilities, status);
    // The first and the last of the 26 bytes are checked, so an answer that stopped short would be
    // noticed.
    EXPECT_EQ(capabilities[0], 1);
    EXPECT_EQ(capabilities[25], 1);

    const uint8_t deviceStatus[5] = {0, 1, 0, 0, 0};
    // Fixes the answer to one request code. The receiving buffer below is filled with 9 so that
    // all five bytes must be overwritten to match.
    ASSERT_EQ(qvsim_setResponse(module.resource(), 0x80200141, deviceStatus, 5), 0);
    uint8_t got[5] = {9, 9, 9, 9, 9};
    proxy->getDeviceStatus(got, status);
    EXPECT_EQ(std::memcmp(got, deviceStatus, 5), 0);
    EXPECT_EQ(status.code, 0);
}

TEST_F(SimulatedDriver, ClearingAnOverloadClearsItUnlessItPersists) {
    tStatus status;
    uint8_t mask = 0;
    // The last argument says whether the overload persists. With 0 the clear request empties the
    // mask; with 1, further down, the channel's bit is still set after it.
    qvsim_setChannelOverload(module.resource(), 0b11, 0);
    proxy->getChannelOverloadMask(&mask, status);
    EXPECT_EQ(mask, 0b11);
    proxy->clearChannelOverload(status);
    proxy->getChannelOverloadMask(&mask, status);
    EXPECT_EQ(mask, 0);

    qvsim_setChannelOverload(module.resource(), 0b01, 1);
    proxy->clearChannelOverload(status);
    proxy->getChannelOverloadMask(&mask, status);
    EXPECT_EQ(mask, 0b01);
}

TEST_F(SimulatedDriver, FlashAndEepromKeepTheirContentsAcrossAReopenOfTheModule) {
    tStatus status;
    std::vector<uint8_t> section(0x10000, 0xFF);
    {
        // The window starts at 0x20000 + 0x80000 = 0xA0000, and the offsets passed to it count
        // from there. It works through *proxy, so the block ends its life before the proxy is
        // reset below.
        devicewindow::DeviceWindowProxy flash(*proxy, "calFlash", 0x20000 + 8 * 0x10000, 0x10000,
                                              status);
        flash.read(0, section.size(), section.data(), status);
        EXPECT_EQ(section[0], 0xFF) << "a fresh flash is erased";
        const uint8_t record[] = {0x11, 0x11, 0x11, 0x11, 42};
        // Here the data comes first and the offset second, while read() takes offset, size and
        // buffer.
        flash.writeBlock(record, 0xFFF0, sizeof record, 0, status);
    }
    const char serial[] = "SN-4711";
    // The number after a window name is the name's length, 12 for eepromWindow. The size includes
    // the terminating zero, so the text can be compared directly once it is read back.
    proxy->writeWindow("eepromWindow", 12, serial, 0x100, sizeof serial, 1, status);
    ASSERT_EQ(status.code, 0);

    // The order matters: the old proxy goes first, then the module is destroyed and rebuilt over
    // its image files, and a new proxy opens the new device file.
    proxy.reset();
    module.recreate();
    open();
    devicewindow::DeviceWindowProxy flash(*proxy, "calFlash", 0x20000 + 8 * 0x10000, 0x10000,
                                          status);
    flash.read(0xFFF0, 5, section.data(), status);
    EXPECT_EQ(section[0], 0x11);
    EXPECT_EQ(section[4], 42);
    char back[sizeof serial] = {};
    proxy->readWindow("eepromWindow", 12, 0x100, sizeof back, back, status);
    EXPECT_STREQ(back, serial);

    // Erases 0xFFF0 to 0xFFF3, the four 0x11 bytes. The 42 lies at 0xFFF4, just behind the range,
    // and must survive.
    flash.rangeOperation(0xFFF0, 4, status);
    flash.read(0xFFF0, 5, section.data(), status);
    EXPECT_EQ(section[0], 0xFF) << "erased";
    EXPECT_EQ(section[4], 42) << "outside the erased range";
    EXPECT_EQ(status.code, 0);
}

TEST_F(SimulatedDriver, UnknownWindowsAndRangesPastTheEndAreRefused) {
    char buffer[4];
    tStatus unknown;
    proxy->readWindow("nowhere", 7, 0, sizeof buffer, buffer, unknown);
    EXPECT_EQ(unknown.code, -52006);
    tStatus beyond;
    // Four bytes from 0x7FFE would end two past the window's end at 0x8000. The range is refused
    // with -52005, while the unknown name above gives -52006.
    proxy->readWindow("eepromWindow", 12, 0x8000 - 2, sizeof buffer, buffer, beyond);
    EXPECT_EQ(beyond.code, -52005);
}

TEST_F(SimulatedDriver, TheDeviceFileOfADestroyedModuleIsGone) {
    // The proxy still has its device file open at this point. Its next request fails as a system
    // call, giving the same -52006 as an injected errno.
    ASSERT_EQ(qvsim_destroyModule(module.resource()), 0);
    tStatus status;
    proxy->commitSettings(status);
    EXPECT_EQ(status.code, -52006);
}

TEST(SimulatedDeviceFiles, OnlyTheSimulatedPrefixAndKnownResourcesOpen) {
    // Calls the system call table directly, without a proxy, to see the plain -1 and errno that a
    // real device file would give.
    auto& calls = *qvsim_deviceSystemCalls();
    errno = 0;
    EXPECT_EQ(calls.open("/dev/qvk47", 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(calls.open("/dev/qvsim/PXI0Slot0-none", 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // No open returned this descriptor, so the call fails on the descriptor before the request
    // code matters.
    EXPECT_EQ(calls.ioctl(12345, 0xC0200104, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(SimulatedDriver, TheRecordProgressRequestPushesItsAnswerIntoTheStatusFifo) {
    tStatus status;
    // Sent before an answer is set, so it succeeds but pushes nothing. If it did push, the count
    // left after reading four words below would not be 0.
    proxy->command2A(status);
    const uint64_t answer[] = {5, 0x1234};
    // Sets the two words that a later request puts into status FIFO 2. The two requests that
    // follow push the pair twice, making four words.
    ASSERT_EQ(qvsim_setRecordProgressAnswer(module.resource(), 2, answer, 2), 0);
    proxy->command2A(status);
    proxy->command2A(status);
    ASSERT_EQ(status.code, 0);
    const uint32_t session = module.openSession();
    uint32_t index = 0;
    ASSERT_EQ(
        QvFpgaDll_FindFifoPrivate(session, "acq.status fifo 2", QVFPGADLL_ANY_RESOURCE, &index), 0);
    uint64_t words[5] = {};
    size_t remaining = 0;
    // Word 3 is the value of the second pair. The words were pushed before this session was
    // opened, so they wait in the module's FIFO and do not depend on a session.
    ASSERT_EQ(QvFpgaDll_ReadFifoU64(session, index, words, 4, 0, &remaining), 0);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], 0x1234u);
    EXPECT_EQ(words[3], 0x1234u);
    EXPECT_EQ(remaining, 0u) << "one answer per request once set";
}
