// A fetch through the multi-record acquisition facade against the conversion
// of the same bytes alone.
//
// One record of 100 M one-byte samples (one channel) is acquired by the
// simulated module; every iteration fetches it whole into an int8 consumer:
// wait, record request, then chunk by chunk through the data FIFO (262144
// elements), with the module refilling the FIFO as room frees, as its DMA
// would (a copy from a cached pattern, done here by the caller's thread).
// Every round fetches the record and, in alternating order, converts the same
// number of bytes with the same consumer in pieces of the FIFO's depth from
// one buffer of the FIFO's size (as the fetch reads its FIFO), both timed in
// the thread's CPU time (see SideBySide.h).
//
//   BM_FacadeFetch   counters: "vs_conversion", the median of the per-round
//                    ratios conversion time / fetch time (1: the fetch costs
//                    no more than its conversion), with "vs_conversion_spread"
//                    (interquartile range over the median);
//                    "fifo_calls_per_MiB" and "driver_calls_per_MiB" (FPGA
//                    library calls and driver requests of one fetch). The
//                    iteration time is the fetch's CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SideBySide.h"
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

void BM_FacadeFetch(benchmark::State& state) {
    Acquisition acquisition;
    const std::vector<qvdatamanip::StaticCastModifier> table(1);
    Consumer consumer(1, &table);
    std::vector<signed char> out(kSamples);
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(out.data());
    std::uint64_t stamps[4] = {};
    std::uint64_t stampCount = 0;
    std::vector<signed char> fifoSized(kPieceBytes);
    for (std::uint64_t i = 0; i < kPieceBytes; ++i) {
        fifoSized[i] = generated(i);
    }

    const auto fetch = [&] {
        consumer.prepare(&address, 1, kSamples);
        std::uint64_t first = 0;
        acquisition.facade->fetch(0, 0, kSamples, -1, 0, &consumer, first, stamps, 4, 4,
                                  &stampCount, false);
    };
    const auto conversion = [&] {
        consumer.prepare(&address, 1, kSamples);
        for (std::uint64_t at = 0; at < kSamples; at += kPieceBytes) {
            consumer.consume(fifoSized.data(), std::min<std::uint64_t>(kPieceBytes, kSamples - at),
                             0);
        }
    };

    // One fetch first, checked and counted.
    qvsim_clearLog(acquisition.module.resource.c_str());
    fetch();
    std::uint64_t channels = 0;
    std::uint64_t written = 0;
    consumer.getResult(channels, written);
    if (written != kSamples || out[kSamples - 1] != generated(kSamples - 1)) {
        state.SkipWithError("the fetch did not deliver the record");
        return;
    }
    std::int64_t fifoCalls = 0;
    std::int64_t driverCalls = 0;
    const std::size_t lines = qvsim_logSize(acquisition.module.resource.c_str());
    char line[64];
    for (std::size_t i = 0; i < lines; ++i) {
        qvsim_logLine(acquisition.module.resource.c_str(), i, line, sizeof line);
        fifoCalls += std::string(line).rfind("QvFpgaDll_", 0) == 0;
        driverCalls += std::string(line).rfind("ioctl ", 0) == 0;
    }

    qvbench::sideBySide(state, "vs_conversion", fetch, conversion);
    const double mebibytes = static_cast<double>(kSamples) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["fifo_calls_per_MiB"] = static_cast<double>(fifoCalls) / mebibytes;
    state.counters["driver_calls_per_MiB"] = static_cast<double>(driverCalls) / mebibytes;
}
BENCHMARK(BM_FacadeFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

BENCHMARK_MAIN();
