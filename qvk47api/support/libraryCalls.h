// The frame every exported function of a library of the driver runs first,
// and every function it hands another library in a table. While inside, the
// calling thread does not act on a cancellation (its state is put back on
// return, where a pending one then acts at the caller's next cancellation
// point), as the C library does around its own waits: a call never unwinds
// half done. (A process with a single thread skips that: only a thread that
// cancelled itself before the call could be cancelled inside it.) And the
// calls in progress are counted, once for the whole driver: each library
// counts the calls that enter it, and its closer adds up the counts of every
// library of the driver loaded in the process, so that what a library's calls
// use is destroyed at its unload only when no call of the driver is in
// progress, or never: at the end of the process the program's other threads
// may still be inside calls, and a call of one library goes on into another.
// A call that starts once its library is closed is refused
// (qvapalerr_libraryUnloading) before it touches anything, unless its thread
// is already inside a call of the driver and the library's state was kept.
#pragma once

#include <pthread.h>
#include <sys/single_threaded.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "support/qvapal_status.h"
#include "support/sanitizerBuild.h"
#include "support/status.h"

namespace qvsupport {

/// The refusal of a call once its library's state is gone.
inline constexpr std::int32_t kLibraryUnloading =
    static_cast<std::int32_t>(qvapalerr_libraryUnloading);
/// The same in the plug-in's band of platform codes (-52000 - n is 0xBFFA9400 + n).
inline constexpr std::int32_t kLibraryUnloadingIvi = static_cast<std::int32_t>(0xBFFA9420);

namespace detail {

// A thread's calls in progress, on a cache line of its own: entering and
// leaving a call touch nothing another thread writes. Constant-initialised
// (a fixed table of the library's), never destroyed. Other libraries of the
// driver read it (closers, and a thread looking for its own calls): its layout
// is part of the table's version (libraryCalls.cpp).
struct alignas(64) CallSlot {
    std::atomic<std::uint32_t> calls{0};
    std::atomic<std::uint32_t> used{0};
    // The thread that took it (pthread_self), while taken.
    std::atomic<std::uintptr_t> owner{0};
};

// The calling thread's slot in this library (null before its first call).
extern thread_local CallSlot* tCallSlot __attribute__((tls_model("initial-exec")));

// The library's state as its closers left it.
enum CallsState : std::uint32_t {
    kCallsOpen = 0,
    // A closer is adding up the calls in progress.
    kCallsClosing,
    // Closed with calls in progress: nothing was destroyed.
    kCallsKept,
    // Closed with none: the state is gone, or going.
    kCallsGone,
};
extern std::atomic<std::uint32_t> gCallsState;

/// The calling thread's slot, taken at its first call; null when every slot
/// is taken (the call is then counted in one shared counter).
CallSlot* takeCallSlot() noexcept;
void enterShared() noexcept;
void leaveShared() noexcept;
/// Whether a call entered once the library was closed goes on: BEFORE is the
/// thread's count in SLOT before the call (0 without a slot).
bool admitAfterClose(const CallSlot* slot, std::uint32_t before) noexcept;

} // namespace detail

class LibraryCall {
public:
    LibraryCall() noexcept {
        detail::CallSlot* slot = detail::tCallSlot;
        if (slot == nullptr)
            slot = detail::takeCallSlot();
        slot_ = slot;
        std::uint32_t before = 0;
        if (slot != nullptr) {
            // Only this thread writes its slot: a plain increment. The closer
            // makes every thread's order visible before it reads the slots
            // (closeLibraryCalls), so the check below needs no fence here.
            before = slot->calls.load(std::memory_order_relaxed);
            slot->calls.store(before + 1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            detail::enterShared();
        }
        admitted_ = detail::gCallsState.load(std::memory_order_relaxed) == detail::kCallsOpen ||
                    detail::admitAfterClose(slot, before);
        // A cancellation is acted on outside the call. Only the outermost call
        // of a thread changes the state, and only once a second thread exists
        // (no other thread can cancel one that is alone).
        restoreCancel_ = before == 0 && !singleThreadedProcess();
        if (restoreCancel_)
            ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState_);
        if (!admitted_)
            leave();
    }
    ~LibraryCall() {
        if (admitted_)
            leave();
        if (restoreCancel_)
            ::pthread_setcancelstate(cancelState_, nullptr);
    }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    /// False once the library is closed (see above): the call returns its refusal.
    bool admitted() const noexcept { return admitted_; }

private:
    static bool singleThreadedProcess() noexcept {
#if defined(QV_UNDER_TSAN)
        return false;
#else
        return __libc_single_threaded != 0;
#endif
    }

    void leave() noexcept {
        if (slot_ != nullptr)
            slot_->calls.store(slot_->calls.load(std::memory_order_relaxed) - 1,
                               std::memory_order_release);
        else
            detail::leaveShared();
    }

    detail::CallSlot* slot_;
    int cancelState_ = PTHREAD_CANCEL_ENABLE;
    bool restoreCancel_;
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
/// handler): from now on no call is admitted, but those of a thread already
/// inside a call of the driver while the state stays. True when no call of
/// any library of the driver is in progress, so that what calls use may be
/// destroyed (and from then on every call is refused); false while any is,
/// and then it stays.
bool closeLibraryCalls() noexcept;

/// What a refused call writes into an output that its contract says a failure
/// writes (nothing of the library's may run, so only the caller's memory): a
/// number, flag or handle reads 0, nothing when the pointer is null. A library
/// adds its own kinds of output (a text, a code) as types with a member
/// writeRefused().
template <class T>
    requires std::is_arithmetic_v<T>
void writeRefused(T* output) noexcept {
    if (output != nullptr)
        *output = T{};
}
template <class RefusedOutput>
    requires requires(const RefusedOutput& output) { output.writeRefused(); }
void writeRefused(const RefusedOutput& output) noexcept {
    output.writeRefused();
}

namespace detail {

template <class RefusalResult, class... RefusedOutputs>
auto refuseWriting(RefusalResult refusal, const RefusedOutputs&... outputs) noexcept {
    (writeRefused(outputs), ...);
    return refusal();
}

} // namespace detail

} // namespace qvsupport

/// The first line of an exported function: once the library's state is gone
/// it returns REFUSAL, after writing each of the OUTPUTS that follow it as a
/// failure leaves them (writeRefused). An export whose failure writes an
/// output names it here; the refusal test holds every such export.
#define QV_LIBRARY_CALL(refusal, ...)                                                              \
    const ::qvsupport::LibraryCall qvLibraryCall_;                                                 \
    if (!qvLibraryCall_.admitted())                                                                \
    return ::qvsupport::detail::refuseWriting([&]() noexcept { return refusal; } __VA_OPT__(, )    \
                                                  __VA_ARGS__)
