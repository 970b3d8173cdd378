#include "support/libraryCalls.h"

#include "support/driverNotes.h"

#include <elf.h>
#include <link.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvsupport {

namespace detail {

thread_local CallSlot* tCallSlot __attribute__((tls_model("initial-exec"))) = nullptr;
std::atomic<std::uint32_t> gCallsState{kCallsOpen};

} // namespace detail

namespace {

using detail::CallSlot;

// One slot a thread that ever called, until it ends. A table in the library's
// own memory: nothing to free at unload, and nothing a late call could find
// freed. Threads beyond it share one counter.
#define QV_CALL_SLOTS 1024
#define QV_CALLS_NOTE_TYPE 0x51560001
#define QV_CALLS_VERSION 1
constexpr std::size_t kSlots = QV_CALL_SLOTS;
struct CallCounts {
    CallSlot slots[kSlots];
    alignas(64) std::atomic<std::uint64_t> shared{0};
};

// The libraries of the driver find each other's tables without a symbol (a
// library exports only its functions): each carries a note (name "QVDRV") in
// a loaded note segment, whose descriptor holds the table's layout version,
// its number of slots and the table's offset from the offset field itself
// (fixed at link time: no relocation, so the note is right even in a library
// still being loaded). Bump the version when CallCounts or CallSlot changes.
constexpr std::uint32_t kCountsNoteType = QV_CALLS_NOTE_TYPE;
constexpr std::uint32_t kCountsVersion = QV_CALLS_VERSION;
static_assert(sizeof(CallSlot) == 64 && offsetof(CallSlot, calls) == 0 &&
              offsetof(CallSlot, owner) == 8 && offsetof(CallCounts, shared) == kSlots * 64);

[[gnu::used]] CallCounts gCounts asm("qvsupport_callCounts");

#define QV_CALLS_TEXT2(x) #x
#define QV_CALLS_TEXT(x) QV_CALLS_TEXT2(x)
asm(".pushsection .note.qvdrv,\"a\",@note\n"
    ".balign 4\n"
    ".long 6\n"  // name size, "QVDRV" and its end
    ".long 16\n" // descriptor size
    ".long " QV_CALLS_TEXT(QV_CALLS_NOTE_TYPE) "\n"
    ".asciz \"QVDRV\"\n"
    ".balign 4\n"
    ".long " QV_CALLS_TEXT(QV_CALLS_VERSION) "\n"
    ".long " QV_CALLS_TEXT(QV_CALL_SLOTS) "\n"
    ".quad qvsupport_callCounts - .\n"
    ".popsection\n");
#undef QV_CALLS_TEXT
#undef QV_CALLS_TEXT2
#undef QV_CALLS_VERSION
#undef QV_CALLS_NOTE_TYPE
#undef QV_CALL_SLOTS

std::atomic<std::size_t> gSlotHint{0};

// Calls FN(table) for the table of every library of the driver loaded in the
// process, this one's included, while the loader's list is locked: none of
// them is unmapped meanwhile.
template <class Fn> void forEachLoadedTable(Fn&& fn) {
    bool sawOwn = false;
    forEachDriverNote(kCountsNoteType, 16, [&](const char* descriptor) {
        std::uint32_t layout[2];
        std::int64_t offset = 0;
        std::memcpy(layout, descriptor, sizeof layout);
        std::memcpy(&offset, descriptor + 8, sizeof offset);
        if (layout[0] == kCountsVersion && layout[1] == kSlots) {
            auto* table = reinterpret_cast<CallCounts*>(
                reinterpret_cast<std::uintptr_t>(descriptor + 8) + offset);
            sawOwn = sawOwn || table == &gCounts;
            fn(*table);
        }
    });
    // Not found only where the loader does not list it (never expected).
    if (!sawOwn)
        fn(gCounts);
}

// A forked child never gets the loader's list lock back when another thread
// of its parent held it at the fork (walking the list, as unwinders and
// sanitizers do): there the tables are those the forking thread saw just
// before it forked (libraries it loads later are not among them, nor are
// they in the child's count).
constexpr std::size_t kForkTables = 32;
std::atomic<CallCounts*> gForkTables[kForkTables];
std::atomic<std::size_t> gForkTableCount{0};
bool gForkedChild = false;

void tablesBeforeFork() {
    // A child forking again keeps what its parent saw: its own walk could wait
    // for ever on the lock it never got back.
    if (gForkedChild)
        return;
    std::size_t count = 0;
    forEachLoadedTable([&count](CallCounts& table) {
        if (count < kForkTables)
            gForkTables[count++].store(&table, std::memory_order_relaxed);
    });
    gForkTableCount.store(count, std::memory_order_relaxed);
}

// Whether the table's memory is still mapped (a library unloaded by another
// thread between the walk and the fork is not).
bool mapped(const CallCounts& table) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(&table) & ~(page - 1);
    const auto length = reinterpret_cast<std::uintptr_t>(&table + 1) - first;
    unsigned char residence[64];
    if ((length + page - 1) / page > sizeof residence)
        return true;
    return ::mincore(reinterpret_cast<void*>(first), length, residence) == 0;
}

