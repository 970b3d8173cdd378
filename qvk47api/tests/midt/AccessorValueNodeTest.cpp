// Value nodes and the accessors that bind rules to nodes and attributes.
#include <gtest/gtest.h>

#include <boost/optional.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"
#include "support/exception.h"

namespace {

using graph_test::BoundAttribute;
using graph_test::flagged;
using midt::internal::DependencyInterface;

/// A rule that exposes its node to accessors built by the test.
struct Rule : midt::BuilderBase {
    // The base links the rule to ROOT, which becomes the rule's first dependent; that edge is why
    // resolving the root runs the rule.
    explicit Rule(midt::Dependency& root) : BuilderBase(&root, "Rule") {}
    void resolve() override { ++runs; }
    int runs = 0;
};

// getDependency hands out the interface type, and the cast down to midt::Dependency is not checked
// at run time, so use this only for nodes whose dependency really is one.
midt::Dependency& node(midt::DependencyEnabledInterface& n) {
    return *static_cast<midt::Dependency*>(n.getDependency());
}

bool lists(const std::vector<DependencyInterface*>& list, midt::DependencyEnabledInterface& n) {
    return std::find(list.begin(), list.end(), n.getDependency()) != list.end();
}

TEST(ValueNodes, TwoReadersOfAnIntermediateNodeSeeOneWrite) {
    midt::Dependency root{"root"};
    midt::IntermediateNode<std::string> v{"Nominal Range Inode"};
    Rule writer{root}, reader1{root}, reader2{root};
    // The accessors create the edges writer -> v -> reader1 and reader2, while all three rules
    // also hang on the root.
    midt::CoercedWriterAccessor<std::string> w{writer.getDependencyEnabled(), v};
    midt::CoercedReaderAccessor<std::string> r1{reader1.getDependencyEnabled(), v};
    midt::CoercedReaderAccessor<std::string> r2{reader2.getDependencyEnabled(), v};
    EXPECT_EQ(r1.read(), ""); // empty until written
    // Rule::resolve only counts its runs, so the test writes the value itself, through the
    // accessor. Resolving the root afterwards must run the writer once although two readers depend
    // on it, and must leave the value in place.
    w.write("50 ohm");
    root.resolve();
    EXPECT_EQ(writer.runs, 1);
    EXPECT_EQ(r1.read(), "50 ohm");
    EXPECT_EQ(r2.read(), "50 ohm");
}

TEST(ValueNodes, ReferenceNodeWritesThroughAndReadsTheOwnersValue) {
    qvsdo::ChannelSet owned;
    // The node works on the address of OWNED, so the set has to outlive it.
    midt::ReferenceNode<qvsdo::ChannelSet> ref{"Bitmask of enabled channels", &owned};
    ref.recruitCoercedWriter()->writeCoerced(qvsdo::ChannelSet(0x5));
    EXPECT_EQ(owned.to_ulong(), 0x5u);
    owned.set(7);
    // 0x5 is bits 0 and 2; bit 7 set directly on the owner adds 0x80, which makes 0x85. The node
    // sees it without another write because it keeps no value of its own.
    EXPECT_EQ(ref.recruitCoercedReader()->readCoerced().to_ulong(), 0x85u);
}

TEST(ValueNodes, OptionalNodeKeepsEmptinessAndValues) {
    midt::IntermediateNode<boost::optional<qvsdo::TriggerSlope>> slope{"Trigger Slope"};
    auto* writer = slope.recruitCoercedWriter();
    auto* reader = slope.recruitCoercedReader();
    EXPECT_FALSE(reader->readCoerced());
    writer->writeCoerced(qvsdo::TriggerSlope::Positive);
    EXPECT_TRUE(reader->readCoerced() == qvsdo::TriggerSlope::Positive);
    // Writing none has to clear the earlier Positive; a node that skipped empty values would still
    // return it.
    writer->writeCoerced(boost::none);
    EXPECT_FALSE(reader->readCoerced());
}

TEST(ValueNodes, ConstNodeIsReadEveryTimeAndStaysResolved) {
    midt::Dependency root{"root"};
    midt::ConstNode<std::vector<double>> allowed{"Allowed Impedances", {50.0, 1000000.0}};
    Rule rule{root};
    midt::CoercedReaderAccessor<std::vector<double>> r{rule.getDependencyEnabled(), allowed};
    root.resolve();
    EXPECT_FALSE(flagged(allowed));
    EXPECT_EQ(r.read(), (std::vector<double>{50.0, 1000000.0}));
    // The second read guards against a reader that moves the vector out on the first one.
    EXPECT_EQ(r.read(), (std::vector<double>{50.0, 1000000.0}));
}

TEST(ValueNodes, ArithmeticIntermediateStartsAtZero) {
    midt::IntermediateNode<qvsdo::ClockingTerminal> t{"Sample Clock Source"};
    midt::IntermediateNode<double> d{"rate"};
    // The terminal is an enum, and it has to start at a defined value just like the double below,
    // so that a read before the first write is predictable.
    EXPECT_EQ(t.recruitCoercedReader()->readCoerced(), qvsdo::ClockingTerminal::Unrecognized);
    EXPECT_EQ(d.recruitCoercedReader()->readCoerced(), 0.0);
}

// Members are built in this order and destroyed in reverse. The attributes are bound to the
// registry, so it has to be declared before them. One attribute has channel "0" and the other has
// none, which covers both kinds of key.
struct Accessors : ::testing::Test {
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"root"};
    BoundAttribute<int> perChannel{registry, 1250001, "0", 1};
    BoundAttribute<int> sessionWide{registry, 1150005, nullptr, 16};
};

