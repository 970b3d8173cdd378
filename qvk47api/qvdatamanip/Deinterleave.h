// De-interleaving conversion kernels: a stream of raw samples, one sample per
// channel in every frame, goes into one buffer per channel through a
// per-channel modifier (cast, shift or gain and offset).
//
// A modifier type M provides `template <class Out, class Src> Out modify(const M&, Src)`,
// found by argument-dependent lookup. Source and destination may sit at any
// byte address: samples are read and written through memcpy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvdatamanip/DataManipErrors.h"

#include <type_traits>

// Hand-vectorised AVX2 paths, chosen at run time: same-width de-interleaving
// beyond the caches splits by shuffles and, where aligned, stores
// non-temporally; one-byte samples widened to four bytes are placed by byte
// shuffles.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#define QVDATAMANIP_INTRINSICS 1
#endif

// The frame loops are also built for AVX2; the loader picks the build the
// processor runs. Not under ThreadSanitizer: the loader runs the instrumented
// picker before the sanitizer has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define QVDATAMANIP_FRAME_LOOP __attribute__((target_clones("avx2", "default")))
#define QVDATAMANIP_CLONES 1
#else
#define QVDATAMANIP_FRAME_LOOP
#endif

namespace qvdatamanip {

/// Plain conversion: the source sample truncated (or sign-extended) to the output type.
struct StaticCastModifier {};

template <class Out, class Src> inline Out modify(const StaticCastModifier&, Src x) {
    return static_cast<Out>(x);
}

/// The form of a modifier the frame loops use, worked out once before them. A
/// modifier type may offer its own `loopForm<Src, Out>(const M&)` (found by
/// argument-dependent lookup) returning another modifier with its own
/// `modify`; by default the modifier itself.
template <class Src, class Out, class Modifier> inline Modifier loopForm(const Modifier& m) {
    return m;
}

/// The loop form of a left shift of one-byte samples into four-byte outputs:
/// (x << shift) in 32 bits, `shift` 0 to 31. The vector path places each
/// sample in the top byte of its lane and shifts from there.
struct ByteToInt32Shift {
    int32_t shift = 0;
};

template <class Out, class Src> inline Out modify(const ByteToInt32Shift& m, Src x) {
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(x));
    return static_cast<Out>(static_cast<int32_t>(bits << m.shift));
}

