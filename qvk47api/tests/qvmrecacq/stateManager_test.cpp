// The engine's state manager with the state-checked command control as its
// first listener over the simulated module, and two recording listeners in
// the places of the status processor and the fetch manager.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvmrecacq/StateManager.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::AcquisitionSettings;
using qvmrecacq::HardwareTraits;
using qvmrecacq::StateManager;
using qvtest::SimulatedEngine;

namespace {

constexpr const char* kStateSource = "qvmrecacq/StateManager";

using Events = std::vector<std::string>;

/// A listener, settings receiver and trait receiver that writes what it is
/// told into the shared event list, with the number of driver requests the
/// module had received by then.
class RecordingPart : public qvmrecacq::TransitionableInterface,
                      public qvmrecacq::SettingReceiverInterface,
                      public qvmrecacq::HWTraitReceiverInterface {
public:
    RecordingPart(std::string name, Events& events, SimulatedEngine& engine)
        : name(std::move(name)), events(events), engine(engine) {}

    // The flag appears in an entry just when it is false, so an expected entry without "(false)"
    // also proves that the listener received true.
    void commitPortion0(bool f) override { told("commitPortion0", f); }
    void commitPortion1(bool f) override { told("commitPortion1", f); }
    void commitPortion2(bool f) override { told("commitPortion2", f); }
    void commitPortion3(bool f) override { told("commitPortion3", f); }
    void commitInitialize(bool f) override { told("commitInitialize", f); }
    void commitPortion4(bool f) override { told("commitPortion4", f); }
    void commitPortion5(bool f) override { told("commitPortion5", f); }
    void fetchFifoSettingChanged() override { told("fetchFifoSettingChanged"); }
    void prepare() override { told("prepare"); }
    void start() override { told("start"); }
    void stop() override { told("stop"); }
    void abort() override { told("abort"); }
    // The manager is expected to use the flagged variant. A call here leaves a ".bad" entry, which
    // no expected list contains, so an exact comparison of the events fails.
    void receiveSettings(const AcquisitionSettings&) override { events.push_back(name + ".bad"); }
    void receiveSettingsWithFlag(const AcquisitionSettings& s) override {
        events.push_back(name + ".settings " + std::to_string(s.recordSlots));
    }
    void receiveTraits(const HardwareTraits& t) override {
        events.push_back(name + ".traits " + std::to_string(t.sampleBits));
    }

    /// Throws from the next transition it is told.
    bool failNext = false;

private:
    // Writes the entry before it may throw, so a failing part still shows that it was told. The
    // request count is taken at this moment: "processor.start after 1" means the module had the
    // start command before the processor heard of it.
    void told(const std::string& op, bool flag = true) {
        events.push_back(name + "." + op + (flag ? "" : "(false)") + " after " +
                         std::to_string(engine.requests().size()));
        // One shot: the switch is cleared before the throw, so repeating the same transition
        // succeeds without the test resetting anything.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("listener failed");
        }
    }

    std::string name;
    Events& events;
    SimulatedEngine& engine;
};

class RecordingProvider : public qvmrecacq::SettingProviderInterface,
                          public qvmrecacq::HWTraitProviderInterface {
public:
    explicit RecordingProvider(Events& events) : events(events) {}
    void getSettings(AcquisitionSettings&) override { events.push_back("provider.bad"); }
    void getSettingsWithFlag(AcquisitionSettings& s) override {
        events.push_back("provider.settings");
        s.recordSlots = 7;
    }
    void getTraits(HardwareTraits& t, bool flag) override {
        events.push_back(std::string("provider.traits ") + (flag ? "true" : "false"));
        t.sampleBits = 16;
    }

private:
    Events& events;
};

class StateManagerTest : public ::testing::Test {
protected:
    // The command control stands first in the listener list, so its request has reached the module
    // by the time the two recorders are told. The manager gets raw pointers to fixture members; it
    // is declared last and is therefore destroyed before them.
    StateManagerTest() {
        manager = StateManager({engine.commands.get(), &processor, &fetcher}, &provider,
                               {&processor, &fetcher}, &provider, {&processor, &fetcher});
    }

    /// The engine's state as the four checks see it.
    std::uint32_t state() {
        // Probes from the top: the first check that passes is the state. In state 1, checks 3 and
        // 2 throw and check 1 passes; if all three throw, the state is 0. Probing upwards would
        // stop at 1 for states 2 and 3 as well.
        for (std::uint32_t kind = 3; kind >= 1; --kind) {
            try {
                manager.checkState(kind);
                return kind;
            } catch (const qverr::Exception&) {
            }
        }
        return 0;
    }

