// Conversion of interleaved raw samples into per-channel buffers by the fetch's
// data consumers, fed in 256 KiB pieces as the engine's FIFO reads deliver them.
//
//   BM_<output>_from<bits>/channels/cache
//       one record de-interleaved into `channels` buffers; cache 1: in cache
//       (source and outputs within 256 KiB together), cache 0: beyond cache
//       (16 MiB of source).
//
// Every round converts the record and, in alternating order, runs the
// reference, both timed in the thread's CPU time (see SideBySide.h). In cache
// the reference is the benchmark's own hand-vectorised kernel of the same
// conversion (AVX2 intrinsics, "vs_vector_kernel"), checked to give the
// conversion's output; for one channel of samples as wide as the output, a copy,
// it is memcpy of the record ("vs_memcpy"). Beyond cache it is memcpy in the same
// pieces of the larger side: the output bytes for a widening conversion (the
// writes bound it, "vs_memcpy_out"), the source bytes for a narrowing or
// same-width one ("vs_memcpy_src"). Each counter is the median of the
// per-round ratios reference time / conversion time, with its "_spread"
// (interquartile range over the median). The iteration time is the
// conversion's CPU time.
//
// Every row's label names the models whose fetches run that conversion
// ("models: K47 K48 K49"), or says "no model": a model fetches at most its
// channels at once, from samples as wide as its converter's resolution (the
// settings hold the binary sample width there). The kernels of the other rows
// exist and are tested; no model of the family reaches them.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "SideBySide.h"
#include "devcaps/GarnelDevCapsFactory.h"
#include "qvK47ProductIds.h"
#include "qvsdo/fetch/DataConsumer.h"

namespace {

using qvdatamanip::StaticCastModifier;
using qvsdo::ChannelScaling;
using qvsdo::LeftShiftModifier;
using qvsdo::RightShiftModifier;

constexpr uint64_t kPieceBytes = 256 * 1024;
constexpr uint64_t kInCacheBytes = 256 * 1024;
constexpr uint64_t kBeyondCacheSourceBytes = 16 * 1024 * 1024;

std::vector<unsigned char> randomBytes(uint64_t n) {
    std::vector<unsigned char> bytes(n);
    std::mt19937 random(7);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// The in-cache reference: the benchmark's own hand-vectorised kernel of the
// same conversion (AVX2 intrinsics). Each block of frames is loaded in 32-byte
// vectors and split into one 32-byte vector per channel by byte shuffles and
// lane permutes; the channel vector is widened (sign extension), shifted or
// converted to double and scaled, and stored unaligned. The last frames one
// by one.
#define QV_AVX2 __attribute__((target("avx2"), always_inline)) inline

QV_AVX2 __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
QV_AVX2 void store(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

/// Splits N * 32 source bytes (samples `Width` bytes wide) into N vectors of
/// 32 bytes, one per channel.
template <int N, int Width> QV_AVX2 void split(const unsigned char* s, __m256i* ch) {
    if constexpr (N == 1) {
        ch[0] = load(s);
    } else if constexpr (N == 2) {
        // Per 128-bit lane: the even samples to the low half, the odd to the high.
        const __m256i mask =
            Width == 1 ? _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                          2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15)
                       : _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0,
                                          1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        const __m256i a = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load(s), mask), 0xD8);
        const __m256i b = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load(s + 32), mask), 0xD8);
        ch[0] = _mm256_permute2x128_si256(a, b, 0x20);
        ch[1] = _mm256_permute2x128_si256(a, b, 0x31);
    } else {
        static_assert(N == 4);
        // Per 128-bit lane: channel k's samples to 32-bit element k; then per
        // vector channel k's samples to 64-bit element k; then a 4 x 4
        // transpose of 64-bit elements over the four vectors.
        const __m256i mask =
            Width == 1 ? _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                          4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)
                       : _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                          1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        __m256i v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(load(s + 32 * i), mask), order);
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