namespace detail {

template <class T> inline T loadSample(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> inline void storeSample(T* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Frames of exactly N channels, the step being N: the channel loop unrolls and
// the frame loop vectorises. The caller's buffers never overlap the source.
template <std::size_t N, class Src, class Out, class Modifier>
QVDATAMANIP_FRAME_LOOP void convertFrames(Out* const* buffers, const Modifier* modifiers,
                                          const unsigned char* source, uint64_t frames,
                                          uint64_t writePosition) {
    using Form = decltype(loopForm<Src, Out>(modifiers[0]));
    Out* dst[N];
    Form mod[N];
    for (std::size_t k = 0; k < N; ++k) {
        dst[k] = buffers[k] + writePosition;
        mod[k] = loopForm<Src, Out>(modifiers[k]);
    }
#if !defined(__clang__)
#pragma GCC ivdep
#endif
    for (uint64_t f = 0; f < frames; ++f) {
        const unsigned char* frame = source + f * (N * sizeof(Src));
        for (std::size_t k = 0; k < N; ++k)
            storeSample(dst[k] + f, modify<Out>(mod[k], loadSample<Src>(frame + k * sizeof(Src))));
    }
}

template <class Src, class Out, class Modifier>
QVDATAMANIP_FRAME_LOOP void
convertFramesGeneral(Out* const* buffers, const Modifier* modifiers, const unsigned char* source,
                     uint64_t frames, uint64_t writePosition, uint64_t step, uint64_t channels) {
    for (uint64_t f = 0; f < frames; ++f) {
        const unsigned char* frame = source + f * step * sizeof(Src);
        for (uint64_t k = 0; k < channels; ++k)
            storeSample(buffers[k] + writePosition + f,
                        modify<Out>(modifiers[k], loadSample<Src>(frame + k * sizeof(Src))));
    }
}

/// How far ahead of the de-interleaving beyond the caches the source is
/// prefetched (bytes).
inline constexpr uint64_t kStreamPrefetchBytes = 4096;

/// Frames of N channels into buffers beyond the caches, converted 1 KiB of
/// source at a time with the source prefetched ahead: while several store
/// streams run, the processor's own prefetch falls behind the reads.
template <std::size_t N, class Src, class Out, class Modifier>
void convertFramesAhead(Out* const* buffers, const Modifier* modifiers, const unsigned char* source,
                        uint64_t frames, uint64_t writePosition) {
    constexpr uint64_t kChunkBytes = 1024;
    constexpr uint64_t kChunkFrames = kChunkBytes / (N * sizeof(Src));
    for (uint64_t f = 0; f < frames; f += kChunkFrames) {
        const unsigned char* chunk = source + f * N * sizeof(Src);
        for (uint64_t line = 0; line < kChunkBytes; line += 64)
            __builtin_prefetch(chunk + kStreamPrefetchBytes + line); // harmless past the end
        convertFrames<N, Src>(buffers, modifiers, chunk, std::min(kChunkFrames, frames - f),
                              writePosition + f);
    }
}

/// Channel buffers at least this large (bytes) outgrow the caches: plain
/// de-interleaving into two or four of them prefetches the source and, where
/// it can, writes around the caches.
inline constexpr uint64_t kStreamingBufferBytes = 1024 * 1024;

#if defined(QVDATAMANIP_INTRINSICS)
#define QVDATAMANIP_AVX2 __attribute__((target("avx2"), always_inline)) inline

QVDATAMANIP_AVX2 __m256i load32(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

/// Splits N * 32 bytes of samples `Width` bytes wide into one 32-byte vector
/// per channel.
template <std::size_t N, std::size_t Width>
QVDATAMANIP_AVX2 void splitChannels(const unsigned char* s, __m256i* ch) {
    if constexpr (N == 2) {
        // Per 128-bit lane the even samples to the low half, the odd to the high.
        const __m256i mask =
            Width == 1 ? _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                          2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15)
                       : _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0,
                                          1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        const __m256i a = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load32(s), mask), 0xD8);
        const __m256i b = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load32(s + 32), mask), 0xD8);
        ch[0] = _mm256_permute2x128_si256(a, b, 0x20);
        ch[1] = _mm256_permute2x128_si256(a, b, 0x31);
    } else {
        static_assert(N == 4);
        // Channel k to 32-bit element k of each lane, then to 64-bit element
        // k of each vector, then a 4 x 4 transpose of 64-bit elements.
        const __m256i mask =
            Width == 1 ? _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                          4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)
                       : _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                          1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        __m256i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] =
                _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(load32(s + 32 * i), mask), order);
        const __m256i lo01 = _mm256_unpacklo_epi64(v[0], v[1]);
        const __m256i hi01 = _mm256_unpackhi_epi64(v[0], v[1]);
        const __m256i lo23 = _mm256_unpacklo_epi64(v[2], v[3]);
        const __m256i hi23 = _mm256_unpackhi_epi64(v[2], v[3]);
        ch[0] = _mm256_permute2x128_si256(lo01, lo23, 0x20);
        ch[1] = _mm256_permute2x128_si256(hi01, hi23, 0x20);
        ch[2] = _mm256_permute2x128_si256(lo01, lo23, 0x31);
        ch[3] = _mm256_permute2x128_si256(hi01, hi23, 0x31);
    }
}

/// Whole blocks of 64 bytes per channel, the source prefetched ahead. With
/// `Streamed` each channel's cache line is stored non-temporally in one go
/// (buffers aligned to 64 bytes), otherwise plainly at any address. Returns
/// the frames done.
template <std::size_t N, std::size_t Width, bool Streamed>
__attribute__((target("avx2"))) uint64_t splitBlocks(unsigned char* const* buffers,
                                                     const unsigned char* source, uint64_t frames) {
    // Kept in registers: the stores may not reload them.
    unsigned char* dst[N];
    for (std::size_t k = 0; k < N; ++k)
        dst[k] = buffers[k];
    constexpr uint64_t kLineFrames = 64 / Width;
    uint64_t f = 0;
    for (; f + kLineFrames <= frames; f += kLineFrames) {
        // The processor's own prefetch falls behind the reads of the source
        // while several store streams run; prefetching ahead (harmless past
        // the end) keeps it in step.
        for (std::size_t line = 0; line < N; ++line)
            _mm_prefetch(reinterpret_cast<const char*>(source + f * N * Width +
                                                       kStreamPrefetchBytes + 64 * line),
                         _MM_HINT_T0);
        __m256i first[N], second[N];
        splitChannels<N, Width>(source + f * N * Width, first);
        splitChannels<N, Width>(source + (f + kLineFrames / 2) * N * Width, second);
        for (std::size_t k = 0; k < N; ++k) {
            auto* line = reinterpret_cast<__m256i*>(dst[k] + f * Width);
            if constexpr (Streamed) {
                _mm256_stream_si256(line, first[k]);
                _mm256_stream_si256(line + 1, second[k]);
            } else {
                _mm256_storeu_si256(line, first[k]);
                _mm256_storeu_si256(line + 1, second[k]);
            }
        }
    }
    if constexpr (Streamed)
        _mm_sfence(); // the streamed stores are seen before the caller's next ones
    return f;
}

