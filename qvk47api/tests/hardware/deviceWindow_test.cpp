/*
 * Checks the view of a device memory window, from its bounds checks down to the request blocks
 * handed to the driver. A view adds its base offset to each access and sends it through the proxy,
 * whose device calls end in a fake driver. That driver decodes the block, works on a plain byte
 * vector, notes the offset and writes back a status that the test chooses. The status object
 * passed along is shared state: an error in it stops later transfers, whereas a warning does not,
 * so tests use a fresh one where cases must be independent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fakeDeviceCalls.h"
#include "hardware/iInterfaceProxy_deviceWindow.h"
#include "support/deviceWindow.h"

using devicewindow::DeviceWindowProxy;
using nQVAPALS100::tStatus;
using qvK47API::tInterfaceProxy_deviceWindow;

namespace {

// A device file with the device-window requests of the generated proxy.
struct WindowProxy : qvK47API::nQVAPAL000::tDeviceInterfaceProxy, tInterfaceProxy_deviceWindow {
    using tDeviceInterfaceProxy::tDeviceInterfaceProxy;
};

// Copies the bytes out because a field in a byte block need not be aligned for T. The caller must
// keep offset plus the size of T within the block.
template <class T> T field(const std::vector<uint8_t>& block, size_t offset) {
    T value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// A driver with one window of device memory; answers the six transfer
// requests and reports `driverStatus`.
class WindowDriver {
public:
    // The handler captures this, so the object must stay where it was built for as long as
    // requests can arrive.
    explicit WindowDriver(std::string window, size_t bytes)
        : memory(bytes, 0), window_(std::move(window)) {
        calls.onRequest = [this](const qvtest::FakeDeviceCalls::Request& r) { return serve(r); };
    }

    qvtest::FakeDeviceCalls calls;
    std::vector<uint8_t> memory;
    // Returned in the output block of each served request. It is separate from the result of the
    // call itself, which stays 0.
    int32_t driverStatus = 0;
    // Device offsets of the served requests in order, with the view's base already added.
    std::vector<uint64_t> offsets;

private:
    // Each block starts with the address and length of the window name. Requests that take data
    // from the caller hold the source address at 16, which moves the device offset to 24; the
    // others have the offset at 16. Addresses can be used directly because driver and test share
    // one process.
    int serve(const qvtest::FakeDeviceCalls::Request& r) {
        const auto& in = r.input;
        auto* name = reinterpret_cast<const char*>(field<uint64_t>(in, 0));
        std::string windowName(name, field<uint64_t>(in, 8));
        EXPECT_EQ(windowName, window_);
        uint64_t offset = 0;
        switch (r.code) {
        case 0x208140:
            offset = field<uint64_t>(in, 16);
            std::memset(&memory.at(offset), in.at(32), field<uint64_t>(in, 24));
            break;
        case 0x208144:
            offset = field<uint64_t>(in, 24);
            copyIn(field<uint64_t>(in, 16), offset, field<uint64_t>(in, 32));
            break;
        case 0x208145:
            offset = field<uint64_t>(in, 16);
            copyOut(offset, field<uint64_t>(in, 24), field<uint64_t>(in, 32));
            break;
        case 0x208146:
            offset = field<uint64_t>(in, 24);
            copyIn(field<uint64_t>(in, 16), offset, field<uint64_t>(in, 32));
            break;
        case 0x208147:
            offset = field<uint64_t>(in, 16);
            copyOut(offset, field<uint64_t>(in, 24), field<uint64_t>(in, 32));
            break;
        // Has no effect on the memory, so its offset may lie outside the vector.
        case 0x208148:
            offset = field<uint64_t>(in, 16);
            break;
        default:
            // The usual answer of a device that does not know a request code. Nothing is recorded
            // for it and no status is written.
            errno = ENOTTY;
            return -1;
        }
        offsets.push_back(offset);
        std::memcpy(reinterpret_cast<void*>(r.descriptor.output), &driverStatus, 4);
        return 0;
    }
    void copyIn(uint64_t source, uint64_t offset, uint64_t count) {
        // A zero-byte transfer may start right at the end of the memory, where at() would throw.
        if (count != 0) {
            std::memcpy(&memory.at(offset), reinterpret_cast<const void*>(source), count);
        }
    }
    void copyOut(uint64_t offset, uint64_t count, uint64_t destination) {
        if (count != 0) {
            std::memcpy(reinterpret_cast<void*>(destination), &memory.at(offset), count);
        }
    }

    std::string window_;
};

class DeviceWindowTest : public ::testing::Test {
protected:
    // The proxy works on the driver's calls, so the driver is declared first and destroyed last.
    DeviceWindowTest() : driver("calFlash", 0xB0000), proxy(driver.calls) {
        tStatus status;
        proxy.open("/dev/qvk47", status);
    }
    WindowDriver driver;
    WindowProxy proxy;
};

} // namespace

TEST_F(DeviceWindowTest, FullSizeAccessIsAllowedAndOneBytePastTheEndIsRefused) {
    tStatus status;
    DeviceWindowProxy window(proxy, "calFlash", 0x20000, 0x10000, status);
    EXPECT_EQ(window.getSize(), 0x10000u);
    std::vector<uint8_t> buffer(0x10000);
    window.read(0, 0x10000, buffer.data(), status);
    EXPECT_EQ(status.code, 0);
    // Offset 0x10000 equals the size. With a count of 0 the range ends there and not past it, so
    // the request still goes out as the second one.
    window.read(0x10000, 0, buffer.data(), status);
    EXPECT_EQ(status.code, 0) << "a zero-byte access at the end";
    EXPECT_EQ(driver.calls.requests.size(), 2u);

    window.read(0x10000, 1, buffer.data(), status);
    EXPECT_EQ(status.code, -240015);
    EXPECT_STREQ(status.file, "deviceWindow/DeviceWindowProxy");
    // The error must carry the site of the bounds check, not that of the generated proxy.
    EXPECT_EQ(status.line, 203);
    EXPECT_EQ(driver.calls.requests.size(), 2u) << "the device is not touched";
}

TEST_F(DeviceWindowTest, EveryTransferIsBoundsChecked) {
    struct Case {
        uint64_t offset, count;
    };
    // The first two ranges end at 0x10001, one byte too far. In the next two the sum of offset and
    // count wraps round to 1, which a plain check of the sum would accept. The last starts past
    // the end, which is refused even for zero bytes.
    for (Case c : {Case{0xFFFF, 2}, Case{0, 0x10001}, Case{UINT64_MAX, 2}, Case{2, UINT64_MAX},
                   Case{0x10001, 0}}) {
        tStatus constructed;
        DeviceWindowProxy window(proxy, "calFlash", 0x20000, 0x10000, constructed);
        uint8_t buffer[4] = {};
        // One status for each call, because an error left by the first would stop the other five
        // before their own bounds check.
        std::vector<tStatus> statuses(6);
        window.read(c.offset, c.count, buffer, statuses[0]);
        window.write(buffer, c.offset, c.count, statuses[1]);
        window.fill(c.offset, c.count, 0xFF, statuses[2]);
        window.readBlock(c.offset, c.count, buffer, statuses[3]);
        window.writeBlock(buffer, c.offset, c.count, 0, statuses[4]);
        window.rangeOperation(c.offset, c.count, statuses[5]);
        for (const tStatus& s : statuses) {
            EXPECT_EQ(s.code, -240015) << c.offset << "+" << c.count;
        }
    }
    EXPECT_TRUE(driver.calls.requests.empty());
}

TEST_F(DeviceWindowTest, RangeThatWrapsPastTheBaseOffsetIsRefused) {
    struct Case {
        uint64_t base, offset, count;
        bool allowed;
    };
    // All ranges fit the view's size of 0x100, so only the sum with the base can refuse them. The
    // base is 0xFFFFFFFFFFFFFFF0: adding 0x8 and 0x10 wraps to 0x8, while adding 0x8 and 0x7 gives
    // UINT64_MAX and does not wrap.
    const Case cases[] = {
        {UINT64_MAX - 0xF, 0x20, 0, false},   // the start wraps to 0x10
        {UINT64_MAX - 0xF, 0x10, 0, false},   // the start wraps to 0
        {UINT64_MAX - 0xF, 0x8, 0x10, false}, // the end wraps
        {UINT64_MAX - 0xF, 0x8, 0x7, true},   // its last byte is the last address
    };
    for (const Case& c : cases) {
        tStatus status;
        DeviceWindowProxy window(proxy, "calFlash", c.base, 0x100, status);
        const size_t before = driver.calls.requests.size();
        // This request is used because the fake driver touches no memory for it; the allowed case
        // lies far beyond the vector.
        window.rangeOperation(c.offset, c.count, status);
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(status.code, c.allowed ? 0 : -240015);
        EXPECT_EQ(driver.calls.requests.size(), before + (c.allowed ? 1 : 0));
    }
}

TEST_F(DeviceWindowTest, BaseOffsetIsAddedToEveryRequest) {
    tStatus status;
    DeviceWindowProxy window(proxy, "calFlash", 0x30000, 0x10000, status);
    uint8_t buffer[8] = {};
    // Each call has its own offset, so the recorded list shows which method went wrong and also
    // proves the order.
    window.read(0x10, 8, buffer, status);
    window.write(buffer, 0x11, 1, status);
    window.fill(0x12, 1, 0, status);
    window.readBlock(0x13, 1, buffer, status);
    window.writeBlock(buffer, 0x14, 1, 0, status);
    window.rangeOperation(0x15, 1, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(driver.offsets,
              (std::vector<uint64_t>{0x30010, 0x30011, 0x30012, 0x30013, 0x30014, 0x30015}));
}

TEST_F(DeviceWindowTest, TransfersReachTheWindowMemory) {
    tStatus status;
    DeviceWindowProxy first(proxy, "calFlash", 0x20000, 0x10000, status);
    DeviceWindowProxy second(proxy, "calFlash", 0x30000, 0x10000, status);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Fills the last four bytes of the first view, device offsets 0x2FFFC to 0x2FFFF. The second
    // view starts directly behind them at 0x30000.
    first.writeBlock(data, 0xFFFC, 4, 0, status);
    second.fill(0, 2, 0xFF, status);
    uint8_t back[6] = {};
    // The six bytes straddle the two views.
    DeviceWindowProxy whole(proxy, "calFlash", 0, 0xB0000, status);
    // Read through a view with base 0, so the offset is the device offset itself: four bytes from
    // the first view, then two from the second.
    whole.read(0x2FFFC, 6, back, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF}));
    uint8_t again[4] = {};
    first.readBlock(0xFFFC, 4, again, status);
    EXPECT_EQ(std::memcmp(again, data, 4), 0);
}

TEST_F(DeviceWindowTest, RequestBlocksFollowTheDriverLayout) {
    tStatus status;
    status.setCode(7, "x", "y", 1); // a warning travels to the driver
    DeviceWindowProxy window(proxy, "calFlash", 0x1000, 0x10000, status);
    uint8_t buffer[4] = {};
    window.fill(0x10, 3, 0xA5, status);
    window.writeBlock(buffer, 0x10, 4, 1, status);
    window.readBlock(0x10, 4, buffer, status);
    window.write(buffer, 0x10, 4, status);
    window.read(0x10, 4, buffer, status);
    window.rangeOperation(0x10, 4, status);
    const auto& r = driver.calls.requests;
    // Stops here if a request is missing, since the checks below index the list by call order.
    ASSERT_EQ(r.size(), 6u);

    // The status is a 4-byte field near the end of the input block, and its place depends on the
    // fields before it. For the fill, the value byte at 32 is followed by padding up to the status
    // at 36, which makes 40 bytes in all.
    struct Expected {
        unsigned long code;
        uint32_t inputSize;
        size_t statusAt;
    };
    const Expected expected[] = {{0x208140, 40, 36}, {0x208144, 48, 44}, {0x208145, 48, 40},
                                 {0x208146, 48, 40}, {0x208147, 48, 40}, {0x208148, 40, 32}};
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].code, expected[i].code);
        EXPECT_EQ(r[i].descriptor.inputSize, expected[i].inputSize);
        EXPECT_EQ(r[i].descriptor.outputSize, 4u);
        // The length counts the eight characters of calFlash without a terminating zero.
        EXPECT_EQ(field<uint64_t>(r[i].input, 8), 8u) << "name length";
        EXPECT_EQ(field<int32_t>(r[i].input, expected[i].statusAt), 7);
    }
    // The one-byte fields are single bytes followed by padding.
    EXPECT_EQ(r[0].input[32], 0xA5);
    EXPECT_EQ(r[0].input[33], 0);
    EXPECT_EQ(field<uint64_t>(r[0].input, 24), 3u);
    EXPECT_EQ(r[1].input[40], 1);
    EXPECT_EQ(r[1].input[41], 0);
    // The caller's own buffer address goes to the driver with no intermediate copy: at 16 when it
    // is the source, at 32 when it is the destination.
    EXPECT_EQ(field<uint64_t>(r[1].input, 16), reinterpret_cast<std::uintptr_t>(buffer));
    EXPECT_EQ(field<uint64_t>(r[2].input, 32), reinterpret_cast<std::uintptr_t>(buffer));
    EXPECT_EQ(field<uint64_t>(r[3].input, 16), reinterpret_cast<std::uintptr_t>(buffer));
    EXPECT_EQ(field<uint64_t>(r[4].input, 32), reinterpret_cast<std::uintptr_t>(buffer));
    EXPECT_EQ(status.code, 7) << "a driver status of 0 keeps the warning";
}

TEST_F(DeviceWindowTest, AnErrorInTheStatusStopsEveryTransfer) {
    tStatus ok;
    // Built with a separate status, so that the error below meets a view that was set up normally.
    DeviceWindowProxy window(proxy, "calFlash", 0, 0x10000, ok);
    tStatus status;
    status.setCode(-52000, "x", "y", 9);
    uint8_t buffer[4] = {};
    window.read(0, 4, buffer, status);
    // The range is wrong as well, but the earlier error must stay with its code and line and not
    // give way to -240015.
    window.writeBlock(buffer, 0x10000, 4, 0, status); // out of bounds too
    window.fill(0, 4, 0, status);
    EXPECT_TRUE(driver.calls.requests.empty());
    EXPECT_EQ(status.code, -52000);
    EXPECT_EQ(status.line, 9);
}

TEST_F(DeviceWindowTest, DriverStatusIsRecordedWithTheProxySite) {
    tStatus status;
    DeviceWindowProxy window(proxy, "calFlash", 0, 0x10000, status);
    uint8_t buffer[4] = {};
    driver.driverStatus = 3;
    window.read(0, 4, buffer, status);
    EXPECT_EQ(status.code, 3);
    driver.driverStatus = -52018;
    window.read(0, 4, buffer, status);
    EXPECT_EQ(status.code, -52018) << "an error replaces the warning";
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, "qvgarnelk_codegen/tInterfaceProxy_garnel");
    driver.driverStatus = -1;
    window.read(0, 4, buffer, status);
    EXPECT_EQ(status.code, -52018) << "the first error stays";
    // The third read was not sent, because the status already held an error. That is why the
    // driver's -1 could not replace it.
    EXPECT_EQ(driver.calls.requests.size(), 2u);
}

TEST_F(DeviceWindowTest, FailedRequestIsMergedWithTheDeviceFileSite) {
    tStatus status;
    DeviceWindowProxy window(proxy, "calFlash", 0, 0x10000, status);
    // Here the call itself fails, unlike a driver status written by a successful call. The error
    // number becomes the code, and the site is that of the device file class. The handler is
    // replaced after the fixture has opened the device.
    driver.calls.onRequest = [](const qvtest::FakeDeviceCalls::Request&) {
        errno = EBUSY;
        return -1;
    };
    uint8_t buffer[4];
    window.read(0, 4, buffer, status);
    EXPECT_EQ(status.code, -52031);
    EXPECT_STREQ(status.file, "qvapal/protons/driver/linuxU/tDeviceInterfaceProxy");
    EXPECT_EQ(status.line, 85);
}

TEST(DeviceWindow, RequestOnAFileWithoutTheRequestFailsFeatureUnsupported) {
    WindowProxy proxy;
    tStatus status;
    // This proxy is not connected to the fake driver. The null device opens normally but does not
    // know the request, and that has to surface as a status code.
    proxy.open("/dev/null", status);
    DeviceWindowProxy window(proxy, "eepromWindow", 0, 0x100, status);
    uint8_t buffer[4];
    window.read(0, 4, buffer, status);
    EXPECT_EQ(status.code, -52002);
}

TEST_F(DeviceWindowTest, ResultRequestsReturnTheirWordWhateverTheDriverStatus) {
    // The usual handler does not fit here: it expects a window name at the start of the block and
    // does not know these two codes. The output is an 8-byte result followed by the status at 8,
    // padded to 16 bytes.
    driver.calls.onRequest = [](const qvtest::FakeDeviceCalls::Request& r) {
        const uint64_t result = 0x1122334455667788ull;
        const int32_t driverStatus = -5;
        std::memcpy(reinterpret_cast<void*>(r.descriptor.output), &result, 8);
        std::memcpy(reinterpret_cast<uint8_t*>(r.descriptor.output) + 8, &driverStatus, 4);
        return 0;
    };
    tStatus status;
    // The result is returned although the driver reports -5, so a caller has to look at the status
    // to know whether the word counts.
    EXPECT_EQ(proxy.deviceWindowRequest43(1, 2, status), 0x1122334455667788ull);
    EXPECT_EQ(status.code, -5);
    EXPECT_EQ(proxy.deviceWindowRequest41(status), 0u) << "nothing issued after an error";
    tStatus fresh;
    // With a new status the request goes out again. Two requests are recorded for three calls,
    // since the one in between returned 0 without reaching the driver.
    EXPECT_EQ(proxy.deviceWindowRequest41(fresh), 0x1122334455667788ull);
    const auto& r = driver.calls.requests;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, 0x208143u);
    EXPECT_EQ(r[0].descriptor.inputSize, 24u);
    EXPECT_EQ(r[0].descriptor.outputSize, 16u);
    EXPECT_EQ(r[1].code, 0x208141u);
    EXPECT_EQ(r[1].descriptor.inputSize, 4u);
}
