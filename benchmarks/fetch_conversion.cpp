// Conversion of interleaved raw samples into per-channel buffers by the fetch's
// data consumers, fed in 256 KiB pieces as the engine's FIFO reads deliver them.
//
//   BM_<output>_from<bits>/channels/recordBytes
//       one record of recordBytes raw bytes de-interleaved into `channels`
//       buffers: the record in cache (256 KiB) and beyond cache (128 MiB).
//
// bytes_per_second counts the raw bytes converted. Each benchmark also copies
// the same bytes in the same pieces with memcpy, measured alongside, and
// reports "memcpy_GBps" and "vs_memcpy" (conversion rate / memcpy rate).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "qvsdo/fetch/DataConsumer.h"

namespace {

using qvdatamanip::StaticCastModifier;
using qvsdo::ChannelScaling;
using qvsdo::LeftShiftModifier;
using qvsdo::RightShiftModifier;

constexpr uint64_t kPieceBytes = 256 * 1024;
constexpr int64_t kInCache = 256 * 1024;
constexpr int64_t kBeyondCache = 128 * 1024 * 1024;

std::vector<unsigned char> randomBytes(uint64_t n) {
    std::vector<unsigned char> bytes(n);
    std::mt19937 random(7);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// Rate of memcpy over the same pieces, in bytes per second (wall time, as
// the conversion's).
double memcpyRate(const std::vector<unsigned char>& source) {
    std::vector<unsigned char> destination(source.size(), 1);
    uint64_t copied = 0;
    const auto start = std::chrono::steady_clock::now();
    double spent = 0;
    for (int i = 0; i < 3 || spent < 0.3; ++i) {
        for (uint64_t at = 0; at < source.size(); at += kPieceBytes) {
            const uint64_t n = std::min<uint64_t>(kPieceBytes, source.size() - at);
            std::memcpy(destination.data() + at, source.data() + at, n);
        }
        benchmark::ClobberMemory();
        copied += source.size();
        spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return double(copied) / spent;
}

template <class Out, class Modifier>
void convert(benchmark::State& state, int32_t sourceWidth, Modifier modifier) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const auto recordBytes = static_cast<uint64_t>(state.range(1));
    const std::vector<unsigned char> source = randomBytes(recordBytes);
    const uint64_t samplesPerChannel = recordBytes / uint64_t(sourceWidth) / channels;

    std::vector<std::vector<Out>> outputs(channels, std::vector<Out>(samplesPerChannel, Out(1)));
    std::vector<uint64_t> addresses;
    for (std::vector<Out>& o : outputs)
        addresses.push_back(reinterpret_cast<uintptr_t>(o.data()));
    const std::vector<Modifier> table(channels, modifier);
    qvsdo::DataConsumer<Out, Modifier> consumer(sourceWidth, &table);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        consumer.prepare(addresses.data(), channels, samplesPerChannel);
        for (uint64_t at = 0; at < recordBytes; at += kPieceBytes)
            consumer.consume(source.data() + at, std::min(kPieceBytes, recordBytes - at), 0);
        benchmark::ClobberMemory();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t lastChannels = 0, written = 0;
    consumer.getResult(lastChannels, written);
    if (written != samplesPerChannel)
        state.SkipWithError("not every sample was converted");

    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(recordBytes));
    const double reference = memcpyRate(source);
    state.counters["memcpy_GBps"] = reference / 1e9;
    state.counters["vs_memcpy"] =
        double(state.iterations()) * double(recordBytes) / seconds / reference;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t bytes : {kInCache, kBeyondCache})
        for (int64_t channels : {1, 2, 4})
            b->Args({channels, bytes});
    b->ArgNames({"channels", "bytes"})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_int8_from8(benchmark::State& s) {
    convert<signed char>(s, 1, StaticCastModifier{});
}
void BM_int8_from16(benchmark::State& s) {
    convert<signed char>(s, 2, RightShiftModifier{8});
}
void BM_int16_from8(benchmark::State& s) {
    convert<short>(s, 1, LeftShiftModifier{8});
}
void BM_int16_from16(benchmark::State& s) {
    convert<short>(s, 2, StaticCastModifier{});
}
void BM_int32_from8(benchmark::State& s) {
    convert<int>(s, 1, LeftShiftModifier{24});
}
void BM_int32_from16(benchmark::State& s) {
    convert<int>(s, 2, LeftShiftModifier{16});
}
void BM_scaled_from8(benchmark::State& s) {
    convert<double>(s, 1, ChannelScaling{0.01, -0.5});
}
void BM_scaled_from16(benchmark::State& s) {
    convert<double>(s, 2, ChannelScaling{1e-4, 0.25});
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