/// How the lanes of a widened block move from the top byte to x << shift.
enum class LaneShift { None, Right, Both };

/// The byte shuffle of one output vector (eight 32-bit lanes): lane i of
/// 128-bit half h takes source byte `first + h * halfStep + i * laneStep`
/// into its top byte and zeros below it.
QVDATAMANIP_AVX2 __m256i topByteMask(int first, int halfStep, int laneStep) {
    alignas(32) signed char m[32];
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                m[16 * h + 4 * i + b] =
                    static_cast<signed char>(b == 3 ? first + h * halfStep + i * laneStep : -1);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

template <LaneShift S>
QVDATAMANIP_AVX2 void storeShifted(void* p, __m256i top, __m128i right, __m128i left) {
    if constexpr (S == LaneShift::Right)
        top = _mm256_sra_epi32(top, right);
    else if constexpr (S == LaneShift::Both)
        top = _mm256_sll_epi32(_mm256_sra_epi32(top, right), left);
    _mm256_storeu_si256(static_cast<__m256i*>(p), top);
}

/// Whole blocks of 16 frames of one-byte samples into four-byte outputs,
/// (x << shift) per channel: every output vector is one byte shuffle of a
/// source load (four channels: the 8 frames of a 32-byte load; two: the 8
/// frames of a 16-byte load in both halves; one: 16 frames in both halves),
/// with no moves across the 128-bit halves. Returns the frames done.
template <std::size_t N, LaneShift S>
__attribute__((target("avx2"))) uint64_t widenBlocks(unsigned char* const* buffers,
                                                     const ByteToInt32Shift* mod,
                                                     const unsigned char* source, uint64_t frames) {
    // Kept in registers: the stores may not reload them.
    unsigned char* dst[N];
    for (std::size_t k = 0; k < N; ++k)
        dst[k] = buffers[k];
    constexpr std::size_t kVectors = N == 1 ? 2 : N; // masks
    __m256i mask[kVectors];
    __m128i right[N], left[N];
    for (std::size_t k = 0; k < kVectors; ++k)
        mask[k] = N == 4   ? topByteMask(int(k), 0, 4)
                  : N == 2 ? topByteMask(int(k), 8, 2)
                           : topByteMask(int(8 * k), 4, 1);
    for (std::size_t k = 0; k < N; ++k) {
        right[k] = _mm_cvtsi32_si128(mod[k].shift < 24 ? 24 - mod[k].shift : 0);
        left[k] = _mm_cvtsi32_si128(mod[k].shift > 24 ? mod[k].shift - 24 : 0);
    }
    uint64_t f = 0;
    for (; f + 16 <= frames; f += 16) {
        const unsigned char* s = source + f * N;
        if constexpr (N == 1) {
            const __m256i v =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
            for (std::size_t j = 0; j < 2; ++j)
                storeShifted<S>(dst[0] + 4 * (f + 8 * j), _mm256_shuffle_epi8(v, mask[j]), right[0],
                                left[0]);
        } else {
            for (std::size_t h = 0; h < 2; ++h) {
                const __m256i v = N == 4 ? load32(s + 32 * h)
                                         : _mm256_broadcastsi128_si256(_mm_loadu_si128(
                                               reinterpret_cast<const __m128i*>(s + 16 * h)));
                for (std::size_t k = 0; k < N; ++k)
                    storeShifted<S>(dst[k] + 4 * (f + 8 * h), _mm256_shuffle_epi8(v, mask[k]),
                                    right[k], left[k]);
            }
        }
    }
    return f;
}

/// One-byte samples shifted into four-byte outputs for one, two or four
/// channels, when the processor has AVX2: whole blocks by widenBlocks, the
/// tail plainly. Returns false where it does not apply.
template <std::size_t N, class Src, class Out, class Modifier>
bool widenFrames(Out* const* buffers, const Modifier* modifiers, const unsigned char* source,
                 uint64_t frames, uint64_t writePosition) {
    using Form = decltype(loopForm<Src, Out>(modifiers[0]));
    if constexpr (sizeof(Src) != 1 || sizeof(Out) != 4 || !std::is_integral_v<Out> ||
                  !std::is_same_v<Form, ByteToInt32Shift>) {
        return false;
    } else {
        if (!__builtin_cpu_supports("avx2"))
            return false;
        Form mod[N];
        unsigned char* dst[N];
        bool anyRight = false, anyLeft = false;
        for (std::size_t k = 0; k < N; ++k) {
            mod[k] = loopForm<Src, Out>(modifiers[k]);
            anyRight = anyRight || mod[k].shift < 24;
            anyLeft = anyLeft || mod[k].shift > 24;
            dst[k] = reinterpret_cast<unsigned char*>(buffers[k] + writePosition);
        }
        const uint64_t done = anyLeft ? widenBlocks<N, LaneShift::Both>(dst, mod, source, frames)
                              : anyRight
                                  ? widenBlocks<N, LaneShift::Right>(dst, mod, source, frames)
                                  : widenBlocks<N, LaneShift::None>(dst, mod, source, frames);
        convertFrames<N, Src>(buffers, modifiers, source + done * N, frames - done,
                              writePosition + done);
        return true;
    }
}

/// Same-width casts of 1- or 2-byte samples into two or four buffers beyond
/// the caches, when the processor has AVX2: whole blocks split by vector
/// shuffles, the source prefetched, the tail plainly. Where every buffer lies
/// at the same offset from a 64-byte boundary, the frames after the head up
/// to that boundary are stored non-temporally (measured faster). Returns
/// false where it does not apply.
template <std::size_t N, class Src, class Out, class Modifier>
bool splitFrames(Out* const* buffers, const Modifier* modifiers, const unsigned char* source,
                 uint64_t frames, uint64_t writePosition, uint64_t capacity) {
    if constexpr (sizeof(Src) != sizeof(Out) || sizeof(Src) > 2 ||
                  !std::is_same_v<Modifier, StaticCastModifier>) {
        return false;
    } else {
        if (capacity * sizeof(Out) < kStreamingBufferBytes || !__builtin_cpu_supports("avx2"))
            return false;
        constexpr std::size_t kWidth = sizeof(Src);
        const uintptr_t offset = reinterpret_cast<uintptr_t>(buffers[0] + writePosition) % 64;
        bool streamed = offset % kWidth == 0;
        for (std::size_t k = 1; k < N; ++k)
            streamed =
                streamed && reinterpret_cast<uintptr_t>(buffers[k] + writePosition) % 64 == offset;
        const uint64_t head =
            streamed ? std::min<uint64_t>(frames, (64 - offset) % 64 / kWidth) : 0;
        convertFrames<N, Src>(buffers, modifiers, source, head, writePosition);
        unsigned char* dst[N];
        for (std::size_t k = 0; k < N; ++k)
            dst[k] = reinterpret_cast<unsigned char*>(buffers[k] + writePosition + head);
        const unsigned char* rest = source + head * N * kWidth;
        const uint64_t done = streamed ? splitBlocks<N, kWidth, true>(dst, rest, frames - head)
                                       : splitBlocks<N, kWidth, false>(dst, rest, frames - head);
        convertFrames<N, Src>(buffers, modifiers, rest + done * N * kWidth, frames - head - done,
                              writePosition + head + done);
        return true;
    }
}
#endif

} // namespace detail

