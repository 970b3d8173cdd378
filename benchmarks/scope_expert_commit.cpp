// Verify and commit of a simulated K48 session's rule graph (scope expert plus the
// family's rules), built from the product classes.
//
//   BM_AllDefaults        a fresh session: every rule runs
//   BM_OneChange/0        the trigger delay changed: only the generic rules that depend on it
//   BM_OneChange/1        channel 1's vertical offset changed: its family rules (offset
//                         DAC, front end) and the generic ones that read the offset
//
// BM_OneChange also reports "speedup", the time of a fresh verify and commit (measured
// alongside) divided by the time of one after the single change.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/AttributeRegistry.h"
#include "devcaps/DevCapsInterface.h"
#include "expert/GarnelExpert.h"
#include "hardware/GarnelHardwareFactory.h"
#include "qvK47ProductIds.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "rocout/session/RoCoSessionNull.h"
#include "support/errorCodes.h"

namespace {

// The session's state delegate and fetch side; verify and commit do not reach them.
struct NoStateChanges : amiss::SessionStateTransitionInterface {
    void verify() override {}
    void invalidate() override {}
    void commit() override {}
    void uncommit() override {}
    void initiate() override {}
    void abort() override {}
};
struct HardwareDone : amiss::HardwareIsDoneInterface {
    bool isHardwareDone() override { return true; }
};
struct NoFetch : qvsdo::FetchVerifyInterface {
    qvsdo::FetchSettings verifyFetch() override { return {}; }
};

qvsdo::DeviceDefaults defaultsOf(const qvK47API::DevCapsInterface& caps) {
    qvsdo::DeviceDefaults d;
    d.deviceCapability = static_cast<int32_t>(caps.getReservedCapability());
    d.inputImpedance = caps.getDefaultInputImpedance();
    d.maxVerticalRange = caps.getDefaultVerticalRange();
    d.binarySampleWidth = 8;
    d.resolution = static_cast<int32_t>(caps.getAdcResolutionInBits());
    d.sampleClockTimebaseRate = caps.getOnboardSampleClockRate();
    d.maxRealTimeSampleRate = caps.getMaximumRealTimeSampleRate();
    d.maxRisRate = caps.getMaximumRisRate();
    d.interleavingOffsetCorrection = false;
    d.referenceClockCode = 3;
    return d;
}

struct Session {
    Session()
        : hardware(qvK47API::createSimulated(QVK47_PRODUCT_ID_K48)), caps(hardware->getDevCaps()),
          attributes(&registry, &strategies, &triggerSourcePair,
                     static_cast<int>(caps->getNumberOfChannels()), defaultsOf(*caps),
                     hardware.get()),
          expert(qvK47API::GarnelExpert::build(&attributes, hardware.get(), caps.get(), &routes,
                                               "PXI1Slot2", "Dev1", 1)) {}

    void verifyAndCommit() {
        expert.verify();
        expert.commit();
    }
    template <class Attribute, class T> void set(Attribute& attribute, const T& value) {
        attribute.getAttributeObject().setValue(value);
    }

    atat::AttributeRegistry registry{qverr::kErrorAttributeNotFound, qverr::kErrorTypeMismatch,
                                     qverr::kErrorInternal};
    NoStateChanges delegate;
    HardwareDone done;
    amiss::SmartSessionStateTransition machine{qverr::kErrorBusy, &done, &delegate};
    NoFetch fetch;
    qvsdo::AccessStrategySet strategies{&machine, &fetch};
    qvsdo::MappedSourceStrategySet triggerSourcePair{&machine, &registry};
    rocout::RoCoSessionNull routes;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
    std::shared_ptr<qvK47API::DevCapsInterface> caps;
    qvsdo::ScopeSessionAttributes attributes;
    qvK47API::GarnelExpert expert;
};

/// Flips the setting the benchmark changes between two values.
void change(Session& s, int64_t which, bool& flip) {
    flip = !flip;
    if (which == 0)
        s.set(s.attributes.trigger.triggerDelayTime, flip ? 1e-6 : 0.0);
    else
        s.set(s.attributes.channels[1].verticalOffset, flip ? 0.5 : 0.0);
}

double secondsOfFreshVerifyAndCommit(int repetitions) {
    double total = 0;
    for (int i = 0; i < repetitions; ++i) {
        auto s = std::make_unique<Session>();
        const auto start = std::chrono::steady_clock::now();
        s->verifyAndCommit();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / repetitions;
}

void BM_AllDefaults(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Session>();
        state.ResumeTiming();
        s->verifyAndCommit();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void BM_OneChange(benchmark::State& state) {
    const int64_t which = state.range(0);
    Session s;
    s.verifyAndCommit();
    bool flip = false;
    for (auto _ : state) {
        change(s, which, flip);
        s.verifyAndCommit();
    }
    const double full = secondsOfFreshVerifyAndCommit(20);
    double one = 0;
    const int repetitions = 200;
    for (int i = 0; i < repetitions; ++i) {
        change(s, which, flip);
        const auto start = std::chrono::steady_clock::now();
        s.verifyAndCommit();
        one += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["speedup"] = full / (one / repetitions);
}

} // namespace

BENCHMARK(BM_AllDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
