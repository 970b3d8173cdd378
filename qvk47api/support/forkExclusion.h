// Calls into the C library that take a lock of its own which a fork does not
// reset: the loader's (dlopen, dlclose), the name service's (users and
// groups) and the first character conversion of a locale. A child forked
// while another thread was inside one would wait for that lock for ever, so
// they run under a lock of ours that a fork handler holds across every fork.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cwchar>
#include <mutex>

namespace qvsupport {

/// A lock of this library, held from construction to destruction, and across
/// every fork by a fork handler; a thread that holds it already (a load from a
/// library's constructor, a prepare handler that runs after the one that holds
/// it for the fork) takes it again freely. One for each TAG: what runs under
/// one takes no other of this library (their handlers take them in no set
/// order), only one of a library this one needs (whose handlers, registered
/// first, run last), and must not wait for a thread that may wait for it.
template <class Tag> class ForkHeldSection {
public:
    ForkHeldSection() noexcept {
        static_cast<void>(handlers_);
        enter();
    }
    ~ForkHeldSection() { leave(); }
    ForkHeldSection(const ForkHeldSection&) = delete;
    ForkHeldSection& operator=(const ForkHeldSection&) = delete;

private:
    static void enter() noexcept {
        if (depth_++ == 0)
            lock_.lock();
    }
    static void leave() noexcept {
        if (--depth_ == 0)
            lock_.unlock();
    }

    // Constant-initialised and trivially destroyed: usable from any static's
    // construction or destruction.
    static inline std::mutex lock_;
    static inline thread_local int depth_ = 0;
    // Registered while the library loads, before anything can fork past it.
    static inline const int handlers_ = pthread_atfork(&enter, &leave, &leave);
};

/// The C library's calls above. Keep what runs under it to those calls.
using ForkExclusion = ForkHeldSection<struct CLibraryCalls>;

/// std::mbsrtowcs and std::wcsrtombs under the exclusion: the first
/// conversion in a locale loads its converters under the C library's locks.
std::size_t mbsrtowcsOutsideFork(wchar_t* to, const char** from, std::size_t length,
                                 std::mbstate_t* state) noexcept;
std::size_t wcsrtombsOutsideFork(char* to, const wchar_t** from, std::size_t length,
                                 std::mbstate_t* state) noexcept;

} // namespace qvsupport
