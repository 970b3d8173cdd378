// The family's kernel-driver proxy over a device file without a driver.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fakes/fakeDeviceCalls.h"
#include "hardware/garnelRequestCatalogue.h"
#include "hardware/proxyRequest.h"
#include "hardware/tInterfaceProxy_garnel.h"

using nQVAPALS100::tStatus;
using qvK47API::AfeChannelSettings;
using qvK47API::tInterfaceProxy_garnel;
using qvtest::FakeDeviceCalls;

namespace {

// Copies with memcpy because the offset may not be aligned for T. Offset plus the size of T must
// lie within the block.
template <class T> T at(const std::vector<uint8_t>& block, size_t offset) {
    T value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// The descriptor holds the output address as an integer. The width written is that of T, so the
// argument's type must match the field's.
template <class T> void answer(const FakeDeviceCalls::Request& r, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(r.descriptor.output) + offset, &value, sizeof value);
}

class GarnelProxy : public ::testing::Test {
protected:
    // Opening issues no request, so a test can take the first recorded one as its own.
    GarnelProxy() : proxy(calls) {
        tStatus status;
        proxy.open("/dev/qvk47", status);
    }

    /// The driver answers every request with `driverStatus` at `statusAt`
    /// and, before it, the given output bytes.
    void driverAnswers(int32_t driverStatus, size_t statusAt,
                       std::vector<std::pair<size_t, uint32_t>> words = {}) {
        // Captured by value, since `words` is gone when the request arrives. The status goes in
        // last and wins over a word at the same offset. Returning 0 means that the system call
        // worked; a driver failure shows in the status word alone.
        calls.onRequest = [=](const FakeDeviceCalls::Request& r) {
            for (auto [offset, value] : words) {
                answer(r, offset, value);
            }
            answer(r, statusAt, driverStatus);
            return 0;
        };
    }

    // Must be declared before `proxy`, which is built on it and closes through it when destroyed.
    FakeDeviceCalls calls;
    atut::ProxyHelper<tInterfaceProxy_garnel> proxy;
};

} // namespace

TEST_F(GarnelProxy, EveryRequestCodeIsTheLinuxEncodingOfItsDirectionTypeAndNumberWithSize32) {
    std::set<std::string> seen;
    for (const auto& method : garnel_requests::methods()) {
        SCOPED_TRACE(method.name);
        calls.requests.clear();
        tStatus status;
        garnel_requests::Placeholders args;
        args.status = &status;
        method.call(proxy, args);
        ASSERT_EQ(calls.requests.size(), 1u) << "exactly one request per method";
        const uint32_t expected = garnel_requests::expectedCode(method.name);
        // A name that the tables lack gives zero; this check reports it with its own message.
        ASSERT_NE(expected, 0u) << "method missing from the request tables";
        EXPECT_EQ(calls.requests[0].code, expected);
        // In a Linux request code the size starts at bit 16: 0x80208300 holds 0x20, which is 32.
        // It stays the same although the input blocks differ in length.
        EXPECT_EQ(_IOC_SIZE(calls.requests[0].code), 32u);
        seen.insert(method.name);
    }
    // The loop finds methods that the tables lack; this finds the reverse, a table entry without a
    // method.
    EXPECT_EQ(seen.size(), garnel_requests::expectedCodes().size())
        << "every request of the tables has its method";
}

