// Asynchronous events of the kernel driver (such as the demotion of a signal
// route): a generic-netlink reader that waits for driver messages or a wake-up,
// and the registration of notification objects with the driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "support/deviceInterfaceProxy.h"
#include "support/qvapal_status.h"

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

/// Owns a generic-netlink socket and a wake-up pipe. One thread waits at a
/// time; any thread may wake it.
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

    tIONotificationReader(uint64_t queueDepth, nQVAPALS100::tStatus& status,
                          uint32_t senderPort = kKernelPort);
    virtual ~tIONotificationReader();
    tIONotificationReader(const tIONotificationReader&) = delete;
    tIONotificationReader& operator=(const tIONotificationReader&) = delete;

    /// Waits at most timeoutMs (negative: no limit) for a driver message or a
    /// wake-up. A message returns its notification with kind 0 or 1 and its
    /// payload (`payload` holds at least 32 bytes); a wake-up returns null with
    /// kind 2 and size 0; nothing within the time-out sets -52007.
    virtual tIONotification* wait(int32_t& kind, uint8_t* payload, uint32_t& payloadSize,
                                  nQVAPALS100::tStatus& status, int32_t timeoutMs);
    /// Makes a waiting (or the next) wait return with kind 2.
    virtual void wake(nQVAPALS100::tStatus& status);

    /// Port the kernel assigned to the socket; the driver sends there.
    uint32_t portId() const noexcept { return port_; }

    /// Armed-notification table, kept by tIONotification::arm and disarm.
    void addArmed(uint64_t identifier, tIONotification* notification);
    void removeArmed(uint64_t identifier);

    /// Receive-buffer size asked for a queue depth: 72 bytes per message plus
    /// one, capped at the largest size the socket option takes.
    static int receiveBufferBytes(uint64_t queueDepth) noexcept;

private:
    enum class Received { Message, Skipped, Failed };
    void openSocket(uint64_t queueDepth, nQVAPALS100::tStatus& status);
    Received receiveOne(tIONotification*& notification, int32_t& kind, uint8_t* payload,
                        uint32_t& payloadSize, nQVAPALS100::tStatus& status);
    tIONotification* lookupArmed(uint64_t identifier);

    int socket_ = -1;
    uint32_t port_ = 0;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    uint32_t senderPort_;
    std::mutex armedMutex_;
    std::unordered_map<uint64_t, tIONotification*> armed_;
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
    /// Disarms a notification that is still armed.
    ~tDemotionNotification() override;
    tDemotionNotification(const tDemotionNotification&) = delete;
    tDemotionNotification& operator=(const tDemotionNotification&) = delete;

    /// Registers this object with the driver under its identifier. The reader
    /// and the proxy must outlive the armed state.
    void arm(tIONotificationReader& reader, tDeviceInterfaceProxy& proxy, uint32_t index,
             nQVAPALS100::tStatus& status) override;
    /// Cancels the registration (only while the proxy's file is open) and
    /// leaves the object disarmed in every case.
    void disarm() override;

    bool isArmed() const noexcept { return armed_.load(std::memory_order_acquire); }
    /// The value the driver hands back in its messages.
    uint64_t identifier() const noexcept { return reinterpret_cast<std::uintptr_t>(this); }
    uint32_t index() const noexcept { return index_.load(std::memory_order_acquire); }

private:
    std::atomic<tDeviceInterfaceProxy*> proxy_{nullptr};
    std::atomic<tIONotificationReader*> reader_{nullptr};
    std::atomic<uint32_t> index_{0};
    std::atomic<bool> armed_{false};
};

} // namespace qvK47API::nQVAPAL000
