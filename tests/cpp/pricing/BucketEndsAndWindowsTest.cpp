// Windows at the ends of the int range, and paths that must not pass through the source or the
// sink, for both pricers of the two-resource layouts (the bucket schedule and its label-setting
// fallback), checked against brute force.

#include "BucketFixtures.hpp"
#include "MarksHoldPaths.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
struct Priced
{
    std::optional<std::int64_t> best;
    bool fellBack = false;
};

/// Prices inst twice (the second call on the grid of the first) and checks every path against the
/// oracle's problem. pooled: every task goes to the pool (else the schedule decides).
template <class Graph>
Priced price(BucketInstance const& inst, unsigned workers, bool labelSetting, bool throughEnds,
             std::string const& where, bool pooled = false)
{
    auto graph = buildGraph<Graph>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<Graph> support(bucketLogger(), *graph, st);
    support.walksThroughEnds = throughEnds;
    auto pricer = makePricer(support, bucketPool(workers));
    testAccess(*pricer).setAlwaysFallBack(labelSetting);
    testAccess(*pricer).setAlwaysPooled(pooled);
    pricer->initialize();
    OracleProblem p = oracleOf(inst);
    p.closedEnds = !throughEnds;
    Priced out;
    for (int call = 0; call < 2; ++call)
    {
        priceOnce(*pricer, support, inst);
        out.best.reset();
        // Walks through the ends use edges into the source and out of the target: the support's
        // marks must hold them too.
        expectMarksHoldPaths(support, pricer->getPaths(), where);
        for (auto const& path : pricer->getPaths())
        {
            EXPECT_TRUE(feasible(p, path.edges)) << where;
            EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << where;
            if (!out.best || path.reducedCost < *out.best)
                out.best = path.reducedCost;
        }
        out.fellBack = pricer->statistics().fellBack;
    }
    return out;
}

std::optional<std::int64_t> oracleBest(BucketInstance const& inst, bool throughEnds, std::size_t maxEdges)
{
    OracleProblem p = oracleOf(inst);
    p.closedEnds = !throughEnds;
    auto const r = enumerate(p, maxEdges).front();
    if (r.best && *r.best < -static_cast<std::int64_t>(r.bestWalk.size()))
        return r.best;
    return std::nullopt;
}

/// s=0 -> v=1 -> t=2, unit resource-0 consumptions, costs 1 and 1, target dual 3: the path costs
/// -1 whatever v's window is, as long as it admits resource-0 value 1.
BucketInstance chain(Layout layout, int lower1, int upper1)
{
    BucketInstance inst;
    inst.layout = layout;
    auto& p = inst.problem;
    p.numVertices = 3;
    p.source = 0;
    p.targets = {2};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}};
    inst.costs = {1.0, 1.0};
    inst.vertexDuals = {0.0, 0.0, 0.0};
    inst.targetDual = 3.0;
    OracleResource r0;
    r0.kind = OracleResource::Kind::WindowEdge;
    r0.lower = {0, lower1, 0};
    r0.upper = {100, upper1, 100};
    r0.edgeConsumption = {1, 1};
    OracleResource r1;
    if (layout == Layout::NGVVE)
    {
        r1.kind = OracleResource::Kind::WindowEdge;
        r1.lower = {0, 0, 0};
        r1.upper = {10, 10, 10};
        r1.edgeConsumption = {1, 1};
    }
    else
    {
        r1.kind = OracleResource::Kind::BoundVertex;
        r1.vertexConsumption = {0, 1, 0};
        r1.bound = 10;
    }
    p.resources = {r0, r1};
    return inst;
}

struct Mode
{
    char const* name;
    unsigned workers;
    bool labelSetting;
};
Mode const modes[] = {{"bucket, 1 worker", 1, false}, {"bucket, 4 workers", 4, false}, {"label setting", 1, true}};

template <class Graph> void extremeChains(Layout layout)
{
    struct Window
    {
        int lower;
        int upper;
    };
    for (Window const w : {Window{INT_MIN, INT_MAX}, Window{INT_MIN, 100}, Window{0, INT_MAX},
                           Window{INT_MIN + 1, INT_MAX}, Window{INT_MIN, INT_MAX - 1}, Window{-2000000, 2000000}})
        for (Mode const& mode : modes)
        {
            BucketInstance const inst = chain(layout, w.lower, w.upper);
            std::string const where = std::string(mode.name) + ", window [" + std::to_string(w.lower) + ", " +
                                      std::to_string(w.upper) + "]";
            auto const want = oracleBest(inst, false, 4);
            ASSERT_EQ(want, std::optional<std::int64_t>(-1000000)) << where;
            EXPECT_EQ(price<Graph>(inst, mode.workers, mode.labelSetting, false, where, mode.workers > 1).best, want)
                << where;
        }
}

template <class L> class BucketLayoutEnds : public ::testing::Test
{
};
TYPED_TEST_SUITE(BucketLayoutEnds, BothLayouts, LayoutName);

