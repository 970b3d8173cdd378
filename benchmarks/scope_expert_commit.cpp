// Verify and commit of a simulated K48 session's rule graph (scope expert plus the
// family's rules), built from the product classes.
//
//   BM_AllDefaults        a fresh session: every rule runs
//   BM_OneChange/change:c/channels:n
//                         n channels enabled (the family has two); after one change
//                         only the rules that depend on it run. Change 0: the trigger
//                         delay (generic rules); change 1: channel 0's vertical offset
//                         (its family rules, offset DAC and front end, and the generic
//                         ones that read the offset).
//
// BM_OneChange times, side by side in thread CPU time (SideBySideRounds.h), the verify
// and commit after the change and the first verify and commit of a fresh session with the
// same channels enabled (sessions built outside the timing). "one_change_over_fresh" is
// the median of the per-round ratios one-change time / fresh time, with its spread. The
// iteration time is the one-change verify and commit.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

#include "SideBySideRounds.h"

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

/// A session with its first `channels` channels enabled, not yet verified.
std::unique_ptr<Session> sessionWithChannels(int64_t channels) {
    auto s = std::make_unique<Session>();
    for (int64_t c = 0; c < channels; ++c)
        s->set(s->attributes.channels[static_cast<std::size_t>(c)].channelEnabled, true);
    return s;
}

/// Flips the setting the benchmark changes between two values.
void change(Session& s, int64_t which, bool& flip) {
    flip = !flip;
    if (which == 0)
        s.set(s.attributes.trigger.triggerDelayTime, flip ? 1e-6 : 0.0);
    else
        s.set(s.attributes.channels[0].verticalOffset, flip ? 0.5 : 0.0);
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
    const int64_t channels = state.range(1);
    auto s = sessionWithChannels(channels);
    s->verifyAndCommit();
    bool flip = false;
    const auto oneChange = [&](int64_t repetitions) {
        const double start = qvbench::threadSeconds();
        for (int64_t i = 0; i < repetitions; ++i) {
            change(*s, which, flip);
            s->verifyAndCommit();
        }
        return qvbench::threadSeconds() - start;
    };
    const auto fresh = [&](int64_t repetitions) {
        std::vector<std::unique_ptr<Session>> sessions;
        for (int64_t i = 0; i < repetitions; ++i)
            sessions.push_back(sessionWithChannels(channels));
        const double start = qvbench::threadSeconds();
        for (auto& session : sessions)
            session->verifyAndCommit();
        return qvbench::threadSeconds() - start;
    };
    const auto seconds = qvbench::rotatingRounds(state, {oneChange, fresh});
    qvbench::reportMedian(state, "one_change_over_fresh",
                          qvbench::perRoundRatios(seconds[0], seconds[1]));
}

} // namespace

BENCHMARK(BM_AllDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChange)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"change", "channels"})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(31);
BENCHMARK_MAIN();
