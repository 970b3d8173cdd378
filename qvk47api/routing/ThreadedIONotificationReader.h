// A notification reader with a thread of its own that waits for the driver's
// messages and hands each to a handler, and the handler that forwards route
// demotions to the route controller.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "support/ioNotification.h"

namespace qvK47API::nQVAPAL000 {

class tThreadedIONotificationReader : public tIONotificationReader {
public:
    /// Called on the reader's thread for every wait that did not end in a
    /// wake-up: (kind, the notification held for the call or null, data, data
    /// size, the wait's status). A failed wait arrives with its error.
    using Handler = void (*)(int32_t kind, tIONotification* notification, const uint8_t* data,
                             uint32_t size, nQVAPALS100::tStatus& status);

    /// Pause after a failed wait before the next one.
    static constexpr int32_t kRetryPauseMs = 10;

    tThreadedIONotificationReader(uint64_t queueDepth, nQVAPALS100::tStatus& status,
                                  uint32_t senderPort = kKernelPort);
    /// Stops the thread, then the base closes the socket and the pipe.
    ~tThreadedIONotificationReader() override;

    /// Before start only.
    void setHandler(Handler handler) noexcept { handler_ = handler; }
    /// Starts the thread named `name` (SCHED_OTHER, priority 0, explicit
    /// scheduling); -52008 when it cannot be started.
    void start(const char* name, nQVAPALS100::tStatus& status);
    /// Wakes the thread and joins it; on the reader's own thread (a disposal,
    /// below) the thread is detached instead, as it cannot join itself.
    void stop() noexcept;

    /// True on the reader's own thread.
    bool onReaderThread() const noexcept;
    /// From the handler, on the reader's own thread: once the handler has
    /// returned the loop ends and `dispose(context)` runs as the thread's last
    /// step; it may destroy the reader, which the thread does not touch after.
    void disposeAfterHandler(void (*dispose)(void*), void* context) noexcept;
    /// Disposals of this process that have not ended yet (a forked child
    /// has none of its parent's).
    static int pendingDisposals() noexcept;

    bool isStarted() const noexcept { return started_; }
    bool isJoinable() const noexcept { return joinable_; }

private:
    static void* threadBody(void* argument);
    void waitLoop();

    Handler handler_ = nullptr;
    pthread_t thread_{};
    char* threadName_ = nullptr;
    bool started_ = false;
    bool joinable_ = false;
    // Written and read on the reader's thread only.
    void (*dispose_)(void*) = nullptr;
    void* disposeContext_ = nullptr;
};

/// The handler of a route adapter session: a demotion (kind 0) calls the
/// notification's demotion function, when it has one, with its context, the
/// event 101 and a fresh status record. Anything else is dropped.
void demotionHandler(int32_t kind, tIONotification* notification, const uint8_t* data,
                     uint32_t size, nQVAPALS100::tStatus& status);

/// Event code handed to the demotion function.
inline constexpr int32_t kDemotionEvent = 101;

} // namespace qvK47API::nQVAPAL000
