// Re-verification of a rule graph after one change, against a full resolve.
//
// The graph: `chains` independent chains under one root, each a source node followed by
// four rules with a value node between each pair, every rule also reading the previous
// chain's first value (so the graph is not a forest). A chain has 9 nodes.
//
//   BM_FullResolve      every source changed, root resolved: every rule runs
//   BM_OneChangeVerify  one source changed, root resolved: the root still skips every
//                       unflagged rule, one cheap call each
//   BM_OneChangeRead    one source changed, only the last reader of that chain resolved
//   BM_RatioToFullResolve  the three side by side, in thread CPU time and in an order
//                       rotating from round to round (SideBySideRounds.h); reports per
//                       graph size the medians of the per-round ratios "verify_ratio" (one
//                       change, then verify from the root, over a full resolve) and
//                       "read_ratio" (one change, then reading the changed rule alone, over
//                       a full resolve), each with its "_spread", and the medians of the
//                       three times, "full_us", "verify_us" and "read_us". The iteration
//                       time is the full resolve's.
//
// The counter "rules" is the number of rule computations per iteration. Only reading the
// changed rule stays constant with the graph's size; verifying from the root still visits
// every rule of the root once, so its cost grows with the number of rules.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SideBySideRounds.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"

namespace {

using midt::internal::NodeBase;
using midt::internal::ReadAccessorDependency;
using midt::internal::WriteAccessorDependency;

struct Value : NodeBase {
    explicit Value(std::string name) : NodeBase(std::move(name)) {}
};

class Rule : public midt::BuilderBase {
public:
    Rule(midt::Dependency& root, long& runs) : BuilderBase(&root, "Rule"), runs(runs) {}
    void reads(midt::DependencyEnabledInterface& n) {
        edges.push_back(std::make_unique<ReadAccessorDependency>(getDependencyEnabled(), &n));
    }
    void writes(midt::DependencyEnabledInterface& n) {
        edges.push_back(std::make_unique<WriteAccessorDependency>(getDependencyEnabled(), &n));
    }
    void resolve() override { ++runs; }

private:
    long& runs;
    std::vector<std::unique_ptr<midt::DependencyOwner>> edges;
};

constexpr int kRulesPerChain = 4;

struct Graph {
    long runs = 0;
    midt::Dependency root{"Verify Root Node"};
    std::vector<std::unique_ptr<Value>> sources;
    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::unique_ptr<Rule>> rules; // destroyed first

    explicit Graph(int chains) {
        for (int c = 0; c < chains; ++c) {
            sources.push_back(std::make_unique<Value>("source"));
            Value* in = sources.back().get();
            for (int r = 0; r < kRulesPerChain; ++r) {
                values.push_back(std::make_unique<Value>("value"));
                rules.push_back(std::make_unique<Rule>(root, runs));
                rules.back()->reads(*in);
                if (c > 0)
                    rules.back()->reads(*values[(c - 1) * kRulesPerChain]);
                rules.back()->writes(*values.back());
                in = values.back().get();
            }
        }
        root.resolve();
    }
    ~Graph() { rules.clear(); }

    long nodes() const {
        return static_cast<long>(sources.size() + values.size() + rules.size()) + 1;
    }
};

void BM_FullResolve(benchmark::State& state) {
    Graph g(static_cast<int>(state.range(0)));
    long before = g.runs;
    for (auto _ : state) {
        for (auto& s : g.sources)
            s->getDependency()->markResolveRequired();
        g.root.resolve();
    }
    state.counters["nodes"] = static_cast<double>(g.nodes());
    state.counters["rules"] =
        static_cast<double>(g.runs - before) / static_cast<double>(state.iterations());
}

void BM_OneChangeVerify(benchmark::State& state) {
    Graph g(static_cast<int>(state.range(0)));
    long before = g.runs;
    for (auto _ : state) {
        // The last chain: no other chain reads it, so exactly its four rules run.
        g.sources.back()->getDependency()->markResolveRequired();
        g.root.resolve();
    }
    state.counters["nodes"] = static_cast<double>(g.nodes());
    state.counters["rules"] =
        static_cast<double>(g.runs - before) / static_cast<double>(state.iterations());
}

void BM_OneChangeRead(benchmark::State& state) {
    Graph g(static_cast<int>(state.range(0)));
    long before = g.runs;
    for (auto _ : state) {
        g.sources.back()->getDependency()->markResolveRequired();
        g.rules.back()->resolveNode();
    }
    state.counters["nodes"] = static_cast<double>(g.nodes());
    state.counters["rules"] =
        static_cast<double>(g.runs - before) / static_cast<double>(state.iterations());
}

void BM_RatioToFullResolve(benchmark::State& state) {
    Graph g(static_cast<int>(state.range(0)));
    const auto full = [&] {
        for (auto& s : g.sources)
            s->getDependency()->markResolveRequired();
        g.root.resolve();
    };
    const auto verify = [&] {
        g.sources.back()->getDependency()->markResolveRequired();
        g.root.resolve();
    };
    const auto read = [&] {
        g.sources.back()->getDependency()->markResolveRequired();
        g.rules.back()->resolveNode();
    };
    const auto seconds = qvbench::rotatingRounds(
        state, {qvbench::plainSide(full), qvbench::plainSide(verify), qvbench::plainSide(read)});
    const auto micro = [](std::vector<double> v) {
        for (double& x : v)
            x *= 1e6;
        return v;
    };
    state.counters["nodes"] = static_cast<double>(g.nodes());
    qvbench::reportMedian(state, "full_us", micro(seconds[0]));
    qvbench::reportMedian(state, "verify_us", micro(seconds[1]));
    qvbench::reportMedian(state, "read_us", micro(seconds[2]));
    qvbench::reportMedian(state, "verify_ratio", qvbench::perRoundRatios(seconds[1], seconds[0]));
    qvbench::reportMedian(state, "read_ratio", qvbench::perRoundRatios(seconds[2], seconds[0]));
}

BENCHMARK(BM_FullResolve)->Arg(125)->Arg(500)->Arg(2000);
BENCHMARK(BM_OneChangeVerify)->Arg(125)->Arg(500)->Arg(2000);
BENCHMARK(BM_OneChangeRead)->Arg(125)->Arg(500)->Arg(2000);
BENCHMARK(BM_RatioToFullResolve)
    ->Arg(125)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(31);

} // namespace

BENCHMARK_MAIN();
