/*
 * Drives tDeviceInterfaceProxy through opening, requests, reads, writes, mapping and closing,
 * either on real paths or on an injected call object that records what it receives and can fail
 * with a chosen errno. Outcomes are read from the tStatus passed into the calls, which holds a
 * code and the site that set it. A status that already holds a negative code suppresses the
 * operation, so a test that provokes two failures in a row needs a fresh status for the second.
 * The injected object must outlive the proxy, because the proxy's destructor still closes through
 * it.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fakeDeviceCalls.h"
#include "support/deviceInterfaceProxy.h"

using qvK47API::nQVAPAL000::tDeviceInterfaceProxy;
using qvK47API::nQVAPAL000::tMappingRecord;
using nQVAPALS100::tStatus;

namespace {

// Compared with status.file by content. The path carries no file extension.
constexpr const char* kSite = "qvapal/protons/driver/linuxU/tDeviceInterfaceProxy";

// A temporary regular file of `pages` pages, each filled with its page index.
class PagedFile {
public:
    explicit PagedFile(int pages) {
        // mkstemp writes the final name over the six X characters, so this must be a writable
        // array, and path_ is copied from it after the call.
        char name[] = "/tmp/qvdevfileXXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (int p = 0; p < pages; ++p) {
            // Page p holds the byte p throughout, so a single byte read through a mapping tells
            // which page was mapped.
            std::vector<char> bytes(page_, static_cast<char>(p));
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(page_));
        }
        ::close(fd);
    }
    ~PagedFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }
    size_t page() const { return page_; }

private:
    std::string path_;
    size_t page_;
};

// The line is a literal expected in the status and tells the failing operations apart: 46 for
// open, 85 for ioctl, 105 for read, 123 for write and 148 for mmap.
void expectSite(const tStatus& status, int64_t code, int64_t line) {
    EXPECT_EQ(status.code, code);
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, kSite);
    EXPECT_EQ(status.line, line);
}

} // namespace

TEST(DeviceFile, MissingNodeFailsResourceNotFound) {
    tDeviceInterfaceProxy proxy;
    tStatus status;
    proxy.open("/nonexistent/qvk47-device", status);
    expectSite(status, -52006, 46);
    EXPECT_FALSE(proxy.isOpen());
}

TEST(DeviceFile, OpenFailuresMapTheErrorNumber) {
    struct Case {
        int error;
        int64_t code;
    };
    // The last row uses a number that has no errno constant on Linux and expects -52008, a code
    // that none of the named errors gives.
    for (Case c : {Case{ENOENT, -52006}, Case{EACCES, -52026}, Case{EBUSY, -52031},
                   Case{ETIMEDOUT, -52007}, Case{ENOTTY, -52002}, Case{200, -52008}}) {
        qvtest::FakeDeviceCalls calls;
        calls.failOpen = c.error;
        tDeviceInterfaceProxy proxy(calls);
        tStatus status;
        proxy.open("/dev/qvk47", status);
        EXPECT_EQ(status.code, c.code) << "errno " << c.error;
        EXPECT_FALSE(proxy.isOpen());
    }
}

TEST(DeviceFile, RequestsUnsupportedByTheFileFailFeatureUnsupported) {
    PagedFile file(1);
    // Both paths open normally but reject an unknown request with ENOTTY, hence the same -52002
    // that the table above expects for that errno.
    for (const char* path : {"/dev/null", file.path()}) {
        tDeviceInterfaceProxy proxy;
        tStatus status;
        proxy.open(path, status);
        ASSERT_EQ(status.code, 0) << path;
        uint32_t out = 0;
        EXPECT_EQ(proxy.ioctl(0xC0200104, nullptr, 0, &out, sizeof out, status), 0u);
        expectSite(status, -52002, 85);
        EXPECT_TRUE(proxy.isOpen()) << "a failed request leaves the file open";
    }
}

TEST(DeviceFile, RequestCarriesTheDescriptorAndReturnsLowWordOfBytesReturned) {
    qvtest::FakeDeviceCalls calls;
    // Bit 32 is set on top of the value 7. The return value is 32 bits wide, so 0x100000007 comes
    // back as 7.
    calls.bytesReturned = 0x100000007ull;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open("/dev/qvk47", status);
    uint8_t in[12] = {1, 2, 3};
    uint8_t out[4] = {};
    EXPECT_EQ(proxy.ioctl(0xC0200102, in, sizeof in, out, sizeof out, status), 7u);
    EXPECT_EQ(status.code, 0);
    ASSERT_EQ(calls.requests.size(), 1u);
    const auto& r = calls.requests[0];
    EXPECT_EQ(r.code, 0xC0200102u);
    EXPECT_EQ(r.descriptor.input, reinterpret_cast<std::uintptr_t>(in));
    EXPECT_EQ(r.descriptor.output, reinterpret_cast<std::uintptr_t>(out));
    EXPECT_EQ(r.descriptor.inputSize, 12u);
    EXPECT_EQ(r.descriptor.outputSize, 4u);
    EXPECT_EQ(r.descriptor.bytesReturned, 0u) << "cleared before the request";
}

TEST(DeviceFile, NothingIsIssuedWhenTheStatusHoldsAnError) {
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    // The proxy is opened with a status of its own, so the silence of the calls below is due to
    // the failed status and not to a closed proxy.
    tStatus ok;
    proxy.open("/dev/qvk47", ok);

    tStatus failed;
    failed.setCode(-52000, "x", "y", 1);
    uint8_t byte = 0;
    tMappingRecord mapping;
    EXPECT_EQ(proxy.ioctl(0xC0200104, &byte, 1, &byte, 1, failed), 0u);
    // A suppressed read or write returns 0. The result -1 is kept for a call that was attempted
    // and failed.
    EXPECT_EQ(proxy.read(&byte, 1, failed), 0);
    EXPECT_EQ(proxy.write(&byte, 1, failed), 0);
    EXPECT_EQ(proxy.mmap(0, 4096, 1, mapping, failed), nullptr);
    proxy.open("/dev/other", failed);
    EXPECT_TRUE(calls.requests.empty());
    // The one recorded path is the first open; /dev/other was not tried, and the status keeps its
    // first code and line.
    EXPECT_EQ(calls.paths.size(), 1u);
    EXPECT_EQ(failed.code, -52000);
    EXPECT_EQ(failed.line, 1);
}

TEST(DeviceFile, AWarningDoesNotStopARequest) {
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open("/dev/qvk47", status);
    // Positive codes are warnings and only negative ones block. The request goes out, and its
    // success does not reset the 5.
    status.setCode(5, "x", "y", 1);
    proxy.ioctl(0xC0200104, nullptr, 0, nullptr, 0, status);
    EXPECT_EQ(calls.requests.size(), 1u);
    EXPECT_EQ(status.code, 5);
}

TEST(DeviceFile, ReadAndWriteFailuresReturnMinusOneWithTheirLines) {
    qvtest::FakeDeviceCalls calls;
    calls.failRead = EIO;
    calls.failWrite = EPIPE;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open("/dev/qvk47", status);
    char buffer[8];
    EXPECT_EQ(proxy.read(buffer, sizeof buffer, status), -1);
    expectSite(status, -52024, 105);

    // The first status now holds -52024 and would suppress the write, which would then return 0
    // instead of -1.
    tStatus writeStatus;
    EXPECT_EQ(proxy.write(buffer, sizeof buffer, writeStatus), -1);
    expectSite(writeStatus, -52024, 123);
}

TEST(DeviceFile, ReadAndWriteReturnTheCount) {
    tDeviceInterfaceProxy proxy;
    tStatus status;
    proxy.open("/dev/null", status);
    char buffer[16] = {};
    // /dev/null accepts all 16 bytes and reports end of file on reading, so a count of 0 with code
    // 0 is a success here.
    EXPECT_EQ(proxy.write(buffer, sizeof buffer, status), 16);
    EXPECT_EQ(proxy.read(buffer, sizeof buffer, status), 0);
    EXPECT_EQ(status.code, 0);
}

TEST(DeviceFile, CloseOfAProxyNeverOpenedReturnsZero) {
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    EXPECT_EQ(proxy.close(), 0);
    EXPECT_FALSE(proxy.isOpen());
    // With nothing open, no descriptor may reach the close call.
    EXPECT_TRUE(calls.closed.empty());
}

TEST(DeviceFile, ReopeningClosesTheEarlierDescriptor) {
    qvtest::FakeDeviceCalls calls;
    {
        // The inner scope ends the proxy while the fake lives on, so the close made by the
        // destructor can be checked afterwards.
        tDeviceInterfaceProxy proxy(calls);
        tStatus status;
        proxy.open("/dev/a", status);
        proxy.open("/dev/b", status);
        ASSERT_EQ(calls.opened.size(), 2u);
        EXPECT_EQ(calls.closed, std::vector<int>{calls.opened[0]});
    }
    EXPECT_EQ(calls.closed, calls.opened) << "destruction closes the file still open";
}

TEST(DeviceFile, FailedReopenLeavesTheProxyClosed) {
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open("/dev/a", status);
    calls.failOpen = ENOENT;
    proxy.open("/dev/b", status);
    EXPECT_EQ(status.code, -52006);
    EXPECT_FALSE(proxy.isOpen());
    // The earlier descriptor is closed although the second open fails, so the proxy does not fall
    // back to /dev/a.
    EXPECT_EQ(calls.closed.size(), 1u);
}

TEST(DeviceFile, MmapLandsAtThePageOffsetAsked) {
    PagedFile file(5);
    qvtest::RecordingSystemCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open(file.path(), status);
    tMappingRecord mapping;
    // The first argument counts pages, not bytes: with 4096-byte pages, index 3 becomes offset
    // 12288.
    auto* address = static_cast<unsigned char*>(proxy.mmap(3, file.page(), 1, mapping, status));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(mapping.address, address);
    EXPECT_EQ(mapping.length, file.page());
    EXPECT_EQ(calls.offset, static_cast<off_t>(3 * file.page()));
    EXPECT_EQ(calls.protection, PROT_READ | PROT_WRITE);
    EXPECT_EQ(address[0], 3);
    EXPECT_EQ(address[file.page() - 1], 3);
    // Unmapping clears the address, after which the same record can take the next mapping.
    proxy.munmap(mapping);
    EXPECT_EQ(mapping.address, nullptr);

    EXPECT_NE(proxy.mmap(1, file.page(), 2, mapping, status), nullptr);
    EXPECT_EQ(calls.protection, PROT_READ) << "mode 2 maps read-only";
    EXPECT_EQ(static_cast<unsigned char*>(mapping.address)[0], 1);
    proxy.munmap(mapping);
}

TEST(DeviceFile, FailedMmapClearsTheRecord) {
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    tStatus status;
    proxy.open("/dev/qvk47", status);
    int dummy;
    // The record starts with a stale address, so the null found below must have been written by
    // the failing call.
    tMappingRecord mapping{&dummy, 4};
    EXPECT_EQ(proxy.mmap(0, 4096, 1, mapping, status), nullptr);
    EXPECT_EQ(mapping.address, nullptr);
    expectSite(status, -52006, 148);
}

TEST(DeviceFile, MunmapOfAnEmptyRecordDoesNothing) {
    tDeviceInterfaceProxy proxy;
    tMappingRecord mapping;
    proxy.munmap(mapping);
    EXPECT_EQ(mapping.address, nullptr);
}