TEST_F(GarnelProxy, StatusFirstRequestsCarryTheStatusBeforeTheirOneByteArgument) {
    using Method = void (tInterfaceProxy_garnel::*)(tStatus&, uint8_t);
    const Method oneByte[] = {
        &tInterfaceProxy_garnel::command20, &tInterfaceProxy_garnel::command21,
        &tInterfaceProxy_garnel::command22, &tInterfaceProxy_garnel::command23,
        &tInterfaceProxy_garnel::command24, &tInterfaceProxy_garnel::command25,
        &tInterfaceProxy_garnel::command26};
    for (Method method : oneByte) {
        calls.requests.clear();
        tStatus status;
        // A positive code is a warning: it lets the request through and has to travel in it.
        status.setCode(9, "test", "warning", 1);
        (proxy.*method)(status, 0xA5);
        ASSERT_EQ(calls.requests.size(), 1u);
        const auto& in = calls.requests[0].input;
        ASSERT_EQ(in.size(), 8u);
        EXPECT_EQ(at<int32_t>(in, 0), 9);
        EXPECT_EQ(in[4], 0xA5);
    }

    calls.requests.clear();
    uint8_t record[64];
    std::memset(record, 0xEE, sizeof record);
    // In little-endian order the word at 60 puts 0x41 at byte 60 and 0x42 at 61. The record ends
    // before the second, so that byte must keep the 0xEE fill.
    driverAnswers(0, 64, {{0, 0x04030201u}, {60, 0x44434241u}});
    tStatus status;
    status.setCode(3, "test", "warning", 1);
    proxy.command16(record, status, 0x5A);
    const auto& r = calls.requests.at(0);
    EXPECT_EQ(at<int32_t>(r.input, 0), 3);
    EXPECT_EQ(r.input.at(4), 0x5A);
    EXPECT_EQ(r.descriptor.outputSize, 72u);
    EXPECT_EQ(record[0], 0x01);
    EXPECT_EQ(record[60], 0x41);
    EXPECT_EQ(record[61], 0xEE) << "the record is 61 bytes";
}

TEST_F(GarnelProxy, ReadTempSensorSendsItsSelectorAtZeroAndTheStatusAtFour) {
    driverAnswers(0, 8, {{0, 1234u}, {4, 10u}});
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    tStatus status;
    proxy.readTempSensor(3, &numerator, &denominator, status);
    const auto& r = calls.requests.at(0);
    ASSERT_EQ(r.input.size(), 8u);
    EXPECT_EQ(r.input[0], 3);
    // The three bytes between the one-byte selector and the status have to be zeroed, not left
    // with what the memory held.
    EXPECT_EQ(r.input[1], 0);
    EXPECT_EQ(r.input[2], 0);
    EXPECT_EQ(r.input[3], 0);
    EXPECT_EQ(at<int32_t>(r.input, 4), 0);
    EXPECT_EQ(r.descriptor.outputSize, 12u);
    EXPECT_EQ(numerator, 1234u);
    EXPECT_EQ(denominator, 10u);
}

TEST_F(GarnelProxy, SetAfeChannelSettingsPlacesItsRecordAtFourAndTheStatusAtTwenty) {
    AfeChannelSettings record;
    record.impedance = 0;
    record.coupling = 1;
    record.omicCompensationDacValue = 0x1234;
    record.omicBandwidth = 0x56;
    record.inputAttenuation = 0x78;
    record.omicEnableAcPath = 1;
    record.offsetDacValue = 0x9ABC;
    record.afeGain = 0xDEF0;
    tStatus status;
    status.setCode(2, "test", "warning", 1);
    proxy.setAfeChannelSettings(1, record, status);
    const auto& in = calls.requests.at(0).input;
    // Channel at 0, the 14-byte record at 4 to 17, a gap of two bytes and the status at 20.
    ASSERT_EQ(in.size(), 24u);
    EXPECT_EQ(at<uint32_t>(in, 0), 1u);
    const uint8_t expected[14] = {0x00, 0x00, 0x01, 0x00, 0x34, 0x12, 0x56,
                                  0x78, 0x01, 0x00, 0xBC, 0x9A, 0xF0, 0xDE};
    EXPECT_EQ(std::memcmp(in.data() + 4, expected, sizeof expected), 0);
    EXPECT_EQ(at<int32_t>(in, 20), 2);
}

