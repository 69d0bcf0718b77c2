// The resource-free pricer on a large graph ends at the solve's deadline and charges what it
// allocates to the label memory budget: one call is a shortest-path search over the whole graph per
// graph model, and a model with a graph model per subproblem on one large graph multiplies both.

#include "PricingFixtures.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Edges i -> i + step for every step that stays in range.
constexpr std::array<unsigned, 4> dagSteps{1, 7, 31, 101};

/// A DAG of n vertices (edges i -> i+1, i+7, i+31, i+101, costs 1..100 from a seeded generator),
/// from vertex 0 to vertex n - 1. A large target dual makes the cheapest path a column; with
/// `negative`, a dual on the source beyond every edge cost makes the reduced costs of its edges
/// negative, so that the pricer labels over hop counts instead of Dijkstra's search.
Instance dagInstance(unsigned n, bool negative)
{
    Instance inst;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cost(1, 100);
    inst.problem.numVertices = n;
    for (unsigned u = 0; u < n; ++u)
        for (unsigned step : dagSteps)
            if (u + step < n)
            {
                unsigned const id = static_cast<unsigned>(inst.problem.edges.size());
                inst.problem.edges.push_back({u, u + step, id, 0});
                inst.costs.push_back(cost(rng));
            }
    inst.problem.source = 0;
    inst.problem.targets = {n - 1};
    inst.vertexDuals.assign(n, 0.0);
    inst.vertexDuals[0] = negative ? 200.0 : 0.0;
    inst.targetDuals = {1e7};
    return inst;
}

/// A deadline that passed nine seconds ago, and one an hour ahead.
PricingLimits passedDeadline() { return PricingLimits(PricingLimits::Clock::now() - std::chrono::seconds(10), 1); }
PricingLimits distantDeadline() { return PricingLimits(PricingLimits::Clock::now(), 3600); }

/// Restores the default label-memory budget when a test ends.
struct MemoryBudget
{
    explicit MemoryBudget(std::int64_t bytes) { label_memory::setLimit(bytes); }
    ~MemoryBudget() { label_memory::setLimit(0); }
};

/// One run of the resource-free pricer: a normal call (Dijkstra's search or, on negative reduced
/// costs, hop-bounded labelling) or a call for the best walk outside one excluded walk.
struct PricingRun
{
    std::string name;
    bool negative;
    bool excluding;
};

std::vector<PricingRun> runs()
{
    return {{"Dijkstra", false, false},
            {"hop-bounded labelling", true, false},
            {"Dijkstra outside an excluded walk", false, true},
            {"hop-bounded labelling outside an excluded walk", true, true}};
}

/// Prices the DAG of n vertices once under `limits`; returns the least reduced cost found.
std::optional<std::int64_t> price(PricingRun const& run, unsigned n, PricingLimits const* limits)
{
    Instance const inst = dagInstance(n, run.negative);
    auto g = buildPlain(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
    Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
    support.limits = limits;
    if (run.excluding)
    {
        prepareCall(pricer, support, inst);
        // The walk along the edges i -> i+1: the best walk outside it is the best walk here.
        std::vector<unsigned int> chain;
        for (auto const& e : inst.problem.edges)
            if (e.head == e.tail + 1)
                chain.push_back(e.id);
        pricer.solveExcluding({chain}, 0);
    }
    else
        priceOnce(pricer, support, inst);
    std::optional<std::int64_t> best;
    for (auto const& path : pricer.getPaths())
        if (!best || path.reducedCost < *best)
            best = path.reducedCost;
    return best;
}

std::int64_t edgesOf(unsigned n)
{
    std::int64_t m = 0;
    for (unsigned step : dagSteps)
        m += n > step ? n - step : 0;
    return m;
}

TEST(ResourceFreeLimits, EveryRunEndsAtAPassedDeadlineAtItsFirstLook)
{
    // Each run scans far more than one check interval of edges: with the deadline passed it stops
    // at its first look, which is the only one.
    constexpr unsigned n = 20000;
    for (PricingRun const& run : runs())
    {
        PricingLimits const passed = passedDeadline();
        EXPECT_THROW(price(run, n, &passed), DeadlineReached) << run.name;
        EXPECT_EQ(passed.reads(), 1u) << run.name;
        EXPECT_EQ(label_memory::inUse(), 0) << run.name;
    }
}

TEST(ResourceFreeLimits, ALongRunLooksAtTheDeadlineAsItGoes)
{
    // A deadline ahead is asked once per check interval of scanned edges at least, and changes
    // nothing: the least reduced cost is the one found without a deadline.
    for (unsigned n : {2000u, 20000u})
        for (PricingRun const& run : runs())
        {
            PricingLimits const ahead = distantDeadline();
            auto const found = price(run, n, &ahead);
            EXPECT_GE(static_cast<std::int64_t>(ahead.reads()), edgesOf(n) / std::int64_t{WorkMeter::checkInterval})
                << run.name << ", " << n << " vertices";
            ASSERT_TRUE(found.has_value()) << run.name;
            EXPECT_EQ(found, price(run, n, nullptr)) << run.name;
        }
}

TEST(ResourceFreeLimits, TheArraysOfARunCountAgainstTheLabelMemoryBudget)
{
    // Every run holds at least a distance (8 bytes) and a last edge or label (4 bytes) per vertex:
    // under a budget of 10 bytes per vertex it raises the budget's error, whatever the graph's size,
    // and leaves nothing charged. Within the budget it prices as before, and returns what it charged
    // when it ends: nothing stays charged, nor held, from one call to the next.
    for (unsigned n : {2000u, 20000u})
        for (PricingRun const& run : runs())
        {
            auto const expected = price(run, n, nullptr);
            EXPECT_EQ(label_memory::inUse(), 0) << run.name;
            {
                MemoryBudget const small(std::int64_t{10} * n);
                EXPECT_THROW(price(run, n, nullptr), std::bad_alloc) << run.name << ", " << n << " vertices";
            }
            EXPECT_EQ(label_memory::inUse(), 0) << run.name;
            EXPECT_EQ(price(run, n, nullptr), expected) << run.name << ", " << n << " vertices";
        }
}

TEST(ResourceFreeLimits, ASearchEndsOnceItsTargetsAreSettledOrNothingLeftCanPay)
{
    // With no reduced cost below 0, Dijkstra's search stops once its targets are settled, or at the
    // largest target dual: on a graph of 200,000 vertices, a target one edge away, or a dual below
    // every edge cost, leaves the search under one check interval of work, so that even a passed
    // deadline is never asked. A search over the whole graph would be cut at its first look.
    constexpr unsigned n = 200000;
    Instance inst = dagInstance(n, false);
    auto g = buildPlain(inst);
    for (auto const& [target, dual, paths] : std::vector<std::tuple<unsigned, double, std::size_t>>{
             {101, 1e7, 1}, {n - 1, 0.5, 0}})
    {
        inst.problem.targets = {target};
        inst.targetDuals = {dual};
        auto st = sourceTargetsOf(inst.problem);
        GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
        Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
        PricingLimits const passed = passedDeadline();
        support.limits = &passed;
        priceOnce(pricer, support, inst);
        EXPECT_EQ(passed.reads(), 0u) << target;
        EXPECT_EQ(pricer.getPaths().size(), paths) << target;
    }
}
}  // namespace

