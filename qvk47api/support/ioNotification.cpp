/*
 * Receives kernel driver events over a generic-netlink socket and hands each to the object
 * registered for it. Arming puts the object in the reader's table, then gives the driver the table
 * identifier and the reader's port. The driver's datagram brings that identifier back, and wait
 * polls, decodes and pins the entry until the returned Dispatch is released. A pipe polled beside
 * the socket carries wake-ups; the destructor also uses it to empty wait before closing
 * descriptors. The table is shared by pointer and has its own mutex, so disarming still works once
 * the reader is gone.
 */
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
#include <utility>

#include "support/component.h"

namespace qvK47API::nQVAPAL000 {
namespace {

constexpr const char* kSource = "qvapal/protons/io_notification/linuxU/tIONotification";

// Driver message layout.
constexpr size_t kNetlinkHeaderBytes = 16;
// Offsets count from the start of the datagram, netlink header included. From the type on, the
// fields follow without gaps: 2 bytes at 22, 8 at 24, 4 at 32, then the payload. With the largest
// payload of 32 bytes a message ends at 68, inside the 72 bytes read.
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

// Copies instead of casting the pointer: decode takes a plain byte pointer with no promise of
// alignment, and a cast read would break the aliasing rules. Values are taken in host byte order.
template <class T> T load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void closeIfOpen(int& fd) {
    if (fd != -1) {
        ::close(fd);
        // The -1 keeps a second call from closing a descriptor number the process has since
        // reused.
        fd = -1;
    }
}

} // namespace

int tIONotificationReader::receiveBufferBytes(uint64_t queueDepth) noexcept {
    // 72 * (depth + 1) overflows both 64 bits near the top of the range and the
    // int the socket option takes long before that.
    constexpr uint64_t kLimit = INT_MAX;
    // The quotient is 29826161. A depth of 29826160 still computes 72 * 29826161 = 2147483592,
    // which fits an int; one more is capped.
    if (queueDepth >= kLimit / kMessageBytes) {
        return INT_MAX;
    }
    return static_cast<int>(kMessageBytes * (queueDepth + 1));
}

tIONotificationReader::tIONotificationReader(uint64_t queueDepth, nQVAPALS100::tStatus& status,
                                             uint32_t senderPort)
    : senderPort_(senderPort), armed_(std::make_shared<tArmedNotifications>()) {
    // Non-blocking: a waker must never block on a full pipe (which already
    // means "wake"), and the reader only reads after poll said so.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        setFromErrno(status, errno, 21);
    } else {
        pipeRead_ = fds[0];
        pipeWrite_ = fds[1];
    }
    // Returns at once when status is already fatal, from the pipe or from the caller. socket_ then
    // stays -1, which waitOnce tests before it polls.
    openSocket(queueDepth, status);
    if (status.isFatal()) {
        constructionError_ = status;
    }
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
    // The buffer is only ever raised: a system default that already covers the wanted size is
    // kept.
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
        // The port is left 0, which asks the kernel to choose a free one. getsockname below reads
        // back the choice, which arm passes to the driver.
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

// Counts a thread inside wait while the reader is not closing.
class tIONotificationReader::WaiterScope {
public:
    explicit WaiterScope(tIONotificationReader& reader) : reader_(reader) {
        std::lock_guard<std::mutex> lock(reader_.waitersMutex_);
        // closing_ and waiters_ are handled under one lock, so a thread is either counted before
        // the destructor looks or sees closing_ and stays out.
        entered_ = !reader_.closing_;
        if (entered_) {
            ++reader_.waiters_;
        }
    }
    ~WaiterScope() {
        if (!entered_) {
            return;
        }
        // Notified under the lock: once it is released the reader may be gone.
        std::lock_guard<std::mutex> lock(reader_.waitersMutex_);
        if (--reader_.waiters_ == 0) {
            reader_.waitersLeft_.notify_all();
        }
    }
    WaiterScope(const WaiterScope&) = delete;
    WaiterScope& operator=(const WaiterScope&) = delete;
    bool entered() const noexcept { return entered_; }

private:
    tIONotificationReader& reader_;
    bool entered_ = false;
};

tIONotificationReader::~tIONotificationReader() {
    {
        // A thread still inside wait would poll and read descriptors closed
        // (and maybe reused) under it: wake it and let it leave first.
        std::unique_lock<std::mutex> lock(waitersMutex_);
        closing_ = true;
        // The byte makes a blocked poll return. The result is not checked further: if the pipe is
        // full, the bytes already in it wake poll as well.
        if (waiters_ != 0 && pipeWrite_ != -1) {
            ssize_t n;
            do {
                n = ::write(pipeWrite_, "q", 1);
            } while (n < 0 && errno == EINTR);
        }
        // The wait gives up the mutex, which the leaving thread needs to count itself out.
        waitersLeft_.wait(lock, [this] { return waiters_ == 0; });
    }
    armed_->close();
    closeIfOpen(pipeWrite_);
    closeIfOpen(pipeRead_);
    closeIfOpen(socket_);
}

uint64_t tArmedNotifications::add(tIONotification* notification) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting starts at 1, which leaves 0 free to mean "not armed" in tDemotionNotification.
    const uint64_t identifier = next_++;
    entries_.emplace(identifier, Entry{notification, 0, {}});
    return identifier;
}

