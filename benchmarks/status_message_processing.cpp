// Record status processing: the status processor reading a synthetic stream
// from the simulated module's status FIFO, against a plain loop over the
// same words.
//
// The stream: 10^6 records of 9 messages each (start, trigger counts, two
// timestamps, reference trigger, trigger correction, two sample progresses,
// complete), pushed into the FIFO in chunks of 1024 records; pushing is the
// module's work and is not timed.
//
//   BM_StatusProcessor  the FIFO read and the processing of every message
//   BM_PlainLoop        one multiply-add per message over the same words
//
// The counter "messages" is the rate of messages processed.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "SimulatedModuleDevice.h"
#include "hardware/qvisl/FifoFpgaHw.h"
#include "qvmrecacq/AcquisitionStatusProcessor.h"
#include "qvmrecacq/TransitionableCommandControl.h"
#include "qvsim.h"

namespace {

constexpr std::size_t kRecords = 1000000;
constexpr std::size_t kChunkRecords = 1024;
constexpr std::size_t kChunks = (kRecords + kChunkRecords - 1) / kChunkRecords;
constexpr std::size_t kMessagesPerRecord = 9;
constexpr std::uint64_t kSampleBits = 16;

/// One chunk of the stream: records 16384 bits (1024 samples) apart.
std::vector<std::uint64_t> chunkOfStream() {
    std::vector<std::uint64_t> words;
    for (std::uint64_t r = 0; r < kChunkRecords; ++r) {
        const std::uint64_t start = r * 1024 * kSampleBits;
        const std::uint64_t messages[kMessagesPerRecord][2] = {
            {qvmrecacq::kMessageRecordStart, start},
            {qvmrecacq::kMessageTriggerCounts, 100 | (std::uint64_t{900} << 32)},
            {qvmrecacq::kMessageTimestamp, 1000 + r},
            {qvmrecacq::kMessageTimestamp, 2000 + r},
            {qvmrecacq::kMessageReferenceTrigger, start + 100 * kSampleBits},
            {qvmrecacq::kMessageTriggerCorrection, 3},
            {qvmrecacq::kMessageSampleProgress, start + 500 * kSampleBits},
            {qvmrecacq::kMessageSampleProgress, start + 900 * kSampleBits},
            {qvmrecacq::kMessageRecordComplete, 0}};
        for (const auto& m : messages) {
            words.push_back(m[0]);
            words.push_back(m[1]);
        }
    }
    return words;
}

/// One module of the simulated module with the engine's status processor.
struct Engine {
    Engine() : module("status") {
        commands = std::make_unique<qvmrecacq::TransitionableCommandControl>(module.device.get());
        std::uint32_t index = 0;
        QvFpgaDll_FindFifoPrivate(module.session, "acq.status fifo 0", QVFPGADLL_ANY_RESOURCE,
                                  &index);
        fifo = std::make_unique<qvisl::FifoFpgaHw<unsigned long>>(module.session, index);
        processor = std::make_unique<qvmrecacq::AcquisitionStatusProcessor>(
            commands.get(), fifo.get(), &pending, &table, &timestamps, qvmrecacq::kWaitYield);

        qvmrecacq::AcquisitionSettings settings{};
        settings.recordSlots = 16;
        settings.recordStride = 1000;
        settings.finiteSamples = true;
        settings.maxTimestampsPerRecord = 2;
        qvmrecacq::HardwareTraits traits{};
        traits.inputSamplesPerClock = 4;
        traits.memoryWordBits = 64;
        traits.sampleBits = kSampleBits;
        processor->receiveSettingsWithFlag(settings);
        processor->receiveTraits(traits);
        table.assign(settings.recordSlots, {});
        timestamps.assign(settings.recordSlots, std::vector<std::uint64_t>(2));
        processor->commitPortion0(true); // sizes the status FIFO for 10000 records
        processor->prepare();
        processor->start();
    }

    qvbench::SimulatedModuleDevice module;
    std::unique_ptr<qvmrecacq::TransitionableCommandControl> commands;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned long>> fifo;
    std::deque<qvmrecacq::RecordRequest> pending;
    std::vector<qvmrecacq::RecordEntry> table;
    std::vector<std::vector<std::uint64_t>> timestamps;
    std::unique_ptr<qvmrecacq::AcquisitionStatusProcessor> processor;
};

void setMessageRate(benchmark::State& state) {
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(kChunks * kChunkRecords * kMessagesPerRecord),
                           benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StatusProcessor(benchmark::State& state) {
    const std::vector<std::uint64_t> chunk = chunkOfStream();
    Engine engine;
    qvmrecacq::RecordInfo info{};
    for (auto _ : state) {
        for (std::size_t c = 0; c < kChunks; ++c) {
            state.PauseTiming();
            qvsim_clearLog(engine.module.resource.c_str());
            if (qvsim_pushStatusMessages(engine.module.resource.c_str(), 0, chunk.data(),
                                         chunk.size()) != chunk.size()) {
                state.SkipWithError("status FIFO full");
                return;
            }
            state.ResumeTiming();
            engine.processor->getRecordInfo(0, false, info);
        }
    }
    benchmark::DoNotOptimize(info);
    setMessageRate(state);
}
BENCHMARK(BM_StatusProcessor)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
    const std::vector<std::uint64_t> chunk = chunkOfStream();
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < kChunks; ++c) {
            for (std::size_t i = 0; i < chunk.size(); i += 2) {
                sum = sum * 31 + (chunk[i] ^ chunk[i + 1]);
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    setMessageRate(state);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