TEST(ResourceFreeLimits, SearchesOfManySubproblemsOnOneGraphPriceAsIfEachWereAlone)
{
    // One thread prices subproblem after subproblem on one DAG, on the arrays it keeps from search
    // to search: far-reaching and short searches alternate, some targets are unreachable, and some
    // calls end at a passed deadline halfway. Each least reduced cost must be the one a dynamic
    // programme over the DAG (edges go from lower to higher ids) gives, whatever came before.
    constexpr unsigned n = 3000;
    Instance const inst = dagInstance(n, false);
    auto g = buildPlain(inst);
    std::mt19937 rng(23);
    std::int64_t const scale = 1000000;
    std::int64_t const targetDual = static_cast<std::int64_t>(inst.targetDuals[0]) * scale;
    PricingLimits const passed = passedDeadline();
    for (unsigned call = 0; call < 60; ++call)
    {
        // A call cut by the deadline searches far enough to look at it: from near 0 to the last vertex.
        bool const cut = call % 7 == 3;
        unsigned const s = cut || call % 2 == 0 ? static_cast<unsigned>(rng() % 50) : static_cast<unsigned>(rng() % n);
        unsigned const t = cut              ? n - 1
                           : call % 5 == 4 ? static_cast<unsigned>(rng() % (s + 1))  // at or before s: no path
                                           : std::min(n - 1, s + 1 + static_cast<unsigned>(rng() % 400));
        std::vector<std::int64_t> dist(n, pricing_detail::unreachedDistance);
        dist[s] = 0;
        for (auto const& e : inst.problem.edges)  // by tail, in id order
            if (dist[e.tail] != pricing_detail::unreachedDistance)
                dist[e.head] = std::min(dist[e.head], dist[e.tail] + static_cast<std::int64_t>(inst.costs[e.id]) * scale);
        model::GraphSourceTargets st;
        st.source = model::VertexId{s};
        st.targets = {model::VertexId{t}};
        GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
        Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
        if (cut)
        {
            support.limits = &passed;
            EXPECT_THROW(priceOnce(pricer, support, inst), DeadlineReached) << "call " << call;
            continue;
        }
        priceOnce(pricer, support, inst);
        std::optional<std::int64_t> best;
        for (auto const& path : pricer.getPaths())
            if (!best || path.reducedCost < *best)
                best = path.reducedCost;
        if (t <= s)
            EXPECT_FALSE(best.has_value()) << "call " << call << ": " << s << " -> " << t;
        else
            EXPECT_EQ(best, dist[t] - targetDual) << "call " << call << ": " << s << " -> " << t;
    }
    EXPECT_EQ(label_memory::inUse(), 0);
}
