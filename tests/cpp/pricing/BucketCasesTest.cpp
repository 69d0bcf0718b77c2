#include "BucketFixtures.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// The instance of a schedule whose buckets can wait on each other in both directions: vertices
/// s=0 [0,80], v=1 [10,90], u=2 [19,90], t=3 [20,100]; edges (resource-0 consumption, reduced
/// cost) s->v (10, 0), v->u (1, -5), u->v (10, 3), u->t (10, 0), v->t (10, 0). Going round v->u->v
/// six times before u->t gives the least reduced cost -17 (worked by hand: each round adds 11 to
/// resource 0 and -2 to the cost; u is reached at 19, 30, ..., 85 and t at 95 <= 100).
BucketInstance cycleInstance(Layout layout)
{
    BucketInstance inst;
    inst.layout = layout;
    auto& p = inst.problem;
    p.numVertices = 4;
    p.source = 0;
    p.targets = {3};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {2, 1, 2, 0}, {2, 3, 3, 0}, {1, 3, 4, 0}};
    inst.costs = {0.0, -5.0, 3.0, 0.0, 0.0};
    inst.vertexDuals = {0.0, 0.0, 0.0, 0.0};
    inst.targetDual = 0.0;
    OracleResource r0;
    r0.kind = OracleResource::Kind::WindowEdge;
    r0.lower = {0, 10, 19, 20};
    r0.upper = {80, 90, 90, 100};
    r0.edgeConsumption = {10, 1, 10, 10, 10};
    OracleResource r1;
    if (layout == Layout::NGVVE)
    {
        r1.kind = OracleResource::Kind::WindowEdge;  // a second resource that never binds
        r1.lower = {0, 0, 0, 0};
        r1.upper = {1000, 1000, 1000, 1000};
        r1.edgeConsumption = {1, 1, 1, 1, 1};
    }
    else
    {
        r1.kind = OracleResource::Kind::BoundVertex;
        r1.vertexConsumption = {0, 1, 1, 0};
        r1.bound = 1000;
    }
    p.resources = {r0, r1};
    return inst;
}

template <class Graph> struct Built
{
    std::unique_ptr<Graph> graph;
    model::GraphSourceTargets st;
    std::unique_ptr<GraphSupport<Graph>> support;
};

template <class Graph> Built<Graph> build(BucketInstance const& inst)
{
    Built<Graph> b;
    b.graph = buildGraph<Graph>(inst);
    b.st = sourceTargetsOf(inst);
    b.support = std::make_unique<GraphSupport<Graph>>(bucketLogger(), *b.graph, b.st);
    return b;
}

template <class Pricer> std::optional<std::int64_t> least(Pricer const& pricer)
{
    std::optional<std::int64_t> best;
    for (auto const& path : pricer.getPaths())
        if (!best || path.reducedCost < *best)
            best = path.reducedCost;
    return best;
}

template <class Graph> void cycleCase(Layout layout)
{
    BucketInstance const inst = cycleInstance(layout);
    OracleProblem const p = oracleOf(inst);
    auto const oracle = enumerate(p, 20).front();
    ASSERT_TRUE(oracle.best.has_value());
    ASSERT_EQ(*oracle.best, -17000000);

    struct Variant
    {
        char const* name;
        std::vector<int> steps;  // empty: the pricer's own
        unsigned workers;
    };
    for (Variant const& variant : {Variant{"own steps", {}, 1}, Variant{"own steps", {}, 4},
                                   Variant{"step 10 everywhere", {10, 10, 10, 10}, 1},
                                   Variant{"step 10 everywhere", {10, 10, 10, 10}, 4}})
    {
        auto b = build<Graph>(inst);
        auto pricer = makePricer(*b.support, bucketPool(variant.workers));
        testAccess(*pricer).setAlwaysPooled(variant.workers > 1);
        if (!variant.steps.empty())
            testAccess(*pricer).setStepSizes(variant.steps);
        pricer->initialize();
        for (int call = 0; call < 3; ++call)
        {
            priceOnce(*pricer, *b.support, inst);
            EXPECT_EQ(least(*pricer), std::optional<std::int64_t>(-17000000))
                << variant.name << ", " << variant.workers << " workers, call " << call;
            for (auto const& path : pricer->getPaths())
            {
                EXPECT_TRUE(feasible(p, path.edges));
                EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges));
            }
        }
    }
}

template <class L> class BucketLayoutCases : public ::testing::Test
{
};
TYPED_TEST_SUITE(BucketLayoutCases, BothLayouts, LayoutName);

TYPED_TEST(BucketLayoutCases, MutualWaitsStillGiveTheExactAnswer)
{
    cycleCase<typename TypeParam::Graph>(TypeParam::layout);
}

