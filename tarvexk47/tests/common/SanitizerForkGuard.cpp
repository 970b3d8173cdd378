// clang's AddressSanitizer runtime before release 17 takes none of its own
// locks around fork. A child forked while another thread of its parent is
// inside the runtime's allocator (a session watcher freeing what its close
// used, or ending) inherits that lock held, and waits or spins for ever at
// its next malloc or free; and a forked child that exits normally frees what
// every static destructor frees. The tests fork such children from processes
// whose other threads run: the allocator's and stack depot's locks are taken
// around each fork, as later releases of the runtime do themselves. The lock
// of the shared quarantine has no call of the runtime's: the forking thread's
// own quarantine is emptied into it first, so that what a child frees as it
// exits fits in the child's own one and the child never takes that lock.
#include "helpers/Sanitizers.h"

#if defined(QV_UNDER_ASAN) && defined(__clang__) && __clang_major__ < 17

#include <pthread.h>

// In the runtime linked into the test binary; weak, so that a runtime
// without them only leaves the guard out.
namespace __lsan {
void LockAllocator() __attribute__((weak));
void UnlockAllocator() __attribute__((weak));
} // namespace __lsan
namespace __sanitizer {
void StackDepotLockAll() __attribute__((weak));
void StackDepotUnlockAll() __attribute__((weak));
} // namespace __sanitizer
extern "C" void __sanitizer_purge_allocator();

namespace {

void lockBeforeFork() {
    __sanitizer_purge_allocator();
    __lsan::LockAllocator();
    __sanitizer::StackDepotLockAll();
}

void unlockAfterFork() {
    __sanitizer::StackDepotUnlockAll();
    __lsan::UnlockAllocator();
}

// Before every other fork handler: its preparation runs last (the others may
// allocate), its release first.
__attribute__((constructor(101))) void installForkGuard() {
    if (&__lsan::LockAllocator != nullptr && &__lsan::UnlockAllocator != nullptr &&
        &__sanitizer::StackDepotLockAll != nullptr && &__sanitizer::StackDepotUnlockAll != nullptr)
        pthread_atfork(&lockBeforeFork, &unlockAfterFork, &unlockAfterFork);
}

} // namespace

#endif
