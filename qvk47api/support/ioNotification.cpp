#include "support/ioNotification.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "support/component.h"

namespace qvK47API::nQVAPAL000 {
namespace {

constexpr const char* kSource = "qvapal/protons/io_notification/linuxU/tIONotification";

// Driver message layout.
constexpr size_t kNetlinkHeaderBytes = 16;
constexpr size_t kTypeOffset = 22;
constexpr size_t kIdentifierOffset = 24;
constexpr size_t kPayloadSizeOffset = 32;
constexpr size_t kPayloadOffset = 36;

void setCode(nQVAPALS100::tStatus& status, int64_t code, int64_t line) {
    status.setCode(code, qvsupport::componentName(), kSource, line);
}

void setFromErrno(nQVAPALS100::tStatus& status, int error, int64_t line) {
    setCode(status, qvapal_statusFromErrno(error), line);
}

template <class T> T load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void closeIfOpen(int& fd) {
    if (fd != -1) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

int tIONotificationReader::receiveBufferBytes(uint64_t queueDepth) noexcept {
    // 72 * (depth + 1) overflows both 64 bits near the top of the range and the
    // int the socket option takes long before that.
    constexpr uint64_t kLimit = INT_MAX;
    if (queueDepth >= kLimit / kMessageBytes) {
        return INT_MAX;
    }
    return static_cast<int>(kMessageBytes * (queueDepth + 1));
}

tIONotificationReader::tIONotificationReader(uint64_t queueDepth, nQVAPALS100::tStatus& status,
                                             uint32_t senderPort)
    : senderPort_(senderPort) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        setFromErrno(status, errno, 21);
    } else {
        pipeRead_ = fds[0];
        pipeWrite_ = fds[1];
    }
    openSocket(queueDepth, status);
}

void tIONotificationReader::openSocket(uint64_t queueDepth, nQVAPALS100::tStatus& status) {
    if (queueDepth > UINT32_MAX) {
        setCode(status, qvapalerr_invalidParameter, 51);
    }
    if (status.isFatal()) {
        return;
    }
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
    if (socket_ < 0) {
        socket_ = -1;
        setFromErrno(status, errno, 60);
        return;
    }
    int wanted = receiveBufferBytes(queueDepth);
    int current = 0;
    socklen_t length = sizeof current;
    if (::getsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &current, &length) != 0) {
        setFromErrno(status, errno, 67);
    } else if (current < wanted &&
               ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted) != 0) {
        setFromErrno(status, errno, 75);
    }
    if (!status.isFatal()) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            setFromErrno(status, errno, 84);
        }
    }
    if (status.isFatal()) {
        closeIfOpen(socket_);
        return;
    }
    sockaddr_nl bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        setFromErrno(status, errno, 101);
        return;
    }
    port_ = bound.nl_pid;
}

tIONotificationReader::~tIONotificationReader() {
    closeIfOpen(pipeWrite_);
    closeIfOpen(pipeRead_);
    closeIfOpen(socket_);
}

void tIONotificationReader::addArmed(uint64_t identifier, tIONotification* notification) {
    std::lock_guard<std::mutex> lock(armedMutex_);
    armed_[identifier] = notification;
}

void tIONotificationReader::removeArmed(uint64_t identifier) {
    std::lock_guard<std::mutex> lock(armedMutex_);
    armed_.erase(identifier);
}

tIONotification* tIONotificationReader::lookupArmed(uint64_t identifier) {
    std::lock_guard<std::mutex> lock(armedMutex_);
    auto it = armed_.find(identifier);
    return it == armed_.end() ? nullptr : it->second;
}

tIONotification* tIONotificationReader::wait(int32_t& kind, uint8_t* payload,
                                             uint32_t& payloadSize, nQVAPALS100::tStatus& status,
                                             int32_t timeoutMs) {
    if (status.isFatal()) {
        return nullptr;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // Skipped datagrams bring us back here, so the time-out and the wake pipe
    // stay in force until a usable message arrives.
    for (;;) {
        int remaining = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fds[2] = {{socket_, POLLIN, 0}, {pipeRead_, POLLIN, 0}};
        int ready = ::poll(fds, 2, remaining);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            setCode(status, qvapalerr_osFault, 203);
            return nullptr;
        }
        if (ready == 0) {
            setCode(status, qvapalerr_timeout, 199);
            return nullptr;
        }
        if (fds[0].revents & POLLIN) {
            tIONotification* notification = nullptr;
            switch (receiveOne(notification, kind, payload, payloadSize, status)) {
            case Received::Message:
                return notification;
            case Received::Failed:
                return nullptr;
            case Received::Skipped:
                continue;
            }
        }
        if (fds[1].revents & POLLIN) {
            char byte;
            ssize_t n;
            do {
                n = ::read(pipeRead_, &byte, 1);
            } while (n < 0 && errno == EINTR);
            payloadSize = 0;
            kind = kKindWake;
            return nullptr;
        }
        // Only error or hang-up events.
        return nullptr;
    }
}

