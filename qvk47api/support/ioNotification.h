// Asynchronous events of the kernel driver (such as the demotion of a signal
// route): a generic-netlink reader that waits for driver messages or a wake-up,
// and the registration of notification objects with the driver.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "support/deviceInterfaceProxy.h"
#include "support/qvapal_status.h"
#include "support/status.h"

// qvroco_ra_DemotionFunc, the route controller's demotion function.
#include "qvK47RouteAdapter.h"

namespace qvK47API::nQVAPAL000 {

class tIONotificationReader;

/// A notification object registered with the driver.
class tIONotification {
public:
    virtual ~tIONotification() = default;
    virtual void arm(tIONotificationReader& reader, tDeviceInterfaceProxy& proxy, uint32_t index,
                     nQVAPALS100::tStatus& status) = 0;
    virtual void disarm() = 0;
};

/// The notifications armed on one reader, by identifier. Shared by the reader
/// and the notifications armed on it, so either may be destroyed first.
///
/// Identifiers are counted, never reused by one table: a late driver message
/// for a disarmed notification cannot reach another one. A notification taken
/// for dispatch stays pinned until released, and removing it from another
/// thread waits for that, so it is never used after it was freed.
class tArmedNotifications {
public:
    /// Registers the notification and returns its new identifier.
    uint64_t add(tIONotification* notification);
    /// Unregisters it. Waits while another thread holds it for dispatch; the
    /// dispatching thread itself may remove it without waiting.
    void remove(uint64_t identifier);
    /// Pins the notification for dispatch; null when it is not armed here.
    tIONotification* pin(uint64_t identifier);
    void unpin(uint64_t identifier) noexcept;
    /// The reader is gone: nothing is pinned any more, entries not in
    /// dispatch are dropped.
    void close() noexcept;

private:
    struct Entry {
        tIONotification* notification;
        uint32_t pins;
        std::thread::id pinner;
    };
    std::mutex mutex_;
    std::condition_variable released_;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t next_ = 1;
    bool closed_ = false;
};

/// Owns a generic-netlink socket and a wake-up pipe. One thread waits at a
/// time; any thread may wake it. Destroying the reader wakes a thread inside
/// wait and lets it leave before the descriptors are closed.
///
/// Only datagrams from the expected sender port are read (0, the kernel, in
/// production), and a message's identifier is only ever looked up in the table
/// of notifications armed on this reader: it is never used as an address.
/// Messages for identifiers not in the table are dropped.
class tIONotificationReader {
public:
    /// Kinds reported by wait.
    static constexpr int32_t kKindNotification1 = 0;
    static constexpr int32_t kKindNotification2 = 1;
    static constexpr int32_t kKindWake = 2;
    static constexpr uint32_t kPayloadCapacity = 32;
    static constexpr uint32_t kKernelPort = 0;
    /// Bytes read of one datagram.
    static constexpr uint32_t kMessageBytes = 72;

    /// A notification received by wait, held for its dispatch: until this
    /// object is released or destroyed, disarming or destroying the
    /// notification on another thread waits (so a dispatch must not wait for
    /// such a thread; it may disarm the notification itself). Empty for a
    /// wake-up, a time-out or a failure. May outlive the reader.
    class Dispatch {
    public:
        Dispatch() noexcept = default;
        Dispatch(Dispatch&& other) noexcept;
        Dispatch& operator=(Dispatch&& other) noexcept;
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;
        ~Dispatch() { release(); }

        explicit operator bool() const noexcept { return notification_ != nullptr; }
        tIONotification* notification() const noexcept { return notification_; }
        tIONotification* operator->() const noexcept { return notification_; }
        /// The identifier the driver sent.
        uint64_t identifier() const noexcept { return identifier_; }
        /// Ends the dispatch early; the notification must not be used after.
        void release() noexcept;

    private:
        friend class tIONotificationReader;
        Dispatch(std::shared_ptr<tArmedNotifications> table, uint64_t identifier,
                 tIONotification* notification) noexcept;

        std::shared_ptr<tArmedNotifications> table_;
        uint64_t identifier_ = 0;
        tIONotification* notification_ = nullptr;
    };

    tIONotificationReader(uint64_t queueDepth, nQVAPALS100::tStatus& status,
                          uint32_t senderPort = kKernelPort);
    /// Wakes a waiting thread and waits until it has left wait. Notifications
    /// still armed here stay safe to disarm afterwards.
    virtual ~tIONotificationReader();
    tIONotificationReader(const tIONotificationReader&) = delete;
    tIONotificationReader& operator=(const tIONotificationReader&) = delete;

    /// Waits at most timeoutMs (negative: no limit) for a driver message or a
    /// wake-up. A message returns its notification held for dispatch, with
    /// kind 0 or 1 and its payload (`payload` holds at least 32 bytes); a
    /// wake-up returns an empty dispatch with kind 2 and size 0; nothing within
    /// the time-out sets -52007. A reader whose construction failed returns
    /// that failure at once. An error pending on the socket returns that error;
    /// a socket that hung up or was closed returns -52006 (the socket is gone).
    virtual Dispatch wait(int32_t& kind, uint8_t* payload, uint32_t& payloadSize,
                          nQVAPALS100::tStatus& status, int32_t timeoutMs);
    /// Makes a waiting (or the next) wait return with kind 2. Never blocks:
    /// wake-ups beyond what the pipe holds are merged.
    virtual void wake(nQVAPALS100::tStatus& status);

