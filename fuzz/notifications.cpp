// Driver datagrams as anyone on the netlink bus may send them: the first four
// bytes are the sender's port, the rest is the datagram, decoded as the
// notification reader decodes what it receives and handed, as the reader's
// thread hands it, to the route adapter's demotion handler. A demotion
// function may run only for a datagram from the configured sender that names
// an armed demotion registration with a function; and for every such
// well-formed datagram it runs exactly once, with its own context.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "routing/ThreadedIONotificationReader.h"
#include "support/deviceInterfaceProxy.h"
#include "support/ioNotification.h"

namespace {

using qvK47API::nQVAPAL000::demotionHandler;
using qvK47API::nQVAPAL000::iDeviceSystemCalls;
using qvK47API::nQVAPAL000::tDemotionNotification;
using qvK47API::nQVAPAL000::tDeviceInterfaceProxy;
using qvK47API::nQVAPAL000::tIONotification;
using qvK47API::nQVAPAL000::tIONotificationReader;

constexpr std::size_t kMaxInput = 1024;
constexpr std::uint32_t kSenderPort = tIONotificationReader::kKernelPort;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// A device file that accepts every registration.
class AcceptingDevice : public iDeviceSystemCalls {
public:
    int open(const char*, int) override { return 3; }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long, std::uintptr_t) override { return 0; }
    ssize_t read(int, void*, size_t) override { return 0; }
    ssize_t write(int, const void*, size_t size) override { return static_cast<ssize_t>(size); }
    void* mmap(size_t, int, int, off_t) override { return nullptr; }
    int munmap(void*, size_t) override { return 0; }
};

// A notification of another kind in the same table: never a demotion.
class OtherNotification : public tIONotification {
public:
    void arm(tIONotificationReader& reader, qvK47API::nQVAPAL000::tDeviceInterfaceProxy&,
             std::uint32_t, nQVAPALS100::tStatus&) override {
        identifier = reader.armedNotifications()->add(this);
    }
    void disarm() override {}
    std::uint64_t identifier = 0;
};

struct Call {
    void* context;
    std::int32_t event;
};
int g_calls = 0;
Call g_last{};

std::int32_t recordDemotion(void* context, std::int32_t event, qverr_Status*) {
    ++g_calls;
    g_last = {context, event};
    return 0;
}

// Contexts handed to the demotion functions.
int g_contexts[2];

struct Setup {
    AcceptingDevice device;
    nQVAPALS100::tStatus status;
    tIONotificationReader reader{4, status, kSenderPort};
    tDeviceInterfaceProxy proxy{device};
    // Armed with a function, armed with another, armed without one, armed and
    // disarmed again.
    tDemotionNotification withFunction[2];
    tDemotionNotification withoutFunction;
    tDemotionNotification disarmed;
    OtherNotification other;

    Setup() {
        check(status.code == 0);
        proxy.open("/dev/qvroute", status);
        for (int i = 0; i < 2; ++i) {
            withFunction[i].setDemotion(&recordDemotion, &g_contexts[i]);
            withFunction[i].arm(reader, proxy, 0x80000000u, status);
        }
        withoutFunction.arm(reader, proxy, 1, status);
        disarmed.setDemotion(&recordDemotion, &g_contexts[0]);
        disarmed.arm(reader, proxy, 2, status);
        disarmedIdentifier = disarmed.identifier();
        disarmed.disarm();
        other.arm(reader, proxy, 3, status);
        check(status.code == 0);
    }
    std::uint64_t disarmedIdentifier = 0;
};

template <class T> T load(const std::uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 4 || size > kMaxInput)
        return 0;
    const std::uint32_t sender = load<std::uint32_t>(data);
    const std::size_t datagramSize = size - 4;
    // Exactly the datagram's bytes: a read past them is a sanitizer report.
    std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[datagramSize]);
    if (datagramSize != 0)
        std::memcpy(datagram.get(), data + 4, datagramSize);

    // The demotion that must run, worked out from the layout on its own.
    void* expectedContext = nullptr;
    if (sender == kSenderPort && datagramSize >= 36) {
        const std::uint8_t* b = datagram.get();
        const std::uint32_t length = load<std::uint32_t>(b);
        const std::uint16_t netlinkType = load<std::uint16_t>(b + 4);
        const std::uint16_t type = load<std::uint16_t>(b + 22);
        const std::uint64_t identifier = load<std::uint64_t>(b + 24);
        const std::uint32_t payloadSize = load<std::uint32_t>(b + 32);
        const bool wellFormed = length >= 36 && length <= datagramSize &&
                                (netlinkType < 1 || netlinkType > 4) && type == 1 &&
                                payloadSize <= 32 && length >= 36 + payloadSize;
        for (int i = 0; i < 2 && wellFormed; ++i)
            if (identifier == setup.withFunction[i].identifier())
                expectedContext = &g_contexts[i];
    }

    tIONotificationReader::Dispatch dispatch;
    std::int32_t kind = -1;
    std::uint8_t payload[tIONotificationReader::kPayloadCapacity];
    std::uint32_t payloadSize = 0;
    nQVAPALS100::tStatus status;
    g_calls = 0;
    const auto received = setup.reader.decode(datagram.get(), datagramSize, sender, dispatch, kind,
                                              payload, payloadSize, status);
    if (received == tIONotificationReader::Received::Message) {
        check(sender == kSenderPort && status.code == 0);
        check(payloadSize <= tIONotificationReader::kPayloadCapacity);
        check(std::memcmp(payload, datagram.get() + 36, payloadSize) == 0);
        check(dispatch.identifier() != setup.disarmedIdentifier);
        check(dispatch.notification() != nullptr);
    } else {
        check(!dispatch);
        check((received == tIONotificationReader::Received::Failed) == (status.code < 0));
    }
    // As the reader's thread does for everything but a skipped datagram.
    if (received != tIONotificationReader::Received::Skipped)
        demotionHandler(kind, dispatch.notification(), payload, payloadSize, status);
    dispatch.release();

    if (expectedContext == nullptr) {
        check(g_calls == 0);
    } else {
        check(g_calls == 1);
        check(g_last.context == expectedContext);
        check(g_last.event == qvK47API::nQVAPAL000::kDemotionEvent);
    }
    return 0;
}
