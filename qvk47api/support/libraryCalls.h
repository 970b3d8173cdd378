// The frame every exported function of a library of the driver runs first.
// While inside, the calling thread does not act on a cancellation (its state
// is put back on return, where a pending one then acts at the caller's next
// cancellation point), as the C library does around its own waits: a call
// never unwinds half done. And the calls in progress are counted, so that
// what they use is destroyed at the library's unload only when none is in
// progress, or never: at the end of the process the program's other threads
// may still be inside calls. A call that starts once its library's state is
// gone is refused (qvapalerr_libraryUnloading) before it touches anything.
#pragma once

#include <cstdint>

#include "support/qvapal_status.h"
#include "support/status.h"

namespace qvsupport {

/// The refusal of a call once its library's state is gone.
inline constexpr std::int32_t kLibraryUnloading =
    static_cast<std::int32_t>(qvapalerr_libraryUnloading);
/// The same in the plug-in's band of platform codes (-52000 - n is 0xBFFA9400 + n).
inline constexpr std::int32_t kLibraryUnloadingIvi = static_cast<std::int32_t>(0xBFFA9420);

class LibraryCall {
public:
    LibraryCall() noexcept;
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    /// False once the library's state is gone: the call returns its refusal.
    bool admitted() const noexcept { return admitted_; }

private:
    int cancelState_;
    bool admitted_;
};

/// A refusal in the caller's record (its code only: nothing of the library's
/// may run), and VALUE as the call's result.
template <class T> T refusedCall(qverr_Status* status, T value) noexcept {
    if (status != nullptr && status->code >= 0)
        status->code = kLibraryUnloading;
    return value;
}
inline void refusedCall(qverr_Status* status) noexcept {
    if (status != nullptr && status->code >= 0)
        status->code = kLibraryUnloading;
}

/// At the library's unload (its destructor functions, after every exit
/// handler): from now on no call is admitted. True when none is in progress,
/// so that what calls use may be destroyed; false while any is, and then it
/// stays.
bool closeLibraryCalls() noexcept;

} // namespace qvsupport

/// The first line of an exported function: returns REFUSAL once the library's
/// state is gone.
#define QV_LIBRARY_CALL(refusal)                                                                   \
    const ::qvsupport::LibraryCall qvLibraryCall_;                                                 \
    if (!qvLibraryCall_.admitted())                                                                \
    return refusal
