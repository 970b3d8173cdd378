#include "support/libraryCalls.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace qvsupport {

namespace {

// Calls in progress, and the closed mark above them. Constant-initialised and
// never destroyed.
constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;
std::atomic<std::uint64_t> gLibraryCalls{0};

} // namespace

LibraryCall::LibraryCall() noexcept {
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState_);
    admitted_ = (gLibraryCalls.fetch_add(1) & kClosed) == 0;
    if (!admitted_)
        gLibraryCalls.fetch_sub(1);
}

LibraryCall::~LibraryCall() {
    if (admitted_)
        gLibraryCalls.fetch_sub(1);
    ::pthread_setcancelstate(cancelState_, nullptr);
}

bool closeLibraryCalls() noexcept {
    return (gLibraryCalls.fetch_or(kClosed) & ~kClosed) == 0;
}

} // namespace qvsupport