    void run(const std::string& op) {
        const std::map<std::string, std::function<void()>> ops = {
            {"c0", [&] { manager.commitPortion0(true); }},
            {"c1", [&] { manager.commitPortion1(true); }},
            {"c2", [&] { manager.commitPortion2(true); }},
            {"c3", [&] { manager.commitPortion3(true); }},
            {"init", [&] { manager.commitInitialize(true); }},
            {"c4", [&] { manager.commitPortion4(true); }},
            {"c5", [&] { manager.commitPortion5(true); }},
            {"fifo", [&] { manager.fetchFifoSettingChanged(); }},
            {"prepare", [&] { manager.prepare(); }},
            {"start", [&] { manager.start(); }},
            {"stop", [&] { manager.stop(); }},
            {"abort", [&] { manager.abort(); }}};
        ops.at(op)();
    }

    SimulatedEngine engine;
    Events events;
    RecordingPart processor{"processor", events, engine};
    RecordingPart fetcher{"fetcher", events, engine};
    RecordingProvider provider{events};
    StateManager manager;
};

} // namespace

TEST_F(StateManagerTest, ANewEngineRefusesPrepareAndStartBeforeTellingAnyone) {
    qvtest::expectEngineError([&] { manager.prepare(); }, qvmrecacq::kErrorAcquisitionUnconfigured,
                              kStateSource, "acquisition must be configured");
    qvtest::expectEngineError([&] { manager.start(); }, qvmrecacq::kErrorInitiateNotCalled, kStateSource,
                              "acquisition is not prepared for initiate");
    // Both refusals must come before the listeners hear anything. The SimulatedEngine constructor
    // clears the module's log, so an empty request list speaks for these two calls alone.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(engine.requests().empty());
}

TEST_F(StateManagerTest, CheckKindsNameWhatIsMissing) {
    // commitPortion0 alone configures the engine, which gives state 1, below what check 3 asks
    // for. Kind 4 lies outside the known checks and is reported as an invalid parameter, not as a
    // state error.
    manager.commitPortion0(true);
    qvtest::expectEngineError([&] { manager.checkState(3); }, qvmrecacq::kErrorInitiateNotCalled,
                              kStateSource, "acquisition is not initiated");
    qvtest::expectEngineError([&] { manager.checkState(4); }, qvmrecacq::kErrorInvalidParameter,
                              kStateSource, "illegal acquisitionState value");
    EXPECT_NO_THROW(manager.checkState(0));
}

