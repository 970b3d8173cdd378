// A fetch through the multi-record acquisition facade against the conversion
// of the same bytes alone.
//
// One record of 100 M one-byte samples (one channel) is acquired by the
// simulated module; every iteration fetches it whole into an int8 consumer:
// wait, record request, then chunk by chunk through the data FIFO (262144
// elements), with the module refilling the FIFO as room frees, as its DMA
// would (a copy from a cached pattern, done here by the caller's thread).
// The references convert the same number of bytes with the same consumer in
// pieces of the FIFO's depth: from one buffer of the FIFO's size, as the
// fetch reads its FIFO, and from the whole record prefilled in memory.
//
//   BM_FacadeFetch   counters: "conversion_ms" and "vs_conversion" (the
//                    reference from a FIFO-sized buffer, and fetch time /
//                    its time), "conversion_from_memory_ms" and
//                    "vs_conversion_from_memory" (the reference from the
//                    prefilled record), "fifo_calls_per_MiB" and
//                    "driver_calls_per_MiB" (FPGA library calls and driver
//                    requests of one fetch); best times of the run
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SimulatedModuleDevice.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "qvsdo/fetch/DataConsumer.h"

namespace {

constexpr std::uint64_t kSamples = 100000000;
constexpr std::uint64_t kPieceBytes = 262144;

using Consumer = qvsdo::DataConsumer<signed char, qvdatamanip::StaticCastModifier>;

/// The module's value of sample i of channel 0 of record 0.
signed char generated(std::uint64_t i) {
    return static_cast<signed char>((7 * i + 3 * (i / 256)) % 256);
}

/// A simulated module with one acquired record behind a facade.
struct Acquisition {
    Acquisition() : module("fetch") {
        facade = std::make_unique<hsaiMrecacq::MultirecordAcquisition>(module.session,
                                                                       module.device.get());
        facade->initialize(true);
        facade->commit(true, true, 1, kSamples, 0, 0, true, 4, 10000, nullptr, nullptr);
        facade->prepareForInitiate();
        facade->initiate();
    }

    qvbench::SimulatedModuleDevice module;
    std::unique_ptr<hsaiMrecacq::MultirecordAcquisition> facade;
};

/// Seconds of the fastest of a few conversions of `total` bytes alone, read
/// from `source` piece after piece (from its start again once it is used up).
double conversionSeconds(const std::vector<signed char>& source, std::uint64_t total,
                         Consumer& consumer, const std::uint64_t* address) {
    double best = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        consumer.prepare(address, 1, total);
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t at = 0; at < total; at += kPieceBytes) {
            const std::uint64_t n = std::min<std::uint64_t>(kPieceBytes, total - at);
            consumer.consume(source.data() + at % source.size(), n, 0);
        }
        benchmark::ClobberMemory();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_FacadeFetch(benchmark::State& state) {
    Acquisition acquisition;
    const std::vector<qvdatamanip::StaticCastModifier> table(1);
    Consumer consumer(1, &table);
    std::vector<signed char> out(kSamples);
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(out.data());
    std::uint64_t stamps[4] = {};
    std::uint64_t stampCount = 0;
    std::int64_t fifoCalls = 0;
    std::int64_t driverCalls = 0;
    double fetchSeconds = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        qvsim_clearLog(acquisition.module.resource.c_str());
        consumer.prepare(&address, 1, kSamples);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t first = 0;
        acquisition.facade->fetch(0, 0, kSamples, -1, 0, &consumer, first, stamps, 4, 4,
                                  &stampCount, false);
        fetchSeconds = std::min(
            fetchSeconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        std::uint64_t channels = 0;
        std::uint64_t written = 0;
        consumer.getResult(channels, written);
        if (written != kSamples || out[kSamples - 1] != generated(kSamples - 1)) {
            state.SkipWithError("the fetch did not deliver the record");
            return;
        }
        fifoCalls = 0;
        driverCalls = 0;
        const std::size_t lines = qvsim_logSize(acquisition.module.resource.c_str());
        char line[64];
        for (std::size_t i = 0; i < lines; ++i) {
            qvsim_logLine(acquisition.module.resource.c_str(), i, line, sizeof line);
            fifoCalls += std::string(line).rfind("QvFpgaDll_", 0) == 0;
            driverCalls += std::string(line).rfind("ioctl ", 0) == 0;
        }
        state.ResumeTiming();
    }
    std::vector<signed char> record(kSamples);
    for (std::uint64_t i = 0; i < kSamples; ++i) {
        record[i] = generated(i);
    }
    const std::vector<signed char> fifoSized(record.begin(), record.begin() + kPieceBytes);
    const double reference = conversionSeconds(fifoSized, kSamples, consumer, &address);
    const double fromMemory = conversionSeconds(record, kSamples, consumer, &address);
    const double mebibytes = static_cast<double>(kSamples) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["conversion_ms"] = reference * 1000.0;
    state.counters["vs_conversion"] = fetchSeconds / reference;
    state.counters["conversion_from_memory_ms"] = fromMemory * 1000.0;
    state.counters["vs_conversion_from_memory"] = fetchSeconds / fromMemory;
    state.counters["fifo_calls_per_MiB"] = static_cast<double>(fifoCalls) / mebibytes;
    state.counters["driver_calls_per_MiB"] = static_cast<double>(driverCalls) / mebibytes;
}
BENCHMARK(BM_FacadeFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