struct CastOp {
    template <class Out, class Src> Out one(Src v) const { return static_cast<Out>(v); }
    template <class Out, class Src> QV_AVX2 void block(__m256i x, Out* dst) const {
        static_assert(sizeof(Out) == sizeof(Src));
        store(dst, x);
    }
};
struct ShiftDownOp {
    int shift;
    template <class Out, class Src> Out one(Src v) const { return static_cast<Out>(v >> shift); }
    template <class Out, class Src> QV_AVX2 void block(__m256i x, Out* dst) const {
        static_assert(sizeof(Out) == 1 && sizeof(Src) == 2);
        // The low byte of every shifted sample, the two lanes' halves joined.
        const __m256i low =
            _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1, 0, 2, 4, 6,
                             8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i y = _mm256_shuffle_epi8(_mm256_sra_epi16(x, _mm_cvtsi32_si128(shift)), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(y, 0x08)));
    }
};
struct ShiftUpOp {
    int shift;
    template <class Out, class Src> Out one(Src v) const {
        return static_cast<Out>(static_cast<Out>(v) << shift);
    }
    template <class Out, class Src> QV_AVX2 void block(__m256i x, Out* dst) const {
        const __m128i count = _mm_cvtsi32_si128(shift);
        const __m128i lo = _mm256_castsi256_si128(x);
        const __m128i hi = _mm256_extracti128_si256(x, 1);
        if constexpr (sizeof(Out) == 2 && sizeof(Src) == 1) {
            store(dst, _mm256_sll_epi16(_mm256_cvtepi8_epi16(lo), count));
            store(dst + 16, _mm256_sll_epi16(_mm256_cvtepi8_epi16(hi), count));
        } else if constexpr (sizeof(Out) == 4 && sizeof(Src) == 1) {
            store(dst, _mm256_sll_epi32(_mm256_cvtepi8_epi32(lo), count));
            store(dst + 8, _mm256_sll_epi32(_mm256_cvtepi8_epi32(_mm_srli_si128(lo, 8)), count));
            store(dst + 16, _mm256_sll_epi32(_mm256_cvtepi8_epi32(hi), count));
            store(dst + 24, _mm256_sll_epi32(_mm256_cvtepi8_epi32(_mm_srli_si128(hi, 8)), count));
        } else {
            static_assert(sizeof(Out) == 4 && sizeof(Src) == 2);
            store(dst, _mm256_sll_epi32(_mm256_cvtepi16_epi32(lo), count));
            store(dst + 8, _mm256_sll_epi32(_mm256_cvtepi16_epi32(hi), count));
        }
    }
};
struct ScaleOp {
    double gain;
    double offset;
    template <class Out, class Src> Out one(Src v) const {
        return static_cast<double>(v) * gain + offset;
    }
    /// Eight samples as 32-bit integers to eight scaled doubles.
    QV_AVX2 void eight(__m256i i32, double* dst) const {
        const __m256d g = _mm256_set1_pd(gain);
        const __m256d o = _mm256_set1_pd(offset);
        const __m256d a = _mm256_cvtepi32_pd(_mm256_castsi256_si128(i32));
        const __m256d b = _mm256_cvtepi32_pd(_mm256_extracti128_si256(i32, 1));
        _mm256_storeu_pd(dst, _mm256_add_pd(_mm256_mul_pd(a, g), o));
        _mm256_storeu_pd(dst + 4, _mm256_add_pd(_mm256_mul_pd(b, g), o));
    }
    template <class Out, class Src> QV_AVX2 void block(__m256i x, Out* dst) const {
        static_assert(sizeof(Out) == 8);
        const __m128i lo = _mm256_castsi256_si128(x);
        const __m128i hi = _mm256_extracti128_si256(x, 1);
        if constexpr (sizeof(Src) == 1) {
            eight(_mm256_cvtepi8_epi32(lo), dst);
            eight(_mm256_cvtepi8_epi32(_mm_srli_si128(lo, 8)), dst + 8);
            eight(_mm256_cvtepi8_epi32(hi), dst + 16);
            eight(_mm256_cvtepi8_epi32(_mm_srli_si128(hi, 8)), dst + 24);
        } else {
            eight(_mm256_cvtepi16_epi32(lo), dst);
            eight(_mm256_cvtepi16_epi32(hi), dst + 8);
        }
    }
};

