// The heap of a long-running client whose record lengths change: once a few
// automatic setups (which search ranges and record lengths) and measurements
// have settled it, measurements of short and long records in turn, with a
// small block kept by the caller after each, must not grow the allocator's
// total (its arenas and mapped blocks, not only the memory in use, with the
// regions the measurements hold on their own), in the main thread and in a
// worker thread (which has an arena of its own). The long records are below
// the bound of the regions kept for reuse, of about it and beyond it. The
// allocator's figures are the process's, so the loop runs in a fresh process.
#include <dlfcn.h>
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
#include "measurement/dsp/dspArrays.h"

#ifdef QV_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvextest {
namespace {

constexpr ViInt32 kPeakToPeak = 5;
constexpr ViInt32 kAmpSpectrum = 4003;
constexpr ViInt32 kSpectrumLines = 131072;
// A long record is freed when a short one comes (more than ten times shorter,
// above 100,000 samples) and allocated again at the next long one. The arrays
// of 200,000 samples take a few MB, those of 2,000,000 about 48 MiB and those
// of 2,100,000 (a transform of 2^22 points) about 84 MB: more than the 64 MiB
// of regions kept, so that some are dropped each time.
constexpr ViInt32 kShort = 2000, kLong = 200000, kAboutTheBound = 2000000,
                  kBeyondTheBound = 2100000;
// The automatic setups (which search ranges and record lengths, and fill caches
// of their own) and the lengths below settle the heap.
constexpr int kSettlingAutoSetups = 2;
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
// The sanitizers only look at the ways in and out of the arrays here: the
// lengths up to about the bound once each (a transform of 2^22 points takes
// seconds there; the regions dropped beyond the bound are seen by the tests of
// the arrays themselves), and no run after them.
constexpr ViInt32 kSettling[] = {kShort, kLong, kShort, kAboutTheBound, kShort};
constexpr int kRunPairs = 0;
#else
constexpr ViInt32 kSettling[] = {kShort, kLong, kShort, kAboutTheBound, kShort, kBeyondTheBound};
// Then pairs of a short and a long record may not grow it, the last two long
// ones of about the bound and beyond it.
constexpr int kRunPairs = 18;
#endif
// Each measurement of that run may add this much on average: the caller's two
// kept blocks take a few hundred bytes, and the allocator grows its arenas in
// steps of 128 KiB.
constexpr std::size_t kGrowthPerMeasurement = std::size_t{8} << 10;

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

// A client of two simulated K47: one measures records of changing lengths,
// each read, measured and transformed; the other runs automatic setups.
class Client {
public:
    Client(const char* measuring, const char* setting, Kept& kept)
        : waveform_(kBeyondTheBound), lines_(kSpectrumLines), kept_(kept) {
        open(measuring, measuring_);
        open(setting, setting_);
        if (measuring_ != VI_NULL) {
            EXPECT_EQ(TarvexK47_ConfigureVertical(measuring_, "0", 2.0, 0.0, 1, 1.0, VI_TRUE),
                      VI_SUCCESS);
            EXPECT_EQ(TarvexK47_ConfigureTriggerImmediate(measuring_), VI_SUCCESS);
        }
    }
    ~Client() {
        for (ViSession vi : {measuring_, setting_}) {
            if (vi != VI_NULL) {
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            }
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ready() const { return measuring_ != VI_NULL && setting_ != VI_NULL; }

    void measure(ViInt32 length) {
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(measuring_, 1.0e8, length, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        ASSERT_EQ(TarvexK47_ReadWaveform(measuring_, "0", length, 5000, waveform_.data(), &points,
                                         &x0, &dx),
                  VI_SUCCESS);
        ASSERT_EQ(points, length);
        ViReal64 result = 0.0;
        ASSERT_EQ(TarvexK47_FetchWaveformMeasurement(measuring_, "0", kPeakToPeak, &result),
                  VI_SUCCESS);
        keepSmallBlock();
        WaveformInfo info{};
        ASSERT_EQ(TarvexK47_FetchArrayMeasurement(measuring_, "0", 5.0, kAmpSpectrum,
                                                  kSpectrumLines, lines_.data(), &info),
                  VI_SUCCESS);
        keepSmallBlock();
    }

    void autoSetup() {
        ASSERT_EQ(TarvexK47_AutoSetup(setting_), VI_SUCCESS);
        keepSmallBlock();
    }

private:
    static void open(const char* resource, ViSession& vi) {
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
    }

    void keepSmallBlock() { kept_.push_back(std::make_unique<char[]>(100)); }

    ViSession measuring_ = VI_NULL;
    ViSession setting_ = VI_NULL;
    std::vector<ViReal64> waveform_;
    std::vector<ViReal64> lines_;
    Kept& kept_;
};

// The figures once the heap has settled and after the run that follows.
struct ClientFigures {
    AllocatorFigures settled;
    AllocatorFigures last;
};

void runClient(const char* measuring, const char* setting, Kept& kept, ClientFigures& figures) {
    Client client(measuring, setting, kept);
    ASSERT_TRUE(client.ready());
    for (int i = 0; i < kSettlingAutoSetups; ++i)
        ASSERT_NO_FATAL_FAILURE(client.autoSetup());
    for (const ViInt32 length : kSettling)
        ASSERT_NO_FATAL_FAILURE(client.measure(length)) << length << " samples";
    figures.settled = allocatorFigures();
    for (int i = 0; i < kRunPairs; ++i) {
        const ViInt32 length =
            i == kRunPairs - 1 ? kBeyondTheBound : i == kRunPairs - 2 ? kAboutTheBound : kLong;
        ASSERT_NO_FATAL_FAILURE(client.measure(kShort));
        ASSERT_NO_FATAL_FAILURE(client.measure(length)) << length << " samples";
    }
    figures.last = allocatorFigures();
}

void expectNoGrowth(const char* thread, const ClientFigures& figures) {
    const std::size_t growth = figures.last.total > figures.settled.total
                                   ? figures.last.total - figures.settled.total
                                   : 0;
    const std::size_t measurements = 2 * kRunPairs;
    EXPECT_LE(growth, measurements * kGrowthPerMeasurement)
        << thread << ": " << growth / 1024 << " KiB over " << measurements
        << " measurements after the heap settled; then " << describe(figures.settled)
        << ", at the end " << describe(figures.last);
}

class MeasurementHeap : public DriverSessionTest {};

TEST_F(MeasurementHeap, DISABLED_StaysBoundedWhileRecordLengthsChange) {
    // The engine stand-in's call log is the test platform's memory, not the driver's.
    ivi_standin_setLogging(0);
    Kept kept;
    kept.reserve(2 * (kSettlingAutoSetups + 2 * (std::size(kSettling) + 2 * kRunPairs)));
    ClientFigures main;
    runClient("HeapMainK47", "HeapMainSetupK47", kept, main);
    // A worker thread's allocations go to an arena of its own.
    ClientFigures worker;
    std::thread([&] { runClient("HeapWorkerK47", "HeapWorkerSetupK47", kept, worker); }).join();
    ivi_standin_setLogging(1);
    RecordProperty("mainThread", describe(main.last));
    RecordProperty("workerThread", describe(worker.last));
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "the loops ran, but the allocator is the sanitizer's: the C library's "
                    "figures do not see its heap (which also keeps freed blocks a while)";
#endif
    expectNoGrowth("main thread", main);
    expectNoGrowth("worker thread", worker);
}

// A host that loads the plug-in, measures one long record and unloads it, again and
// again: what the measurements kept for reuse goes with the library, so the process
// stays as large as after the first rounds. A long record's arrays and buffers take
// about 48 MiB; the bound below is a fraction of what one round would leave behind.
constexpr int kUnloadRounds = qvtest::rounds(20, 5);
constexpr std::size_t kUnloadGrowthMax = std::size_t{24} << 20;

// What the process holds: its resident pages, or under AddressSanitizer, whose
// quarantine keeps freed blocks resident a while, the bytes its allocator hands out.
std::size_t processHolds() {
#ifdef QV_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return allocatorFigures().resident;
#endif
}

TEST_F(MeasurementHeap, DISABLED_WhatMeasurementsKeepGoesWithTheLibrary) {
    ivi_standin_setLogging(0);
    const std::string path = std::string(QV_TEST_BINARY_DIR) + "/tarvexk47/libtarvexk47.so";
    std::vector<ViReal64> waveform(kAboutTheBound), lines(kSpectrumLines);
    const auto round = [&]() -> bool {
#ifdef QV_UNDER_ASAN
        // What the library makes as it loads and never frees on purpose is not what
        // this test looks at.
        __lsan_disable();
#endif
        void* plugin = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef QV_UNDER_ASAN
        __lsan_enable();
#endif
        EXPECT_NE(plugin, nullptr) << ::dlerror();
        if (plugin == nullptr)
            return false;
        bool bound = true;
        const auto bind = [&](const char* name) {
            void* function = ::dlsym(plugin, name);
            EXPECT_NE(function, nullptr) << name;
            bound = bound && function != nullptr;
            return function;
        };
#define QV_BIND(name) reinterpret_cast<decltype(&name)>(bind(#name))
        const auto init = QV_BIND(TarvexK47_InitWithOptions);
        const auto vertical = QV_BIND(TarvexK47_ConfigureVertical);
        const auto trigger = QV_BIND(TarvexK47_ConfigureTriggerImmediate);
        const auto timing = QV_BIND(TarvexK47_ConfigureHorizontalTiming);
        const auto read = QV_BIND(TarvexK47_ReadWaveform);
        const auto measure = QV_BIND(TarvexK47_FetchWaveformMeasurement);
        const auto arrayMeasure = QV_BIND(TarvexK47_FetchArrayMeasurement);
        const auto close = QV_BIND(TarvexK47_close);
#undef QV_BIND
        bool measured = false;
        ViSession vi = VI_NULL;
        if (bound && init(const_cast<ViRsrc>("UnloadK47"), VI_FALSE, VI_TRUE,
                          "Simulate=1,DriverSetup=Model:K47", &vi) == VI_SUCCESS) {
            ViInt32 points = 0;
            ViReal64 x0 = 0.0, dx = 0.0, peakToPeak = 0.0;
            WaveformInfo info{};
            measured =
                vertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE) == VI_SUCCESS &&
                trigger(vi) == VI_SUCCESS &&
                timing(vi, 1.0e8, kAboutTheBound, 50.0, 1, VI_TRUE) == VI_SUCCESS &&
                read(vi, "0", kAboutTheBound, 5000, waveform.data(), &points, &x0, &dx) ==
                    VI_SUCCESS &&
                points == kAboutTheBound &&
                measure(vi, "0", kPeakToPeak, &peakToPeak) == VI_SUCCESS && peakToPeak > 0.0 &&
                arrayMeasure(vi, "0", 5.0, kAmpSpectrum, kSpectrumLines, lines.data(), &info) ==
                    VI_SUCCESS;
            EXPECT_EQ(close(vi), VI_SUCCESS);
        }
        EXPECT_TRUE(measured);
        EXPECT_EQ(::dlclose(plugin), 0);
        // Unloaded indeed, or the test would see one library's kept regions reused.
        EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        return measured;
    };
    // The first rounds leave what the libraries they pulled in keep for good.
    ASSERT_TRUE(round());
    ASSERT_TRUE(round());
    const std::size_t settled = processHolds();
    std::size_t last = settled;
    for (int i = 2; i < kUnloadRounds; ++i) {
        ASSERT_TRUE(round()) << "round " << i;
        last = processHolds();
        // Far beyond the bound: the rest would only cost the machine memory.
        if (last > settled + 4 * kUnloadGrowthMax)
            break;
    }
    ivi_standin_setLogging(1);
    EXPECT_LE(last, settled + kUnloadGrowthMax)
        << "after the second round " << settled / 1e6 << " MB, then " << last / 1e6 << " MB";
}

TEST(MeasurementHeapInFreshProcess, WhatMeasurementsKeepGoesWithTheLibrary) {
    EXPECT_EQ(testing_process::runDisabledTest("MeasurementHeap",
                                               "WhatMeasurementsKeepGoesWithTheLibrary"),
              0);
}

TEST(MeasurementHeapInFreshProcess, StaysBoundedWhileRecordLengthsChange) {
    EXPECT_EQ(testing_process::runDisabledTest("MeasurementHeap",
                                               "StaysBoundedWhileRecordLengthsChange"),
              0);
}

} // namespace
} // namespace tarvextest
