#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "helpers/Sanitizers.h"
#include "measurement/dsp/dspArrays.h"

namespace {

struct FreeBlock {
    void operator()(double* p) const { dspFreeAligned(p); }
};
using Block = std::unique_ptr<double, FreeBlock>;

constexpr std::size_t kKib = 1024 / sizeof(double);

// Mappings are the C library's allocator's business only outside the sanitizers.
bool mapsLargeBlocks() {
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
    return false;
#else
    return true;
#endif
}

// Holds every mapping that earlier tests left kept: requests of each size they can
// serve (128 KiB to 8 MiB), eight of each, so that the test starts with none kept.
std::vector<Block> takeEveryKeptMapping() {
    std::vector<Block> held;
    for (std::size_t kib = 128; kib <= 4096; kib *= 2)
        for (int i = 0; i < 8; ++i) held.emplace_back(dspAllocateAligned(kib * kKib));
    return held;
}

// A freed large block serves the next request of about its size without a new
// mapping; one more than twice as large as the request does not. The blocks start
// on a cache line and hold every value asked for, kept or new.
TEST(DspAlignedArrays, AFreedLargeBlockServesTheNextRequestOfAboutItsSize) {
    if (!mapsLargeBlocks())
        GTEST_SKIP() << "under a sanitizer every block comes from its allocator";
    const std::vector<Block> held = takeEveryKeptMapping();
    const std::size_t n = 2048 * kKib; // 2 MiB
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

// However many large blocks are freed, at most eight of up to 4 MiB stay mapped; the
// larger ones are unmapped at once.
TEST(DspAlignedArrays, FewFreedBlocksStayMapped) {
    if (!mapsLargeBlocks())
        GTEST_SKIP() << "under a sanitizer every block comes from its allocator";
    const std::vector<Block> held = takeEveryKeptMapping();
    const std::size_t before = dspInternal::mappings().bytes;
    {
        Block large(dspAllocateAligned(8192 * kKib));
        std::vector<Block> blocks;
        for (int i = 0; i < 20; ++i) blocks.emplace_back(dspAllocateAligned(3072 * kKib));
        ASSERT_NE(large, nullptr);
        for (const Block& b : blocks) ASSERT_NE(b, nullptr);
        EXPECT_GT(dspInternal::mappings().bytes, before + 68 * (std::size_t{1} << 20));
        large.reset(); // first, while every slot is free
        for (Block& b : blocks) b.reset();
    }
    const std::size_t kept = dspInternal::mappings().bytes - before;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(kept, 8 * (3 * (std::size_t{1} << 20) + page)) << kept;
}

} // namespace
