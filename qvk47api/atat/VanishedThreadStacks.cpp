// What the parent's other threads held at a fork is theirs for ever: a forked
// child neither frees nor uses it. Much of it is reachable only from those
// threads' stacks (a session they were building or reading, a translator lent
// to them, a text they were writing), which the child still maps but which no
// thread of its own uses: a leak checker that scans only live threads' stacks
// would report it lost at the child's exit. Under AddressSanitizer each
// child, as it starts, hands the leak checker the stacks it inherited as
// places to scan, so that what they hold stays reachable, as it is kept.
#include "support/sanitizerBuild.h"

#if defined(QV_UNDER_ASAN)

#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A thread's stack as the C library maps it: a guard below a private,
// anonymous, readable and writable region. The allocator's own regions of
// the sanitizer lie in its space and are far larger.
constexpr std::uintptr_t kLargestGuard = std::uintptr_t{1} << 20;
constexpr std::uintptr_t kLargestStack = std::uintptr_t{1} << 28;
constexpr std::uintptr_t kAllocatorSpace = 0x600000000000ULL;
constexpr std::uintptr_t kAllocatorSpaceEnd = 0x640000000000ULL;

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char permissions[5] = "";
    bool anonymous = false;
    bool mainStack = false;
};

// One line of /proc/self/maps: "begin-end perms offset dev inode [name]".
bool parse(const char* line, const char* lineEnd, Mapping& out) {
    char* at = nullptr;
    out.begin = std::strtoull(line, &at, 16);
    if (at == nullptr || *at != '-')
        return false;
    out.end = std::strtoull(at + 1, &at, 16);
    if (at == nullptr || *at != ' ' || lineEnd - at < 5)
        return false;
    std::memcpy(out.permissions, at + 1, 4);
    out.permissions[4] = '\0';
    // The fields after the permissions; a name follows the inode.
    const char* p = at + 5;
    for (int field = 0; field < 3 && p < lineEnd; ++field) {
        while (p < lineEnd && *p == ' ')
            ++p;
        while (p < lineEnd && *p != ' ')
            ++p;
    }
    while (p < lineEnd && *p == ' ')
        ++p;
    out.anonymous = p == lineEnd;
    out.mainStack = lineEnd - p == 7 && std::memcmp(p, "[stack]", 7) == 0;
    return true;
}

bool isThreadStack(const Mapping& guard, const Mapping& stack) {
    return guard.end == stack.begin && std::strcmp(guard.permissions, "---p") == 0 &&
           guard.end - guard.begin <= kLargestGuard && stack.anonymous &&
           std::strcmp(stack.permissions, "rw-p") == 0 &&
           stack.end - stack.begin <= kLargestStack &&
           (stack.end <= kAllocatorSpace || stack.begin >= kAllocatorSpaceEnd);
}

// In the child, alone: no lock of anyone's is taken, nothing is allocated.
void keepInheritedStacks() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const bool forkedByMain = ::getpid() == ::gettid();
    // The forking thread's own stack is scanned as any live thread's.
    const int here = 0;
    const auto own = reinterpret_cast<std::uintptr_t>(&here);
    char buffer[8192];
    std::size_t held = 0;
    Mapping previous;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + held, sizeof buffer - held);
        if (n <= 0)
            break;
        held += static_cast<std::size_t>(n);
        const char* line = buffer;
        const char* end = buffer + held;
        for (const char* newline; (newline = static_cast<const char*>(
                                       std::memchr(line, '\n', static_cast<std::size_t>(end - line)))) != nullptr;
             line = newline + 1) {
            Mapping current;
            if (!parse(line, newline, current))
                continue;
            // The main thread's stack is a stack left behind when another
            // thread forked.
            const bool ownStack = current.begin <= own && own < current.end;
            if (!ownStack &&
                (isThreadStack(previous, current) || (current.mainStack && !forkedByMain)))
                __lsan_register_root_region(reinterpret_cast<const void*>(current.begin),
                                            current.end - current.begin);
            previous = current;
        }
        held = static_cast<std::size_t>(end - line);
        std::memmove(buffer, line, held);
    }
    ::close(fd);
}

[[maybe_unused]] const int gKeepInheritedStacks = ::pthread_atfork(nullptr, nullptr, &keepInheritedStacks);

} // namespace

#endif
