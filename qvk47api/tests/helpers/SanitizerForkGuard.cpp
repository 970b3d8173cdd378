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
// exits fits in the child's own one and the child never takes that lock. A
// process without other threads forks as it is: no other thread can hold a
// lock, and emptying the quarantine at every fork costs time.
#include "helpers/Sanitizers.h"

#if defined(QV_UNDER_ASAN) && defined(__clang__) && __clang_major__ < 17

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

// Whether this thread's fork took the locks.
thread_local bool tLocked = false;

// More than one thread in the process (field 20 of /proc/self/stat), read
// without allocating; true when it cannot be read.
bool otherThreadsRun() {
    char text[1024];
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    text[n] = '\0';
    // The name (field 2) may hold spaces and parentheses; the fields after it do not.
    const char* at = std::strrchr(text, ')');
    for (int field = 2; at != nullptr && field < 20; ++field)
        at = std::strchr(at + 1, ' ');
    return at == nullptr || std::strtol(at + 1, nullptr, 10) != 1;
}

void lockBeforeFork() {
    tLocked = otherThreadsRun();
    if (!tLocked)
        return;
    __sanitizer_purge_allocator();
    __lsan::LockAllocator();
    __sanitizer::StackDepotLockAll();
}

void unlockAfterFork() {
    if (!tLocked)
        return;
    tLocked = false;
    __sanitizer::StackDepotUnlockAll();
    __lsan::UnlockAllocator();
}

// Before every other fork handler, also those of the libraries the binary
// links (their constructors run after the binary's pre-initialisation): its
// preparation runs last, since the others allocate or wait for threads that
// do, and its release first.
void installForkGuard() {
    if (&__lsan::LockAllocator != nullptr && &__lsan::UnlockAllocator != nullptr &&
        &__sanitizer::StackDepotLockAll != nullptr && &__sanitizer::StackDepotUnlockAll != nullptr)
        pthread_atfork(&lockBeforeFork, &unlockAfterFork, &unlockAfterFork);
}

} // namespace

__attribute__((section(".preinit_array"), used)) static void (*const gInstallForkGuard)() =
    &installForkGuard;

#endif
