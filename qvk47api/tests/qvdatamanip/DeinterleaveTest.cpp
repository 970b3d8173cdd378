/*
 * Checks that splitting interleaved samples into one buffer per channel gives exact values, frame
 * counts and status codes. The tests build source samples, a table of per-channel modifiers and an
 * array of output buffers, call the typed or the width-selected entry point, and compare the cells
 * with results worked out by different arithmetic, such as floor division for right shifts and
 * multiplication for left shifts. Templated helpers hold the loops that are repeated for several
 * sample or output types. The larger tests fill their outputs with a marker value first, so a
 * write before or behind the requested frames shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qvdatamanip/Deinterleave.h"
#include "qvsdo/fetch/SampleModifiers.h"

using qvdatamanip::deinterleave;
using qvdatamanip::deinterleaveRaw;
using qvdatamanip::StaticCastModifier;
using qvsdo::ChannelScaling;
using qvsdo::LeftShiftModifier;
using qvsdo::RightShiftModifier;

// The typed and the width-selected entry points take different arguments, so both are wrapped into
// a function of just the two result cells; one table can then hold every refusal and one loop can
// run them all.
TEST(Deinterleave, RefusalsReturnTheirStatusAndClearTheResultCells) {
    int16_t a[4] = {}, b[4] = {};
    int16_t* buffers[] = {a, b};
    const StaticCastModifier mods[2] = {};
    const int8_t source[8] = {};
    using Call = std::function<int32_t(uint64_t&, uint64_t&)>;
    auto kernel = [&](int16_t* const* bufs, uint64_t step, uint64_t first, uint64_t capacity,
                      uint64_t position, const StaticCastModifier* m, uint64_t mCount,
                      const int8_t* src, uint64_t count, uint64_t start) -> Call {
        // The closure copies its arguments because it runs in the loop further down, after the
        // wrapper that received them has returned. Capturing them by reference would leave it
        // reading dead parameters.
        return [=](uint64_t& ch, uint64_t& fr) {
            return deinterleave<int8_t>(bufs, step, 2, first, capacity, position, m, mCount, src,
                                        count, start, ch, fr);
        };
    };
    auto raw = [&](int32_t width, const void* data, uint64_t length, uint64_t offset) -> Call {
        return [=](uint64_t& ch, uint64_t& fr) {
            return deinterleaveRaw(width, data, length, offset, buffers, 2, 2, 0, 4, 0, mods, 2, ch,
                                   fr);
        };
    };
    // The limits are inclusive: first buffer 2 of 2, position 4 of 4 and start 8 of 8 are accepted
    // and yield no frames, while 3, 5 and 9 are refused. The zero-step row also passes a modifier
    // count of 0, so that the table is not shorter than the step and the step itself decides the
    // status. The short-table row has 1 modifier for a step of 2.
    const struct {
        const char* what;
        Call call;
        int32_t status;
    } cases[] = {
        {"null buffer array", kernel(nullptr, 2, 0, 4, 0, mods, 2, source, 8, 0),
         qverr::code(0xBFFA8604)},
        {"null modifiers", kernel(buffers, 2, 0, 4, 0, nullptr, 2, source, 8, 0),
         qverr::code(0xBFFA8604)},
        {"null source", kernel(buffers, 2, 0, 4, 0, mods, 2, nullptr, 8, 0),
         qverr::code(0xBFFA8604)},
        {"first buffer beyond", kernel(buffers, 2, 3, 4, 0, mods, 2, source, 8, 0),
         qverr::code(0xBFFA8601)},
        {"position beyond capacity", kernel(buffers, 2, 0, 4, 5, mods, 2, source, 8, 0),
         qverr::code(0xBFFA8601)},
        {"start beyond count", kernel(buffers, 2, 0, 4, 0, mods, 2, source, 8, 9),
         qverr::code(0xBFFA8601)},
        {"short modifier table", kernel(buffers, 2, 0, 4, 0, mods, 1, source, 8, 0),
         qverr::code(0xBFFA8602)},
        {"zero step", kernel(buffers, 0, 0, 4, 0, mods, 0, source, 8, 0), qverr::code(0xBFFA8611)},
        {"width 3", raw(3, source, 8, 0), qverr::code(0xBFFA8607)},
        {"width 0", raw(0, source, 8, 0), qverr::code(0xBFFA8607)},
        {"null data", raw(2, nullptr, 8, 0), qverr::code(0xBFFA8604)},
        {"offset beyond length", raw(2, source, 8, 9), qverr::code(0xBFFA8601)},
        // Limits themselves are fine.
        {"all at their limits", kernel(buffers, 2, 2, 4, 4, mods, 2, source, 8, 8), 0},
    };
    for (const auto& c : cases) {
        // Both cells start at 7, so a call that returned without writing them would be caught. The
        // channel count is compared for refusals only; the successful row is held just to zero
        // frames.
        uint64_t channels = 7, frames = 7;
        EXPECT_EQ(c.call(channels, frames), c.status) << c.what;
        EXPECT_EQ(frames, 0u) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(channels, 0u) << c.what;
        }
    }
}

TEST(Deinterleave, FramesWiderThanTheBuffersSkipTheExtraSamples) {
    // Step 3 into the last two of three buffers: sample 0 of every frame goes
    // to buffer 1, sample 1 to buffer 2, sample 2 nowhere.
    int16_t b0[4] = {}, b1[4] = {}, b2[4] = {};
    int16_t* buffers[] = {b0, b1, b2};
    const StaticCastModifier mods[3] = {};
    // Each sample's value is its own index, so a misplaced one tells where it came from. From
    // index 1 the frames are (1, 2, 3), (4, 5, 6) and (7, 8, 9); sample 10 begins a frame that is
    // not complete and is left out.
    const int8_t source[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint64_t channels = 0, frames = 0;
    // Starting at sample 1 leaves 10 samples: three whole frames.
    EXPECT_EQ(
        deinterleave<int8_t>(buffers, 3, 3, 1, 4, 1, mods, 3, source, 11, 1, channels, frames), 0);
    // The count is that of the buffers filled, 3 - 1 = 2, and not the step of 3.
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(frames, 3u);
    // Cell 0 keeps its zero because writing starts at position 1. The three frames then end
    // exactly at the capacity of 4.
    const int16_t expect1[4] = {0, 1, 4, 7}, expect2[4] = {0, 2, 5, 8};
    EXPECT_TRUE(std::equal(b1, b1 + 4, expect1));
    EXPECT_TRUE(std::equal(b2, b2 + 4, expect2));
    EXPECT_TRUE(std::all_of(b0, b0 + 4, [](int16_t v) { return v == 0; }));
}

TEST(Deinterleave, WideSourcesFollowTheModifierArithmetic) {
    // Sources of 4 and 8 bytes, which the fetch never selects, still convert.
    uint64_t channels = 0, frames = 0;
    {
        // A shift of 40 drops five whole bytes, so 0x7F comes back from the first value, and -2^41
        // becomes -2 only if the shift carries the sign. The length is given in bytes: 16 of them
        // make two samples.
        const int64_t source[] = {0x00007F0000000000, -(int64_t{1} << 41)};
        signed char out[2] = {};
        signed char* buffers[] = {out};
        const RightShiftModifier mods[] = {{40}};
        ASSERT_EQ(
            deinterleaveRaw(8, source, 16, 0, buffers, 1, 1, 0, 2, 0, mods, 1, channels, frames),
            0);
        EXPECT_EQ(out[0], 0x7F);
        EXPECT_EQ(out[1], -2);
    }
    {
        // The result is cut to the 32-bit output, so bit 32 of the first value must vanish. For -1
        // the shift by 16 leaves 0xFFFF0000, which reads as -65536.
        const int64_t source[] = {0x100000012, -1};
        int out[2] = {};
        int* buffers[] = {out};
        const LeftShiftModifier mods[] = {{16}};
        ASSERT_EQ(
            deinterleaveRaw(8, source, 16, 0, buffers, 1, 1, 0, 2, 0, mods, 1, channels, frames),
            0);
        EXPECT_EQ(out[0], 0x120000); // the low 32 bits of the source
        EXPECT_EQ(out[1], -65536);
    }
    {
        const int32_t source[] = {0x12345678, static_cast<int32_t>(0x80000000u)};
        short cast[2] = {}, shifted[2] = {};
        short* buffers[] = {cast, shifted};
        const StaticCastModifier castMods[2] = {};
        ASSERT_EQ(
            deinterleaveRaw(4, source, 8, 0, buffers, 1, 1, 0, 2, 0, castMods, 1, channels, frames),
            0);
        EXPECT_EQ(cast[0], 0x5678);
        // 0x12345678 shifted left by 8 keeps 0x7800 in its low 16 bits, and 0x80000000 loses its
        // only set bit. The call passes two buffers with 1 as the first, which sends the single
        // channel to the second array and leaves the cast results alone.
        const LeftShiftModifier shiftMods[] = {{8}};
        ASSERT_EQ(deinterleaveRaw(4, source, 8, 0, buffers, 1, 2, 1, 2, 0, shiftMods, 1, channels,
                                  frames),
                  0);
        EXPECT_EQ(shifted[0], 0x7800);
        EXPECT_EQ(shifted[1], 0);
        signed char top[2] = {};
        signed char* topBuffers[] = {top};
        // Only the top byte remains after 24 bits: 0x12 from the first sample, and 0x80 from the
        // second, which is -128 as a signed byte.
        const RightShiftModifier rightMods[] = {{24}};
        ASSERT_EQ(deinterleaveRaw(4, source, 8, 0, topBuffers, 1, 1, 0, 2, 0, rightMods, 1,
                                  channels, frames),
                  0);
        EXPECT_EQ(top[0], 0x12);
        EXPECT_EQ(top[1], -128);
    }
    {
        const int32_t source[] = {-3, 1000};
        double out[2] = {};
        double* buffers[] = {out};
        // The pair acts as factor and addend: -3 * 0.25 + 10 = 9.25 and 1000 * 0.25 + 10 = 260.
        // These values have exact binary forms, so comparing for equality is sound.
        const ChannelScaling mods[] = {{0.25, 10.0}};
        ASSERT_EQ(
            deinterleaveRaw(4, source, 8, 0, buffers, 1, 1, 0, 2, 0, mods, 1, channels, frames), 0);
        EXPECT_EQ(out[0], 9.25);
        EXPECT_EQ(out[1], 260.0);
    }
}

#ifdef QVDATAMANIP_CLONES
// The generic builds of the one-channel frame loops, called by their symbols so that they run
// even where the loader picks the AVX2 builds.
void genericFramesToInt8(signed char* const*, const RightShiftModifier*, const unsigned char*,
                         uint64_t, uint64_t) __asm__("_ZN11qvdatamanip6detail13convertFramesILm1Esa"
                                                     "N5qvsdo18RightShiftModifierEEEvPKPT1_"
                                                     "PKT2_PKhmm.default");
// The label must equal the mangled name of the instantiation letter for letter. A change to the
// template's namespace, parameters or signature leaves it unresolved when the test is linked, so
// both declarations have to follow such a change.
void genericFramesToInt16(short* const*, const RightShiftModifier*, const unsigned char*, uint64_t,
                          uint64_t) __asm__("_ZN11qvdatamanip6detail13convertFramesILm1EssN5qvsdo18"
                                            "RightShiftModifierEEEvPKPT1_"
                                            "PKT2_PKhmm.default");
#endif

namespace {

// The value of x >> shift for a 16-bit source as the device's arithmetic defines it: floor
// division by 2^shift, a shift of 15 or more leaving the sign, wrapped to the output.
template <class Out> Out shiftedDown(int16_t x, int32_t shift) {
    // Only the low five bits of the count matter, and from 15 upward the result no longer changes:
    // 32767 gives 0 and -32768 gives -1 for each larger count.
    const int count = std::min(shift & 31, 15);
    const int divisor = 1 << count;
    // Integer division truncates toward zero, so negative values are rounded down by hand: -3
    // shifted by 1 gives -((3 + 2 - 1) / 2) = -2, where plain -3 / 2 would give -1. The arithmetic
    // is done in int, which keeps -x in range even for -32768.
    const int floorQuotient = x >= 0 ? x / divisor : -((-x + divisor - 1) / divisor);
    // The cast wraps and does not saturate: 1000 shifted by 1 is 500, which becomes -12 in a
    // signed char.
    return static_cast<Out>(floorQuotient);
}

// Sends all 65536 bit patterns of a 16-bit sample through each shift from 0 to 31. One expected
// vector per shift serves the one-channel call, the two-channel call and, where it is built, the
// generic loop, so the three are held to the same values.
template <class Out> void expectEveryValueAndShift() {
    std::vector<int16_t> source(65536);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int16_t>(static_cast<uint16_t>(i));
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    for (int32_t shift = 0; shift < 32; ++shift) {
        std::vector<Out> expected(65536);
        for (size_t i = 0; i < source.size(); ++i)
            expected[i] = shiftedDown<Out>(source[i], shift);
        // The two equal entries serve both calls below. The one-channel call has a step of 1 and
        // so passes a table longer than it needs, which is accepted.
        const RightShiftModifier mods[2] = {{shift}, {shift}};
        uint64_t channels = 0, frames = 0;

        // One channel, and two channels of alternate samples: both frame loops.
        std::vector<Out> one(65536);
        Out* oneBuffer[] = {one.data()};
        ASSERT_EQ(deinterleave<int16_t>(oneBuffer, 1, 1, 0, 65536, 0, mods, 2, source.data(), 65536,
                                        0, channels, frames),
                  0);
        ASSERT_EQ(one, expected) << "shift " << shift;
        std::vector<Out> even(32768), odd(32768);
        Out* twoBuffers[] = {even.data(), odd.data()};
        ASSERT_EQ(deinterleave<int16_t>(twoBuffers, 2, 2, 0, 32768, 0, mods, 2, source.data(),
                                        65536, 0, channels, frames),
                  0);
        for (size_t f = 0; f < 32768; ++f) {
            ASSERT_EQ(even[f], expected[2 * f]) << "shift " << shift << " frame " << f;
            ASSERT_EQ(odd[f], expected[2 * f + 1]) << "shift " << shift << " frame " << f;
        }
#ifdef QVDATAMANIP_CLONES
        std::vector<Out> generic(65536);
        Out* genericBuffer[] = {generic.data()};
        // The two functions take different buffer types, so the branch not meant for this output
        // type must be discarded at compile time; an ordinary if would not compile.
        if constexpr (sizeof(Out) == 1)
            genericFramesToInt8(genericBuffer, mods, bytes, 65536, 0);
        else
            genericFramesToInt16(genericBuffer, mods, bytes, 65536, 0);
        ASSERT_EQ(generic, expected) << "generic build, shift " << shift;
#endif
    }
    (void)bytes;
}

} // namespace

TEST(Deinterleave, NarrowingShiftsOfEverySixteenBitValueMatchFloorDivision) {
    // With signed char the shifted value can still exceed the output and wraps. With short the
    // output is as wide as the source, so the shift alone decides the result.
    expectEveryValueAndShift<signed char>();
    expectEveryValueAndShift<short>();
}

namespace {

// Same-width casts into two or four buffers large enough for the streaming path, against the
// frame-by-frame result: lengths that leave heads and tails, buffers at the same and at
// different offsets from a 64-byte boundary, and a write position inside the buffers.
template <class T, size_t N> void expectLargeBuffersGetTheFramesExactly() {
    // The 128 extra elements of each vector leave room to move the start: at most 63 to reach the
    // boundary, 7 for the offset and 3 for the channel. The full capacity announced in the call
    // therefore still lies inside the vector.
    const uint64_t capacity = (uint64_t{1} << 20) / sizeof(T) + 64;
    std::vector<std::vector<T>> storage(N, std::vector<T>(capacity + 128));
    // The longest call passes N * 100003 + 1 samples. That one sample beyond the last whole frame
    // must be ignored, and the 7 spare ones keep the read inside the vector.
    std::vector<T> source(N * 100003 + 7);
    uint32_t x = 12345;
    for (T& s : source) {
        // A fixed linear congruential sequence makes a failure repeatable. The bits are taken from
        // position 16 upward because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        s = static_cast<T>(x >> 16);
    }
    const StaticCastModifier mods[N] = {};
    const T sentinel = static_cast<T>(0x5A);
    for (const size_t offset : {size_t{0}, size_t{1}, size_t{7}})
        for (const bool sameOffset : {true, false})
            for (const uint64_t frames :
                 {uint64_t{1}, uint64_t{31}, uint64_t{1013}, uint64_t{100003}})
                for (const uint64_t position : {uint64_t{0}, uint64_t{5}}) {
                    T* buffers[N];
                    for (size_t k = 0; k < N; ++k) {
                        T* base = storage[k].data();
                        const auto misalignment = reinterpret_cast<uintptr_t>(base) % 64;
                        // Moves up to the next 64-byte boundary: a misalignment of 16 means 48
                        // bytes, or 24 two-byte elements. The outer remainder turns a distance of
                        // 64 into 0 when the start is already aligned.
                        base += (64 - misalignment) % 64 / sizeof(T);
                        buffers[k] = base + offset + (sameOffset ? 0 : k);
                        // The marker is renewed for each combination because the vectors are
                        // reused. It covers only the cells that are compared afterwards, from the
                        // start of the buffer to 40 cells behind the last frame.
                        std::fill(buffers[k], buffers[k] + position + frames + 40, sentinel);
                    }
                    uint64_t channels = 0, written = 0;
                    ASSERT_EQ(deinterleave<T>(buffers, N, N, 0, capacity, position, mods, N,
                                              source.data(), N * frames + 1, 0, channels, written),
                              0);
                    ASSERT_EQ(written, frames);
                    for (size_t k = 0; k < N; ++k)
                        for (uint64_t i = 0; i < position + frames + 40; ++i) {
                            // Cells before the write position and the 40 behind the last frame
                            // must still hold the marker, so a block write that reaches past
                            // either end fails here.
                            const bool converted = i >= position && i < position + frames;
                            ASSERT_EQ(buffers[k][i],
                                      converted ? source[(i - position) * N + k] : sentinel)
                                << "width " << sizeof(T) << ", " << N << " channels, offset "
                                << offset << (sameOffset ? "" : " + channel") << ", " << frames
                                << " frames from " << position << ": channel " << k << " index "
                                << i;
                        }
                }
}

} // namespace

TEST(Deinterleave, SameWidthIntoLargeBuffersGivesEveryFrameExactly) {
    expectLargeBuffersGetTheFramesExactly<int8_t, 2>();
    expectLargeBuffersGetTheFramesExactly<int8_t, 4>();
    expectLargeBuffersGetTheFramesExactly<int16_t, 2>();
    expectLargeBuffersGetTheFramesExactly<int16_t, 4>();

    // Two-byte samples into buffers that start at an odd byte address, all at
    // the same offset from a 64-byte boundary (read back bytewise).
    const uint64_t capacity = (uint64_t{1} << 19) + 64, frames = 100003;
    std::vector<int16_t> source(4 * frames);
    // 40503 is odd, so multiplying by it permutes the 16-bit values: 65536 consecutive samples
    // contain each value once.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
    const StaticCastModifier mods[4] = {};
    // The 128 spare bytes cover the move to the boundary, at most 63 bytes, and the one byte added
    // after it.
    std::vector<std::vector<unsigned char>> storage(4,
                                                    std::vector<unsigned char>(2 * capacity + 128));
    short* buffers[4];
    for (size_t k = 0; k < 4; ++k) {
        unsigned char* base = storage[k].data();
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64 + 1;
        buffers[k] = reinterpret_cast<short*>(base);
    }
    uint64_t channels = 0, written = 0;
    ASSERT_EQ(deinterleave<int16_t>(buffers, 4, 4, 0, capacity, 0, mods, 4, source.data(),
                                    source.size(), 0, channels, written),
              0);
    ASSERT_EQ(written, frames);
    for (size_t k = 0; k < 4; ++k)
        for (uint64_t f = 0; f < frames; ++f) {
            int16_t v;
            std::memcpy(&v, reinterpret_cast<const unsigned char*>(buffers[k]) + 2 * f, 2);
            ASSERT_EQ(v, source[4 * f + k]) << "channel " << k << " frame " << f;
        }
}

namespace {

// Every one-byte value of every channel, in a frame order that differs per channel.
std::vector<int8_t> widenSource(size_t channels, uint64_t frames) {
    std::vector<int8_t> source(channels * frames);
    // For sample k of frame f with two channels this is 75 * f + 37 * k modulo 256. As 75 is odd,
    // 256 consecutive frames show each byte value once, and the term in k makes the channels start
    // at different values.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int8_t>(static_cast<uint8_t>(i * 37 + i / channels));
    return source;
}

} // namespace

TEST(Deinterleave, OneByteSamplesShiftedIntoInt32MatchMultiplicationForEveryShift) {
    // x * 2^shift modulo 2^32, the shift count wrapping at 32; channels of a
    // frame with different counts (some below, at and above 24), at a write
    // position, lengths leaving tails.
    const uint64_t frames = 1000, position = 3;
    for (const size_t n : {size_t{1}, size_t{2}, size_t{4}}) {
        const std::vector<int8_t> source = widenSource(n, frames);
        for (int32_t shift = 0; shift < 40; ++shift) {
            LeftShiftModifier mods[4];
            // Channel 1 stays at 24 while the others move, so a frame mixes counts. At shift 39
            // the channels use 39, 24, 49 and 54, of which the last three steps of the loop body
            // only see 7, 24, 17 and 22 after the wrap at 32.
            for (size_t k = 0; k < n; ++k)
                mods[k].shift = k == 1 ? 24 : shift + 5 * static_cast<int32_t>(k);
            std::vector<std::vector<int32_t>> out(n,
                                                  std::vector<int32_t>(position + frames + 1, 7));
            int32_t* buffers[4];
            for (size_t k = 0; k < n; ++k)
                buffers[k] = out[k].data();
            uint64_t channels = 0, written = 0;
            ASSERT_EQ(deinterleave<int8_t>(buffers, n, n, 0, position + frames, position, mods, n,
                                           source.data(), source.size(), 0, channels, written),
                      0);
            ASSERT_EQ(written, frames);
            for (size_t k = 0; k < n; ++k) {
                // Multiplying in 64-bit unsigned arithmetic avoids overflow of signed values, and
                // the cut to 32 bits then gives the wrap: 3 with a shift of 31 becomes 0x80000000,
                // the smallest int32_t.
                const uint64_t factor = uint64_t{1} << (mods[k].shift % 32);
                for (uint64_t f = 0; f < frames; ++f) {
                    const auto expected = static_cast<int32_t>(static_cast<uint32_t>(
                        static_cast<uint64_t>(int64_t{source[f * n + k]}) * factor));
                    ASSERT_EQ(out[k][position + f], expected)
                        << n << " channels, shift " << mods[k].shift << ", frame " << f;
                }
                // The cells next to the written range keep their 7. The upper one lies just behind
                // the announced capacity, which ends with the last frame.
                EXPECT_EQ(out[k][position - 1], 7);
                EXPECT_EQ(out[k][position + frames], 7);
            }
        }
    }
}

TEST(Deinterleave, NarrowingIntoLargeBuffersMatchesFloorDivision) {
    // Buffers beyond the caches with a write position inside them and a frame
    // count that is no multiple of any block.
    const uint64_t capacity = (uint64_t{1} << 20) + 64, frames = 100003, position = 5;
    for (const size_t n : {size_t{2}, size_t{4}}) {
        std::vector<int16_t> source(n * frames);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 40503u));
        // Two channels use the shifts 8 and 3; four add 15, which leaves only the sign, and 0,
        // which keeps the low byte. Each channel must use its own entry.
        const RightShiftModifier mods[4] = {{8}, {3}, {15}, {0}};
        std::vector<std::vector<signed char>> out(n, std::vector<signed char>(capacity, 7));
        signed char* buffers[4];
        for (size_t k = 0; k < n; ++k)
            buffers[k] = out[k].data();
        uint64_t channels = 0, written = 0;
        ASSERT_EQ(deinterleave<int16_t>(buffers, n, n, 0, capacity, position, mods, n,
                                        source.data(), source.size(), 0, channels, written),
                  0);
        ASSERT_EQ(written, frames);
        for (size_t k = 0; k < n; ++k) {
            for (uint64_t f = 0; f < frames; ++f)
                ASSERT_EQ(out[k][position + f],
                          shiftedDown<signed char>(source[f * n + k], mods[k].shift))
                    << n << " channels, channel " << k << ", frame " << f;
            // The capacity is far larger than position plus frames here, so the number of source
            // frames alone must stop the writing.
            EXPECT_EQ(out[k][position - 1], 7);
            EXPECT_EQ(out[k][position + frames], 7);
        }
    }
}
