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
// the reference is the benchmark's own explicitly vectorised kernel of the
// same conversion ("vs_vector_kernel"). Beyond cache it is memcpy in the same
// pieces of the larger side: the output bytes for a widening conversion (the
// writes bound it, "vs_memcpy_out"), the source bytes for a narrowing or
// same-width one ("vs_memcpy_src"). Each counter is the median of the
// per-round ratios reference time / conversion time, with its "_spread"
// (interquartile range over the median). The iteration time is the
// conversion's CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SideBySide.h"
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

// The in-cache reference: the benchmark's own explicitly vectorised kernel of
// the same conversion (GCC vector extensions, built for AVX2): blocks of 32
// frames are loaded at once, split into channels by shuffles, converted lane
// by lane and stored; the last frames one by one.
template <class T, int Lanes> struct VecOf {
    typedef T type __attribute__((vector_size(sizeof(T) * Lanes)));
};
template <class T, int Lanes> using Vec = typename VecOf<T, Lanes>::type;
constexpr int kBlockFrames = 32;

struct CastOp {
    template <class OutLanes, class SrcLanes> void apply(const SrcLanes& v, OutLanes& out) const {
        out = __builtin_convertvector(v, OutLanes);
    }
};
struct ShiftDownOp {
    int shift;
    template <class OutLanes, class SrcLanes> void apply(const SrcLanes& v, OutLanes& out) const {
        out = __builtin_convertvector(v >> shift, OutLanes);
    }
};
struct ShiftUpOp {
    int shift;
    template <class OutLanes, class SrcLanes> void apply(const SrcLanes& v, OutLanes& out) const {
        out = __builtin_convertvector(v, OutLanes) << shift;
    }
};
struct ScaleOp {
    double gain;
    double offset;
    template <class OutLanes, class SrcLanes> void apply(const SrcLanes& v, OutLanes& out) const {
        out = __builtin_convertvector(v, OutLanes) * gain + offset;
    }
};

template <class Out, class Src, int N, std::size_t K, class Op, std::size_t... I>
__attribute__((always_inline)) inline void
storeChannel(const Vec<Src, N * kBlockFrames>& block, Out* dst, const Op& op,
             std::index_sequence<I...>) {
    const Vec<Src, kBlockFrames> lane = __builtin_shufflevector(block, block, (K + N * I)...);
    Vec<Out, kBlockFrames> out;
    op.apply(lane, out);
    std::memcpy(dst, &out, sizeof out);
}

template <class Out, class Src, int N, class Op, std::size_t... K>
__attribute__((always_inline)) inline void
storeBlock(const Vec<Src, N * kBlockFrames>& block, Out* const* dst, uint64_t f, const Op& op,
           std::index_sequence<K...>) {
    (storeChannel<Out, Src, N, K>(block, dst[K] + f, op, std::make_index_sequence<kBlockFrames>{}),
     ...);
}

template <class Out, class Src, int N, class Op>
__attribute__((target("avx2"))) void handKernel(const unsigned char* source, Out* const* dst,
                                                uint64_t frames, const Op& op) {
    uint64_t f = 0;
    for (; f + kBlockFrames <= frames; f += kBlockFrames) {
        Vec<Src, N * kBlockFrames> block;
        std::memcpy(&block, source + f * N * sizeof(Src), sizeof block);
        storeBlock<Out, Src, N>(block, dst, f, op, std::make_index_sequence<N>{});
    }
    if (f < frames) {
        // The last frames through one zero-padded block.
        const uint64_t left = frames - f;
        Vec<Src, N * kBlockFrames> block{};
        std::memcpy(&block, source + f * N * sizeof(Src), left * N * sizeof(Src));
        Out tail[N][kBlockFrames];
        Out* tails[N];
        for (int k = 0; k < N; ++k)
            tails[k] = tail[k];
        storeBlock<Out, Src, N>(block, tails, 0, op, std::make_index_sequence<N>{});
        for (int k = 0; k < N; ++k)
            std::memcpy(dst[k] + f, tail[k], left * sizeof(Out));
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

template <class Out, class Src, class Modifier, class Op>
void convert(benchmark::State& state, Modifier modifier, Op op) {
    constexpr int32_t sourceWidth = sizeof(Src);
    const auto channels = static_cast<uint32_t>(state.range(0));
    const bool inCache = state.range(1) != 0;
    const uint64_t frameBytes = uint64_t(sourceWidth) * channels;
    const uint64_t outputPerSource = sizeof(Out) / uint64_t(sourceWidth);
    // In cache the source and the outputs share the 256 KiB.
    const uint64_t wantedSource =
        inCache ? kInCacheBytes / (1 + std::max<uint64_t>(outputPerSource, 1))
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
    const uint64_t referenceBytes = widening ? samplesPerChannel * channels * sizeof(Out)
                                             : recordBytes;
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
        handConvert<Out, Src>(int(channels), source.data(), handBuffers.data(),
                              samplesPerChannel, op);
    };
    const auto memcpyReference = [&] {
        for (uint64_t at = 0; at < referenceBytes; at += referencePiece)
            std::memcpy(to.data() + at, from.data() + at,
                        std::min(referencePiece, referenceBytes - at));
    };
    if (inCache) {
        conversion();
        handReference();
        if (handOutputs != outputs) {
            state.SkipWithError("the reference kernel converts differently");
            return;
        }
    }
    const std::string name =
        inCache ? "vs_vector_kernel" : (widening ? "vs_memcpy_out" : "vs_memcpy_src");
    if (inCache)
        qvbench::sideBySide(state, name, conversion, handReference);
    else
        qvbench::sideBySide(state, name, conversion, memcpyReference);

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
    b->ArgNames({"channels", "cache"})->Unit(benchmark::kMicrosecond)->UseManualTime();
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
