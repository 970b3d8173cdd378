// A fetch through the multi-record acquisition facade against the parts it is
// made of: the conversion of the same bytes alone and the simulated module's
// delivery of them alone. (The driver's own share, what the delivery with the
// conversion leaves of the fetch, is a few per cent at most, well inside the
// rounds' spread on a shared machine: no figure is given for it; the driver's work
// is counted in calls instead.)
//
// One record of 100 M one-byte samples (one channel) is acquired by the
// simulated module; every iteration fetches it whole into an int8 consumer:
// wait, record request, then chunk by chunk through the data FIFO (262144
// elements), with the module refilling the FIFO as room frees, as its DMA
// would (a copy from a cached pattern, done here by the caller's thread). The
// module's call log is off while timed (its bookkeeping is no part of a
// module's delivery).
// Every round runs, in rotating order (SideBySideRounds.h, thread CPU time):
// the fetch; the conversion of the same number of bytes by the same consumer
// in pieces of the FIFO's depth from one buffer of the FIFO's size (as the
// fetch reads its FIFO); and the module's delivery of the same bytes in the same
// pieces through the same FIFO (pushed by the module, acquired and released
// through the FPGA library, as the fetch takes them).
//
//   BM_FacadeFetch   counters, each the median of per-round figures with its
//                    "_spread" (interquartile range over the median):
//                    "vs_conversion", conversion time / fetch time (1: the
//                    fetch costs no more than its conversion);
//                    "module_share", module delivery time / fetch time;
//                    and "fifo_calls_per_MiB", "driver_calls_per_MiB" (FPGA
//                    library calls and driver requests of one fetch, counted
//                    with the log on). The iteration time is the fetch's CPU
//                    time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SideBySideRounds.h"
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
    const char* resource = acquisition.module.resource.c_str();
    qvsim_clearLog(resource);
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
    std::string fifoName;
    const std::size_t lines = qvsim_logSize(resource);
    char line[128];
    for (std::size_t i = 0; i < lines; ++i) {
        qvsim_logLine(resource, i, line, sizeof line);
        const std::string text(line);
        fifoCalls += text.rfind("QvFpgaDll_", 0) == 0;
        driverCalls += text.rfind("ioctl ", 0) == 0;
        // "QvFpgaDll_AcquireFifoReadElementsU8(acq.fetch fifo N)": the data FIFO.
        const std::size_t open = text.find("(acq.fetch fifo ");
        if (fifoName.empty() && open != std::string::npos)
            fifoName = text.substr(open + 1, text.find(')', open) - open - 1);
    }
    std::uint32_t fifo = 0;
    if (fifoName.empty() || QvFpgaDll_FindFifoPrivate(acquisition.module.session, fifoName.c_str(),
                                                      QVFPGADLL_ANY_RESOURCE, &fifo) != 0) {
        state.SkipWithError("the fetch read no data FIFO");
        return;
    }
    const auto fifoNumber =
        static_cast<std::uint32_t>(std::stoul(fifoName.substr(fifoName.rfind(' ') + 1)));
    qvsim_setLogging(resource, 0);

    // The module's delivery: pushed by the module, acquired and released through
    // the FPGA library; with a consumer, converted from the FIFO in between, as
    // the fetch converts it.
    bool delivered = true;
    const auto delivery = [&] {
        for (std::uint64_t at = 0; at < kSamples;) {
            const std::size_t pushed = qvsim_pushFetchData(
                resource, fifoNumber, reinterpret_cast<const std::uint8_t*>(fifoSized.data()),
                std::min<std::uint64_t>(kPieceBytes, kSamples - at));
            if (pushed == 0) {
                delivered = false;
                return;
            }
            // An acquire stops at the end of the ring: the rest comes with the next.
            for (std::size_t taken = 0; taken < pushed;) {
                std::uint8_t* elements = nullptr;
                std::size_t acquired = 0;
                std::size_t remaining = 0;
                if (QvFpgaDll_AcquireFifoReadElementsU8(acquisition.module.session, fifo, &elements,
                                                        pushed - taken, 0, &acquired,
                                                        &remaining) != 0) {
                    delivered = false;
                    return;
                }
                if (QvFpgaDll_ReleaseFifoElements(acquisition.module.session, fifo, acquired) !=
                    0) {
                    delivered = false;
                    return;
                }
                taken += acquired;
            }
            at += pushed;
        }
    };
    bool fetchedAll = true;
    const auto checkedFetch = [&] {
        fetch();
        consumer.getResult(channels, written);
        fetchedAll = fetchedAll && written == kSamples;
    };

    const auto seconds = qvbench::rotatingRounds(
        state, {qvbench::plainSide(checkedFetch), qvbench::plainSide(conversion),
                qvbench::plainSide(delivery)});
    if (!delivered || !fetchedAll) {
        state.SkipWithError("the module's delivery or a later fetch failed");
        return;
    }
    qvbench::reportMedian(state, "vs_conversion", qvbench::perRoundRatios(seconds[1], seconds[0]));
    qvbench::reportMedian(state, "module_share", qvbench::perRoundRatios(seconds[2], seconds[0]));
    const double mebibytes = static_cast<double>(kSamples) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
    state.counters["fifo_calls_per_MiB"] = static_cast<double>(fifoCalls) / mebibytes;
    state.counters["driver_calls_per_MiB"] = static_cast<double>(driverCalls) / mebibytes;
}
BENCHMARK(BM_FacadeFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);

} // namespace

BENCHMARK_MAIN();
