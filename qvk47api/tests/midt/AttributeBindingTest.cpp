// How attribute changes reach the rule graph and how resolution makes attributes clean.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "GraphTestSupport.h"
#include "midt/builders/FunctionBuilders.h"

namespace {

using graph_test::BoundAttribute;
using graph_test::flagged;

/// Refuses 13; counts the hooks of the guarded set.
struct PickyRange : atat::Range<int> {
    // The throw leaves through the caller's set, which gives the rollback test a value that fails
    // during coercion.
    int coerce(const int& v) override {
        if (v == 13)
            throw std::invalid_argument("13");
        return v;
    }
    // The result decides whether a set counts as a change, and so whether the graph is marked; see
    // the NaN test, where the comparison is false for equal inputs.
    bool isEqual(const int& a, const int& b) override { return a == b; }
};

// Counts set and reset hooks together. With failAfter on, a set fails in its after hook instead of
// in coercion, which gives the rollback a second way to be triggered.
struct CountingSetter : atat::Setter<int> {
    int before = 0, after = 0;
    bool failAfter = false;
    void beforeSet(iattr::AttributeInterface<int>&) override { ++before; }
    void beforeReset(iattr::AttributeInterface<int>&) override { ++before; }
    void afterSet(iattr::AttributeInterface<int>&) override {
        ++after;
        if (failAfter)
            throw std::runtime_error("after");
    }
    void afterReset(iattr::AttributeInterface<int>&) override { ++after; }
};

// root <- R (reads the coerced value of A, writes V) <- S (reads V, writes W)
struct Binding : ::testing::Test {
    // The order of the members matters: the attribute takes the addresses of the range and the
    // setter, and the two rules take references to the root, the attribute and the nodes. All of
    // these must exist before the rules and outlive them.
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    PickyRange range;
    CountingSetter setter;
    midt::Dependency root{"Verify Root Node"};
    BoundAttribute<int> a{registry, 1250001, "0", 7, &range, &setter};
    midt::IntermediateNode<int> v{"V"}, w{"W"};
    int seen = 0, runsR = 0, runsS = 0;
    // Doubles the coerced value into v; the next rule adds one into w. An attribute value of 5
    // thus becomes 10 and then 11.
    midt::UnaryFunctionBuilder<int, int> r{root,
                                           [this](int x) {
                                               ++runsR;
                                               seen = x;
                                               return x * 2;
                                           },
                                           a, v};
    midt::UnaryFunctionBuilder<int, int> s{root,
                                           [this](int x) {
                                               ++runsS;
                                               return x + 1;
                                           },
                                           v, w};