TEST_F(StateManagerTest, TransitionsMoveTheStateOnlyAsTheirRulesSay) {
    // From state 0, c0 is enough for state 1, while c1 and c2 are needed together, in either
    // order. prepare leads to 2 and start to 3; a later c0, c1 or c2 takes the engine back to 1,
    // so it must be prepared again. stop leads to 0 and forgets earlier portions: after c0, stop,
    // c1 the state is still 0 until c2 follows.
    const struct {
        std::vector<std::string> ops;
        std::uint32_t state;
    } cases[] = {
        {{"c1"}, 0},
        {{"c1", "c2"}, 1},
        {{"c2", "c1"}, 1},
        {{"c0"}, 1},
        {{"c0", "prepare"}, 2},
        {{"c0", "prepare", "start"}, 3},
        {{"c0", "prepare", "start", "start"}, 3},
        {{"c0", "prepare", "start", "c2"}, 1},
        {{"c0", "prepare", "start", "c1"}, 1},
        {{"c0", "prepare", "c0"}, 1},
        {{"stop"}, 0},
        {{"c0", "stop"}, 0},
        {{"c0", "prepare", "stop"}, 0},
        {{"c0", "prepare", "start", "stop"}, 0},
        {{"c0", "stop", "c1"}, 0},
        {{"c0", "stop", "c1", "c2"}, 1},
    };
    // These run one after another in each state the cases reach, so they are covered in states 0
    // to 3, including abort while nothing is running.
    const std::vector<std::string> neutral = {"c3", "init", "c4", "c5", "fifo", "abort"};
    for (const auto& c : cases) {
        // A fresh manager per case, because the state and a half-finished c1 or c2 would otherwise
        // carry over into the next row.
        manager = StateManager({engine.commands.get(), &processor, &fetcher}, &provider,
                               {&processor, &fetcher}, &provider, {&processor, &fetcher});
        std::string trace;
        for (const std::string& op : c.ops) {
            trace += op + " ";
            run(op);
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(state(), c.state);
        for (const std::string& op : neutral) {
            run(op);
            EXPECT_EQ(state(), c.state) << "after " << op;
        }
    }
}

TEST_F(StateManagerTest, EachTransitionSendsItsCommandFirstAndCommitsRefreshBeforeTelling) {
    const Events refresh = {"provider.settings",     "processor.settings 7", "fetcher.settings 7",
                            "provider.traits false", "processor.traits 16",  "fetcher.traits 16"};
    // The rows run in sequence on one manager, so their order matters: prepare needs the commits
    // before it, start needs prepare, and stop comes last because it takes the state back to 0.
    const struct {
        const char* op;
        const char* told;
        const char* request; ///< null: nothing reaches the module
        bool refreshes;
    } cases[] = {
        {"c0", "commitPortion0", "command20", true},
        {"c1", "commitPortion1", "command21", true},
        {"c2", "commitPortion2", "command22", true},
        {"c3", "commitPortion3", "command23", true},
        {"init", "commitInitialize", "command24", true},
        {"c4", "commitPortion4", "command25", true},
        {"c5", "commitPortion5", "command26", true},
        {"fifo", "fetchFifoSettingChanged", nullptr, false},
        {"prepare", "prepare", nullptr, false},
        {"start", "start", "command27", false},
        {"abort", "abort", "command29", false},
        {"stop", "stop", "command28", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Emptying both logs makes the request count start at 0 for this row, so "after 1" in the
        // processor's entry means this row's command was sent first.
        events.clear();
        engine.clearLog();
        run(c.op);
        Events expected = c.refreshes ? refresh : Events{};
        const std::string after = c.request != nullptr ? " after 1" : " after 0";
        expected.push_back(std::string("processor.") + c.told + after);
        expected.push_back(std::string("fetcher.") + c.told + after);
        EXPECT_EQ(events, expected);
        EXPECT_EQ(engine.requests(), c.request != nullptr ? Events{c.request} : Events{});
    }
    // requests() gives names without arguments, so the flag is looked up in the input bytes of the
    // commitPortion5 request, which run sends with true.
    std::uint8_t in[8] = {};
    qvsim_lastRequestInput(engine.module.resource(), 0xC0200126, in, sizeof in);
    EXPECT_EQ(in[4], 1) << "the commit flag reaches the module";
}

TEST_F(StateManagerTest, AFailingListenerEndsTheTransitionWithoutChangingTheState) {
    // The injected status stays in force for this request, so the rest of the test avoids
    // commitPortion0 and configures the engine through portions 1 and 2.
    engine.failRequest(0xC0200120, -52005);
    const auto [code, json] = testing_payload::catchStatus([&] { manager.commitPortion0(true); });
    EXPECT_EQ(code, -52005) << "the driver's status";
    EXPECT_EQ(testing_payload::Payload(json.c_str()).member("file"),
              "qvgarnelk_codegen/tInterfaceProxy_garnel");
    // The settings and traits refresh precedes the command, so events need not be empty; what must
    // be missing is any entry for the transition itself.
    for (const std::string& e : events) {
        EXPECT_EQ(e.find("commitPortion0"), std::string::npos) << e;
    }
    EXPECT_EQ(state(), 0u);

    // A later listener failing: the earlier ones were told, the state stays.
    manager.commitPortion1(true);
    // The fetcher is last in the list, so the module and the processor have already accepted
    // portion 2 when it throws. Repeating portion 2 alone then reaches state 1: the failed attempt
    // did not count, while portion 1 stayed on record.
    fetcher.failNext = true;
    EXPECT_THROW(manager.commitPortion2(true), std::runtime_error);
    EXPECT_EQ(state(), 0u);
    manager.commitPortion2(true);
    EXPECT_EQ(state(), 1u);
    manager.prepare();
    manager.start();
    // A successful portion 2 would take state 3 back to 1, so the 3 found afterwards shows that a
    // failed transition leaves the state as it was.
    engine.failRequest(0xC0200122, -52005);
    EXPECT_THROW(manager.commitPortion2(true), qverr::Exception);
    EXPECT_EQ(state(), 3u);
}
