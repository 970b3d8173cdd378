/*
 * Builds small rule graphs through the factories and checks values, hardware calls, errors and
 * edges after a resolve. A test makes input and output nodes, creates a builder under a root node,
 * resolves the root and reads the output node. The builders come back as raw pointers that the
 * test must own, and they have to be destroyed before the nodes they are linked to, so they are
 * declared last. Later tests check that a failed construction leaves no edges and that each
 * builder family shows up by name in the serialized graph.
 */
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

#include <memory>
#include <string>
#include <vector>

#include "../helpers/FakeHardwareInterface.h"
#include "GraphTestSupport.h"
#include "dsi/builders/VectorChoiceBuilder.h"
#include "midt/Serializer.h"
#include "midt/builders/DefaultEnforcer.h"
#include "midt/builders/FunctionBuilders.h"
#include "qvsdo/BooleanMuxBuilder.h"
#include "qvsdo/ChannelBuilders.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/builders/BuilderAdapter.h"
#include "qvsdo/builders/FetchBuilders.h"
#include "qvsdo/builders/MuxBuilder.h"

namespace {

using boost::placeholders::_1;
using boost::placeholders::_2;
using graph_test::BoundAttribute;
using graph_test::flagged;
using qvsdo::ClockingTerminal;

using graph_test::Builders;

// The write goes through the node's writer and not through a rule, so the mark is added by hand;
// it is what makes the rules that read the node run on the next resolve.
template <class T> void store(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.getDependency()->markResolveRequired();
}
// Accepts any node that offers a reader for T, so constant and intermediate nodes can be read
// alike.
template <class T> T value(midt::CoercedReaderRecruiterInterface<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}

// Sends one input through F in a graph of its own and returns the output. Out appears only in the
// function type and the result, where it can't be deduced, so callers name both types; in exchange
// a plain function, a functor or a bind expression converts to the builder's function type.
template <class In, class Out>
Out through(typename midt::UnaryFunctionBuilder<In, Out>::Function f, const In& input) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<In> in("in", input);
    midt::IntermediateNode<Out> out("out");
    // The factory hands over ownership. Declared after the nodes, the builder is destroyed before
    // them and can still remove its edges.
    std::unique_ptr<midt::BuilderBase> b(
        midt::UnaryFunctionBuilder<In, Out>::create(root, std::move(f), in, out));
    root.resolve();
    return value(out);
}

// Uses the overload without a function, which passes the input on unchanged and therefore needs
// the same type on both sides.
template <class T> T identity(const T& input) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<T> in("in", input);
    midt::IntermediateNode<T> out("out");
    std::unique_ptr<midt::BuilderBase> b(midt::UnaryFunctionBuilder<T, T>::create(root, in, out));
    root.resolve();
    return value(out);
}

// Input and output types differ on purpose, so the test covers a builder that doesn't simply map a
// type to itself.
int toDoubleWidth(unsigned int x) {
    return static_cast<int>(x * 2);
}
std::string qualify(const std::string& device, std::string terminal) {
    return "/" + device + "/" + terminal;
}

TEST(BuilderFactories, UnaryFunctionInstances) {
    EXPECT_EQ(identity(2.5), 2.5);
    EXPECT_EQ(identity(true), true);
    // The largest 64-bit value; a detour through double would round it and a signed type would
    // turn it into -1.
    EXPECT_EQ(identity(18446744073709551615ul), 18446744073709551615ul);
    EXPECT_EQ(identity(-5l), -5l);
    EXPECT_EQ(identity(-7), -7);

    using Negate = midt::internal::NotEqualTo<bool>;
    // The functor asks whether the input differs from the stored value. Stored true therefore
    // inverts: true gives false, and false gives true.
    EXPECT_FALSE((through<bool, bool>(Negate{true}, true)));
    EXPECT_TRUE((through<bool, bool>(Negate{true}, false)));
    EXPECT_TRUE((through<bool, bool>(Negate{false}, true))); // differs from false: a copy

    using IsNone = midt::internal::EqualTo<ClockingTerminal>;
    using IsSome = midt::internal::NotEqualTo<ClockingTerminal>;
    EXPECT_TRUE((through<ClockingTerminal, bool>(IsNone{ClockingTerminal::NoSource},
                                                 ClockingTerminal::NoSource)));
    EXPECT_FALSE((through<ClockingTerminal, bool>(IsNone{ClockingTerminal::NoSource},
                                                  ClockingTerminal::ClkIn)));
    EXPECT_TRUE((through<ClockingTerminal, bool>(IsSome{ClockingTerminal::NoSource},
                                                 ClockingTerminal::PxiClk)));

    EXPECT_EQ((through<unsigned int, int>(&toDoubleWidth, 21u)), 42);
    // bind keeps "Dev1" as the first argument and fills the second with the node's value, so
    // \"PFI0\" ends up behind the device name.
    EXPECT_EQ((through<std::string, std::string>(boost::bind(&qualify, "Dev1", _1), "PFI0")),
              "/Dev1/PFI0");
}