template <class Fn> void forEachDriverTable(Fn&& fn) {
    if (!gForkedChild) {
        forEachLoadedTable(fn);
        return;
    }
    bool sawOwn = false;
    const std::size_t count = gForkTableCount.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count && i < kForkTables; ++i) {
        CallCounts* table = gForkTables[i].load(std::memory_order_relaxed);
        sawOwn = sawOwn || table == &gCounts;
        if (table == &gCounts || mapped(*table))
            fn(*table);
    }
    if (!sawOwn)
        fn(gCounts);
}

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
    mine->owner.store(0, std::memory_order_relaxed);
    mine->used.store(0, std::memory_order_release);
}

// A forked child has only its forking thread: every other thread's calls
// ended with the fork, and its slot is free again. (Each library of the
// driver restarts its own table: the child's count is the forking thread's
// calls in all of them.)
void restartInChild() {
    for (CallSlot& slot : gCounts.slots) {
        if (&slot != detail::tCallSlot) {
            slot.calls.store(0, std::memory_order_relaxed);
            slot.owner.store(0, std::memory_order_relaxed);
            slot.used.store(0, std::memory_order_relaxed);
        }
    }
    gCounts.shared.store(0, std::memory_order_relaxed);
    gForkedChild = true;
}

// Asks the kernel once, while the library loads, for the cheap form of the
// process-wide barrier the closer uses.
bool registerBarrier() noexcept {
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

struct Setup {
    Setup() noexcept {
        gSlotKeyMade.store(::pthread_key_create(&gSlotKey, &threadEnded) == 0);
        ::pthread_atfork(&tablesBeforeFork, nullptr, &restartInChild);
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
        CallSlot& slot = gCounts.slots[(start + i) % kSlots];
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
            slot.owner.store(reinterpret_cast<std::uintptr_t>(::pthread_self()),
                             std::memory_order_relaxed);
            tCallSlot = &slot;
            return &slot;
        }
    }
    return nullptr;
}

void enterShared() noexcept {
    gCounts.shared.fetch_add(1, std::memory_order_seq_cst);
}
void leaveShared() noexcept {
    gCounts.shared.fetch_sub(1, std::memory_order_release);
}

bool admitAfterClose(const CallSlot* slot, std::uint32_t before) noexcept {
    std::uint32_t state = gCallsState.load(std::memory_order_seq_cst);
    // A closer is adding up: its outcome says whether the state stays.
    while (state == kCallsClosing) {
        ::sched_yield();
        state = gCallsState.load(std::memory_order_seq_cst);
    }
    if (state == kCallsOpen)
        return true;
    if (state == kCallsGone)
        return false;
    // Kept: the calls in progress go on to their end, also into this library
    // (a thread whose count a closer read is counted by every later one too,
    // its count being written before it read the state). New calls do not
    // start. (A thread counted in a shared counter cannot tell its own calls
    // apart: its call here is refused.)
    if (before > 0)
        return true;
    const auto self = reinterpret_cast<std::uintptr_t>(::pthread_self());
    std::uint64_t mine = 0;
    forEachDriverTable([&](const CallCounts& table) {
        for (const CallSlot& other : table.slots)
            if (&other != slot && other.used.load(std::memory_order_relaxed) != 0 &&
                other.owner.load(std::memory_order_relaxed) == self)
                mine += other.calls.load(std::memory_order_relaxed);
    });
    return mine > 0;
}

} // namespace detail

bool closeLibraryCalls() noexcept {
    // Once gone, no call was admitted since: nothing left to wait for.
    if (detail::gCallsState.load(std::memory_order_acquire) == detail::kCallsGone)
        return true;
    detail::gCallsState.store(detail::kCallsClosing, std::memory_order_seq_cst);
    // One barrier for every library's counts: a thread whose count the sum
    // below misses reads this library's state after it, and waits for the
    // outcome before it goes on.
    barrierOnEveryThread();
    // No thread's end runs this library's code once it is unloaded.
    if (gSlotKeyMade.exchange(false))
        ::pthread_key_delete(gSlotKey);
    std::uint64_t calls = 0;
    forEachDriverTable([&calls](const CallCounts& table) {
        calls += table.shared.load(std::memory_order_acquire);
        for (const CallSlot& slot : table.slots)
            calls += slot.calls.load(std::memory_order_acquire);
    });
    const bool none = calls == 0;
    detail::gCallsState.store(none ? detail::kCallsGone : detail::kCallsKept,
                              std::memory_order_seq_cst);
    return none;
}

} // namespace qvsupport