    iattr::PublicAPIAttributeInterface<int>& api() { return a.wrapper(); }
    // Not the opposite of allFlagged: a graph that is only partly marked satisfies neither of the
    // two negations a test might want, so tests assert this one false or the other one true. The
    // node w is in neither list.
    bool anyFlagged() {
        return flagged(a.desired()) || flagged(a.coerced()) || flagged(r) || flagged(v) ||
               flagged(s) || flagged(root);
    }
    bool allFlagged() {
        return flagged(a.desired()) && flagged(a.coerced()) && flagged(r) && flagged(v) &&
               flagged(s) && flagged(root);
    }
    // Brings the graph to a state with no flags and zeroed counters, so that what a test sees next
    // comes from its own action. The counters are cleared after the resolve because the resolve
    // itself runs the rules. A failed ASSERT here leaves only this helper, not the calling test.
    void settle() {
        root.resolve();
        runsR = runsS = 0;
        setter.before = setter.after = 0;
        ASSERT_FALSE(anyFlagged());
    }
};

// Runs without settle, because the flags a new attribute starts with are the subject.
TEST_F(Binding, NewAttributeNodeIsFlaggedWithTheCoercedNodeFirstDownstream) {
    EXPECT_TRUE(flagged(a.desired()));
    EXPECT_TRUE(flagged(a.coerced()));
    auto* desired = static_cast<midt::Dependency*>(a.desired().getDependency());
    auto* coerced = static_cast<midt::Dependency*>(a.coerced().getDependency());
    // The coerced node has to be at the front, ahead of the rules that add themselves later
    // through their accessors.
    EXPECT_EQ(desired->getDependents().front(), coerced);
    EXPECT_EQ(coerced->getDependencies().front(), desired);
    // The name is made of the id, "@" with the channel, and the role; an attribute without a
    // channel drops the "@" part.
    EXPECT_EQ(desired->getName(), "1250001@0::Desired");
    EXPECT_EQ(coerced->getName(), "1250001@0::Coerced");
}

TEST_F(Binding, PublicSetReachesReadersOfTheCoercedValueAndResolvingCleansTheAttribute) {
    settle();
    EXPECT_FALSE(a.wrapper().isDirty());
    // 5 differs from the initial 7, so the change is marked from the desired node down to the
    // root.
    api().set(5);
    EXPECT_TRUE(a.wrapper().isDirty());
    EXPECT_TRUE(allFlagged());
    root.resolve();
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(runsR, 1);
    EXPECT_EQ(runsS, 1);
    EXPECT_EQ(w.recruitCoercedReader()->readCoerced(), 11);
    EXPECT_FALSE(a.wrapper().isDirty());
}

TEST_F(Binding, SameValueBySameAuthorMarksNothingButRunsTheHooks) {
    // Makes 5 the value and the public API its author before settling. Without this step the set
    // below would change the value from 7 and mark the graph.
    api().set(5);
    settle();
    api().set(5);
    EXPECT_FALSE(anyFlagged());
    EXPECT_FALSE(a.wrapper().isDirty());
    EXPECT_EQ(setter.before, 1);
    EXPECT_EQ(setter.after, 1);
}

TEST_F(Binding, SameValueByAnotherAuthorMarks) {
    api().set(5);
    settle();
    // writeDesired stores the same 5 but not as the public API, so the change of author alone is
    // enough to mark.
    a.wrapper().writeDesired(5);
    EXPECT_TRUE(allFlagged());
}

TEST_F(Binding, RollbackRestoresTheValuesAndMarks) {
    api().set(5);
    settle();
    // PickyRange refuses 13 during the set. Both values and the author come back, yet the
    // attribute stays dirty and the graph marked, so the next resolve runs the rules again on the
    // restored 5.
    EXPECT_THROW(api().set(13), std::invalid_argument);
    EXPECT_EQ(a.wrapper().readDesired(), 5);
    EXPECT_EQ(a.wrapper().readCoerced(), 5);
    EXPECT_TRUE(a.wrapper().isAuthorApi());
    EXPECT_TRUE(a.wrapper().isDirty());
    EXPECT_TRUE(allFlagged());

    // The first rollback left everything flagged; without a new settle the checks after the second
    // failure would pass trivially.
    settle();
    setter.failAfter = true;
    EXPECT_THROW(api().set(6), std::runtime_error);
    EXPECT_EQ(a.wrapper().readDesired(), 5);
    EXPECT_TRUE(a.wrapper().isDirty());
    EXPECT_TRUE(allFlagged());
}

TEST_F(Binding, WriteCoercedAndSetDirtyFalseLeaveTheGraphAlone) {
    settle();
    // Rules write their results this way, so a coerced write must not mark the graph or the
    // attribute.
    a.wrapper().writeCoerced(99);
    EXPECT_FALSE(anyFlagged());
    EXPECT_FALSE(a.wrapper().isDirty());
    api().set(5);
    a.wrapper().setDirty(false);
    EXPECT_TRUE(allFlagged()); // stays marked until the graph resolves it
}

TEST_F(Binding, RegistryWideDirtyMarksEveryBoundAttribute) {
    settle();
    // Goes through the registry and not the attribute, so it shows that the dirty flag and the
    // graph marks are both set from that side too.
    registry.setDirty(true);
    EXPECT_TRUE(allFlagged());
    EXPECT_TRUE(a.wrapper().isDirty());
}

TEST_F(Binding, MarkDesiredIfDirtyFollowsTheDirtyFlag) {
    settle();
    a.markDesiredIfDirty();
    EXPECT_FALSE(anyFlagged());
    // The qualified call bypasses the wrapper's override, which would mark the graph as well. It
    // sets up the one state in which markDesiredIfDirty has something to do.
    a.wrapper().atat::Attribute<int>::setDirty(true); // dirty without marking
    EXPECT_FALSE(anyFlagged());
    a.markDesiredIfDirty();
    EXPECT_TRUE(allFlagged());
}

TEST_F(Binding, AnAttributeNobodyReadsStaysDirtyUntilItsCoercedNodeIsResolved) {
    BoundAttribute<int> lonely{registry, 1150446, nullptr, 0};
    // No rule connects this attribute to the root, so the root's resolve does not reach it.
    // Resolving its coerced node directly is what clears the dirty flag.
    root.resolve();
    EXPECT_TRUE(lonely.wrapper().isDirty());
    EXPECT_EQ(lonely.coerced().getName(), "1150446::Coerced");
    EXPECT_EQ(lonely.desired().getName(), "1150446::Desired");
    lonely.coerced().resolveNode();
    EXPECT_FALSE(lonely.wrapper().isDirty());
}

TEST_F(Binding, ARemovedAttributeIsNoLongerRegistered) {
    {
        // The block ends the attribute's life while the registry lives on, so the lookup below
        // would show an entry left behind.
        BoundAttribute<int> temporary{registry, 1150001, "1", 0};
        EXPECT_TRUE(registry.contains(1150001, "1"));
    }
    EXPECT_FALSE(registry.contains(1150001, "1"));
}

TEST(AttributeBinding, NaNMarksOnEverySet) {
    struct PassRange : atat::Range<double> {
        double coerce(const double& v) override { return v; }
        bool isEqual(const double& a, const double& b) override { return a == b; }
    } range;
    auto registry = graph_test::makeRegistry();
    BoundAttribute<double> d{registry, 1150374, nullptr, 0.0, &range};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.wrapper().setValue(nan);
    // Resolving the coerced node also resolves the desired node it depends on. The flag has to be
    // clear before the second set, or the check after it would prove nothing.
    d.coerced().resolveNode();
    ASSERT_FALSE(flagged(d.desired()));
    // NaN == NaN is false, so isEqual reports a change although the same value is set again.
    d.wrapper().setValue(nan);
    EXPECT_TRUE(flagged(d.desired()));
    EXPECT_TRUE(d.wrapper().isDirty());
}

TEST(AttributeBinding, RecruitingAsReaderAndWriterGivesTheSameAttribute) {
    auto registry = graph_test::makeRegistry();
    BoundAttribute<int> a{registry, 1250002, "0", 1};
    // Both references are views of one object through different bases; the value written through
    // one must be readable through the other, and both must name the same attribute and
    // dependency.
    midt::CoercedReaderAttributeRecruiterInterface<int>& asReader = a;
    midt::CoercedWriterAttributeRecruiterInterface<int>& asWriter = a;
    asWriter.recruitCoercedWriter()->writeCoerced(42);
    EXPECT_EQ(asReader.recruitCoercedReader()->readCoerced(), 42);
    EXPECT_EQ(&asReader.recruitErrorInfo()->getAttribute(),
              &asWriter.recruitErrorInfo()->getAttribute());
    EXPECT_EQ(asReader.recruitCoercedDependency(), asWriter.recruitCoercedDependency());
}

int liveAttributes = 0;
struct CountedAttribute : midt::internal::AttributeWrapper<int> {
    CountedAttribute() : AttributeWrapper<int>(1, nullptr, true, 0, nullptr, nullptr, nullptr) {
        ++liveAttributes;
    }
    // Overrides a virtual destructor, so a deletion through a base pointer is counted too.
    ~CountedAttribute() override { --liveAttributes; }
};

TEST(AttributeBinding, DestroyingTheNodeDeletesItsAttributeOnce) {
    {
        midt::DependencyAttribute<int> node(1, "", std::make_unique<CountedAttribute>());
        EXPECT_EQ(liveAttributes, 1);
    }
    // A leak would leave 1 here, and a second deletion would give -1.
    EXPECT_EQ(liveAttributes, 0);
}

TEST(AttributeBinding, MakeAttributeRegistersAndADuplicateIsDeleted) {
    auto registry = graph_test::makeRegistry();
    // The attribute is registered under its id and channel, and a raw pointer to it is returned;
    // the node below takes over its ownership.
    auto* created = atat::makeAttribute<qvajel_TriggerType>(
        12235, nullptr, true, registry, qvajel_TriggerType_Immediate, nullptr, nullptr, nullptr);
    midt::DependencyAttribute<qvajel_TriggerType> node(
        12235, "", std::unique_ptr<iattr::AttributeInterface<qvajel_TriggerType>>(created));
    // The attribute made with a null channel is found under the empty string, so both stand for
    // the same key. That is also why the second makeAttribute for "" is refused as a duplicate.
    auto& bound = dynamic_cast<midt::internal::AttributeWrapper<qvajel_TriggerType>&>(
        *registry.get(12235, ""));
    // Connects the attribute to the desired node of the graph, which the creation through
    // makeAttribute leaves to the caller.
    bound.setDesiredDependency(&node.getDesiredNode());
    EXPECT_EQ(bound.readDefault(), qvajel_TriggerType_Immediate);
    EXPECT_TRUE(bound.isDirty());

    // The refused duplicate must not leak (the sanitizer build checks).
    EXPECT_THROW(atat::makeAttribute<qvajel_TriggerType>(12235, "", false, registry,
                                                         qvajel_TriggerType_Window, nullptr,
                                                         nullptr, nullptr),
                 qverr::Exception);
    EXPECT_EQ(registry.size(), 1u);
    // The node owns the attribute and is destroyed before the registry, so the entry is taken out
    // while the attribute is still alive; otherwise the registry would keep a pointer to a deleted
    // object.
    registry.remove(&bound);
}

} // namespace
