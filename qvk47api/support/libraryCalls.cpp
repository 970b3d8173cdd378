#include "support/libraryCalls.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qvsupport {

namespace detail {

thread_local CallSlot* tCallSlot __attribute__((tls_model("initial-exec"))) = nullptr;
std::atomic<bool> gCallsClosed{false};

} // namespace detail

namespace {

using detail::CallSlot;

// One slot a thread that ever called, until it ends. A table in the library's
// own memory: nothing to free at unload, and nothing a late call could find
// freed. Threads beyond it share one counter.
constexpr std::size_t kSlots = 1024;
CallSlot gSlots[kSlots];
std::atomic<std::size_t> gSlotHint{0};
std::atomic<std::uint64_t> gSharedCalls{0};

// Gives the slot back when its thread ends; deleted at the library's unload,
// so no thread's end runs code that is gone.
pthread_key_t gSlotKey;
std::atomic<bool> gSlotKeyMade{false};

void threadEnded(void* slot) {
    auto* mine = static_cast<CallSlot*>(slot);
    if (detail::tCallSlot == mine)
        detail::tCallSlot = nullptr;
    // A thread that ends from inside a call (pthread_exit in a callback) never
    // comes back to it.
    mine->calls.store(0, std::memory_order_relaxed);
    mine->used.store(0, std::memory_order_release);
}

// A forked child has only its forking thread: every other thread's calls
// ended with the fork, and its slot is free again.
void restartInChild() {
    for (CallSlot& slot : gSlots) {
        if (&slot != detail::tCallSlot) {
            slot.calls.store(0, std::memory_order_relaxed);
            slot.used.store(0, std::memory_order_relaxed);
        }
    }
    gSharedCalls.store(0, std::memory_order_relaxed);
}

// Asks the kernel once, while the library loads, for the cheap form of the
// process-wide barrier the closer uses.
bool registerBarrier() noexcept {
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

struct Setup {
    Setup() noexcept {
        gSlotKeyMade.store(::pthread_key_create(&gSlotKey, &threadEnded) == 0);
        ::pthread_atfork(nullptr, nullptr, &restartInChild);
        expedited = registerBarrier();
    }
    bool expedited = false;
};
Setup gSetup;

// Every thread of the process that is running passes a full barrier before
// this returns: a caller's plain count, written before it read the closed
// mark, is then seen, or the caller sees the mark.
void barrierOnEveryThread() noexcept {
    if (gSetup.expedited && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
        return;
    if (::syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0)
        return;
    // Without the call: changing a touched page's protection interrupts every
    // processor that runs a thread of the process (its mapping is flushed).
    const long page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) {
        *static_cast<volatile char*>(map) = 1;
        ::mprotect(map, static_cast<std::size_t>(page), PROT_READ);
        ::munmap(map, static_cast<std::size_t>(page));
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace

namespace detail {

CallSlot* takeCallSlot() noexcept {
    const std::size_t start = gSlotHint.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < kSlots; ++i) {
        CallSlot& slot = gSlots[(start + i) % kSlots];
        std::uint32_t free = 0;
        if (slot.used.load(std::memory_order_relaxed) == 0 &&
            slot.used.compare_exchange_strong(free, 1, std::memory_order_acquire)) {
            gSlotHint.store((start + i + 1) % kSlots, std::memory_order_relaxed);
            if (gSlotKeyMade.load(std::memory_order_relaxed) &&
                ::pthread_setspecific(gSlotKey, &slot) != 0) {
                // Without its release at the thread's end it would be lost.
                slot.used.store(0, std::memory_order_relaxed);
                return nullptr;
            }
            tCallSlot = &slot;
            return &slot;
        }
    }
    return nullptr;
}

void enterShared() noexcept {
    gSharedCalls.fetch_add(1, std::memory_order_seq_cst);
}
void leaveShared() noexcept {
    gSharedCalls.fetch_sub(1, std::memory_order_release);
}

} // namespace detail

bool closeLibraryCalls() noexcept {
    detail::gCallsClosed.store(true, std::memory_order_seq_cst);
    barrierOnEveryThread();
    // No thread's end runs this library's code once it is unloaded.
    if (gSlotKeyMade.exchange(false))
        ::pthread_key_delete(gSlotKey);
    std::uint64_t calls = gSharedCalls.load(std::memory_order_acquire);
    for (const CallSlot& slot : gSlots)
        calls += slot.calls.load(std::memory_order_acquire);
    return calls == 0;
}

} // namespace qvsupport