TEST_F(GarnelProxy, OutputRecordsStartFromTheirDefaultsWhenTheDriverWritesNothing) {
    // The driver writes a status and nothing else, so the values below are what the proxy put into
    // the output block before the request.
    driverAnswers(0, 16);
    AfeChannelSettings afe{0, 0, 0, 0, 0, 0, 0, 0};
    tStatus status;
    proxy.getAfeChannelSettings(0, &afe, status);
    EXPECT_EQ(afe.impedance, 1);
    EXPECT_EQ(afe.coupling, 0);
    EXPECT_EQ(afe.omicCompensationDacValue, 920);
    EXPECT_EQ(afe.omicBandwidth, 6);
    EXPECT_EQ(afe.inputAttenuation, 2);
    EXPECT_EQ(afe.omicEnableAcPath, 0);
    EXPECT_EQ(afe.offsetDacValue, 0x8000);
    EXPECT_EQ(afe.afeGain, 3);

    qvK47API::SampleClockRecord clock;
    clock.sampleClockOffset = 5.0;
    clock.phaseDacValue = 7;
    proxy.getSampleClockSettings(&clock, status);
    EXPECT_EQ(clock.sampleClockOffset, 0.0);
    // The stored bits are 0x8000; read as a signed 16-bit number they are -32768.
    EXPECT_EQ(static_cast<int16_t>(clock.phaseDacValue), -32768);
    EXPECT_EQ(clock.referenceClockSource, 0);

    driverAnswers(0, 12);
    uint8_t record39[12];
    // No expected byte is 0xFF, so a match also proves that the twelve bytes were overwritten.
    std::memset(record39, 0xFF, sizeof record39);
    proxy.command39(record39, status);
    const uint8_t expected39[12] = {0, 0, 0, 0, 0, 0, 0xA5, 0x01, 0, 0, 0xA5, 0x01};
    EXPECT_EQ(std::memcmp(record39, expected39, sizeof expected39), 0);
    EXPECT_EQ(status.code, 0);
}

TEST_F(GarnelProxy, AWarningTravelsInTheStatusWordAndSurvivesADriverSuccess) {
    driverAnswers(0, 4, {{0, 0x7C48u}});
    tStatus status;
    status.setCode(17, "other", "earlier/warning", 5);
    EXPECT_EQ(proxy.getAttribute(2, status), 0x7C48u);
    const auto& in = calls.requests.at(0).input;
    EXPECT_EQ(at<uint32_t>(in, 0), 2u);
    EXPECT_EQ(at<int32_t>(in, 4), 17);
    // The driver's zero does not clear the warning, whose code and file stay as they were.
    EXPECT_EQ(status.code, 17);
    EXPECT_STREQ(status.file, "earlier/warning");
}

TEST_F(GarnelProxy, ADriverErrorStillDeliversTheOutputsAndTheResult) {
    driverAnswers(-7, 4, {{0, 0x7C49u}});
    tStatus status;
    status.setCode(17, "other", "earlier/warning", 5);
    // The system call worked, so the value is returned although the driver's status is negative.
    // That error replaces the warning, and component and file now name the proxy.
    EXPECT_EQ(proxy.getAttribute(2, status), 0x7C49u);
    EXPECT_EQ(status.code, -7);
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, qvK47API::codegen::kProxySource);

    driverAnswers(-8, 8, {{0, 11u}, {4, 12u}});
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    tStatus second;
    proxy.readTempSensor(0, &numerator, &denominator, second);
    EXPECT_EQ(second.code, -8);
    EXPECT_EQ(numerator, 11u);
    EXPECT_EQ(denominator, 12u);

    driverAnswers(5, 0);
    tStatus warned;
    proxy.commitSettings(warned);
    EXPECT_EQ(warned.code, 5) << "a driver warning is kept";
}

TEST_F(GarnelProxy, AnErrorInTheStatusIssuesNothingAndReturnsZero) {
    driverAnswers(0, 4, {{0, 0x7C47u}});
    tStatus status;
    // A negative code stops the call before the driver: getAttribute returns zero and not the
    // prepared 0x7C47, and the numerator keeps its 99.
    status.setCode(-3, "other", "earlier/error", 5);
    EXPECT_EQ(proxy.getAttribute(2, status), 0u);
    uint32_t numerator = 99;
    proxy.readTempSensor(0, &numerator, nullptr, status);
    EXPECT_TRUE(calls.requests.empty());
    EXPECT_EQ(numerator, 99u);
    EXPECT_EQ(status.code, -3);
    EXPECT_STREQ(status.file, "earlier/error");
}

