// The plug-in's fetch cache on a full waveform (300000 samples, the most it keeps) of
// two channels: what TarvexK47_CachedFetch costs against the plain work it does.
//
//   BM_CachedFetch/<type>   cached 8-bit codes served as 8-bit codes or as volts
//   BM_Memcpy               reference: memcpy of the 8-bit samples
//   BM_ScaleLoop            reference: a plain loop code * gain + offset into doubles
//   BM_Store                store of one 8-bit fetch into the cache (a copy per channel)
//
// Ratios to read: CachedFetch/1 against Memcpy, CachedFetch/8 against ScaleLoop, Store
// against Memcpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

void BM_CachedFetch(benchmark::State& state) {
    const auto type = static_cast<FetchDataType>(state.range(0));
    Fetched f;
    tarvexcommon::tCachedChannelData cache;
    cache.setEnabled(true);
    storeInto(cache, f);
    const std::size_t bytes = type == TARVEXK47_VAL_FETCH_REAL64 ? 8 : 1;
    std::vector<unsigned char> out(std::size_t{kSamples} * kChannels * bytes);
    WaveformInfo records[kChannels];
    for (auto _ : state) {
        const ViStatus st = cache.fetch(f.indices, kSamples, type, out.data(), records);
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_CachedFetch)->Arg(TARVEXK47_VAL_FETCH_INT8)->Arg(TARVEXK47_VAL_FETCH_REAL64);

void BM_Memcpy(benchmark::State& state) {
    Fetched f;
    std::vector<std::int8_t> out(f.codes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), f.codes.data(), f.codes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_Memcpy);

void BM_ScaleLoop(benchmark::State& state) {
    Fetched f;
    std::vector<double> out(f.codes.size());
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_ScaleLoop);

void BM_Store(benchmark::State& state) {
    Fetched f;
    tarvexcommon::tCachedChannelData cache;
    cache.setEnabled(true);
    for (auto _ : state) {
        storeInto(cache, f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples * kChannels);
}
BENCHMARK(BM_Store);

} // namespace

BENCHMARK_MAIN();
