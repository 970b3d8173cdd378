// The heap of a long-running client whose record lengths change: measurements
// of long and short records in turn, with a small block kept by the caller
// after each, and automatic setups, must leave the allocator's total (its
// arenas and mapped blocks, not only the memory in use, with what the
// measurements map on their own) bounded, in the main thread and in a worker
// thread (which has an arena of its own). The allocator's figures are the
// process's, so the loop runs in a fresh process.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TarvexSDI/DriverSessionTest.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "measurement/dsp/dspFFT.h"

namespace tarvextest {
namespace {

constexpr ViInt32 kPeakToPeak = 5;
constexpr ViInt32 kAmpSpectrum = 4003;
// A long record is freed when a short one comes (more than ten times shorter,
// above 100,000 samples) and allocated again at the next long one.
constexpr ViInt32 kShortRecord = 2000;
constexpr ViInt32 kLongRecord = 200000;
constexpr ViInt32 kLongSpectrumLines = 131072;
// Far above what the sessions of the loop hold (under 20 MB) and far below
// what a heap that grows with each change of length reaches (about 1 MB a
// measurement).
constexpr std::size_t kAllocatorBound = std::size_t{64} << 20;
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
// The sanitizers only look at the ways in and out of the arrays here.
constexpr int kMeasurements = 30;
constexpr int kAutoSetups = 4;
#else
constexpr int kMeasurements = 300;
constexpr int kAutoSetups = 30;
#endif

struct AllocatorFigures {
    std::size_t total = 0; // arenas and mapped blocks, the measurements' own included
    std::size_t inUse = 0;
    std::size_t ownMappings = 0;
    std::size_t resident = 0;
};

AllocatorFigures allocatorFigures() {
    const struct mallinfo2 m = mallinfo2();
    AllocatorFigures figures;
    figures.ownMappings = dspInternal::mappings().bytes;
    figures.total = m.arena + m.hblkhd + figures.ownMappings;
    figures.inUse = m.uordblks + m.hblkhd + figures.ownMappings;
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, pages = 0;
    if (statm >> size >> pages)
        figures.resident = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return figures;
}

std::string describe(const AllocatorFigures& f) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "allocator total %.1f MB (%.1f MB mapped by the measurements), in use %.1f MB, "
                  "resident %.1f MB",
                  f.total / 1e6, f.ownMappings / 1e6, f.inUse / 1e6, f.resident / 1e6);
    return text;
}

// What the caller keeps between two calls: one small block each time.
using Kept = std::vector<std::unique_ptr<char[]>>;

void keepSmallBlock(Kept& kept) {
    kept.push_back(std::make_unique<char[]>(100));
}

// Short and long records in turn, each read, measured and transformed, on a
// simulated K47 opened and closed here.
void measureChangingLengths(const char* resource, Kept& kept) {
    ViSession vi = VI_NULL;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
    std::vector<ViReal64> waveform(kLongRecord);
    std::vector<ViReal64> lines(kLongSpectrumLines);
    for (int i = 0; i < kMeasurements; ++i) {
        const ViInt32 length = i % 2 == 0 ? kLongRecord : kShortRecord;
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, length, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", length, 5000, waveform.data(), &points, &x0, &dx),
                  VI_SUCCESS);
        ASSERT_EQ(points, length);
        ViReal64 result = 0.0;
        ASSERT_EQ(TarvexK47_FetchWaveformMeasurement(vi, "0", kPeakToPeak, &result), VI_SUCCESS);
        keepSmallBlock(kept);
        WaveformInfo info{};
        ASSERT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kAmpSpectrum, kLongSpectrumLines,
                                                  lines.data(), &info),
                  VI_SUCCESS);
        keepSmallBlock(kept);
    }
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Automatic setups of one session, each searching ranges and record lengths.
void autoSetups(const char* resource, Kept& kept) {
    ViSession vi = VI_NULL;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    for (int i = 0; i < kAutoSetups; ++i) {
        ASSERT_EQ(TarvexK47_AutoSetup(vi), VI_SUCCESS);
        keepSmallBlock(kept);
    }
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

class MeasurementHeap : public DriverSessionTest {};

TEST_F(MeasurementHeap, DISABLED_StaysBoundedWhileRecordLengthsChange) {
    // The engine stand-in's call log is the test platform's memory, not the driver's.
    ivi_standin_setLogging(0);
    Kept kept;
    kept.reserve(2 * (2 * kMeasurements + kAutoSetups));
    auto phases = [&kept](const char* measuring, const char* setting) {
        measureChangingLengths(measuring, kept);
        autoSetups(setting, kept);
    };
    phases("HeapMainK47", "HeapMainSetupK47");
    const AllocatorFigures main = allocatorFigures();
    // A worker thread's allocations go to an arena of its own.
    AllocatorFigures worker;
    std::thread([&] {
        phases("HeapWorkerK47", "HeapWorkerSetupK47");
        worker = allocatorFigures();
    }).join();
    ivi_standin_setLogging(1);
    RecordProperty("mainThread", describe(main));
    RecordProperty("workerThread", describe(worker));
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "the loops ran, but the allocator is the sanitizer's: the C library's "
                    "figures do not see its heap (which also keeps freed blocks a while)";
#else
    EXPECT_LT(main.total, kAllocatorBound) << "after the main thread's loop: " << describe(main);
    EXPECT_LT(worker.total, kAllocatorBound) << "after the worker's loop: " << describe(worker);
#endif
}

TEST(MeasurementHeapInFreshProcess, StaysBoundedWhileRecordLengthsChange) {
    EXPECT_EQ(testing_process::runDisabledTest("MeasurementHeap",
                                               "StaysBoundedWhileRecordLengthsChange"),
              0);
}

} // namespace
} // namespace tarvextest