TEST(BucketCycle, OwnStepsScheduleWithoutFallingBack)
{
    BucketInstance const inst = cycleInstance(Layout::NGVVE);
    auto b = build<GraphNGVVE>(inst);
    auto pricer = makePricer(*b.support, bucketPool(4));
    pricer->initialize();
    EXPECT_EQ(testAccess(*pricer).stepOf(2), 1);  // least in-consumption of u
    EXPECT_EQ(testAccess(*pricer).stepOf(1), 10);
    priceOnce(*pricer, *b.support, inst);
    EXPECT_FALSE(pricer->statistics().fellBack);
    EXPECT_EQ(least(*pricer), std::optional<std::int64_t>(-17000000));
}

TEST(BucketCycle, StalledScheduleIsDetected)
{
    // With step 10 everywhere the buckets of v and u wait on each other: the call must notice.
    BucketInstance const inst = cycleInstance(Layout::NGVVE);
    auto b = build<GraphNGVVE>(inst);
    auto pricer = makePricer(*b.support, bucketPool(4));
    testAccess(*pricer).setStepSizes({10, 10, 10, 10});
    priceOnce(*pricer, *b.support, inst);
    EXPECT_TRUE(pricer->statistics().fellBack);
    EXPECT_EQ(least(*pricer), std::optional<std::int64_t>(-17000000));
}

template <class Graph> void throwingCase(Layout layout, unsigned workers)
{
    std::mt19937 rng(99);
    RandomShape shape;
    shape.minVertices = 7;
    shape.density = 0.6;
    for (int i = 0; i < 20; ++i)
    {
        BucketInstance const inst = randomInstance(rng, layout, shape);
        auto b = build<Graph>(inst);
        auto pricer = makePricer(*b.support, bucketPool(workers));
        testAccess(*pricer).setAlwaysPooled(workers > 1);
        pricer->initialize();
        using Kind = typename std::remove_reference_t<decltype(*pricer)>::TaskType;
        // The splice failure first: a schedule that stalled once is not run again on the same grid
        // (label setting answers at once), so later calls may run no task at all.
        for (Kind kind : {Kind::Splice, Kind::Forward, Kind::Backward})
        {
            // The sink's splice tasks always run: a failure there must reach the caller.
            unsigned const vertex = kind == Kind::Splice ? inst.problem.targets.front() : 2u;
            testAccess(*pricer).setFailingTask(std::make_pair(vertex, kind));
            if (kind == Kind::Splice)
                EXPECT_THROW(priceOnce(*pricer, *b.support, inst), std::runtime_error);
            else
            {
                // A task of vertex 2 may or may not run; either way the call ends.
                try
                {
                    priceOnce(*pricer, *b.support, inst);
                }
                catch (std::runtime_error const& e)
                {
                    EXPECT_EQ(std::string(e.what()), "Bucket task failed on purpose");
                }
            }
        }
        // The pricer stays usable after a failed call and is exact again.
        testAccess(*pricer).setFailingTask(std::nullopt);
        priceOnce(*pricer, *b.support, inst);
        OracleProblem const p = oracleOf(inst);
        auto const r = enumerate(p, 20).front();
        std::optional<std::int64_t> want;
        if (r.best && *r.best < -static_cast<std::int64_t>(r.bestWalk.size()))
            want = r.best;
        EXPECT_EQ(least(*pricer), want) << "instance " << i;
    }
}

TYPED_TEST(BucketLayoutCases, ThrowingTasksReachTheCaller)
{
    for (unsigned workers : {1u, 4u})
        throwingCase<typename TypeParam::Graph>(TypeParam::layout, workers);
}

TEST(BucketEdgeCases, EmptyWindowsMissingVerticesAndSeveralTargets)
{
    BucketInstance inst = cycleInstance(Layout::NGVVE);
    // Empty resource-0 window at the sink: no path.
    inst.problem.resources[0].lower[3] = 200;
    {
        auto b = build<GraphNGVVE>(inst);
        auto pricer = makePricer(*b.support, bucketPool(4));
        priceOnce(*pricer, *b.support, inst);
        EXPECT_TRUE(pricer->getPaths().empty());
    }
    // Vertex u removed: only s->v->t remains, reduced cost 0, so nothing is returned; with a target
    // dual of 2 it is returned at -2.
    inst = cycleInstance(Layout::NGVVE);
    inst.targetDual = 2.0;
    {
        auto b = build<GraphNGVVE>(inst);
        std::vector<bool> keep{true, true, false, true};
        b.graph->update_is_existing_vertices(keep);
        std::vector<bool> keepEdges{true, false, false, false, true};
        b.graph->update_is_existing_edges(keepEdges);
        auto pricer = makePricer(*b.support, bucketPool(4));
        priceOnce(*pricer, *b.support, inst);
        ASSERT_EQ(pricer->getPaths().size(), 1u);
        EXPECT_EQ(pricer->getPaths()[0].reducedCost, -2000000);
        EXPECT_EQ(pricer->getPaths()[0].edges, (std::vector<unsigned>{0, 4}));
    }
    // More than one target is refused.
    {
        auto b = build<GraphNGVVE>(inst);
        b.st.targets.push_back(model::VertexId{2});
        auto pricer = makePricer(*b.support, bucketPool(4));
        EXPECT_THROW(pricer->initialize(), std::logic_error);
    }
}

