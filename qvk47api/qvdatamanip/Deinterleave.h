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

// The frame loops are also built for AVX2; the loader picks the build the
// processor runs. Not under ThreadSanitizer: the loader runs the instrumented
// picker before the sanitizer has started.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define QVDATAMANIP_FRAME_LOOP __attribute__((target_clones("avx2", "default")))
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
    if (channels == step && step == 1)
        detail::convertFrames<1, Src>(dst, modifiers, src, frames, writePosition);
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