/// Converts whole frames of `step` samples from `source` (signed samples of
/// type Src, starting at sample `startSample` of `sampleCount`) into
/// buffers[firstBuffer ...] from index `writePosition`, at most until
/// `capacity`; sample k of a frame goes through modifiers[k]. The samples of an
/// incomplete last frame are left alone. Returns 0 or a kError code; the
/// result cells hold the buffers written and the frames converted (both 0 on
/// error).
template <class Src, class Out, class Modifier>
int32_t deinterleave(Out* const* buffers, uint64_t step, uint64_t numberOfBuffers,
                     uint64_t firstBuffer, uint64_t capacity, uint64_t writePosition,
                     const Modifier* modifiers, uint64_t modifierCount, const void* source,
                     uint64_t sampleCount, uint64_t startSample, uint64_t& channelsWritten,
                     uint64_t& framesWritten) {
    channelsWritten = 0;
    framesWritten = 0;
    if (buffers == nullptr || modifiers == nullptr || source == nullptr)
        return kErrorNullPointer;
    if (firstBuffer > numberOfBuffers || writePosition > capacity || startSample > sampleCount)
        return kErrorIndexOutOfRange;
    if (modifierCount < step)
        return kErrorModifierTableTooShort;
    if (step == 0)
        return kErrorZeroStep;

    const uint64_t channels = std::min(step, numberOfBuffers - firstBuffer);
    const uint64_t frames = std::min((sampleCount - startSample) / step, capacity - writePosition);
    const unsigned char* src =
        static_cast<const unsigned char*>(source) + startSample * sizeof(Src);
    Out* const* dst = buffers + firstBuffer;
#if defined(QVDATAMANIP_INTRINSICS)
    const bool vectorised =
        channels == step &&
        ((step == 1 && detail::widenFrames<1, Src>(dst, modifiers, src, frames, writePosition)) ||
         (step == 2 &&
          (detail::widenFrames<2, Src>(dst, modifiers, src, frames, writePosition) ||
           detail::splitFrames<2, Src>(dst, modifiers, src, frames, writePosition, capacity))) ||
         (step == 4 &&
          (detail::widenFrames<4, Src>(dst, modifiers, src, frames, writePosition) ||
           detail::splitFrames<4, Src>(dst, modifiers, src, frames, writePosition, capacity))));
#else
    const bool vectorised = false;
#endif
    // One channel cast to an integer of its own width is a copy.
    constexpr bool copies = sizeof(Src) == sizeof(Out) && std::is_integral_v<Out> &&
                            std::is_same_v<Modifier, StaticCastModifier>;
    // Narrowing or same-width conversions into buffers beyond the caches are
    // bound by the reads of the source.
    const bool ahead =
        sizeof(Out) <= sizeof(Src) && capacity * sizeof(Out) >= detail::kStreamingBufferBytes;
    if (vectorised)
        ;
    else if (copies && channels == step && step == 1)
        std::memcpy(dst[0] + writePosition, src, frames * sizeof(Out));
    else if (channels == step && step == 1)
        detail::convertFrames<1, Src>(dst, modifiers, src, frames, writePosition);
    else if (ahead && channels == step && step == 2)
        detail::convertFramesAhead<2, Src>(dst, modifiers, src, frames, writePosition);
    else if (ahead && channels == step && step == 4)
        detail::convertFramesAhead<4, Src>(dst, modifiers, src, frames, writePosition);
    else if (channels == step && step == 2)
        detail::convertFrames<2, Src>(dst, modifiers, src, frames, writePosition);
    else if (channels == step && step == 4)
        detail::convertFrames<4, Src>(dst, modifiers, src, frames, writePosition);
    else if (channels == step && step == 8)
        detail::convertFrames<8, Src>(dst, modifiers, src, frames, writePosition);
    else
        detail::convertFramesGeneral<Src>(dst, modifiers, src, frames, writePosition, step,
                                          channels);
    channelsWritten = channels;
    framesWritten = frames;
    return 0;
}

