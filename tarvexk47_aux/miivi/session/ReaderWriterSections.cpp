#include "miivi/session/ReaderWriterSections.h"

#include <sched.h>

#include <new>

#include "qvslid/platform/PlatformSites.h"
#include "support/exception.h"
#include "support/forkAware.h"
#include "support/qvapal_status.h"

namespace miivi {

ReaderWriterSections::Mutex::Mutex(nQVAPALS100::tStatus& status) noexcept {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        tarvexk47::nQVAPAL000::raise(status, tarvexk47::nQVAPAL000::failures::kMutexInit);
        return;
    }
    const bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0;
    // Priority inheritance is asked for; a system without it still works.
    static_cast<void>(pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT));
    if (ok && pthread_mutex_init(&mutex, &attributes) == 0)
        initialised = true;
    else
        tarvexk47::nQVAPAL000::raise(status, tarvexk47::nQVAPAL000::failures::kMutexInit);
    pthread_mutexattr_destroy(&attributes);
}

ReaderWriterSections::Mutex::~Mutex() {
    if (initialised)
        pthread_mutex_destroy(&mutex);
}

ReaderWriterSections::ReaderWriterSections(Remade remade, void* owner)
    : mutex_(status_), semaphore_(1, status_), remade_(remade), owner_(owner),
      claimedIn_(qvsupport::forkGeneration()), adoptedIn_(claimedIn_.load()) {
    if (status_.code < 0) {
        qverr::ScopedStatus record;
        qvapal_mergeIntoStatus(status_, record.get());
        throw qverr::Exception(record.get());
    }
}

ReaderWriterSections::~ReaderWriterSections() {
    // The semaphore goes first, then the mutex (members in reverse).
    semaphore_.destroy();
}

void ReaderWriterSections::adoptInProcess() noexcept {
    const std::uint32_t now = qvsupport::forkGeneration();
    if (adoptedIn_.load(std::memory_order_acquire) == now)
        return;
    std::uint32_t claimed = claimedIn_.load();
    if (claimed != now && claimedIn_.compare_exchange_strong(claimed, now)) {
        if (!remakeIfHeld() && remade_ != nullptr)
            remade_(owner_);
        adoptedIn_.store(now, std::memory_order_release);
        return;
    }
    // Another thread of this process is making them ready.
    while (adoptedIn_.load(std::memory_order_acquire) != now)
        sched_yield();
}

void ReaderWriterSections::enterReader() noexcept {
    adoptInProcess();
    pthread_mutex_lock(&mutex_.mutex);
    if (readers_++ == 0)
        semaphore_.waitForever();
    pthread_mutex_unlock(&mutex_.mutex);
}

void ReaderWriterSections::leaveReader() noexcept {
    pthread_mutex_lock(&mutex_.mutex);
    if (readers_-- == 1)
        semaphore_.post();
    pthread_mutex_unlock(&mutex_.mutex);
}

void ReaderWriterSections::enterWriter() noexcept {
    adoptInProcess();
    semaphore_.waitForever();
}

void ReaderWriterSections::leaveWriter() noexcept { semaphore_.post(); }

bool ReaderWriterSections::remakeIfHeld() noexcept {
    bool free = pthread_mutex_trylock(&mutex_.mutex) == 0;
    if (free) {
        nQVAPALS100::tStatus unused;
        free = readers_ == 0 && semaphore_.wait(tarvexk47::nQVAPAL000::tSemaphore::kNoWait, unused);
        if (free)
            semaphore_.post();
        pthread_mutex_unlock(&mutex_.mutex);
    }
    if (free)
        return true;
    new (&mutex_) Mutex(status_);
    readers_ = 0;
    new (&semaphore_) tarvexk47::nQVAPAL000::tSemaphore(1, status_);
    return false;
}

std::int32_t ReaderWriterSections::readerCount() noexcept {
    adoptInProcess();
    pthread_mutex_lock(&mutex_.mutex);
    const std::int32_t n = readers_;
    pthread_mutex_unlock(&mutex_.mutex);
    return n;
}

} // namespace miivi
