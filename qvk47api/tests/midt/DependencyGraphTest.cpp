// Lazy resolution, marking, edges and the cycle test of the rule graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"

namespace {

using midt::Dependency;
using midt::DependencyEnabledInterface;
using midt::internal::DependencyInterface;
using midt::internal::NodeBase;
using midt::internal::ReadAccessorDependency;
using midt::internal::WriteAccessorDependency;

// A rule that records its runs and may be told to fail.
class GraphRule : public midt::BuilderBase {
public:
    // The log is held by reference and shared by the rules of a test, so the vector has to outlive
    // them; its order is the order in which the rules ran.
    GraphRule(Dependency& root, std::string name, std::vector<std::string>& log)
        : BuilderBase(&root, std::move(name)), log(log) {}

    void reads(DependencyEnabledInterface& node) {
        // The rule owns the edge, which stays in place until the rule is destroyed. The node must
        // therefore outlive the rule.
        edges.push_back(std::make_unique<ReadAccessorDependency>(getDependencyEnabled(), &node));
    }
    void writes(DependencyEnabledInterface& node) {
        edges.push_back(std::make_unique<WriteAccessorDependency>(getDependencyEnabled(), &node));
    }
    void resolve() override {
        // Logged before the failure check, so a run that throws still leaves its name: with B
        // failing, the log reads A, B.
        log.push_back(getName());
        if (fail)
            throw std::runtime_error("refused");
    }
    bool fail = false;

private:
    std::vector<std::string>& log;
    // As a member, this is destroyed before the BuilderBase part, so the edges are released while
    // the rule's own node still exists.
    std::vector<std::unique_ptr<midt::DependencyOwner>> edges;
};

struct Value : NodeBase {
    explicit Value(std::string name) : NodeBase(std::move(name)) {}
};

// The cast is unchecked and relies on the node behind the interface being a Dependency, which is
// where the flag can be read.
bool graphFlagged(DependencyEnabledInterface& n) {
    return static_cast<Dependency*>(n.getDependency())->isResolveRequired();
}

// Counts entries instead of testing for presence, since the same edge may be listed more than
// once.
long count(const std::vector<DependencyInterface*>& list, DependencyInterface* node) {
    return std::count(list.begin(), list.end(), node);
}

// root <- A (writes v1) ; root <- B (reads v1, writes v2) ; root <- C (reads v2)
struct Chain : ::testing::Test {
    // Members are destroyed in reverse order, so the log, the root and the value nodes must stay
    // declared above the rules that refer to them.
    std::vector<std::string> log;
    Dependency root{"Verify Root Node"};
    Value v1{"v1"}, v2{"v2"};
    Value late{"late"}; // bound by some tests only; outlives every rule
    // The order of construction matters: it is the order in which the root runs rules that no edge
    // forces into another one.
    GraphRule a{root, "A", log}, b{root, "B", log}, c{root, "C", log};
    Chain() {
        a.writes(v1);
        b.reads(v1);
        b.writes(v2);
        c.reads(v2);
    }
    void freshLog() { log.clear(); }
};

TEST_F(Chain, FreshRootRunsEveryRuleOnceInCreationOrder) {
    EXPECT_TRUE(root.isResolveRequired());
    // Value nodes start out flagged just as rules do, although they have no work of their own.
    EXPECT_TRUE(graphFlagged(v1));
    root.resolve();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(root.isResolveRequired());
    EXPECT_FALSE(graphFlagged(a) || graphFlagged(b) || graphFlagged(c) || graphFlagged(v1) || graphFlagged(v2));
    freshLog();
    // With the root's flag cleared, a second request runs no rule.
    root.resolve();
    EXPECT_TRUE(log.empty());
}

TEST_F(Chain, ResolvingAReaderRunsOnlyItsWritersUpstream) {
    // The request goes from B through v1 to its writer A and then runs B. C lies downstream of B,
    // so it keeps its flag, and so does the root.
    b.resolveNode();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(graphFlagged(c));
    EXPECT_TRUE(root.isResolveRequired());
}

TEST_F(Chain, MarkingRunsDownstreamAndResolveRerunsOnlyTheChange) {
    root.resolve();
    freshLog();
    // The mark travels from B to v2, C and the root. It does not go back to v1 or A, which is why
    // A is missing from the next log.
    b.getDependency()->markResolveRequired();
    EXPECT_FALSE(graphFlagged(a));
    EXPECT_FALSE(graphFlagged(v1));
    EXPECT_TRUE(graphFlagged(v2));
    EXPECT_TRUE(graphFlagged(c));
    EXPECT_TRUE(root.isResolveRequired());
    root.resolve();
    EXPECT_EQ(log, (std::vector<std::string>{"B", "C"}));
}

TEST_F(Chain, UnflaggedNodeResolvesNothingEvenWithFlaggedUpstream) {
    root.resolve();
    freshLog();
    // A new edge does not mark: the reader stays resolved over a flagged node.
    c.reads(late);
    EXPECT_TRUE(graphFlagged(late));
    // The root is not flagged, so the request ends there and never reaches the flagged node behind
    // C.
    root.resolve();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(graphFlagged(late));
}

TEST_F(Chain, MarkingAFlaggedNodeDoesNotVisitItsDependents) {
    root.resolve();
    freshLog();
    // Declared before the rule that reads it, because that rule's edge must be released first.
    Value upstream{"upstream"}; // flagged from birth
    GraphRule d{root, "D", log};
    d.resolveNode(); // flagged from birth, resolved now
    freshLog();
    d.reads(upstream);
    // The node already carries its flag, so marking stops at once and D stays resolved although it
    // reads this node.
    upstream.getDependency()->markResolveRequired();
    EXPECT_FALSE(graphFlagged(d));
}

TEST_F(Chain, FailedRuleIsRetriedWithTheNodesBetweenItAndTheRequest) {
    // A finishes before B throws, so A and v1 lose their flags. B, v2, C and the root keep theirs,
    // and these make up the path the retry takes.
    b.fail = true;
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(graphFlagged(a));
    EXPECT_FALSE(graphFlagged(v1));
    EXPECT_TRUE(graphFlagged(b));
    EXPECT_TRUE(graphFlagged(v2));
    EXPECT_TRUE(graphFlagged(c));
    EXPECT_TRUE(root.isResolveRequired());

    b.fail = false;
    freshLog();
    // No mark is needed before the retry, since the flags left by the failure are enough; A is not
    // run again.
    root.resolve();
    EXPECT_EQ(log, (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(root.isResolveRequired());
}

TEST_F(Chain, AFailureSkipsResolvedSiblingsOnTheRetry) {
    // D, created after C, fails; A to C stay resolved.
    GraphRule d{root, "D", log};
    // By the time the root gets to D, v2 has been resolved on behalf of C, so D fails without
    // causing B to run twice.
    d.reads(v2);
    d.fail = true;
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C", "D"}));
    d.fail = false;
    freshLog();
    root.resolve();
    EXPECT_EQ(log, (std::vector<std::string>{"D"}));
}

TEST(DependencyGraph, TwoReadersOfOneNodeRunItsWriterOnce) {
    std::vector<std::string> log;
    Dependency root{"root"};
    Value v{"v"};
    GraphRule w{root, "W", log}, r1{root, "R1", log}, r2{root, "R2", log};
    w.writes(v);
    r1.reads(v);
    r2.reads(v);
    // R2 pulls in W through v and then runs. When R1 is asked next, v is already resolved, so just
    // R1 is added to the log.
    r2.resolveNode();
    r1.resolveNode();
    EXPECT_EQ(log, (std::vector<std::string>{"W", "R2", "R1"}));
}

TEST(DependencyGraph, DuplicateAssociationsAreRemovedOneAtATime) {
    std::vector<std::string> log;
    Dependency root{"root"};
    Value v{"v"};
    // Held by pointer so that the rule can be destroyed before the root is examined at the end.
    auto r = std::make_unique<GraphRule>(root, "R", log);
    auto first = std::make_unique<ReadAccessorDependency>(r->getDependencyEnabled(), &v);
    auto second = std::make_unique<ReadAccessorDependency>(r->getDependencyEnabled(), &v);
    auto* rn = static_cast<Dependency*>(r->getDependency());
    auto* vn = static_cast<Dependency*>(v.getDependency());
    // Each association adds one entry at both ends, so two equal ones give a count of two in
    // either list.
    EXPECT_EQ(count(rn->getDependencies(), vn), 2);
    EXPECT_EQ(count(vn->getDependents(), rn), 2);
    // Removal takes out a single matching entry per side. If it erased all equal entries, the
    // second association would lose its edge while still alive.
    first.reset();
    EXPECT_EQ(count(rn->getDependencies(), vn), 1);
    EXPECT_EQ(count(vn->getDependents(), rn), 1);
    second.reset();
    EXPECT_EQ(count(rn->getDependencies(), vn), 0);
    EXPECT_EQ(count(vn->getDependents(), rn), 0);
    // Destroying the rule removes its root edge.
    EXPECT_EQ(count(root.getDependencies(), rn), 1);
    r.reset();
    EXPECT_TRUE(root.getDependencies().empty());
}

TEST(DependencyGraph, EdgeRemovalKeepsTheOrderOfTheOthers) {
    Dependency a{"a"}, b{"b"}, c{"c"}, d{"d"};
    using Assoc = DependencyInterface::DependencyAssociation;
    // The first argument depends on the second: b appears among the dependencies of a, and a among
    // the dependents of b.
    auto ab = std::make_unique<Assoc>(&a, &b);
    auto ac = std::make_unique<Assoc>(&a, &c);
    auto ad = std::make_unique<Assoc>(&a, &d);
    ac.reset();
    // The order of this list decides the order in which rules run, so dropping c must leave b
    // ahead of d.
    EXPECT_EQ(a.getDependencies(), (std::vector<DependencyInterface*>{&b, &d}));
    EXPECT_EQ(b.getDependents(), (std::vector<DependencyInterface*>{&a}));
    EXPECT_TRUE(c.getDependents().empty());
}

TEST(DependencyGraph, CycleTestFindsACycleAndRepeatsItsAnswer) {
    using Assoc = DependencyInterface::DependencyAssociation;
    Dependency a{"a"}, b{"b"};
    // Each node depends on the other, so the search from a comes back to a.
    Assoc ab(&a, &b), ba(&b, &a);
    EXPECT_TRUE(a.hasCycle());
    // Asking again gives the same answer, so one search must not leave marks that mislead the
    // next.
    EXPECT_TRUE(a.hasCycle());

    Dependency r{"r"}, x{"x"}, y{"y"}, z{"z"};
    // z is reached twice, by r-x-z and by r-y-z, but neither path returns to a node already on it.
    Assoc rx(&r, &x), ry(&r, &y), xz(&x, &z), yz(&y, &z); // a diamond is no cycle
    EXPECT_FALSE(r.hasCycle());
    EXPECT_FALSE(r.hasCycle());
    EXPECT_FALSE(z.hasCycle());
}

} // namespace