TEST(BucketEdgeCases, PathCostsInUserUnits)
{
    BucketInstance const inst = cycleInstance(Layout::NVEGV);
    auto b = build<GraphNVEGV>(inst);
    auto pricer = makePricer(*b.support, bucketPool(1));
    priceOnce(*pricer, *b.support, inst);
    EXPECT_DOUBLE_EQ(pricer->calculateOriginalCost({0, 1, 3}), -5.0);
    EXPECT_EQ(pricer->calculateReducedCost({0, 1, 3}, 0), -5000000);
    // One target: the index is ignored, as by the label-setting pricer; the call's target dual counts.
    EXPECT_EQ(pricer->calculateReducedCost({0, 1, 3}, 2), -5000000);
    BucketInstance withDual = inst;
    withDual.targetDual = 1.5;
    priceOnce(*pricer, *b.support, withDual);
    EXPECT_EQ(pricer->calculateReducedCost({0, 1, 3}, 0), -6500000);
    EXPECT_THROW((void)pricer->calculateOriginalCost({17}), std::out_of_range);
    EXPECT_THROW((void)pricer->calculateReducedCost({17}, 0), std::out_of_range);
}
}  // namespace

namespace
{
/// s=0 -> a=1 -> b=2 -> t=3 with a cycle a <-> b on which neither resource grows.
BucketInstance zeroCycleInstance(double cycleCost)
{
    BucketInstance inst;
    inst.layout = Layout::NGVVE;
    auto& p = inst.problem;
    p.numVertices = 4;
    p.source = 0;
    p.targets = {3};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {2, 1, 2, 0}, {2, 3, 3, 0}};
    inst.costs = {1.0, cycleCost, cycleCost, 1.0};
    inst.vertexDuals = {0.0, 0.0, 0.0, 0.0};
    inst.targetDual = 5.0;
    OracleResource r0;
    r0.kind = OracleResource::Kind::WindowEdge;
    r0.lower = {0, 0, 0, 0};
    r0.upper = {50, 50, 50, 50};
    r0.edgeConsumption = {5, 0, 0, 5};
    OracleResource r1 = r0;
    p.resources = {r0, r1};
    return inst;
}

TEST(BucketEdgeCases, CycleWithoutGrowthIsRefusedNotMispriced)
{
    // A negative cycle on which nothing grows makes paths arbitrarily cheap: the call must say so
    // with an exception instead of returning some finite subset.
    BucketInstance const inst = zeroCycleInstance(-1.0);
    auto b = build<GraphNGVVE>(inst);
    auto pricer = makePricer(*b.support, bucketPool(4));
    EXPECT_THROW(priceOnce(*pricer, *b.support, inst), std::domain_error);
}

TEST(BucketEdgeCases, HugeWindowsArePricedWithoutAGridPerValue)
{
    // Windows of two million values in steps of 1: the schedule would need millions of counters.
    BucketInstance inst = cycleInstance(Layout::NVEGV);
    inst.problem.resources[0].edgeConsumption = {1, 1, 1, 1, 1};
    for (auto& u : inst.problem.resources[0].upper)
        u = 2000000;
    inst.problem.resources[1].bound = 12;
    inst.problem.resources[1].vertexConsumption = {0, 1, 1, 0};
    auto b = build<GraphNVEGV>(inst);
    auto pricer = makePricer(*b.support, bucketPool(4));
    priceOnce(*pricer, *b.support, inst);
    EXPECT_TRUE(pricer->statistics().fellBack);
    OracleProblem const p = oracleOf(inst);
    auto const oracle = enumerate(p, 16).front();
    ASSERT_TRUE(oracle.best.has_value());
    EXPECT_EQ(least(*pricer), oracle.best);
}
}  // namespace

namespace
{
TEST(BucketEdgeCases, WindowsChangedAfterInitialisationArePricedOnTheNewWindows)
{
    for (unsigned workers : {1u, 4u})
    {
        BucketInstance inst = cycleInstance(Layout::NGVVE);
        auto b = build<GraphNGVVE>(inst);
        auto pricer = makePricer(*b.support, bucketPool(workers));
        testAccess(*pricer).setAlwaysPooled(workers > 1);
        pricer->initialize();
        priceOnce(*pricer, *b.support, inst);
        EXPECT_EQ(least(*pricer), std::optional<std::int64_t>(-17000000));
        // Narrow u's and widen v's resource-0 window in the graph (both copies) and in the oracle.
        inst.problem.resources[0].upper[2] = 60;
        inst.problem.resources[0].lower[1] = 5;
        for (auto* side : {&b.graph->out_adjacency, &b.graph->in_adjacency})
        {
            (*side)[2].value[1] = 60;
            (*side)[1].value[0] = 5;
        }
        priceOnce(*pricer, *b.support, inst);
        auto const oracle = enumerate(oracleOf(inst), 20).front();
        ASSERT_TRUE(oracle.best.has_value());
        EXPECT_EQ(least(*pricer), oracle.best) << workers << " workers";
    }
}
}  // namespace
