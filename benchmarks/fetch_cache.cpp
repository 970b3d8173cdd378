// The plug-in's fetch cache on a full waveform (300000 samples, the most it keeps) of
// two channels: what TarvexK47_CachedFetch costs against the plain work it does, each
// timed side by side with its reference (SideBySide.h: interleaved rounds, thread CPU
// time). The references are plain loops compiled here with the library's own flags, so
// both sides are built for the same instruction set.
//
//   BM_CachedFetch/1   cached 8-bit codes served as 8-bit codes; reference: memcpy of the
//                      8-bit samples ("vs_memcpy")
//   BM_CachedFetch/8   cached 8-bit codes served as volts; reference: a plain loop
//                      code * gain + offset into doubles ("vs_scale_loop")
//   BM_Store           store of one 8-bit fetch into the cache (a copy per channel);
//                      reference: memcpy of the 8-bit samples ("vs_memcpy")
//
// Each counter is the median of the per-round ratios reference time / cache time (above
// 1 the cache is the faster), with its "_spread". The iteration time is the cache's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "SideBySide.h"
#include "TarvexCommon/CachedChannelData.h"

namespace {

constexpr ViInt32 kSamples = tarvexcommon::tCachedChannelData::kMaxSamples;
constexpr int kChannels = 2;

struct Fetched {
    std::vector<std::int8_t> codes = std::vector<std::int8_t>(std::size_t{kSamples} * kChannels);
    std::vector<void*> pointers;
    std::vector<std::uint32_t> indices{0, 1};
    WaveformInfo info[kChannels]{};

    Fetched() {
        std::uint32_t s = 12345;
        for (auto& c : codes) {
            s = s * 1664525u + 1013904223u;
            c = static_cast<std::int8_t>(s >> 24);
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            pointers.push_back(codes.data() + std::size_t{kSamples} * ch);
            info[ch].actualSamples = kSamples;
            info[ch].gain = 2.0 / 254.0;
            info[ch].offset = 0.01;
            info[ch].xIncrement = 1e-9;
        }
    }
};

void storeInto(tarvexcommon::tCachedChannelData& cache, Fetched& f) {
    cache.store(TARVEXK47_VAL_FETCH_INT8, f.info, f.pointers, f.indices, kSamples);
}

/// Reference of a copy: the 8-bit samples of both channels.
struct Memcpy {
    const Fetched& f;
    std::vector<std::int8_t> out = std::vector<std::int8_t>(f.codes.size());
    void operator()() {
        std::memcpy(out.data(), f.codes.data(), f.codes.size());
        benchmark::ClobberMemory();
    }
};

/// Reference of a scaling: code * gain + offset into doubles, channel by channel.
struct ScaleLoop {
    const Fetched& f;
    std::vector<double> out = std::vector<double>(f.codes.size());
    void operator()() {
        for (int ch = 0; ch < kChannels; ++ch) {
            const std::int8_t* in = f.codes.data() + std::size_t{kSamples} * ch;
            double* o = out.data() + std::size_t{kSamples} * ch;
            const double gain = f.info[ch].gain;
            const double offset = f.info[ch].offset;
            for (ViInt32 i = 0; i < kSamples; ++i) {
                o[i] = in[i] * gain + offset;
            }
        }
        benchmark::ClobberMemory();
    }
};

void BM_CachedFetch(benchmark::State& state) {
    const auto type = static_cast<FetchDataType>(state.range(0));
    Fetched f;
    tarvexcommon::tCachedChannelData cache;
    cache.setEnabled(true);
    storeInto(cache, f);
    const std::size_t bytes = type == TARVEXK47_VAL_FETCH_REAL64 ? 8 : 1;
    std::vector<unsigned char> out(std::size_t{kSamples} * kChannels * bytes);
    WaveformInfo records[kChannels];
    ViStatus status = VI_SUCCESS;
    const auto fetch = [&] {
        status |= cache.fetch(f.indices, kSamples, type, out.data(), records);
        benchmark::ClobberMemory();
    };
    if (type == TARVEXK47_VAL_FETCH_REAL64) {
        qvbench::sideBySide(state, "vs_scale_loop", fetch, ScaleLoop{f});
    } else {
        qvbench::sideBySide(state, "vs_memcpy", fetch, Memcpy{f});
    }
    if (status != VI_SUCCESS) {
        state.SkipWithError("the cache refused the fetch");
    }
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_CachedFetch)
    ->Arg(TARVEXK47_VAL_FETCH_INT8)
    ->Arg(TARVEXK47_VAL_FETCH_REAL64)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(41);

void BM_Store(benchmark::State& state) {
    Fetched f;
    tarvexcommon::tCachedChannelData cache;
    cache.setEnabled(true);
    const auto store = [&] {
        storeInto(cache, f);
        benchmark::ClobberMemory();
    };
    qvbench::sideBySide(state, "vs_memcpy", store, Memcpy{f});
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_Store)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(41);

} // namespace

BENCHMARK_MAIN();