TEST(BuilderFactories, DmaTimeOutFromFifoDepth) {
    // The rows fit depth / 1000 rounded down, with a lower limit of 10000: 10000999 still gives
    // 10000, 10001000 is the first to give 10001, and the largest unsigned value gives 4294967,
    // which fits an int.
    const std::pair<unsigned int, int> table[] = {
        {0, 10000}, {10000999, 10000}, {10001000, 10001}, {10001999, 10001}, {4294967295u, 4294967},
    };
    // Each row is checked by a direct call and again through a builder, which separates an error
    // in the calculation from one in the wiring.
    for (const auto& [depth, ms] : table) {
        EXPECT_EQ(qvsdo::dmaTimeoutFromFifoDepth(depth), ms) << depth;
        EXPECT_EQ((through<unsigned int, int>(&qvsdo::dmaTimeoutFromFifoDepth, depth)), ms);
    }
}

TEST(BuilderFactories, NullFunctionPointerGivesAnEmptyFunction) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<unsigned int> in("in", 3);
    midt::IntermediateNode<int> out("out");
    // A recognisable value, so that the check at the end can tell an untouched output from one
    // overwritten with a default.
    store(out, 11);
    // The typed null pointer converts to an empty boost::function. Creating the builder therefore
    // succeeds, and the failure appears only when the root is resolved.
    int (*none)(unsigned int) = nullptr;
    std::unique_ptr<midt::BuilderBase> b(
        midt::UnaryFunctionBuilder<unsigned int, int>::create(root, none, in, out));
    try {
        root.resolve();
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    EXPECT_EQ(value(out), 11);
    // A rule that threw keeps its flag, so a later resolve tries it again.
    EXPECT_TRUE(flagged(*b));
}

qvsdo::Interval around(double range, double offset) {
    return {offset - range / 2, offset + range / 2};
}

TEST(BuilderFactories, BinaryFunctionPassesInputsInOrder) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<double> range("VerticalRangeSetting", 2.0);
    midt::ConstNode<double> offset("VerticalOffsetSetting", 0.5);
    midt::IntermediateNode<qvsdo::Interval> out("Nominal Range Inode");
    std::unique_ptr<midt::BuilderBase> b(
        midt::BinaryFunctionBuilder<double, double, qvsdo::Interval>::create(root, &around, range,
                                                                             offset, out));
    root.resolve();
    EXPECT_EQ(value(out).lower, -0.5);
    EXPECT_EQ(value(out).upper, 1.5);
}

class RecordingHardware : public testing_hardware::FakeHardwareInterface {
public:
    // The throw comes before the push, so a failed commit leaves no entry and the list shows
    // successful calls only.
    void commitDecimationFactor(uint16_t factor) override {
        if (failWith)
            throw std::runtime_error("device failed");
        decimation.push_back(factor);
    }
    void commitTriggerHoldoffs(uint64_t a, uint64_t b) override { holdoffs.push_back({a, b}); }
    std::vector<uint16_t> decimation;
    std::vector<std::pair<uint64_t, uint64_t>> holdoffs;
};

TEST(BuilderFactories, UnaryActionCallsTheHardwareOnlyWhenItsInputChanged) {
    RecordingHardware hw;
    midt::Dependency commit("Commit Root Node");
    midt::IntermediateNode<int> factor("Decimation Factor");
    // One more than 65536, to show the narrowing: commitDecimationFactor takes a uint16_t, so
    // 65537 arrives as 1.
    store(factor, 65537);
    // The hardware is bound by address, so the calls are recorded in this object and not in a
    // copy; it has to outlive the builder.
    std::unique_ptr<midt::BuilderBase> b(midt::UnaryActionBuilder<int>::create(
        commit, factor, boost::bind(&qvsdo::HardwareInterface::commitDecimationFactor, &hw, _1)));
    commit.resolve();
    EXPECT_EQ(hw.decimation, std::vector<uint16_t>{1}); // the low 16 bits
    // Nothing was stored since the last resolve, so the rule is not flagged and the device is not
    // called a second time.
    commit.resolve();
    EXPECT_EQ(hw.decimation.size(), 1u);

    store(factor, 4);
    hw.failWith = 1;
    EXPECT_THROW(commit.resolve(), std::runtime_error);
    hw.failWith = 0;
    // No new store is needed, because the failed rule stayed flagged. The list then gains 4
    // exactly once.
    commit.resolve(); // retried
    EXPECT_EQ(hw.decimation, (std::vector<uint16_t>{1, 4}));
}