TEST_F(Accessors, CoercedWriterEdgesComeInTheDocumentedOrder) {
    Rule rule{root};
    midt::AttributeCoercedWriterAccessor<int> acc{rule.getDependencyEnabled(), perChannel};
    // desired -> coerced (construction), then the rule; the rule -> root, then coerced.
    auto& desired = node(perChannel.desired());
    auto& coerced = node(perChannel.coerced());
    auto& r = node(rule);
    // The comparison is on the whole ordered list, so a change in the order in which an accessor
    // adds its edges fails here even if the set of edges stays the same.
    EXPECT_EQ(desired.getDependents(), (std::vector<DependencyInterface*>{&coerced, &r}));
    EXPECT_EQ(r.getDependents(), (std::vector<DependencyInterface*>{&root, &coerced}));
    EXPECT_EQ(r.getDependencies(), (std::vector<DependencyInterface*>{&desired}));
    EXPECT_EQ(coerced.getDependencies(), (std::vector<DependencyInterface*>{&desired, &r}));

    // A marked desired value marks the rule; resolving the coerced node runs it first.
    root.resolve();
    // The root's resolve has already run the rule; clearing the count leaves only the run caused
    // by resolving the coerced node.
    rule.runs = 0;
    perChannel.wrapper().setValue(3);
    EXPECT_TRUE(flagged(rule));
    perChannel.coerced().resolveNode();
    EXPECT_EQ(rule.runs, 1);

    // A coerced write leaves the desired value alone, so the 3 set above is still read back next
    // to the coerced 9.
    acc.writeCoerced(9);
    EXPECT_EQ(acc.readCoerced(), 9);
    EXPECT_EQ(acc.readDesired(), 3);
}

