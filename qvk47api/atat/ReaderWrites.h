// Where an operation that only reads a session writes what is its own (the
// read positions, the timestamp cache, the fetch FIFO's counts), inside the
// mark of that write.
#pragma once

#include <atomic>

namespace atat::detail {

/// Called, where set, inside the mark of each such write with what it
/// writes, so that tests can hold a thread there. Null in use.
using ReaderWriteSeam = void (*)(const char* what);
extern std::atomic<ReaderWriteSeam> readerWriteSeam;

inline void insideReaderWrite(const char* what) {
    if (const ReaderWriteSeam seam = readerWriteSeam.load(std::memory_order_relaxed))
        seam(what);
}

} // namespace atat::detail