void tArmedNotifications::remove(uint64_t identifier) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    auto it = entries_.find(identifier);
    // A pin held by the calling thread is not waited for, since that thread is the one that would
    // have to release it.
    while (it != entries_.end() && it->second.pins != 0 && it->second.pinner != self) {
        released_.wait(lock);
        // Looked up again because the mutex was free during the wait: the entry may have been
        // erased, or an insertion may have rehashed the map and invalidated the iterator.
        it = entries_.find(identifier);
    }
    if (it != entries_.end()) {
        // This may erase an entry the calling thread still has pinned. Its later unpin finds
        // nothing and returns, and cannot hit another entry because identifiers are not reused.
        entries_.erase(it);
    }
}

tIONotification* tArmedNotifications::pin(uint64_t identifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(identifier);
    if (closed_ || it == entries_.end()) {
        return nullptr;
    }
    ++it->second.pins;
    it->second.pinner = std::this_thread::get_id();
    return it->second.notification;
}

void tArmedNotifications::unpin(uint64_t identifier) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(identifier);
    if (it == entries_.end() || it->second.pins == 0) {
        return;
    }
    if (--it->second.pins == 0) {
        // close left this entry in place because it was pinned, so the last unpin drops it.
        if (closed_) {
            entries_.erase(it);
        }
        released_.notify_all();
    }
}

void tArmedNotifications::close() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Pinned entries stay, so a remove on another thread still finds something to wait for.
        it = it->second.pins == 0 ? entries_.erase(it) : std::next(it);
    }
}

tIONotificationReader::Dispatch::Dispatch(std::shared_ptr<tArmedNotifications> table,
                                          uint64_t identifier,
                                          tIONotification* notification) noexcept
    : table_(std::move(table)), identifier_(identifier), notification_(notification) {}

// Nulling the source hands over the duty to unpin: release leaves the table alone for an object
// without a notification, so one pin is given back once.
tIONotificationReader::Dispatch::Dispatch(Dispatch&& other) noexcept
    : table_(std::move(other.table_)), identifier_(other.identifier_),
      notification_(std::exchange(other.notification_, nullptr)) {}

tIONotificationReader::Dispatch&
tIONotificationReader::Dispatch::operator=(Dispatch&& other) noexcept {
    if (this != &other) {
        // Gives back the pin this object already holds. If it were just overwritten, its entry
        // would stay pinned and a remove on another thread would wait for ever.
        release();
        table_ = std::move(other.table_);
        identifier_ = other.identifier_;
        notification_ = std::exchange(other.notification_, nullptr);
    }
    return *this;
}

// May be called repeatedly, as the null notification_ stops a second unpin. The table pointer goes
// last because it may be the table's final owner.
void tIONotificationReader::Dispatch::release() noexcept {
    if (notification_ != nullptr) {
        table_->unpin(identifier_);
        notification_ = nullptr;
    }
    table_.reset();
}

tIONotificationReader::Dispatch tIONotificationReader::wait(int32_t& kind, uint8_t* payload,
                                                            uint32_t& payloadSize,
                                                            nQVAPALS100::tStatus& status,
                                                            int32_t timeoutMs) {
    // kind and payloadSize keep their old values here, so a caller has to look at status before
    // kind.
    if (status.isFatal()) {
        return {};
    }
    // The scope ends after the result is built, so the returned Dispatch may go on holding its pin
    // when this thread no longer counts as a waiter.
    WaiterScope scope(*this);
    if (!scope.entered()) {
        // The reader is being destroyed.
        payloadSize = 0;
        kind = kKindWake;
        return {};
    }
    return waitOnce(kind, payload, payloadSize, status, timeoutMs);
}