TEST_F(Accessors, DestroyingTheRuleRemovesEveryEdgeItsAccessorsAdded) {
    midt::IntermediateNode<int> v{"v"};
    {
        // The inner block destroys the accessors first and the rule last, while the nodes they
        // point to are still alive and can be inspected.
        Rule rule{root};
        midt::AttributeCoercedWriterAccessor<int> w{rule.getDependencyEnabled(), perChannel};
        midt::AttributeDesiredReaderAccessor<int> d{rule.getDependencyEnabled(), sessionWide};
        midt::AttributeCoercedReaderAccessor<int> c{rule.getDependencyEnabled(), sessionWide};
        midt::CoercedReaderAccessor<int> r{rule.getDependencyEnabled(), v};
        EXPECT_TRUE(lists(node(v).getDependents(), rule));
    }
    // The one edge left is the one the attribute made between its own two nodes. A count of 0
    // would mean that the cleanup removed too much, and 2 that it left the rule behind.
    EXPECT_EQ(node(perChannel.desired()).getDependents().size(), 1u); // the coerced node
    EXPECT_EQ(node(perChannel.coerced()).getDependencies().size(), 1u);
    EXPECT_EQ(node(sessionWide.desired()).getDependents().size(), 1u);
    EXPECT_TRUE(node(sessionWide.coerced()).getDependents().empty());
    EXPECT_TRUE(node(v).getDependents().empty());
    EXPECT_TRUE(root.getDependencies().empty());
}

TEST_F(Accessors, AFailedRecruitLeavesNoEdge) {
    // Offers a usable dependency but throws when asked for its reader. An accessor that added its
    // edge before recruiting the reader, and did not undo it, would leave the rule linked to this
    // node.
    struct Broken : midt::internal::NodeBase, midt::CoercedReaderRecruiterInterface<int> {
        Broken() : NodeBase("broken") {}
        iattr::CoercedReaderAccessibleInterface<int>* recruitCoercedReader() override {
            throw std::runtime_error("no reader");
        }
        midt::DependencyEnabledInterface* recruitCoercedDependency() override { return this; }
    } broken;
    Rule rule{root};
    // The inner parentheses keep the preprocessor from splitting the macro argument at the comma
    // in the braces.
    EXPECT_THROW((midt::CoercedReaderAccessor<int>{rule.getDependencyEnabled(), broken}),
                 std::runtime_error);
    EXPECT_TRUE(node(broken).getDependents().empty());
    EXPECT_TRUE(node(rule).getDependencies().empty());
}

// Error details name the bound attribute, and its channel only when it has one.
TEST_F(Accessors, ErrorDetailsNameTheAttributeAndItsChannel) {
    Rule rule{root};
    midt::AttributeCoercedWriterAccessor<int> channelAttr{rule.getDependencyEnabled(), perChannel};
    midt::AttributeCoercedReaderAccessor<int> wideAttr{rule.getDependencyEnabled(), sessionWide};
    EXPECT_STREQ(channelAttr.getAttribute().getChannelName(), "0");

    // Builds a status from a fixed site, attaches the translator's payload, lets FILL add its
    // entries and returns the finished JSON. The site and translator stay the same for both calls,
    // so the texts differ only in what FILL added.
    auto payloadOf = [](auto fill) {
        qverr::Exception e;
        // Static storage keeps the site valid after the lambda returns, whatever still points to
        // it.
        static const qverr_ErrorSite site{"test", 1, "qvk47api", "c"};
        EXPECT_TRUE(
            qverr_Status_setCodeWithConstant(&e.status, qverr::kErrorInvalidValue, &site, nullptr));
        fill(qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &e.status));
        return std::string(e.what());
    };
    // This shared part stops inside the ordered_data array, so each expectation below appends its
    // own entries and the closing brackets.
    const std::string head = "{\"error_constant\":\"c\",\"file\":\"test\",\"line\":1,"
                             "\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
                             "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
                             "\"ordered_data\":[";
    EXPECT_EQ(payloadOf([&](qverr::ErrorPayload p) { return p.addUsageAttribute(channelAttr); }),
              head + "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\","
                     "\"value\":1250001,\"value_type\":\"uint32_t\"},"
                     "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\","
                     "\"value_type\":\"string\"}]}}");
    EXPECT_EQ(
        payloadOf([&](qverr::ErrorPayload p) { return p.addUsageAttributeOfReader(wideAttr); }),
        head + "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\","
               "\"value\":1150005,\"value_type\":\"uint32_t\"}]}}");
}

} // namespace
