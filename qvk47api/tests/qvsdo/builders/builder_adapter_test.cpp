/*
 * Tests the adapters that turn a free function into a node of the dependency graph. The accessor
 * types in a rule's parameters decide the edges: reading makes the adapter depend on that node,
 * and writing makes the node depend on the adapter. Resolving the root runs the flagged adapters,
 * inputs first, and one that throws stays flagged for the next resolve. The rules log calls and
 * values in variables shared by the whole file, which the fixture clears before each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../midt/GraphTestSupport.h"
#include "midt/Serializer.h"
#include "qvsdo/builders/BuilderAdapter.h"

namespace {

using graph_test::BoundAttribute;
using graph_test::flagged;
using midt::AttributeCoercedWriterAccessor;
using midt::AttributeDesiredReaderAccessor;
using midt::CoercedReaderAccessor;
using midt::CoercedWriterAccessor;

// Rules are free functions; they report what they saw through these.
std::vector<std::string> calls;
// Makes writeThenFail throw between its two writes.
bool failAfterWrite = false;
std::vector<double> seen;

void doubleIt(AttributeDesiredReaderAccessor<double>& in, CoercedWriterAccessor<double>& out) {
    calls.push_back("double");
    out.write(in.readDesired() * 2);
}
void addOne(CoercedReaderAccessor<double>& in, CoercedWriterAccessor<double>& out) {
    calls.push_back("addOne");
    out.write(in.read() + 1);
}
// The first output is written before the throw, so a failed run leaves first new and second old.
void writeThenFail(CoercedReaderAccessor<double>& in, CoercedWriterAccessor<double>& first,
                   CoercedWriterAccessor<double>& second) {
    calls.push_back("writeThenFail");
    first.write(in.read());
    if (failAfterWrite)
        throw std::runtime_error("refused");
    second.write(in.read());
}
// Has no output and serves as a pure check; exactly 5 passes.
void notAboveFive(AttributeDesiredReaderAccessor<double>& in) {
    calls.push_back("notAboveFive");
    if (in.readDesired() > 5)
        throw std::runtime_error("above five");
}
// Logs three values per run: desired, coerced before the write and coerced after it. A desired 1
// logs 1, 1, 10.
void coerceTenfold(AttributeCoercedWriterAccessor<double>& a) {
    calls.push_back("tenfold");
    seen.push_back(a.readDesired());
    seen.push_back(a.readCoerced());
    a.writeCoerced(a.readDesired() * 10);
    seen.push_back(a.readCoerced());
}
void copyCoerced(CoercedReaderAccessor<double>& in, CoercedWriterAccessor<double>& out) {
    calls.push_back("copyCoerced");
    out.write(in.read());
}
// Each output gets its own suffix, so "PFI" becomes "PFI1" to "PFI8" and two swapped outputs would
// show.
void fanOut(CoercedReaderAccessor<std::string>& in, CoercedWriterAccessor<std::string>& o1,
            CoercedWriterAccessor<std::string>& o2, CoercedWriterAccessor<std::string>& o3,
            CoercedWriterAccessor<std::string>& o4, CoercedWriterAccessor<std::string>& o5,
            CoercedWriterAccessor<std::string>& o6, CoercedWriterAccessor<std::string>& o7,
            CoercedWriterAccessor<std::string>& o8) {
    calls.push_back("fanOut");
    const std::string v = in.read();
    CoercedWriterAccessor<std::string>* outs[] = {&o1, &o2, &o3, &o4, &o5, &o6, &o7, &o8};
    for (size_t i = 0; i < 8; ++i)
        outs[i]->write(v + std::to_string(i + 1));
}

using graph_test::Builders;

class BuilderAdapterTest : public ::testing::Test {
protected:
    // The log outlives a single test, so without this the calls of one test would be counted in
    // the next.
    void SetUp() override {
        calls.clear();
        seen.clear();
        failAfterWrite = false;
    }

    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
};

TEST_F(BuilderAdapterTest, RunsOncePerInputChangeInDependencyOrder) {
    BoundAttribute<double> x(registry, 1150001, "", 1.0);
    midt::IntermediateNode<double> doubled("doubled");
    midt::IntermediateNode<double> result("result");
    // Declared after the nodes and so destroyed before them, while the adapters' edges still have
    // both ends.
    Builders own;
    // The consumer is created first; it still runs after the rule it reads from.
    own(qvsdo::createBuilderAdapter(root, &addOne, doubled, result));
    own(qvsdo::createBuilderAdapter(root, &doubleIt, x, doubled));

    root.resolve();
    EXPECT_EQ(calls, (std::vector<std::string>{"double", "addOne"}));
    // The desired 1 doubles to 2, and adding one gives 3; the later set to 4 gives 8 and then 9.
    EXPECT_EQ(result.recruitCoercedReader()->readCoerced(), 3.0);

    // Nothing changed since the last resolve, so no rule may run.
    calls.clear();
    root.resolve();
    EXPECT_TRUE(calls.empty());

    x.wrapper().setValue(4.0);
    root.resolve();
    EXPECT_EQ(calls, (std::vector<std::string>{"double", "addOne"}));
    EXPECT_EQ(result.recruitCoercedReader()->readCoerced(), 9.0);
}

TEST_F(BuilderAdapterTest, RuleThatWritesThenThrowsKeepsItsOutputAndRunsAgain) {
    BoundAttribute<double> x(registry, 1150001, "", 1.0);
    midt::IntermediateNode<double> in("in");
    midt::IntermediateNode<double> first("first");
    midt::IntermediateNode<double> second("second");
    midt::IntermediateNode<double> after("after");
    Builders own;
    own(qvsdo::createBuilderAdapter(root, &doubleIt, x, in));
    auto* failing = own(qvsdo::createBuilderAdapter(root, &writeThenFail, in, first, second));
    // Reads an output of the failing rule, so it must not run while that rule fails.
    auto* reader = own(qvsdo::createBuilderAdapter(root, &addOne, second, after));

    // x is 1, so in becomes 2. first takes that 2 before the throw, while second keeps its initial
    // 0.
    failAfterWrite = true;
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_EQ(first.recruitCoercedReader()->readCoerced(), 2.0);
    EXPECT_EQ(second.recruitCoercedReader()->readCoerced(), 0.0);
    // The flag stays on the failing rule, on the rule that reads its output and on the root;
    // without it the next resolve would skip them.
    EXPECT_TRUE(flagged(*failing));
    EXPECT_TRUE(flagged(*reader));
    EXPECT_TRUE(flagged(root));

    calls.clear();
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"writeThenFail"})); // the producer stays resolved

    // Lifts the cause without touching an input, so the kept flags alone make both rules run.
    // second becomes 2 and after becomes 3.
    failAfterWrite = false;
    calls.clear();
    root.resolve();
    EXPECT_EQ(calls, (std::vector<std::string>{"writeThenFail", "addOne"}));
    EXPECT_EQ(after.recruitCoercedReader()->readCoerced(), 3.0);
    EXPECT_FALSE(flagged(root));
}

TEST_F(BuilderAdapterTest, ValidationRuleRunsAfterEachChangeAndItsRefusalReachesTheCaller) {
    BoundAttribute<double> x(registry, 1150001, "", 1.0);
    Builders own;
    auto* check = own(qvsdo::createBuilderAdapter(root, &notAboveFive, x));
    root.resolve();
    x.wrapper().setValue(6.0);
    EXPECT_THROW(root.resolve(), std::runtime_error);
    // Refused again without a new set: if a check that threw counted as done, the bad value would
    // pass on the second resolve.
    EXPECT_THROW(root.resolve(), std::runtime_error);
    x.wrapper().setValue(5.0);
    root.resolve();
    // One run for 1, two for 6 and one for 5.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_FALSE(flagged(*check));
}

TEST_F(BuilderAdapterTest, CoercedWriterSeesDesiredAndPreviousCoercedAndRerunsOnDesiredOnly) {
    BoundAttribute<double> a(registry, 1250001, "0", 1.0);
    Builders own;
    own(qvsdo::createBuilderAdapter(root, &coerceTenfold, a));
    root.resolve();
    EXPECT_EQ(seen, (std::vector<double>{1.0, 1.0, 10.0}));

    // A coerced value written from elsewhere marks nothing.
    a.wrapper().writeCoerced(7.0);
    root.resolve();
    // The single call is the one from the first resolve. If coerced writes marked the rule, its
    // own result would flag it again after each run.
    EXPECT_EQ(calls.size(), 1u);

    a.wrapper().setValue(2.0);
    seen.clear();
    root.resolve();
    // Desired 2; the coerced value is the range's copy of the new desired value until the
    // rule writes its own.
    EXPECT_EQ(seen, (std::vector<double>{2.0, 2.0, 20.0}));
    EXPECT_EQ(a.wrapper().readCoerced(), 20.0);
}

TEST_F(BuilderAdapterTest, PlainReaderOfACoercedValueRunsAfterItsWriter) {
    BoundAttribute<double> a(registry, 1250001, "0", 3.0);
    midt::IntermediateNode<double> copy("copy");
    Builders own;
    // Created before the rule that coerces its input, yet it must copy 30 and not 3: the order
    // comes from the edges, not from creation.
    own(qvsdo::createBuilderAdapter(root, &copyCoerced, a, copy));
    own(qvsdo::createBuilderAdapter(root, &coerceTenfold, a));
    root.resolve();
    EXPECT_EQ(calls, (std::vector<std::string>{"tenfold", "copyCoerced"}));
    EXPECT_EQ(copy.recruitCoercedReader()->readCoerced(), 30.0);
}

TEST_F(BuilderAdapterTest, EachAdapterOwnsItsEdges) {
    midt::IntermediateNode<double> shared("shared");
    midt::IntermediateNode<double> out1("out1");
    midt::IntermediateNode<double> out2("out2");
    Builders own;
    // Not handed to own, since the test deletes this adapter itself further down.
    auto* first = qvsdo::createBuilderAdapter(root, &addOne, shared, out1);
    own(qvsdo::createBuilderAdapter(root, &addOne, shared, out2));
    auto* sharedNode = static_cast<midt::Dependency*>(shared.getDependency());
    EXPECT_EQ(sharedNode->getDependents().size(), 2u);
    EXPECT_EQ(root.getDependencies().size(), 2u);

    // Destroying an adapter takes away its edges to the shared input, its output and the root, and
    // leaves those of the second adapter alone.
    delete first;
    EXPECT_EQ(sharedNode->getDependents().size(), 1u);
    EXPECT_EQ(root.getDependencies().size(), 1u);
    EXPECT_TRUE(static_cast<midt::Dependency*>(out1.getDependency())->getDependencies().empty());
    EXPECT_EQ(static_cast<midt::Dependency*>(out2.getDependency())->getDependencies().size(), 1u);
}

TEST_F(BuilderAdapterTest, NineParameterAdapterWritesEightOutputsInOneCall) {
    midt::ConstNode<std::string> in("in", "PFI");
    // The nodes sit behind pointers, so their addresses hold while the vector grows.
    std::vector<std::unique_ptr<midt::IntermediateNode<std::string>>> outs;
    for (int i = 0; i < 8; ++i)
        outs.push_back(std::make_unique<midt::IntermediateNode<std::string>>("out"));
    Builders own;
    auto* b = own(qvsdo::createBuilderAdapter(root, &fanOut, in, *outs[0], *outs[1], *outs[2],
                                              *outs[3], *outs[4], *outs[5], *outs[6], *outs[7]));
    // One input and eight outputs make up the 9.
    EXPECT_EQ(b->getName(), "BuilderAdapter9");
    root.resolve();
    EXPECT_EQ(calls.size(), 1u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(outs[i]->recruitCoercedReader()->readCoerced(), "PFI" + std::to_string(i + 1));
}

TEST_F(BuilderAdapterTest, InPlaceConstructorTakesTheFunctionLast) {
    midt::ConstNode<double> in("in", 1.5);
    midt::IntermediateNode<double> out("out");
    using Adapter =
        qvsdo::BuilderAdapter2<CoercedReaderAccessor<double>, CoercedWriterAccessor<double>>;
    Builders own;
    // The accessor types are spelled out in the alias above, while createBuilderAdapter deduces
    // them from the function and takes it ahead of the nodes.
    own(new Adapter(root, in, out, &addOne));
    root.resolve();
    EXPECT_EQ(out.recruitCoercedReader()->readCoerced(), 2.5);
}

TEST_F(BuilderAdapterTest, GraphNamesFollowTheParameterCount) {
    BoundAttribute<double> x(registry, 1150001, "", 1.0);
    midt::IntermediateNode<double> a("a");
    midt::IntermediateNode<double> b("b");
    midt::IntermediateNode<double> c("c");
    Builders own;
    EXPECT_EQ(own(qvsdo::createBuilderAdapter(root, &notAboveFive, x))->getName(),
              "BuilderAdapter1");
    // b and c each end up with two writers here. That matters little, as the graph is only named
    // and serialized, not resolved.
    EXPECT_EQ(own(qvsdo::createBuilderAdapter(root, &addOne, a, b))->getName(), "BuilderAdapter2");
    EXPECT_EQ(own(qvsdo::createBuilderAdapter(root, &addOne, a, c))->getName(), "BuilderAdapter2");
    EXPECT_EQ(own(qvsdo::createBuilderAdapter(root, &writeThenFail, a, b, c))->getName(),
              "BuilderAdapter3");
    midt::Serializer serializer;
    root.accept(serializer);
    const std::string dot = serializer.getGraph();
    EXPECT_NE(dot.find("   \"BuilderAdapter1\" [shape=box,];\n"), std::string::npos) << dot;
    EXPECT_NE(dot.find("   \"BuilderAdapter3\" [shape=box,];\n"), std::string::npos);
    // The arrow runs from the dependent to what it depends on. Both addOne adapters share this
    // name, so the line does not tell them apart.
    EXPECT_NE(dot.find("\"Verify Root Node\"->\"BuilderAdapter2\" [color=\"green\"];"),
              std::string::npos);
}

TEST_F(BuilderAdapterTest, FailingConstructionLeavesNoEdgeBehind) {
    midt::IntermediateNode<double> a("a");
    midt::IntermediateNode<double> b("b");
    // Binding to this node throws std::bad_alloc. It is passed last, after a and b, so edges to
    // those may already exist and have to be undone.
    graph_test::UnrecruitableNode<double> broken;
    EXPECT_THROW(qvsdo::createBuilderAdapter(root, &writeThenFail, a, b, broken), std::bad_alloc);
    auto* an = static_cast<midt::Dependency*>(a.getDependency());
    auto* bn = static_cast<midt::Dependency*>(b.getDependency());
    auto* brokenNode = static_cast<midt::Dependency*>(broken.getDependency());
    // Root, input and outputs are each checked, because an edge left on one of them would lead to
    // an adapter whose construction was not completed.
    EXPECT_TRUE(root.getDependencies().empty());
    EXPECT_TRUE(an->getDependents().empty());
    EXPECT_TRUE(bn->getDependencies().empty());
    EXPECT_TRUE(brokenNode->getDependencies().empty());
    EXPECT_TRUE(brokenNode->getDependents().empty());
}

} // namespace