void tIONotificationReader::socketFailure(short events, nQVAPALS100::tStatus& status) {
    if (events & (POLLHUP | POLLNVAL)) {
        setCode(status, qvapalerr_resourceNotFound, 270);
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    // SO_ERROR may read 0 although poll reported an error. The wait must fail all the same, or a
    // caller looping on it would spin.
    setCode(status, error != 0 ? qvapal_statusFromErrno(error) : qvapalerr_osFault, 269);
}

tIONotificationReader::Dispatch tIONotificationReader::waitOnce(int32_t& kind, uint8_t* payload,
                                                                uint32_t& payloadSize,
                                                                nQVAPALS100::tStatus& status,
                                                                int32_t timeoutMs) {
    // Without its descriptors poll would wait on nothing, for ever.
    if (socket_ < 0 || pipeRead_ < 0) {
        status.merge(constructionError_);
        if (!status.isFatal()) {
            setCode(status, qvapalerr_osFault, 203);
        }
        return {};
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // Skipped datagrams bring us back here, so the time-out and the wake pipe
    // stay in force until a usable message arrives.
    for (;;) {
        int remaining = -1;
        if (timeoutMs >= 0) {
            // Rounded up: with 0.3 ms left poll gets 1 instead of 0, so the wait does not end
            // early. A time-out of 0 polls without blocking.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fds[2] = {{socket_, POLLIN, 0}, {pipeRead_, POLLIN, 0}};
        int ready = ::poll(fds, 2, remaining);
        if (ready < 0) {
            if (errno == EINTR) {
                // The remaining time is computed anew from the deadline, so signals do not
                // lengthen the wait.
                continue;
            }
            setCode(status, qvapalerr_osFault, 203);
            return {};
        }
        if (ready == 0) {
            setCode(status, qvapalerr_timeout, 199);
            return {};
        }
        // The socket goes first: when both are ready and a message is returned, the byte stays in
        // the pipe and ends a later wait.
        if (fds[0].revents & POLLIN) {
            Dispatch dispatch;
            switch (receiveOne(dispatch, kind, payload, payloadSize, status)) {
            case Received::Message:
                return dispatch;
            case Received::Failed:
                return {};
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
            return {};
        }
        // Only error or hang-up events: report them, or a waiting loop would
        // come straight back here.
        if (fds[0].revents != 0) {
            socketFailure(fds[0].revents, status);
        } else {
            setCode(status, qvapalerr_resourceNotFound, 270);
        }
        return {};
    }
}

tIONotificationReader::Received tIONotificationReader::receiveOne(Dispatch& dispatch, int32_t& kind,
                                                                  uint8_t* payload,
                                                                  uint32_t& payloadSize,
                                                                  nQVAPALS100::tStatus& status) {
    // A longer datagram is cut to 72 bytes; decode then drops it when its stated length exceeds
    // what arrived.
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
            // Readiness may be gone by the time of the read. MSG_DONTWAIT turns that into this
            // error instead of blocking where neither the time-out nor the pipe could end the
            // wait.
            return Received::Skipped;
        }
        setCode(status, qvapalerr_ioError, 128);
        return Received::Failed;
    }
    if (senderLength < sizeof sender || sender.nl_family != AF_NETLINK) {
        return Received::Skipped;
    }
    return decode(buffer, static_cast<size_t>(received), sender.nl_pid, dispatch, kind, payload,
                  payloadSize, status);
}

tIONotificationReader::Received
tIONotificationReader::decode(const uint8_t* bytes, size_t size, uint32_t senderPort,
                              Dispatch& dispatch, int32_t& kind, uint8_t* payload,
                              uint32_t& payloadSize, nQVAPALS100::tStatus& status) {
    if (senderPort != senderPort_ || size < kNetlinkHeaderBytes) {
        return Received::Skipped;
    }
    const uint32_t length = load<uint32_t>(bytes);
    const uint16_t messageType = load<uint16_t>(bytes + 4);
    // Types 1 to 4 are netlink's own control messages (no-op, error, done, overrun), not driver
    // events.
    if (length < kNetlinkHeaderBytes || length > size || (messageType >= 1 && messageType <= 4)) {
        return Received::Skipped;
    }
    // Every field below must lie inside what the message says it holds, or it
    // would be read from stale bytes of the buffer.
    if (length < kPayloadOffset) {
        return Received::Skipped;
    }
    const uint64_t identifier = load<uint64_t>(bytes + kIdentifierOffset);
    // Looked up before type and payload are judged, so a bad message for an unknown identifier is
    // skipped, while one for an armed notification can fail the wait.
    tIONotification* target = armed_->pin(identifier);
    if (target == nullptr) {
        return Received::Skipped;
    }
    // Held from here: a disarm on another thread waits until the caller is done.
    Dispatch pinned(armed_, identifier, target);
    switch (load<uint16_t>(bytes + kTypeOffset)) {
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
    const uint32_t payloadBytes = load<uint32_t>(bytes + kPayloadSizeOffset);
    // Checked before the sum below: with at most 32 bytes, 36 + payloadBytes cannot wrap and the
    // copy fits the caller's buffer. A payload of 8 then needs a length of at least 44.
    if (payloadBytes > kPayloadCapacity) {
        setCode(status, qvapalerr_ioError, 160);
        return Received::Failed;
    }
    if (length < kPayloadOffset + payloadBytes) {
        return Received::Skipped;
    }
    payloadSize = payloadBytes;
    std::memcpy(payload, bytes + kPayloadOffset, payloadBytes);
    dispatch = std::move(pinned);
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
    // A full pipe already holds wake-ups for the next waits.
    if (n != 1 && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        setCode(status, qvapalerr_ioError, 216);
    }
}

// The qualified call names this class's disarm outright, because virtual dispatch no longer
// reaches a derived class during destruction.
tDemotionNotification::~tDemotionNotification() { tDemotionNotification::disarm(); }

bool tDemotionNotification::isArmed() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return table_ != nullptr;
}

uint64_t tDemotionNotification::identifier() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return identifier_;
}

void tDemotionNotification::arm(tIONotificationReader& reader, tDeviceInterfaceProxy& proxy,
                                uint32_t index, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return;
    }
    // One registration at a time: the earlier one would stay in its table.
    disarm();
    const std::shared_ptr<tArmedNotifications>& table = reader.armedNotifications();
    index_.store(index, std::memory_order_release);
    // In the table before the driver knows us, so an immediate message is
    // recognised.
    const uint64_t identifier = table->add(this);
    {
        // Set before the request, so a thread that receives a message at once can already read the
        // identifier or disarm.
        std::lock_guard<std::mutex> lock(mutex_);
        proxy_ = &proxy;
        table_ = table;
        identifier_ = identifier;
    }

    struct {
        uint64_t identifier;
        uint32_t port;
        uint32_t index;
    } block{identifier, reader.portId(), index};
    // kArmRequest states a 16-byte block, so padding here would make the request and its argument
    // disagree.
    static_assert(sizeof block == 16);
    if (proxy.requestRaw(kArmRequest, reinterpret_cast<std::uintptr_t>(&block)) < 0) {
        {
            // Undone as in disarm: the state is cleared under the mutex, then the table entry is
            // removed without it.
            std::lock_guard<std::mutex> lock(mutex_);
            proxy_ = nullptr;
            table_.reset();
            identifier_ = 0;
        }
        table->remove(identifier);
        setCode(status, qvapalerr_osFault, 245);
    }
}

void tDemotionNotification::disarm() {
    tDeviceInterfaceProxy* proxy;
    std::shared_ptr<tArmedNotifications> table;
    uint64_t identifier;
    {
        // Taken out under the lock, used outside it: the removal below may
        // wait for a dispatch that itself calls disarm.
        std::lock_guard<std::mutex> lock(mutex_);
        if (table_ == nullptr) {
            return;
        }
        // Emptying the members here makes a second or concurrent disarm return early, so one
        // registration gets at most one disarm request.
        proxy = std::exchange(proxy_, nullptr);
        table = std::move(table_);
        identifier = std::exchange(identifier_, 0);
    }
    if (proxy->isOpen()) {
        proxy->requestRaw(kDisarmRequest, index_.load(std::memory_order_acquire));
    }
    // Once this returns, no other thread holds the object in a dispatch, so a destructor calling
    // disarm may go on. A message still queued for the identifier now finds no entry and is
    // dropped.
    table->remove(identifier);
}

} // namespace qvK47API::nQVAPAL000
