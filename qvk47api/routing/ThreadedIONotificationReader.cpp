#include "routing/ThreadedIONotificationReader.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "support/component.h"
#include "support/forkAware.h"

namespace qvK47API::nQVAPAL000 {
namespace {

constexpr const char* kSource =
    "qvapal/protons/io_notification/linuxU/tThreadedIONotificationReader";

void setThreadFault(nQVAPALS100::tStatus& status, int64_t line) {
    status.setCode(qvapalerr_osFault, qvsupport::componentName(), kSource, line);
}

// Disposals pending on reader threads. A process that exits while one runs
// waits for it (bounded), so that the library's static objects are not torn
// down under it. Built at the first disposal, after everything a disposal
// uses, so it goes first at exit.
class DisposalGate {
public:
    static DisposalGate& instance() {
        static DisposalGate gate;
        return gate;
    }
    void enter() {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        --pending_;
    }
    /// Pending disposals; none before the first.
    static int pending() {
        DisposalGate* gate = built_.load();
        if (gate == nullptr)
            return 0;
        std::lock_guard lock(gate->mutex_);
        return gate->pending_;
    }
    ~DisposalGate() {
        built_.store(nullptr);
        // Polled: once, at unload, and no condition variable is made anew in
        // a child for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex_);
                if (pending_ == 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    DisposalGate() { built_.store(this); }
    // A child forked without exec has none of its parent's reader threads
    // and disposes nothing of the parent's: its gate starts empty.
    static void adopt(void* gate, bool) noexcept { static_cast<DisposalGate*>(gate)->pending_ = 0; }

    static inline std::atomic<DisposalGate*> built_{nullptr};
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    int pending_ = 0;
};

} // namespace

tThreadedIONotificationReader::tThreadedIONotificationReader(uint64_t queueDepth,
                                                             nQVAPALS100::tStatus& status,
                                                             uint32_t senderPort)
    : tIONotificationReader(queueDepth, status, senderPort) {}

tThreadedIONotificationReader::~tThreadedIONotificationReader() {
    stop();
}

void tThreadedIONotificationReader::start(const char* name, nQVAPALS100::tStatus& status) {
    if (status.isFatal() || started_) {
        return;
    }
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        setThreadFault(status, 1);
        return;
    }
    sched_param priority{};
    priority.sched_priority = 0;
    if (::pthread_attr_setschedpolicy(&attributes, SCHED_OTHER) != 0 ||
        ::pthread_attr_setschedparam(&attributes, &priority) != 0 ||
        ::pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) != 0) {
        ::pthread_attr_destroy(&attributes);
        setThreadFault(status, 2);
        return;
    }
    threadName_ = new (std::nothrow) char[std::strlen(name) + 1];
    if (threadName_ == nullptr) {
        ::pthread_attr_destroy(&attributes);
        setThreadFault(status, 3);
        return;
    }
    std::strcpy(threadName_, name);
    const int created = ::pthread_create(&thread_, &attributes, &threadBody, this);
    ::pthread_attr_destroy(&attributes);
    if (created != 0) {
        delete[] threadName_;
        threadName_ = nullptr;
        setThreadFault(status, 3);
        return;
    }
    started_ = true;
    joinable_ = true;
}

void tThreadedIONotificationReader::stop() noexcept {
    nQVAPALS100::tStatus ignored;
    wake(ignored);
    if (joinable_) {
        if (onReaderThread()) {
            // A disposal: the thread ends by itself right after it.
            ::pthread_detach(thread_);
        } else {
            ::pthread_join(thread_, nullptr);
        }
        started_ = false;
        thread_ = pthread_t{};
        joinable_ = false;
    }
}

bool tThreadedIONotificationReader::onReaderThread() const noexcept {
    return joinable_ && ::pthread_equal(::pthread_self(), thread_) != 0;
}

int tThreadedIONotificationReader::pendingDisposals() noexcept { return DisposalGate::pending(); }

void tThreadedIONotificationReader::disposeAfterHandler(void (*dispose)(void*),
                                                        void* context) noexcept {
    if (dispose_ == nullptr && dispose != nullptr) {
        DisposalGate::instance().enter();
        dispose_ = dispose;
        disposeContext_ = context;
    }
}

void* tThreadedIONotificationReader::threadBody(void* argument) {
    auto* reader = static_cast<tThreadedIONotificationReader*>(argument);
    // The name is applied by the thread itself; the copy is its to free.
    ::prctl(PR_SET_NAME, reader->threadName_, 0, 0, 0);
    delete[] reader->threadName_;
    reader->threadName_ = nullptr;
    reader->waitLoop();
    // Last, as it may free the reader: nothing of it is touched afterwards.
    if (void (*dispose)(void*) = reader->dispose_) {
        dispose(reader->disposeContext_);
        DisposalGate::instance().leave();
    }
    return nullptr;
}

void tThreadedIONotificationReader::waitLoop() {
    uint8_t data[kPayloadCapacity];
    for (;;) {
        int32_t kind = 0;
        uint32_t size = 0;
        nQVAPALS100::tStatus status;
        Dispatch dispatch = wait(kind, data, size, status, -1);
        if (!status.isFatal() && kind == kKindWake) {
            return;
        }
        if (handler_ != nullptr) {
            handler_(kind, dispatch.notification(), data, size, status);
        }
        dispatch.release();
        if (dispose_ != nullptr) {
            return; // the handler asked for the reader's disposal
        }
        if (status.isFatal()) {
            // Without its socket every wait fails at once: nothing more comes.
            if (status.code == qvapalerr_resourceNotFound) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
        }
    }
}

void demotionHandler(int32_t kind, tIONotification* notification, const uint8_t*, uint32_t,
                     nQVAPALS100::tStatus& status) {
    if (status.isFatal() || kind != tIONotificationReader::kKindNotification1) {
        return;
    }
    // The function and context of the session's own registration, found by
    // the identifier the driver echoed; never an address from the message.
    auto* demotion = dynamic_cast<tDemotionNotification*>(notification);
    if (demotion == nullptr || demotion->demotionFunction() == nullptr) {
        return;
    }
    qverr_Status record;
    qverr_Status_init(&record);
    demotion->demotionFunction()(demotion->demotionContext(), kDemotionEvent, &record);
    qverr_Status_release(&record);
}

} // namespace qvK47API::nQVAPAL000
