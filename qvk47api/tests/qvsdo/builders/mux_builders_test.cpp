/*
 * Exercises builders that copy one of several input nodes to an output node, and two builders that
 * reduce a list of per-channel flags to a bitmask and a count. A test creates its nodes and
 * builder under a root dependency, calls root.resolve(), and reads the result back through
 * value(). Between resolves it changes a node with store(), which also marks that node, so the
 * next resolve has a reason to run the builder again. Builders are declared after the nodes they
 * refer to, so they are destroyed before them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../midt/GraphTestSupport.h"
#include "RuleTestSupport.h"
#include "qvsdo/BooleanMuxBuilder.h"
#include "qvsdo/ChannelBuilders.h"
#include "qvsdo/builders/BuilderAdapter.h"
#include "qvsdo/builders/MuxBuilder.h"

namespace {

using graph_test::CountingSource;
using graph_test::flagged;

// The value is written straight into the node instead of by a builder, so the dependency is marked
// by hand; without the mark a later root.resolve() could regard the node as unchanged.
template <class T> void store(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.getDependency()->markResolveRequired();
}
template <class T> T value(midt::CoercedReaderRecruiterInterface<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}

TEST(MuxBuilder, CopiesTheSelectedInput) {
    midt::Dependency root("Verify Root Node");
    midt::IntermediateNode<unsigned int> selector("Analog trigger channel");
    midt::ConstNode<qvsdo::Interval> ch0("ch0", {-1, 1});
    midt::ConstNode<qvsdo::Interval> ch1("ch1", {-5, 5});
    midt::IntermediateNode<qvsdo::Interval> out("Nominal range for the trigger channel");
    qvsdo::MuxBuilder<qvsdo::Interval> mux(root, selector, {&ch0, &ch1}, out);
    EXPECT_EQ(mux.getName(), "MuxBuilder");

    // Nothing has been stored in the selector yet, so this resolve runs with its initial 0 and
    // picks ch0, whose upper bound is 1. Storing 1 then picks ch1 with its lower bound of -5.
    root.resolve();
    EXPECT_EQ(value(out).upper, 1.0);
    store(selector, 1u);
    root.resolve();
    EXPECT_EQ(value(out).lower, -5.0);
}

// A selector that names no input is refused from the settings error catalogue (never a
// foreign exception out of verify); the output keeps its value and the mux stays flagged.
void expectSelectorRefused(const std::function<void()>& resolve) {
    const rule_test::Refusal r = rule_test::refusal(resolve);
    EXPECT_EQ(r.code, qverr::code(0xBFFA9178));
    EXPECT_EQ(r.constant, "qvmxl::kErrorSoftwareFault");
    EXPECT_EQ(r.file, "qvsdo/builders/MuxBuilder");
    EXPECT_EQ(r.translator, "mxlator_qvK47API");
    EXPECT_EQ(r.entries, rule_test::Entries{"comment:'at()' out of bounds"});
}

TEST(MuxBuilder, SelectorPastTheLastInputIsRefusedAndLeavesTheOutput) {
    midt::Dependency root("Verify Root Node");
    midt::IntermediateNode<unsigned int> selector("selector");
    midt::ConstNode<unsigned int> only("only", 14);
    midt::IntermediateNode<unsigned int> out("out");
    qvsdo::MuxBuilder<unsigned int> mux(root, selector, {&only}, out);
    root.resolve();
    EXPECT_EQ(value(out), 14u);

    // 99 differs from the 14 copied by the first resolve, so a mux that wrote the output again
    // before refusing would be noticed. With one input, index 1 is the first one out of bounds.
    store(out, 99u);
    store(selector, 1u);
    expectSelectorRefused([&] { root.resolve(); });
    EXPECT_EQ(value(out), 99u);
    EXPECT_TRUE(flagged(mux));
}

TEST(MuxBuilder, EmptyInputListLeavesTheOutputForEverySelector) {
    // A session without channels: nothing to select, nothing refused.
    midt::Dependency root("root");
    midt::IntermediateNode<unsigned int> selector("selector");
    midt::IntermediateNode<double> out("out");
    qvsdo::MuxBuilder<double> mux(root, selector, {}, out);
    // A nonzero value shows that the output is really left alone and not reset to 0.0.
    store(out, 2.5);
    // Index 0 is out of range for an empty list too, so this pins the special case: the same index
    // 1 that is refused with one input passes here.
    for (unsigned int index : {0u, 1u, 7u}) {
        store(selector, index);
        EXPECT_NO_THROW(root.resolve()) << index;
        EXPECT_EQ(value(out), 2.5) << index;
    }
}

TEST(BooleanMuxBuilder, ReadsOnlyTheChosenInput) {
    midt::Dependency root("Verify Root Node");
    midt::IntermediateNode<bool> external("External Sample Clock In Use");
    CountingSource<double> onboard("Onboard Sample Clock Rate", 1.0e9);
    CountingSource<double> timebase("1150088::Coerced", 10.0e6);
    midt::IntermediateNode<double> rate("Sample Clock Rate (Hz)");
    qvsdo::BooleanMuxBuilder<double> mux(root, external, onboard, timebase, rate);
    EXPECT_EQ(mux.getName(), "Boolean Mux Builder");

    root.resolve();
    EXPECT_EQ(value(rate), 1.0e9);
    EXPECT_EQ(timebase.reads(), 0);
    store(external, true);
    root.resolve();
    EXPECT_EQ(value(rate), 10.0e6);
    // Still 1 after two resolves: the first read the onboard rate, the second switched to the
    // timebase without touching it.
    EXPECT_EQ(onboard.reads(), 1);
}

// Kept at namespace scope because produce is passed as a plain function pointer and cannot capture
// state. The test sets it before each resolve, so a repeated run does not depend on the value left
// behind.
bool failProducer = true;
void produce(midt::CoercedReaderAccessor<int>& in, midt::CoercedWriterAccessor<int>& out) {
    if (failProducer)
        throw std::runtime_error("producer failed");
    out.write(in.read());
}

TEST(BooleanMuxBuilder, FailingUnselectedInputStillFailsTheMux) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<bool> selector("selector", false);
    midt::ConstNode<int> internal("Internal Decimation Factor", 4);
    midt::ConstNode<int> raw("raw", 2);
    midt::IntermediateNode<int> divisor("1150089::Coerced");
    midt::IntermediateNode<int> out("Decimation Factor");
    // The adapter is handed over as a raw pointer and owned here. It fills divisor from raw, which
    // makes the unselected mux input depend on a step that can fail.
    std::unique_ptr<midt::BuilderBase> producer(
        qvsdo::createBuilderAdapter(root, &produce, raw, divisor));
    qvsdo::BooleanMuxBuilder<int> mux(root, selector, internal, divisor, out);

    failProducer = true;
    // The selector is false and picks internal, yet the exception from the producer of divisor
    // still leaves resolve(), and out stays at its initial 0.
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_EQ(value(out), 0);
    failProducer = false;
    // The same graph recovers once the producer succeeds: out becomes 4 from internal, not the 2
    // that travels through divisor.
    root.resolve();
    EXPECT_EQ(value(out), 4);
}

TEST(ChannelAggregates, MaskAndCountOfTheFlags) {
    struct Case {
        std::vector<bool> flags;
        unsigned long mask;
        unsigned int count;
    };
    // In the first row flags 0 and 2 are set, which gives bits 0 and 2 (mask 5) and a count of 2.
    // An empty list must give 0 for both.
    const Case cases[] = {
        {{true, false, true}, 0b101, 2},
        {{}, 0, 0},
        {{false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        midt::Dependency root("Verify Root Node");
        // The sources list holds raw pointers, so the nodes live on the heap, where growth of this
        // vector does not move them, and the vector must outlive the builders below.
        std::vector<std::unique_ptr<midt::ConstNode<bool>>> flags;
        qvsdo::FlagSources sources;
        for (bool f : c.flags) {
            flags.push_back(std::make_unique<midt::ConstNode<bool>>("1250005@x::Coerced", f));
            sources.push_back(flags.back().get());
        }
        midt::IntermediateNode<qvsdo::ChannelSet> mask("Bitmask of enabled channels");
        midt::IntermediateNode<unsigned int> count("enabled channels");
        qvsdo::EnabledChannelMask maskBuilder(root, sources, mask);
        qvsdo::NumberOfEnabledChannels countBuilder(root, sources, count);
        root.resolve();
        EXPECT_EQ(value(mask).to_ulong(), c.mask);
        EXPECT_EQ(value(count), c.count);
    }
}

} // namespace