template <class Out, class Src, int N, class Op>
__attribute__((target("avx2"))) void handKernel(const unsigned char* source, Out* const* dst,
                                                uint64_t frames, const Op& op) {
    // 32 bytes of every channel per block.
    constexpr uint64_t kBlockFrames = 32 / sizeof(Src);
    uint64_t f = 0;
    for (; f + kBlockFrames <= frames; f += kBlockFrames) {
        __m256i ch[N];
        split<N, int(sizeof(Src))>(source + f * N * sizeof(Src), ch);
        for (int k = 0; k < N; ++k)
            op.template block<Out, Src>(ch[k], dst[k] + f);
    }
    for (; f < frames; ++f)
        for (int k = 0; k < N; ++k) {
            Src v;
            std::memcpy(&v, source + (f * N + k) * sizeof(Src), sizeof v);
            dst[k][f] = op.template one<Out>(v);
        }
}

template <class Out, class Src, class Op>
void handConvert(int channels, const unsigned char* source, Out* const* dst, uint64_t frames,
                 const Op& op) {
    switch (channels) {
    case 1:
        return handKernel<Out, Src, 1>(source, dst, frames, op);
    case 2:
        return handKernel<Out, Src, 2>(source, dst, frames, op);
    default:
        return handKernel<Out, Src, 4>(source, dst, frames, op);
    }
}

/// "models: ..." of the models whose fetches convert `channels` channels of
/// `sourceBits`-bit samples, or "no model".
std::string reachedBy(int sourceBits, uint32_t channels) {
    const struct {
        int32_t productId;
        const char* name;
    } models[] = {{QVK47_PRODUCT_ID_K47, "K47"},
                  {QVK47_PRODUCT_ID_K48, "K48"},
                  {QVK47_PRODUCT_ID_K49, "K49"}};
    std::string names;
    for (const auto& model : models) {
        const auto caps = qvK47API::createDevCaps(model.productId);
        if (channels <= caps->getNumberOfChannels() &&
            sourceBits == static_cast<int>(caps->getAdcResolutionInBits()))
            names += std::string(names.empty() ? "" : " ") + model.name;
    }
    return names.empty() ? "no model" : "models: " + names;
}

