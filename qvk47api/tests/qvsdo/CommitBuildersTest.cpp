/*
 * Runs commit rules against hand-written input nodes and checks what comes out. A test writes its
 * inputs with put, builds the rule on a root dependency and only then resolves that root, which
 * makes the rule read its nodes and act. Four tests compare the text of the calls recorded by the
 * device with the single call they expect, so a missing, repeated or additional call fails as
 * well. The holdoff test has no device and reads the result back from a bound attribute.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/RecordingDevice.h"
#include "midt/GraphTestSupport.h"
#include "qvsdo/CommitBuilders.h"
#include "qvsdo/expert/ExpertNodes.h"

using graph_test::BoundAttribute;
using testing_family::RecordingDevice;

namespace {

// T is deduced from both arguments and the two must agree, so a literal has to carry the exact
// type of its node: 1u for a uint32_t node, int64_t{2000} for an int64_t one. A plain 2000 there
// would not compile.
template <class T> void put(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
}

} // namespace

// The device gets the record length as pre plus post (100 + 900 = 1000), followed by pre alone.
// The beyondMemory flag arrives inverted: false gives 1 and true gives 0. Mask 0b101 is passed on
// as 5, while an empty mask becomes 1.
TEST(RecordsCommit, PassesRecordGeometryMaskAndMemoryLimit) {
    struct Case {
        uint64_t records, pre, post;
        bool beyondMemory;
        unsigned long mask;
        uint64_t padding;
        std::string expected;
    } cases[] = {
        {10, 100, 900, false, 0b101, 0, "commitRecords(10, 1000, 100, 1, 5, 0)"},
        {1, 0, 16, true, 0, 32, "commitRecords(1, 16, 0, 0, 1, 32)"}, // empty mask: channel 0
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        midt::Dependency root{"Commit Root Node"};
        midt::IntermediateNode<uint64_t> records{"Number of records"}, pre{"pre"}, post{"post"},
            padding{"pad"};
        midt::IntermediateNode<bool> beyond{"1150068"};
        midt::IntermediateNode<qvsdo::ChannelSet> mask{"mask"};
        put(records, c.records);
        put(pre, c.pre);
        put(post, c.post);
        put(beyond, c.beyondMemory);
        put(mask, qvsdo::ChannelSet(c.mask));
        put(padding, c.padding);
        // The rule holds a pointer to the device and is built on nodes declared before it, so it
        // is destroyed ahead of them at the end of the iteration.
        qvsdo::RecordsCommitBuilder rule{root, &device, records, pre, post, beyond, mask, padding};
        root.resolve();
        EXPECT_EQ(device.calls, std::vector<std::string>{c.expected});
    }
}

// Levels of 1 and -1 reach the device as words of magnitude 4294967295 with opposite signs, and 0
// stays 0. The sixth argument is the condition code. For an edge trigger it follows the slope: 1
// when unset, 0 for Negative, and an unlisted 3 goes through as 3. For a window trigger, sent as
// type 1003, it follows the window mode: 0 when unset or Entering, 1 for Leaving, 3 for the
// unlisted mode 2. A slope of 3 leaves the window code at 0.
TEST(ReferenceTriggerCommit, LevelWordsAndConditionCodes) {
    using qvsdo::TriggerSlope;
    using qvsdo::TriggerType;
    using qvsdo::TriggerWindowMode;
    struct Case {
        TriggerType type;
        boost::optional<TriggerSlope> slope;
        boost::optional<TriggerWindowMode> window;
        int32_t low, high;
        std::string expected;
    } cases[] = {
        {TriggerType::Edge, boost::none, boost::none, 1, -1,
         "commitReferenceTrigger(1, 1, -4294967295, 4294967295, 1, 1, 2, 250, 40, 3)"},
        {TriggerType::Edge, TriggerSlope::Negative, boost::none, 0, 0,
         "commitReferenceTrigger(1, 1, 0, 0, 1, 0, 2, 250, 40, 3)"},
        {TriggerType::Edge, TriggerSlope(3), boost::none, 0, 0,
         "commitReferenceTrigger(1, 1, 0, 0, 1, 3, 2, 250, 40, 3)"},
        {TriggerType::Window, TriggerSlope(3), boost::none, 0, 0,
         "commitReferenceTrigger(1, 1003, 0, 0, 1, 0, 2, 250, 40, 3)"},
        {TriggerType::Window, TriggerSlope::Positive, TriggerWindowMode::Entering, 0, 0,
         "commitReferenceTrigger(1, 1003, 0, 0, 1, 0, 2, 250, 40, 3)"},
        {TriggerType::Window, TriggerSlope::Negative, TriggerWindowMode::Leaving, 0, 0,
         "commitReferenceTrigger(1, 1003, 0, 0, 1, 1, 2, 250, 40, 3)"},
        {TriggerType::Window, TriggerSlope::Negative, TriggerWindowMode(2), 0, 0,
         "commitReferenceTrigger(1, 1003, 0, 0, 1, 3, 2, 250, 40, 3)"},
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        midt::Dependency root{"Commit Root Node"};
        qvsdo::TriggerNodes nodes;
        put(nodes.triggerType, c.type);
        // An unset slope is still written, as boost::none, so the node holds a value in every
        // case.
        put(nodes.triggerSlope, c.slope);
        put(nodes.windowMode, c.window);
        put(nodes.triggerLowLevel, c.low);
        put(nodes.triggerHighLevel, c.high);
        put(nodes.highResolutionTrigger, true);
        put(nodes.analogTriggerChannel, 1u);
        put(nodes.autoTrigger, qvsdo::TriggerModifier::AutoTrigger);
        put(nodes.autoTriggerLongWait, 250u);
        put(nodes.autoTriggerShortWait, 40u);
        put(nodes.triggerCoupling, qvsdo::TriggerCoupling::HfReject);
        qvsdo::ReferenceTriggerCommitBuilder rule{root, &device, nodes};
        root.resolve();
        EXPECT_EQ(device.calls, std::vector<std::string>{c.expected});
    }
}

TEST(SynxTriggerCommit, PassesTheFourFlagsInOrder) {
    RecordingDevice device;
    midt::Dependency root{"Commit Root Node"};
    midt::IntermediateNode<bool> a{"a"}, b{"b"}, c{"c"}, d{"d"};
    put(a, true);
    put(b, false);
    put(c, false);
    put(d, true);
    qvsdo::SynxTriggerCommitBuilder rule{root, &device, a, b, c, d};
    root.resolve();
    EXPECT_EQ(device.calls, std::vector<std::string>{"commitSynxTrigger(1, 0, 0, 1)"});
}

// The rule takes noise before memory, but the device call has memory second and noise last. The
// memory size must also be readable from the device afterwards.
TEST(SimulationCommit, HandsResolutionMemoryAndNoiseToTheDevice) {
    RecordingDevice device;
    midt::Dependency root{"Verify Root Node"};
    midt::IntermediateNode<int32_t> resolution{"1150102"};
    midt::IntermediateNode<double> noise{"1100124"};
    midt::IntermediateNode<int64_t> memory{"1100143"};
    put(resolution, 14);
    put(noise, 0.04);
    put(memory, int64_t{2000});
    qvsdo::SimulationBuilder rule{root, &device, resolution, noise, memory};
    root.resolve();
    EXPECT_EQ(device.calls, std::vector<std::string>{"commitSimulation(14, 2000, 0.04)"});
    EXPECT_EQ(device.getMemorySize(), 2000u);
}

// Record time is the samples over the rate plus the ready and dead cycles over the fpga rate. In
// the first case 2000 / 1e9 + (20 + 10) / 2.5e8 = 2e-6 + 0.12e-6 = 2.12e-6, which beats the
// holdoff of 1e-6. In the third, pre is 0 and gets no extra samples: 1008 / 1e9 + 0.12e-6 =
// 1.128e-6, where padding both sides would give 1.136e-6.
TEST(SynxHoldoff, TakesTheLongerOfRecordTimeAndTriggerHoldoff) {
    struct Case {
        double holdoff;
        uint64_t pre, post;
        uint32_t interleave;
        int32_t samplesPerCycle;
        double expected;
    } cases[] = {
        {1e-6, 1000, 1000, 0, 4, 2.12e-6},    // no interleave factor: nothing extra
        {1e-5, 1000, 1000, 0, 4, 1e-5},       // the trigger holdoff is longer
        {1e-6, 0, 1000, 1, 4, 1.128e-6},      // extra 2*4/1 added to the posttrigger only
        {1e-6, 1000, 1000, 2, 4, 2.128e-6},   // extra 2*4/2 added to both
        {2.12e-6, 1000, 1000, 0, 4, 2.12e-6}, // a tie keeps the trigger holdoff
    };
    for (const Case& c : cases) {
        auto registry = graph_test::makeRegistry();
        midt::Dependency root{"Verify Root Node"};
        midt::IntermediateNode<double> rate{"1250010"}, fpga{"fpga"}, trigger{"1250016"};
        midt::IntermediateNode<uint64_t> pre{"pre"}, post{"post"};
        midt::IntermediateNode<uint32_t> ready{"ready"}, dead{"dead"}, interleave{"interleave"};
        midt::IntermediateNode<int32_t> perCycle{"perCycle"};
        BoundAttribute<double> target{registry, 8639, nullptr, 0.0};
        put(rate, 1e9);
        put(fpga, 2.5e8);
        put(trigger, c.holdoff);
        put(pre, c.pre);
        put(post, c.post);
        put(ready, 20u);
        put(dead, 10u);
        put(interleave, c.interleave);
        put(perCycle, c.samplesPerCycle);
        qvsdo::SynxRefToRefHoldoffBuilder rule{root,  rate, fpga,   trigger, pre,      post,
                                               ready, dead, target, 2,       perCycle, interleave};
        root.resolve();
        // The tolerance absorbs floating-point rounding, yet it is far below one sample period of
        // 1e-9, so a result that is off by a single sample still fails.
        EXPECT_NEAR(target.wrapper().readCoerced(), c.expected, 1e-15)
            << c.pre << " " << c.interleave;
    }
}