/// The byte-stream entry: `length` bytes of samples `width` bytes wide (1, 2,
/// 4 or 8), conversion starting `offset` bytes in. The bytes of an incomplete
/// last sample are left alone. Otherwise as deinterleave, from sample 0.
template <class Out, class Modifier>
int32_t deinterleaveRaw(int32_t width, const void* data, uint64_t length, uint64_t offset,
                        Out* const* buffers, uint64_t step, uint64_t numberOfBuffers,
                        uint64_t firstBuffer, uint64_t capacity, uint64_t writePosition,
                        const Modifier* modifiers, uint64_t modifierCount,
                        uint64_t& channelsWritten, uint64_t& framesWritten) {
    channelsWritten = 0;
    framesWritten = 0;
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return kErrorInvalidSampleWidth;
    if (data == nullptr)
        return kErrorNullPointer;
    if (offset > length)
        return kErrorIndexOutOfRange;
    const void* start = static_cast<const unsigned char*>(data) + offset;
    const uint64_t count = (length - offset) / static_cast<uint64_t>(width);
    switch (width) {
    case 1:
        return deinterleave<int8_t>(buffers, step, numberOfBuffers, firstBuffer, capacity,
                                    writePosition, modifiers, modifierCount, start, count, 0,
                                    channelsWritten, framesWritten);
    case 2:
        return deinterleave<int16_t>(buffers, step, numberOfBuffers, firstBuffer, capacity,
                                     writePosition, modifiers, modifierCount, start, count, 0,
                                     channelsWritten, framesWritten);
    case 4:
        return deinterleave<int32_t>(buffers, step, numberOfBuffers, firstBuffer, capacity,
                                     writePosition, modifiers, modifierCount, start, count, 0,
                                     channelsWritten, framesWritten);
    default:
        return deinterleave<int64_t>(buffers, step, numberOfBuffers, firstBuffer, capacity,
                                     writePosition, modifiers, modifierCount, start, count, 0,
                                     channelsWritten, framesWritten);
    }
}

} // namespace qvdatamanip