template <class Out, class Src, class Modifier, class Op>
void convert(benchmark::State& state, Modifier modifier, Op op) {
    constexpr int32_t sourceWidth = sizeof(Src);
    const auto channels = static_cast<uint32_t>(state.range(0));
    const bool inCache = state.range(1) != 0;
    state.SetLabel(reachedBy(8 * sourceWidth, channels));
    const uint64_t frameBytes = uint64_t(sourceWidth) * channels;
    const uint64_t outputPerSource = sizeof(Out) / uint64_t(sourceWidth);
    // In cache the source and the outputs share the 256 KiB.
    const uint64_t wantedSource = inCache
                                      ? kInCacheBytes / (1 + std::max<uint64_t>(outputPerSource, 1))
                                      : kBeyondCacheSourceBytes;
    const uint64_t samplesPerChannel = wantedSource / frameBytes / 64 * 64;
    const uint64_t recordBytes = samplesPerChannel * frameBytes;
    const std::vector<unsigned char> source = randomBytes(recordBytes);

    std::vector<std::vector<Out>> outputs(channels, std::vector<Out>(samplesPerChannel, Out(1)));
    std::vector<uint64_t> addresses;
    for (std::vector<Out>& o : outputs)
        addresses.push_back(reinterpret_cast<uintptr_t>(o.data()));
    const std::vector<Modifier> table(channels, modifier);
    qvsdo::DataConsumer<Out, Modifier> consumer(sourceWidth, &table);

    const bool widening = sizeof(Out) > uint64_t(sourceWidth);
    const uint64_t referenceBytes =
        widening ? samplesPerChannel * channels * sizeof(Out) : recordBytes;
    const uint64_t referencePiece = widening ? kPieceBytes * outputPerSource : kPieceBytes;
    const std::vector<unsigned char> from = randomBytes(inCache ? 0 : referenceBytes);
    std::vector<unsigned char> to(inCache ? 0 : referenceBytes, 1);
    std::vector<std::vector<Out>> handOutputs(channels,
                                              std::vector<Out>(samplesPerChannel, Out(1)));
    std::vector<Out*> handBuffers;
    for (std::vector<Out>& o : handOutputs)
        handBuffers.push_back(o.data());

    const auto conversion = [&] {
        consumer.prepare(addresses.data(), channels, samplesPerChannel);
        for (uint64_t at = 0; at < recordBytes; at += kPieceBytes)
            consumer.consume(source.data() + at, std::min(kPieceBytes, recordBytes - at), 0);
    };
    const auto handReference = [&] {
        handConvert<Out, Src>(int(channels), source.data(), handBuffers.data(), samplesPerChannel,
                              op);
    };
    const auto memcpyReference = [&] {
        for (uint64_t at = 0; at < referenceBytes; at += referencePiece)
            std::memcpy(to.data() + at, from.data() + at,
                        std::min(referencePiece, referenceBytes - at));
    };
    // One channel of same-width samples is a copy: in cache too, memcpy is its reference
    // (no hand kernel copies faster).
    const bool plainCopy = channels == 1 && sizeof(Out) == sizeof(Src) &&
                           std::is_same_v<Op, CastOp>;
    const auto copyReference = [&] {
        std::memcpy(handBuffers[0], source.data(), recordBytes);
    };
    if (inCache && plainCopy) {
        qvbench::sideBySide(state, "vs_memcpy", conversion, copyReference);
    } else if (inCache) {
        if (!__builtin_cpu_supports("avx2")) {
            state.SkipWithError("the reference kernel needs AVX2");
            return;
        }
        conversion();
        handReference();
        if (handOutputs != outputs) {
            state.SkipWithError("the reference kernel converts differently");
            return;
        }
        qvbench::sideBySide(state, "vs_vector_kernel", conversion, handReference);
    } else {
        qvbench::sideBySide(state, widening ? "vs_memcpy_out" : "vs_memcpy_src", conversion,
                            memcpyReference);
    }

    uint64_t lastChannels = 0, written = 0;
    consumer.getResult(lastChannels, written);
    if (written != samplesPerChannel)
        state.SkipWithError("not every sample was converted");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(recordBytes));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t inCache : {1, 0})
        for (int64_t channels : {1, 2, 4})
            b->Args({channels, inCache});
    b->ArgNames({"channels", "cache"})
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(41);
}

void BM_int8_from8(benchmark::State& s) {
    convert<signed char, int8_t>(s, StaticCastModifier{}, CastOp{});
}
void BM_int8_from16(benchmark::State& s) {
    convert<signed char, int16_t>(s, RightShiftModifier{8}, ShiftDownOp{8});
}
void BM_int16_from8(benchmark::State& s) {
    convert<short, int8_t>(s, LeftShiftModifier{8}, ShiftUpOp{8});
}
void BM_int16_from16(benchmark::State& s) {
    convert<short, int16_t>(s, StaticCastModifier{}, CastOp{});
}
void BM_int32_from8(benchmark::State& s) {
    convert<int, int8_t>(s, LeftShiftModifier{24}, ShiftUpOp{24});
}
void BM_int32_from16(benchmark::State& s) {
    convert<int, int16_t>(s, LeftShiftModifier{16}, ShiftUpOp{16});
}
void BM_scaled_from8(benchmark::State& s) {
    convert<double, int8_t>(s, ChannelScaling{0.01, -0.5}, ScaleOp{0.01, -0.5});
}
void BM_scaled_from16(benchmark::State& s) {
    convert<double, int16_t>(s, ChannelScaling{1e-4, 0.25}, ScaleOp{1e-4, 0.25});
}

BENCHMARK(BM_int8_from8)->Apply(sizes);
BENCHMARK(BM_int8_from16)->Apply(sizes);
BENCHMARK(BM_int16_from8)->Apply(sizes);
BENCHMARK(BM_int16_from16)->Apply(sizes);
BENCHMARK(BM_int32_from8)->Apply(sizes);
BENCHMARK(BM_int32_from16)->Apply(sizes);
BENCHMARK(BM_scaled_from8)->Apply(sizes);
BENCHMARK(BM_scaled_from16)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
