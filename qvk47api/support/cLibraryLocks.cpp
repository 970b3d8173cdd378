#include "support/cLibraryLocks.h"

#include <locale.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "support/forkAware.h"

namespace qvsupport {

namespace {

constexpr int kCLibraryLocks = 2;

struct InsideCount {
    std::atomic<int> inside{0};
    // The process (by fork generation) whose threads the count is of.
    std::atomic<std::uint32_t> countedIn{0};
    std::atomic<bool> lost{false};
};

// Constant-initialised and never destroyed.
InsideCount gInsideCounts[kCLibraryLocks];
// Static TLS, as the fork-aware locks' thread numbers.
thread_local int tInsideDepth[kCLibraryLocks] __attribute__((tls_model("initial-exec"))) = {};

// In a process forked since the count was made: what the threads that are not
// here had inside is lost with them. Only the calling thread is there, or the
// child's own handler ran at its start.
InsideCount& counted(CLibraryLock lock) noexcept {
    const int kind = static_cast<int>(lock);
    InsideCount& count = gInsideCounts[kind];
    const std::uint32_t generation = forkGeneration();
    std::uint32_t seen = count.countedIn.load();
    if (seen != generation && count.countedIn.compare_exchange_strong(seen, generation)) {
        if (count.inside.load() - tInsideDepth[kind] > 0)
            count.lost = true;
        count.inside.store(tInsideDepth[kind]);
    }
    return count;
}

void convertAFew() noexcept {
    // "é" and "e": only to have the locale's converters loaded.
    const char* narrow = "\xc3\xa9";
    wchar_t wide[4];
    std::mbstate_t state{};
    std::mbsrtowcs(wide, &narrow, 4, &state);
    const wchar_t* text = L"e";
    char bytes[8];
    state = std::mbstate_t{};
    std::wcsrtombs(bytes, &text, sizeof bytes, &state);
}

void primeConversionsForFork() noexcept {
    convertAFew();
    const locale_t own = ::uselocale(locale_t{});
    if (own != LC_GLOBAL_LOCALE) {
        ::uselocale(LC_GLOBAL_LOCALE);
        convertAFew();
        ::uselocale(own);
    }
}

void recountInChild() noexcept {
    counted(CLibraryLock::loader);
    counted(CLibraryLock::nameService);
}

// Registered while the library loads, before anything can fork past it.
const int gCLibraryForkHandlers =
    ::pthread_atfork(&primeConversionsForFork, nullptr, &recountInChild);

} // namespace

InsideCLibrary::InsideCLibrary(CLibraryLock lock) noexcept : lock_(lock) {
    static_cast<void>(gCLibraryForkHandlers);
    InsideCount& count = counted(lock);
    ++tInsideDepth[static_cast<int>(lock)];
    ++count.inside;
}

InsideCLibrary::~InsideCLibrary() {
    --gInsideCounts[static_cast<int>(lock_)].inside;
    --tInsideDepth[static_cast<int>(lock_)];
}

bool cLibraryLockLost(CLibraryLock lock) noexcept {
    return counted(lock).lost.load();
}

} // namespace qvsupport