TEST_F(GarnelProxy, AFailedSystemCallReportsTheMappedErrnoAndDeliversNothing) {
    // 200 is not an errno that Linux defines; it covers numbers outside the mapping, which end as
    // -52008.
    const struct {
        int error;
        int64_t code;
    } cases[] = {{ENOTTY, -52002}, {ENODEV, -52006}, {EINVAL, -52005}, {200, -52008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        calls.onRequest = [&](const FakeDeviceCalls::Request& r) {
            // A result is filled in before the call fails. The proxy must drop it, unlike the
            // outputs that come with a negative driver status.
            answer(r, 0, 0x7C47u);
            errno = c.error;
            return -1;
        };
        tStatus status;
        uint32_t numerator = 99;
        EXPECT_EQ(proxy.getAttribute(2, status), 0u);
        EXPECT_EQ(status.code, c.code);
        EXPECT_STREQ(status.component, "qvk47api");
        tStatus second;
        proxy.readTempSensor(0, &numerator, nullptr, second);
        EXPECT_EQ(second.code, c.code);
        EXPECT_EQ(numerator, 99u) << "outputs are untouched";
    }
}

TEST_F(GarnelProxy, ConfigurationRequest0BSendsSixteenBytesAndReportsNothing) {
    proxy.configurationRequest0B(0x1122334455667788u, 0x99);
    const auto& r = calls.requests.at(0);
    ASSERT_EQ(r.input.size(), 16u);
    EXPECT_EQ(at<uint64_t>(r.input, 0), 0x1122334455667788u);
    EXPECT_EQ(r.input[8], 0x99);
    // With no status parameter and no output there is no block for the driver to write, hence the
    // zero address and size.
    EXPECT_EQ(r.descriptor.output, 0u);
    EXPECT_EQ(r.descriptor.outputSize, 0u);

    FakeDeviceCalls closedCalls;
    closedCalls.onRequest = [](const FakeDeviceCalls::Request&) {
        errno = EBADF;
        return -1;
    };
    // This proxy was not opened. The request is issued all the same, and its EBADF is ignored.
    tInterfaceProxy_garnel closed(closedCalls);
    ASSERT_FALSE(closed.isOpen());
    closed.configurationRequest0B(1, 2); // nothing to report to, nothing thrown
    EXPECT_EQ(closedCalls.requests.size(), 1u);
}

TEST_F(GarnelProxy, EveryInterfaceReachesTheOneProxyAndItsDeviceFile) {
    tStatus status;
    qvK47API::iInterfaceProxy_atomicfpxddk_attribute& attribute = proxy;
    attribute.getAttribute(2, status);
    qvK47API::iInterfaceProxy_atomicfpxddk& fpx = proxy;
    fpx.flashRequest35(status);
    qvK47API::iInterfaceProxy_routing& routing = proxy;
    routing.routingRequest02(4, status);
    qvK47API::iInterfaceProxy_garnel& garnel = proxy;
    garnel.commitSettings(status);
    char buffer[4];
    garnel.readWindow("eepromWindow", 12, 0, sizeof buffer, buffer, status);
    // One status passes through the five calls, and an error in it would have stopped the later
    // ones.
    ASSERT_EQ(calls.requests.size(), 5u);
    // In the order of the calls, with the request's number in the low byte: flashRequest35 gives
    // 0x40208335.
    const uint32_t codes[] = {0x80208300, 0x40208335, 0x00208002, 0xC0200104, 0x00208145};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls.requests[i].code, codes[i]);
    }

    qvK47API::nQVAPAL000::iInterfaceProxy& root = garnel;
    root.close();
    // The second close must not reach the system, where the same descriptor number may by then
    // belong to another file.
    root.close();
    EXPECT_EQ(calls.closed.size(), 1u) << "closing twice closes once";
}

TEST(GarnelProxyLifetime, DestroyingTheProxyClosesItsDeviceFileOnce) {
    FakeDeviceCalls calls;
    {
        // The inner scope ends the proxy before the check, while `calls` lives on to be read.
        atut::ProxyHelper<tInterfaceProxy_garnel> proxy(calls);
        tStatus status;
        proxy.open("/dev/qvk47", status);
    }
    EXPECT_EQ(calls.closed, std::vector<int>{FakeDeviceCalls::kFd});
}
