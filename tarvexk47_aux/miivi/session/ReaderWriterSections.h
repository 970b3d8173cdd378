// First-readers-writers sections over a recursive mutex with priority
// inheritance and a process-private semaphore of count 1: the first reader
// takes the semaphore for all readers and the last gives it back; a writer
// holds it alone. The mutex guards the reader count only and is never held
// while the protected data is read or changed. A steady stream of
// overlapping readers can hold a writer off indefinitely.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "qvslid/platform/Semaphore.h"

namespace miivi {

class ReaderWriterSections {
public:
    /// Sets up mutex and semaphore; a failure of either is thrown as
    /// qverr::Exception (-52003 for the mutex, the semaphore's codes).
    ReaderWriterSections();
    ReaderWriterSections(const ReaderWriterSections&) = delete;
    ReaderWriterSections& operator=(const ReaderWriterSections&) = delete;
    ~ReaderWriterSections();

    void enterReader() noexcept;
    void leaveReader() noexcept;
    void enterWriter() noexcept;
    void leaveWriter() noexcept;

    /// Threads inside a reader section now.
    std::int32_t readerCount() noexcept;

    /// Only in a child forked without exec, before anything else runs there:
    /// when a thread of the parent's was inside a section at the fork (it is
    /// not in the child), the sections are made anew, free. False then: what
    /// they protect may be half changed.
    bool resetInChild() noexcept;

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
};

} // namespace miivi
