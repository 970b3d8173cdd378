// First-readers-writers sections over a recursive mutex with priority
// inheritance and a process-private semaphore of count 1: the first reader
// takes the semaphore for all readers and the last gives it back; a writer
// holds it alone. The mutex guards the reader count only and is never held
// while the protected data is read or changed. A steady stream of
// overlapping readers can hold a writer off indefinitely.
//
// A child forked while a thread of its parent was inside a section (not in the
// child) finds them made anew, free, at its first use of them, whichever of its
// code comes first; the owner is told (what they protect may be half changed).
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

    void enterReader() noexcept;
    void leaveReader() noexcept;
    void enterWriter() noexcept;
    void leaveWriter() noexcept;

    /// Threads inside a reader section now.
    std::int32_t readerCount() noexcept;

    class Reader {
    public:
        explicit Reader(ReaderWriterSections& s) noexcept : s_(s) { s_.enterReader(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        ~Reader() { s_.leaveReader(); }

    private:
        ReaderWriterSections& s_;
    };

    class Writer {
    public:
        explicit Writer(ReaderWriterSections& s) noexcept : s_(s) { s_.enterWriter(); }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        ~Writer() { s_.leaveWriter(); }

    private:
        ReaderWriterSections& s_;
    };

private:
    /// The first use in a process forked since the last one: when a thread of
    /// the parent's was inside a section at the fork, they are made anew.
    void adoptInProcess() noexcept;
    /// False when the sections had to be made anew.
    bool remakeIfHeld() noexcept;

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
};

} // namespace miivi
