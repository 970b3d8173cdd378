#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "measurement/dsp/dspFFT.h"
#include "measurement/measArray.h"

namespace {

// A buffer stays while it holds n samples and is at most max(100000, 10 n) large.
TEST(MeasArray, AllocateKeepsABufferThatIsNotTooLarge) {
    struct Case {
        std::uint32_t capacity, n;
        bool kept;
        std::uint32_t capacityAfter;
    };
    const Case cases[] = {
        {150000, 20000, true, 150000},  // limit max(100000, 200000)
        {150000, 5000, false, 5000},    // limit 100000
        {100000, 1, true, 100000},      // up to 100000 always stays
        {200000, 20000, true, 200000},  // exactly ten times
        {200001, 20000, false, 20000},
        {10, 20, false, 20},            // too small
        {150000, 0, false, 0},          // freed, nothing allocated
    };
    for (const Case& c : cases) {
        measArray a;
        ASSERT_EQ(a.allocate(c.capacity), 0u);
        a.count = 7;
        a.data[0] = 42.0;
        ASSERT_EQ(a.allocate(c.n), 0u);
        // A replaced buffer has exactly n samples (the old address may come back).
        EXPECT_EQ(a.capacity, c.capacityAfter) << c.capacity << " for " << c.n;
        if (c.kept) {
            EXPECT_EQ(a.data[0], 42.0) << c.capacity << " for " << c.n;
        }
        EXPECT_EQ(a.data == nullptr, c.capacityAfter == 0);
        EXPECT_EQ(a.count, 7u);
    }
}

// Taking over a buffer leaves one owner (both arrays are destroyed here).
TEST(MeasArray, CopyFromTakesTheBufferOver) {
    measArray from, to;
    ASSERT_EQ(from.allocate(4), 0u);
    ASSERT_EQ(to.allocate(2), 0u);
    from.data[3] = 9.0;
    from.count = 4;
    from.xIncrement = 0.25;
    from.initialX = 3.0;
    double* buffer = from.data;
    to.copyFrom(from);
    EXPECT_EQ(to.data, buffer);
    EXPECT_EQ(*to.at(3), 9.0);
    EXPECT_EQ(to.count, 4u);
    EXPECT_EQ(to.capacity, 4u);
    EXPECT_EQ(to.xIncrement, 0.25);
    EXPECT_EQ(to.initialX, 3.0);
    EXPECT_EQ(from.data, nullptr);
    EXPECT_EQ(from.capacity, 0u);
}

TEST(MeasArray, SameLayoutComparesAxisAndCountAsNumbers) {
    measArray a, b;
    a.count = b.count = 3;
    a.xIncrement = b.xIncrement = 0.5;
    a.initialX = 0.0;
    b.initialX = -0.0;
    EXPECT_TRUE(a.sameLayout(b));
    b.count = 4;
    EXPECT_FALSE(a.sameLayout(b));
    b.count = 3;
    a.xIncrement = b.xIncrement = std::nan("");
    EXPECT_FALSE(a.sameLayout(b));
}

TEST(MeasArray, ReleaseFreesTheBuffer) {
    measArray a;
    ASSERT_EQ(a.allocate(16), 0u);
    a.count = 16;
    a.release();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
}

} // namespace

// Buffers start on a cache line (64 bytes), where the transforms run fastest; every
// sample of the size asked for can be written.
TEST(MeasArray, BuffersStartOnACacheLine) {
    for (std::uint32_t n : {1u, 3u, 8u, 1000u, 1u << 20}) {
        measArray a;
        ASSERT_EQ(a.allocate(n), 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data) % 64, 0u) << n;
        a.data[n - 1] = 1.0;
    }
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{4096}}) {
        double* p = dspAllocateAligned(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << n;
        dspFreeAligned(p);
    }
}
