#include "support/forkExclusion.h"

#include <pthread.h>

#include <mutex>

namespace qvsupport {

namespace {

// Constant-initialised and trivially destroyed: usable from any static's
// construction or destruction.
std::mutex gExclusion;
thread_local int gDepth = 0;
// Whether this thread's fork took it.
thread_local bool gHeldForFork = false;

// Held across a fork, so that a child never starts with it, or a lock of the
// C library's taken under it, held by a thread it does not have; a fork from
// inside such a call (a library's constructor) holds it already.
void holdForFork() {
    if (gDepth == 0) {
        gExclusion.lock();
        gHeldForFork = true;
    }
}
void releaseAfterFork() {
    if (gHeldForFork) {
        gHeldForFork = false;
        gExclusion.unlock();
    }
}

// Registered while the library loads, before anything can fork past it.
const int gForkHandler = pthread_atfork(&holdForFork, &releaseAfterFork, &releaseAfterFork);

} // namespace

ForkExclusion::ForkExclusion() noexcept {
    static_cast<void>(gForkHandler);
    if (gDepth++ == 0)
        gExclusion.lock();
}

ForkExclusion::~ForkExclusion() {
    if (--gDepth == 0)
        gExclusion.unlock();
}

std::size_t mbsrtowcsOutsideFork(wchar_t* to, const char** from, std::size_t length,
                                 std::mbstate_t* state) noexcept {
    const ForkExclusion exclusion;
    return std::mbsrtowcs(to, from, length, state);
}

std::size_t wcsrtombsOutsideFork(char* to, const wchar_t** from, std::size_t length,
                                 std::mbstate_t* state) noexcept {
    const ForkExclusion exclusion;
    return std::wcsrtombs(to, from, length, state);
}

} // namespace qvsupport