TYPED_TEST(BucketLayoutEnds, WholeIntRangeKeepsItsVertex)
{
    extremeChains<typename TypeParam::Graph>(TypeParam::layout);
}

/// Random instances in which some inner vertices' resource-0 windows reach the ends of the int
/// range (the source's and the sink's stay finite, so walks stay bounded).
template <class Graph> void extremeRandom(Layout layout, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    RandomShape shape;
    shape.minConsumption = 10;
    int found = 0;
    for (int i = 0; i < 40; ++i)
    {
        BucketInstance inst = randomInstance(rng, layout, shape);
        auto& r0 = inst.problem.resources[0];
        for (std::size_t v = 1; v + 1 < inst.problem.numVertices; ++v)
            switch (rng() % 4)
            {
            case 0: r0.lower[v] = INT_MIN; break;
            case 1: r0.upper[v] = INT_MAX; break;
            case 2: r0.lower[v] = INT_MIN, r0.upper[v] = INT_MAX; break;
            default: break;
            }
        auto const want = oracleBest(inst, false, static_cast<std::size_t>(shape.horizon / shape.minConsumption + 2));
        found += want ? 1 : 0;
        for (Mode const& mode : modes)
        {
            std::string const where = std::string(mode.name) + ", instance " + std::to_string(i);
            EXPECT_EQ(price<Graph>(inst, mode.workers, mode.labelSetting, false, where).best, want) << where;
        }
    }
    EXPECT_GT(found, 10);
}

TYPED_TEST(BucketLayoutEnds, RandomWindowsAtTheIntEndsMatchBruteForce)
{
    extremeRandom<typename TypeParam::Graph>(TypeParam::layout, 11 + TypeParam::index);
}

/// s=0 -> t=1 (cost 1), t -> u=2 (cost 1), u -> t (cost -5), resource 0 at most 5 after unit
/// steps: the walk s-t-u-t-u-t costs -7, but a path of the graph model leaves the target nowhere;
/// the only path costs 1 (target dual 3: -2 against -10).
BucketInstance leavesTarget(Layout layout)
{
    BucketInstance inst = chain(layout, 0, 100);
    auto& p = inst.problem;
    p.targets = {1};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {2, 1, 2, 0}};
    inst.costs = {1.0, 1.0, -5.0};
    p.resources[0].edgeConsumption = {1, 1, 1};
    p.resources[0].upper = {5, 5, 5};
    if (layout == Layout::NGVVE)
        p.resources[1].edgeConsumption = {1, 1, 1};
    return inst;
}

template <class Graph> void closedEnds(Layout layout)
{
    BucketInstance const inst = leavesTarget(layout);
    ASSERT_EQ(oracleBest(inst, false, 12), std::optional<std::int64_t>(-2000000));
    ASSERT_EQ(oracleBest(inst, true, 12), std::optional<std::int64_t>(-10000000));
    for (Mode const& mode : modes)
    {
        EXPECT_EQ(price<Graph>(inst, mode.workers, mode.labelSetting, false, mode.name).best,
                  std::optional<std::int64_t>(-2000000))
            << mode.name;
        // A support that lets walks pass through the ends keeps them (label setting answers).
        auto const through = price<Graph>(inst, mode.workers, mode.labelSetting, true, mode.name);
        EXPECT_EQ(through.best, std::optional<std::int64_t>(-10000000)) << mode.name;
        EXPECT_TRUE(through.fellBack) << mode.name;
    }
}

TYPED_TEST(BucketLayoutEnds, NoPathLeavesTheTargetOrReentersTheSource)
{
    closedEnds<typename TypeParam::Graph>(TypeParam::layout);
}

/// Random graphs with edges into the source and out of the sink: the pricers find the best path
/// that uses none of them, and with walksThroughEnds the best walk.
template <class Graph> void closedEndsRandom(Layout layout, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    RandomShape shape;
    shape.throughEnds = true;
    shape.minConsumption = 12;
    shape.maxVertices = 7;
    std::size_t const bound = static_cast<std::size_t>(shape.horizon / shape.minConsumption + 2);
    for (int i = 0; i < 40; ++i)
    {
        BucketInstance const inst = randomInstance(rng, layout, shape);
        for (bool through : {false, true})
        {
            auto const want = oracleBest(inst, through, bound);
            for (Mode const& mode : modes)
            {
                std::string const where = std::string(mode.name) + (through ? ", through the ends" : ", closed ends") +
                                          ", instance " + std::to_string(i);
                EXPECT_EQ(price<Graph>(inst, mode.workers, mode.labelSetting, through, where).best, want) << where;
            }
        }
    }
}

TYPED_TEST(BucketLayoutEnds, RandomGraphsWithClosedEndsMatchBruteForce)
{
    closedEndsRandom<typename TypeParam::Graph>(TypeParam::layout, 21 + TypeParam::index);
}
}  // namespace