TEST(BuilderFactories, BinaryActionGetsBothInputs) {
    RecordingHardware hw;
    midt::Dependency commit("Commit Root Node");
    // The two values differ so that swapped arguments would show up in the recorded pair.
    midt::ConstNode<unsigned long> startToRef("Start-to-reference Holdoff (clocks)", 7);
    midt::ConstNode<unsigned long> refToRef("Reference-to-reference Holdoff (clocks)", 9);
    std::unique_ptr<midt::BuilderBase> b(
        midt::BinaryActionBuilder<unsigned long, unsigned long>::create(
            commit, startToRef, refToRef,
            boost::bind(&qvsdo::HardwareInterface::commitTriggerHoldoffs, &hw, _1, _2)));
    commit.resolve();
    ASSERT_EQ(hw.holdoffs.size(), 1u);
    EXPECT_EQ(hw.holdoffs[0], (std::pair<uint64_t, uint64_t>{7, 9}));
}

TEST(BuilderFactories, DefaultEnforcerFactoryInstances) {
    auto registry = graph_test::makeRegistry();
    midt::Dependency fetch("Fetch Root Node");
    BoundAttribute<qvsdo::FetchRecordMode> mode(registry, 1150272, "",
                                                qvsdo::FetchRecordMode::Default);
    BoundAttribute<std::string> term(registry, 1150129, "", "VAL_NO_SOURCE");
    // Declared after the attributes, so the builders it owns go first. Its call operator takes a
    // raw pointer and gives the same pointer back, which lets the test ask the builder for its
    // name.
    Builders own;
    own(midt::DefaultEnforcerBuilder<qvsdo::FetchRecordMode>::create(fetch, mode,
                                                                     qverr::kErrorInvalidValue));
    auto* text = own(
        midt::DefaultEnforcerBuilder<std::string>::create(fetch, term, qverr::kErrorInvalidValue));
    EXPECT_EQ(text->getName(), "DefaultEnforcerBuilder");
    // Differs from the default only in upper and lower case. The resolve below must not throw, so
    // the string check has to ignore case.
    term.wrapper().setValue("val_no_source");
    fetch.resolve();

    // The cast makes a value that is not the default. The second resolve has to refuse it.
    mode.wrapper().setValue(static_cast<qvsdo::FetchRecordMode>(1));
    try {
        fetch.resolve();
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), qverr::kErrorInvalidValue);
        // The refused value is reported as a number, together with the attribute's id as its enum
        // type, so both must match the attribute bound above.
        EXPECT_NE(std::string(e.what()).find("\"value\":1,\"value_type\":{\"type\":\"enum\",\"id\":"
                                             "1150272,\"value_type\":\"int32_t\"}"),
                  std::string::npos)
            << e.what();
    }
}

// Each builder here links itself to the root and to some inputs before it reaches the broken node.
// When the construction throws, there is no builder left to destroy, so the edges made so far must
// be undone on the way out.
TEST(BuilderFactories, FailingFactoryLeavesNoEdgeBehind) {
    midt::Dependency root("Verify Root Node");
    midt::ConstNode<int> a("a", 1);
    midt::ConstNode<int> b("b", 2);
    midt::ConstNode<unsigned int> selector("selector", 0);
    midt::IntermediateNode<int> out("out");
    // Throws std::bad_alloc when an accessor is built on it; placed as the output or as the last
    // input, it makes the construction fail late.
    graph_test::UnrecruitableNode<int> broken;
    auto add = [](int x, int y) { return x + y; };
    EXPECT_THROW((midt::BinaryFunctionBuilder<int, int, int>::create(root, add, a, b, broken)),
                 std::bad_alloc);
    EXPECT_THROW((midt::UnaryFunctionBuilder<int, int>::create(root, a, broken)), std::bad_alloc);
    // The third input's reader fails after the selector, the writer and two readers.
    EXPECT_THROW((qvsdo::MuxBuilder<int>(root, selector, {&a, &b, &broken}, out)), std::bad_alloc);
    // The nodes are shared by all three attempts, so checking once at the end covers an edge left
    // by any of them.
    EXPECT_TRUE(root.getDependencies().empty());
    EXPECT_TRUE(graph_test::hasNoEdges(a));
    EXPECT_TRUE(graph_test::hasNoEdges(b));
    EXPECT_TRUE(graph_test::hasNoEdges(selector));
    EXPECT_TRUE(graph_test::hasNoEdges(out));
    EXPECT_TRUE(graph_test::hasNoEdges(broken));
}