tIONotificationReader::Received tIONotificationReader::receiveOne(tIONotification*& notification,
                                                                  int32_t& kind, uint8_t* payload,
                                                                  uint32_t& payloadSize,
                                                                  nQVAPALS100::tStatus& status) {
    alignas(8) uint8_t buffer[kMessageBytes];
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof sender;
    ssize_t received;
    do {
        senderLength = sizeof sender;
        received = ::recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&sender), &senderLength);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Received::Skipped;
        }
        setCode(status, qvapalerr_ioError, 128);
        return Received::Failed;
    }
    if (senderLength < sizeof sender || sender.nl_family != AF_NETLINK ||
        sender.nl_pid != senderPort_) {
        return Received::Skipped;
    }
    if (static_cast<size_t>(received) < kNetlinkHeaderBytes) {
        return Received::Skipped;
    }
    const uint32_t length = load<uint32_t>(buffer);
    const uint16_t messageType = load<uint16_t>(buffer + 4);
    if (length < kNetlinkHeaderBytes || length > static_cast<size_t>(received) ||
        (messageType >= 1 && messageType <= 4)) {
        return Received::Skipped;
    }
    // Every field below must lie inside what the message says it holds, or it
    // would be read from stale bytes of the buffer.
    if (length < kPayloadOffset) {
        return Received::Skipped;
    }
    tIONotification* target = lookupArmed(load<uint64_t>(buffer + kIdentifierOffset));
    if (target == nullptr) {
        return Received::Skipped;
    }
    switch (load<uint16_t>(buffer + kTypeOffset)) {
    case 1:
        kind = kKindNotification1;
        break;
    case 2:
        kind = kKindNotification2;
        break;
    default:
        setCode(status, qvapalerr_featureUnsupported, 154);
        return Received::Failed;
    }
    const uint32_t size = load<uint32_t>(buffer + kPayloadSizeOffset);
    if (size > kPayloadCapacity) {
        setCode(status, qvapalerr_ioError, 160);
        return Received::Failed;
    }
    if (length < kPayloadOffset + size) {
        return Received::Skipped;
    }
    payloadSize = size;
    std::memcpy(payload, buffer + kPayloadOffset, size);
    notification = target;
    return Received::Message;
}

void tIONotificationReader::wake(nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return;
    }
    ssize_t n;
    do {
        n = ::write(pipeWrite_, "q", 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
        setCode(status, qvapalerr_ioError, 216);
    }
}

tDemotionNotification::~tDemotionNotification() { tDemotionNotification::disarm(); }

void tDemotionNotification::arm(tIONotificationReader& reader, tDeviceInterfaceProxy& proxy,
                                uint32_t index, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return;
    }
    proxy_.store(&proxy, std::memory_order_release);
    reader_.store(&reader, std::memory_order_release);
    index_.store(index, std::memory_order_release);
    // In the table before the driver knows us, so an immediate message is
    // recognised.
    reader.addArmed(identifier(), this);

    struct {
        uint64_t identifier;
        uint32_t port;
        uint32_t index;
    } block{identifier(), reader.portId(), index};
    static_assert(sizeof block == 16);
    if (proxy.requestRaw(kArmRequest, reinterpret_cast<std::uintptr_t>(&block)) < 0) {
        reader.removeArmed(identifier());
        setCode(status, qvapalerr_osFault, 245);
        return;
    }
    armed_.store(true, std::memory_order_release);
}

void tDemotionNotification::disarm() {
    if (armed_.exchange(false, std::memory_order_acq_rel)) {
        tDeviceInterfaceProxy* proxy = proxy_.load(std::memory_order_acquire);
        if (proxy != nullptr && proxy->isOpen()) {
            proxy->requestRaw(kDisarmRequest, index_.load(std::memory_order_acquire));
        }
        if (tIONotificationReader* reader = reader_.load(std::memory_order_acquire)) {
            reader->removeArmed(identifier());
        }
    }
}

} // namespace qvK47API::nQVAPAL000
