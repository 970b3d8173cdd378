#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "helpers/Sanitizers.h"
#include "measurement/dsp/dspArrays.h"

#ifdef QV_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct FreeBlock {
    void operator()(double* p) const { dspFreeAligned(p); }
};
using Block = std::unique_ptr<double, FreeBlock>;

constexpr std::size_t kKib = 1024 / sizeof(double); // doubles
constexpr std::size_t kMib = 1024 * kKib;
constexpr std::size_t kMibBytes = std::size_t{1} << 20;

// Holds every region that earlier tests left kept: requests of each size that can take
// one (64 MiB down to 128 KiB by halves, each served by regions of up to about twice
// its size), until none is left (far fewer than a hundred stay).
std::vector<Block> takeEveryKeptRegion() {
    std::vector<Block> held;
    for (std::size_t n = 64 * kMib; n >= 128 * kKib; n /= 2) {
        while (dspInternal::mappings().kept > 0 && held.size() < 100) {
            const std::size_t kept = dspInternal::mappings().kept;
            held.emplace_back(dspAllocateAligned(n));
            if (dspInternal::mappings().kept == kept) break; // a new region: none of this size
        }
    }
    EXPECT_EQ(dspInternal::mappings().kept, 0u);
    return held;
}

// A freed large block serves the next request of about its size without a new
// region; one more than twice as large as the request does not. The blocks start
// on a cache line and hold every value asked for, kept or new.
TEST(DspAlignedArrays, AFreedLargeBlockServesTheNextRequestOfAboutItsSize) {
    const std::vector<Block> held = takeEveryKeptRegion();
    const std::size_t n = 2 * kMib;
    const std::uint64_t before = dspInternal::mappings().made;
    Block first(dspAllocateAligned(n));
    ASSERT_NE(first, nullptr);
    first.get()[n - 1] = 1.0;
    EXPECT_EQ(dspInternal::mappings().made, before + 1);
    first.reset();
    for (std::size_t request : {n, n / 2 + 4 * kKib}) {
        Block again(dspAllocateAligned(request));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.get()) % kDspArrayAlignment, 0u);
        again.get()[request - 1] = 2.0;
        EXPECT_EQ(dspInternal::mappings().made, before + 1) << request;
    }
    Block quarter(dspAllocateAligned(n / 4));
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(dspInternal::mappings().made, before + 2);
}

// Freed regions stay whatever their size, up to 64 MiB in all: of a block of 16 MiB
// freed first and twenty of 4 MiB after it, the 16 MiB and eleven of 4 MiB (60 MiB and
// a page or so each) stay, a twelfth would pass the bound. The others are dropped at
// once, and the 16 MiB one serves the next request of its size.
TEST(DspAlignedArrays, FreedRegionsStayUpTo64MiBInAll) {
    const std::vector<Block> held = takeEveryKeptRegion();
    const dspInternal::Mappings before = dspInternal::mappings();
    {
        Block large(dspAllocateAligned(16 * kMib));
        std::vector<Block> blocks;
        for (int i = 0; i < 20; ++i) blocks.emplace_back(dspAllocateAligned(4 * kMib));
        ASSERT_NE(large, nullptr);
        for (const Block& b : blocks) ASSERT_NE(b, nullptr);
        large.reset();
        for (Block& b : blocks) b.reset();
    }
    const dspInternal::Mappings after = dspInternal::mappings();
    EXPECT_GT(after.kept, 60 * kMibBytes);
    EXPECT_LE(after.kept, 64 * kMibBytes);
    EXPECT_EQ(after.bytes - before.bytes, after.kept);
    Block again(dspAllocateAligned(16 * kMib));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dspInternal::mappings().made, after.made);
}

// Threads that allocate, mark and free blocks of a few sizes at once never get a block
// that another thread holds: each finds its own marks before it frees its block.
TEST(DspAlignedArrays, ThreadsTakingAndKeepingAtOnceNeverShareABlock) {
    constexpr int kThreads = 4;
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
    constexpr int kRounds = 200;
#else
    constexpr int kRounds = 1000;
#endif
    const std::vector<Block> held = takeEveryKeptRegion();
    const std::size_t sizes[] = {160 * kKib, 200 * kKib, 300 * kKib};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const std::size_t n = sizes[(t + r) % 3];
                Block block(dspAllocateAligned(n));
                if (block == nullptr) {
                    ++failures;
                    return;
                }
                const double mark = t * kRounds + r + 1;
                double* const values = block.get();
                values[0] = values[n / 2] = values[n - 1] = mark;
                std::this_thread::yield();
                if (values[0] != mark || values[n / 2] != mark || values[n - 1] != mark)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

#ifdef QV_UNDER_ASAN
// Under AddressSanitizer only a block's values are open: its origin before them, the
// rest of its allocation or region after them, and a freed block (a region while it is
// kept) are not, so that an overrun or a use after free is reported. A kept region
// taken again opens the values of its new block.
TEST(DspAlignedArrays, UnderAddressSanitizerOnlyTheValuesAreOpen) {
    const std::vector<Block> held = takeEveryKeptRegion();
    for (const std::size_t n : {std::size_t{100}, 300 * kKib}) { // from malloc, a region
        SCOPED_TRACE(n);
        double* const block = dspAllocateAligned(n);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(__asan_region_is_poisoned(block, n * sizeof(double)), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(block - 1));
        EXPECT_TRUE(__asan_address_is_poisoned(block + n));
        dspFreeAligned(block);
        EXPECT_TRUE(__asan_address_is_poisoned(block));
        EXPECT_TRUE(__asan_address_is_poisoned(block + n - 1));
    }
    const std::uint64_t made = dspInternal::mappings().made;
    Block again(dspAllocateAligned(250 * kKib));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dspInternal::mappings().made, made);
    EXPECT_EQ(__asan_region_is_poisoned(again.get(), 250 * kKib * sizeof(double)), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(again.get() + 250 * kKib));
}
#endif

} // namespace
