// What the parent's other threads held at a fork is theirs for ever: a forked
// child neither frees nor uses it. Much of it is reachable only from those
// threads' stacks (a session they were building or reading, a translator lent
// to them, a text they were writing), which the child still maps: a leak
// checker that scans only live threads' stacks would report it lost at the
// child's exit. Nor may the child hand it those stacks to scan: the C library
// takes them for the child's own new threads, which write over what they
// held. Under AddressSanitizer each child, as it starts, copies the words of
// the stacks it inherited that may be addresses into memory of its own that
// nothing else uses, and hands the leak checker that copy as a place to scan,
// so that what they hold stays reachable, as it is kept.
#include "support/sanitizerBuild.h"

#if defined(QV_UNDER_ASAN)

#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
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

// The lowest address the kernel maps (its default mmap_min_addr) and the end
// of the user half of the address space: a word outside may be no address.
constexpr std::uintptr_t kLowestAddress = std::uintptr_t{1} << 16;
constexpr std::uintptr_t kUserSpaceEnd = std::uintptr_t{1} << 47;

bool isThreadStack(const Mapping& guard, const Mapping& stack) {
    return guard.end == stack.begin && std::strcmp(guard.permissions, "---p") == 0 &&
           guard.end - guard.begin <= kLargestGuard && stack.anonymous &&
           std::strcmp(stack.permissions, "rw-p") == 0 &&
           stack.end - stack.begin <= kLargestStack &&
           (stack.end <= kAllocatorSpace || stack.begin >= kAllocatorSpaceEnd);
}

struct Region {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The inherited stacks, found before anything is mapped (a mapping made while
// /proc/self/maps is read could be taken for one). Static: the forking
// thread's stack may be small.
constexpr std::size_t kMostStacks = 4096;
Region gStacks[kMostStacks];

// Copies the words of the REGIONS that may be addresses into a block of the
// child's own and hands that to the leak checker. Not instrumented: the
// stacks hold the vanished frames' poisoned guards.
__attribute__((no_sanitize("address"))) void keepWordsOf(const Region* regions, std::size_t count) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += regions[i].end - regions[i].begin;
    if (size == 0)
        return;
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        // Scanned where they are: kept at least until the child's threads
        // take them.
        for (std::size_t i = 0; i < count; ++i)
            __lsan_register_root_region(reinterpret_cast<const void*>(regions[i].begin),
                                        regions[i].end - regions[i].begin);
        return;
    }
    auto* copy = static_cast<std::uintptr_t*>(block);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (auto* word = reinterpret_cast<const std::uintptr_t*>(regions[i].begin);
             word < reinterpret_cast<const std::uintptr_t*>(regions[i].end); ++word) {
            const std::uintptr_t value = *word;
            if (value >= kLowestAddress && value < kUserSpaceEnd)
                copy[kept++] = value;
        }
    }
    // Only the pages the copy uses stay.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t used = (kept * sizeof(std::uintptr_t) + page - 1) / page * page;
    if (used < size)
        ::munmap(static_cast<char*>(block) + used, size - used);
    if (kept > 0)
        __lsan_register_root_region(block, kept * sizeof(std::uintptr_t));
}

// In the child, alone: no lock of anyone's is taken, nothing is allocated
// from the heap.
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
    std::size_t found = 0;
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
                (isThreadStack(previous, current) || (current.mainStack && !forkedByMain))) {
                if (found < kMostStacks)
                    gStacks[found++] = {current.begin, current.end};
                else
                    __lsan_register_root_region(reinterpret_cast<const void*>(current.begin),
                                                current.end - current.begin);
            }
            previous = current;
        }
        held = static_cast<std::size_t>(end - line);
        std::memmove(buffer, line, held);
    }
    ::close(fd);
    keepWordsOf(gStacks, found);
}

[[maybe_unused]] const int gKeepInheritedStacks = ::pthread_atfork(nullptr, nullptr, &keepInheritedStacks);

} // namespace

#endif
