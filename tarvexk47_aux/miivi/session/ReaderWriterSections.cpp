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

namespace {

// The sections the calling thread is inside, innermost first. Static TLS, as
// the fork-aware locks' thread numbers.
thread_local ReaderWriterSections::Section* tInside __attribute__((tls_model("initial-exec"))) =
    nullptr;

} // namespace

ReaderWriterSections::Section::Section(ReaderWriterSections& s, bool writer) noexcept
    : s_(s), writer_(writer) {
    if (writer_)
        s_.enterWriter();
    else
        s_.enterReader();
    next_ = tInside;
    tInside = this;
}

ReaderWriterSections::Section::~Section() {
    // Still listed while it leaves: a first use in a child counts it.
    if (writer_)
        s_.leaveWriter();
    else
        s_.leaveReader();
    tInside = next_;
}

void ReaderWriterSections::adoptHeldInChild() noexcept {
    for (Section* section = tInside; section != nullptr; section = section->next_)
        section->s_.adoptInProcess();
}

// Registered while the library loads, before anything can fork past it.
const int ReaderWriterSections::forkHandler_ =
    ::pthread_atfork(nullptr, nullptr, &ReaderWriterSections::adoptHeldInChild);

void ReaderWriterSections::adoptInProcess() noexcept {
    static_cast<void>(forkHandler_);
    const std::uint32_t now = qvsupport::forkGeneration();
    if (adoptedIn_.load(std::memory_order_acquire) == now)
        return;
    std::uint32_t claimed = claimedIn_.load();
    if (claimed != now && claimedIn_.compare_exchange_strong(claimed, now)) {
        // A writer the child does not have may have left the data half
        // changed; readers changed nothing.
        bool ownWriter = false;
        for (Section* section = tInside; section != nullptr; section = section->next_)
            ownWriter = ownWriter || (&section->s_ == this && section->writer_);
        const bool lostWriter = writerInside_.load() && !ownWriter;
        remakeForThisThread();
        if (lostWriter && remade_ != nullptr)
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
    adoptInProcess();
    pthread_mutex_lock(&mutex_.mutex);
    if (readers_-- == 1)
        semaphore_.post();
    pthread_mutex_unlock(&mutex_.mutex);
}

void ReaderWriterSections::enterWriter() noexcept {
    adoptInProcess();
    semaphore_.waitForever();
    writerInside_ = true;
}

void ReaderWriterSections::leaveWriter() noexcept {
    adoptInProcess();
    writerInside_ = false;
    semaphore_.post();
}

void ReaderWriterSections::remakeForThisThread() noexcept {
    std::int32_t ownReaders = 0;
    bool ownWriter = false;
    for (Section* section = tInside; section != nullptr; section = section->next_) {
        if (&section->s_ != this)
            continue;
        if (section->writer_)
            ownWriter = true;
        else
            ++ownReaders;
    }
    // What the parent's other threads held is theirs for ever: the child
    // holds what its own thread held, and nothing else.
    new (&mutex_) Mutex(status_);
    readers_ = ownReaders;
    new (&semaphore_) tarvexk47::nQVAPAL000::tSemaphore(1, status_);
    if (ownReaders > 0 || ownWriter) {
        nQVAPALS100::tStatus unused;
        static_cast<void>(
            semaphore_.wait(tarvexk47::nQVAPAL000::tSemaphore::kNoWait, unused));
    }
    writerInside_ = ownWriter;
}

std::int32_t ReaderWriterSections::readerCount() noexcept {
    adoptInProcess();
    pthread_mutex_lock(&mutex_.mutex);
    const std::int32_t n = readers_;
    pthread_mutex_unlock(&mutex_.mutex);
    return n;
}

} // namespace miivi
