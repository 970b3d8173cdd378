// First-readers-writers sections over a recursive mutex with priority
// inheritance and a process-private semaphore of count 1: the first reader
// takes the semaphore for all readers and the last gives it back; a writer
// holds it alone. The mutex guards the reader count only and is never held
// while the protected data is read or changed. A steady stream of
// overlapping readers can hold a writer off indefinitely.
//
// A child forked while threads of its parent were inside sections finds them
// made anew at its first use of them, whichever of its code comes first
// (leaving a section too), holding exactly what its forking thread held; the
// owner is told only when a writer that the child does not have was inside
// (what it protects may be half changed): a reader changed nothing.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "qvslid/platform/Semaphore.h"

namespace miivi {

class ReaderWriterSections {
public:
    /// Called, at the first use of the sections in a forked child, when they
    /// had to be made anew.
    using Remade = void (*)(void* owner) noexcept;

    /// Sets up mutex and semaphore; a failure of either is thrown as
    /// qverr::Exception (-52003 for the mutex, the semaphore's codes).
    explicit ReaderWriterSections(Remade remade = nullptr, void* owner = nullptr);
    ReaderWriterSections(const ReaderWriterSections&) = delete;
    ReaderWriterSections& operator=(const ReaderWriterSections&) = delete;
    ~ReaderWriterSections();

    /// Threads inside a reader section now.
    std::int32_t readerCount() noexcept;

    /// A section the calling thread is inside, from its entry to its leave:
    /// listed with the thread, so that a forked child knows which sections
    /// its forking thread held.
    class Section {
    public:
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

    protected:
        Section(ReaderWriterSections& s, bool writer) noexcept;
        ~Section();

    private:
        friend class ReaderWriterSections;
        ReaderWriterSections& s_;
        const bool writer_;
        Section* next_ = nullptr;
    };

    class Reader : public Section {
    public:
        explicit Reader(ReaderWriterSections& s) noexcept : Section(s, false) {}
    };

    class Writer : public Section {
    public:
        explicit Writer(ReaderWriterSections& s) noexcept : Section(s, true) {}
    };

private:
    void enterReader() noexcept;
    void leaveReader() noexcept;
    void enterWriter() noexcept;
    void leaveWriter() noexcept;

    /// The first use in a process forked since the last one: made anew,
    /// holding what the calling thread holds (in a child, only the forking
    /// thread can hold any).
    void adoptInProcess() noexcept;
    void remakeForThisThread() noexcept;
    /// In a forked child, on its forking thread: makes ready the sections it
    /// is inside, before any thread of the child can use them.
    static void adoptHeldInChild() noexcept;
    static const int forkHandler_;

    // Built before the semaphore, which takes the status record.
    struct Mutex {
        explicit Mutex(nQVAPALS100::tStatus& status) noexcept;
        ~Mutex();
        pthread_mutex_t mutex;
        bool initialised = false;
    };

    nQVAPALS100::tStatus status_;
    std::int32_t readers_ = 0;
    Mutex mutex_;
    tarvexk47::nQVAPAL000::tSemaphore semaphore_;
    Remade remade_;
    void* owner_;
    // The process (by fork generation) that claimed the sections, and the one
    // they are ready for.
    std::atomic<std::uint32_t> claimedIn_;
    std::atomic<std::uint32_t> adoptedIn_;
    // A writer is inside (set once it holds the semaphore).
    std::atomic<bool> writerInside_{false};
};

} // namespace miivi