// Does nothing on purpose: the adapter's name depends on the number of readers, so only the three
// parameters count.
void check3(midt::CoercedReaderAccessor<int>&, midt::CoercedReaderAccessor<int>&,
            midt::CoercedReaderAccessor<int>&) {}

TEST(BuilderFactories, FamilyNamesAppearInTheGraphText) {
    auto registry = graph_test::makeRegistry();
    midt::Dependency root("Verify Root Node");
    BoundAttribute<double> impedance(registry, 1250103, "0", 50.0);
    midt::ConstNode<bool> flag("flag", true);
    midt::ConstNode<int> i("i", 1);
    midt::ConstNode<unsigned int> u("u", 0);
    midt::ConstNode<std::string> s("s", "0");
    // The value lists hold the matching inputs 50.0 and, below, \"0\", so that the choice builders
    // accept them and the resolve goes through.
    midt::ConstNode<std::vector<double>> doubles("Allowed Impedances", {50.0});
    midt::ConstNode<std::vector<std::string>> texts("Allowed Trigger Sources", {"0"});
    midt::IntermediateNode<int> oi("oi");
    midt::IntermediateNode<double> od("od");
    midt::IntermediateNode<std::string> os("os");
    midt::IntermediateNode<unsigned int> ou("ou");
    midt::IntermediateNode<qvsdo::ChannelSet> mask("mask");
    Builders own;
    own(qvsdo::createBuilderAdapter(root, &check3, i, i, i));
    own(midt::UnaryFunctionBuilder<int, int>::create(root, i, oi));
    own(midt::BinaryFunctionBuilder<int, int, int>::create(
        root, [](int a, int) { return a; }, i, i, oi));
    own(midt::UnaryActionBuilder<int>::create(root, i, [](int) {}));
    own(midt::BinaryActionBuilder<int, int>::create(root, i, i, [](int, int) {}));
    own(midt::DefaultEnforcerBuilder<double>::create(root, impedance, qverr::kErrorInvalidValue));
    // The selector is 0 and there is one input, so the index stays in range.
    own(new qvsdo::MuxBuilder<int>(root, u, {&i}, oi));
    own(new qvsdo::BooleanMuxBuilder<int>(root, flag, i, i, oi));
    own(new qvsdo::EnabledChannelMask(root, {&flag}, mask));
    own(new qvsdo::NumberOfEnabledChannels(root, {&flag}, ou));
    own(new dsi::VectorChoiceBuilder<double>(root, impedance, doubles, od));
    own(new dsi::NonAttributeVectorChoiceBuilder<std::string>(root, s, texts, os));
    // Runs every builder once before the graph is written out, so a family that can't resolve with
    // these inputs fails here and not in the text comparison.
    root.resolve();

    midt::Serializer serializer;
    root.accept(serializer);
    const std::string dot = serializer.getGraph();
    for (const char* name :
         {"BuilderAdapter3", "Unary Function Builder", "Binary Function Builder",
          "Unary Action Builder", "Binary Action Builder", "DefaultEnforcerBuilder", "MuxBuilder",
          "Boolean Mux Builder", "mask builder", "Number of enabled channels",
          "VectorChoiceBuilder", "NonAttributeVectorChoiceBuilder"}) {
        // The name is searched with its quotes, since a bare \"VectorChoiceBuilder\" would also be
        // found inside \"NonAttributeVectorChoiceBuilder\" and hide a missing node.
        EXPECT_NE(dot.find("   \"" + std::string(name) + "\" [shape=box,];\n"), std::string::npos)
            << name;
        // The edge is drawn from the root to the rule it depends on, so this also proves that the
        // builder was attached to the root that was passed in.
        EXPECT_NE(
            dot.find("   \"Verify Root Node\"->\"" + std::string(name) + "\" [color=\"green\"];\n"),
            std::string::npos)
            << name;
    }
}

} // namespace