    /// The failure of construction (code 0 when the reader was built).
    const nQVAPALS100::tStatus& constructionStatus() const noexcept { return constructionError_; }

    /// Port the kernel assigned to the socket; the driver sends there.
    uint32_t portId() const noexcept { return port_; }

    /// The armed-notification table, kept by tIONotification::arm and disarm.
    const std::shared_ptr<tArmedNotifications>& armedNotifications() const noexcept {
        return armed_;
    }

    /// Receive-buffer size asked for a queue depth: 72 bytes per message plus
    /// one, capped at the largest size the socket option takes.
    static int receiveBufferBytes(uint64_t queueDepth) noexcept;

    /// What became of one datagram: a message for an armed notification, a
    /// datagram dropped (wait goes on waiting) or a failure.
    enum class Received { Message, Skipped, Failed };
    /// Decodes one datagram of `size` bytes that came from `senderPort`, as
    /// wait does with each one it reads. Only a datagram from the expected
    /// sender, whose stated length lies within `size` and covers every field,
    /// and whose identifier is armed here becomes a message: then `dispatch`
    /// holds its notification, and `kind`, `payload` (32 bytes) and
    /// `payloadSize` are set. Nothing outside the `size` bytes is read.
    Received decode(const uint8_t* bytes, size_t size, uint32_t senderPort, Dispatch& dispatch,
                    int32_t& kind, uint8_t* payload, uint32_t& payloadSize,
                    nQVAPALS100::tStatus& status);

private:
    class WaiterScope;
    void openSocket(uint64_t queueDepth, nQVAPALS100::tStatus& status);
    Dispatch waitOnce(int32_t& kind, uint8_t* payload, uint32_t& payloadSize,
                      nQVAPALS100::tStatus& status, int32_t timeoutMs);
    void socketFailure(short events, nQVAPALS100::tStatus& status);
    Received receiveOne(Dispatch& dispatch, int32_t& kind, uint8_t* payload, uint32_t& payloadSize,
                        nQVAPALS100::tStatus& status);

    int socket_ = -1;
    uint32_t port_ = 0;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    uint32_t senderPort_;
    nQVAPALS100::tStatus constructionError_;
    std::shared_ptr<tArmedNotifications> armed_;
    // Threads inside wait, and whether the descriptors are being closed.
    std::mutex waitersMutex_;
    std::condition_variable waitersLeft_;
    uint32_t waiters_ = 0;
    bool closing_ = false;
};

/// Registration of a route-demotion notification with the driver, through
/// requests on the routing proxy's device file.
class tDemotionNotification : public tIONotification {
public:
    /// Arm request: write, 16-byte block {identifier, reader port, index}.
    static constexpr uint32_t kArmRequest = requestCode(1, 16, 0xFF, 0);
    /// Disarm request: no direction, the index itself as argument.
    static constexpr uint32_t kDisarmRequest = requestCode(0, 0, 0xFF, 1);

    tDemotionNotification() = default;
    /// Disarms a notification that is still armed (waiting for a dispatch of
    /// it on another thread).
    ~tDemotionNotification() override;
    tDemotionNotification(const tDemotionNotification&) = delete;
    tDemotionNotification& operator=(const tDemotionNotification&) = delete;

    /// Registers this object with the driver under a fresh identifier (an
    /// armed notification is disarmed first). The proxy must outlive the
    /// armed state; the reader need not.
    void arm(tIONotificationReader& reader, tDeviceInterfaceProxy& proxy, uint32_t index,
             nQVAPALS100::tStatus& status) override;
    /// Cancels the registration (only while the proxy's file is open) and
    /// leaves the object disarmed in every case. Waits while another thread
    /// dispatches this notification.
    void disarm() override;

    bool isArmed() const noexcept;
    /// The value the driver hands back in its messages; 0 when not armed.
    uint64_t identifier() const noexcept;
    uint32_t index() const noexcept { return index_.load(std::memory_order_acquire); }

    /// The controller's demotion function (may be null) and its context. Set
    /// before arming and left alone afterwards: a dispatch reads them unlocked.
    void setDemotion(qvroco_ra_DemotionFunc function, void* context) noexcept {
        function_ = function;
        context_ = context;
    }
    qvroco_ra_DemotionFunc demotionFunction() const noexcept { return function_; }
    void* demotionContext() const noexcept { return context_; }

private:
    mutable std::mutex mutex_;
    tDeviceInterfaceProxy* proxy_ = nullptr;
    std::shared_ptr<tArmedNotifications> table_;
    uint64_t identifier_ = 0;
    std::atomic<uint32_t> index_{0};
    qvroco_ra_DemotionFunc function_ = nullptr;
    void* context_ = nullptr;
};

} // namespace qvK47API::nQVAPAL000
