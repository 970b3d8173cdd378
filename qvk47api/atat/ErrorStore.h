// The first error of a session (or of a whole C API) since it was last cleared.
#pragma once

#include <cstddef>
#include <string>

#include "support/forkAware.h"
#include "support/status.h"

namespace atat {

/// Keeps one status record by the record's precedence: code 0 takes anything,
/// a warning only an error, an error nothing. Every operation holds the store's
/// mutex and calls nothing but the status record's own operations, so the
/// store can be used under any other lock. A child forked while a thread of
/// its parent was changing the kept status starts from an empty store; that
/// thread's record is kept for ever, never freed nor used.
class ErrorStore {
public:
    ErrorStore();
    ErrorStore(const ErrorStore&) = delete;
    ErrorStore& operator=(const ErrorStore&) = delete;
    virtual ~ErrorStore();

    /// Merges the caller's status into the kept one; true when the code was
    /// taken and its payload copied.
    virtual bool store(const qverr_Status& status);
    /// Merges the kept status into the caller's record, by the same rule.
    virtual bool retrieve(qverr_Status& status);
    /// Length of the kept JSON text plus 1 (0 without text). Copies what fits
    /// into a non-null buffer of at least one byte, always terminated.
    virtual size_t copyJSON(char* buffer, size_t size);
    /// The kept JSON text, "" without text.
    virtual std::string getJSON();
    /// Code 0 and the text "{}".
    virtual void clear();

    /// When the library unloads (at the end of the process, after every exit
    /// handler): the kept text is given back; the store stays usable, empty.
    void releaseStorage() noexcept;

private:
    // The record that thread was changing is left to it, kept as it is (its
    // buffer may be half-replaced): the store starts empty.
    static void adopt(void* store, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    qverr_Status status;
};

} // namespace atat
