// The bucket pricer's preparation of its task schedule: the dependency counters follow their rule on
// every grid, the count is work of the call that ends at the deadline, and a dense graph with wide
// windows ends its first call near the time limit.

#include "BucketFixtures.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Grids of every kind: steps from the consumptions, one step for all, and random steps per vertex
/// (buckets wider at the tail of an edge than at its head, and narrower), windows at negative values,
/// loose windows, consumptions of 0.
struct GridCase
{
    char const* name;
    RandomShape shape;
    int steps;  // 0: computed; > 0: every vertex; < 0: random in 1..-steps per vertex
};

std::vector<GridCase> gridCases()
{
    RandomShape plain;
    plain.minVertices = 8;
    plain.maxVertices = 14;
    plain.density = 0.45;
    plain.horizon = 160;
    plain.minConsumption = 1;
    plain.maxConsumption = 25;
    RandomShape offset = plain;
    offset.offset = -70;
    RandomShape loose = plain;
    loose.looseWindows = true;
    RandomShape zero = plain;
    zero.zeroConsumption = true;
    return {{"computed steps", plain, 0},   {"step 7 everywhere", plain, 7}, {"random steps", plain, -23},
            {"negative windows", offset, -9}, {"loose windows", loose, -31}, {"zero consumptions", zero, -5}};
}

template <class Graph> void countsFollowTheRule(Layout layout, unsigned seed)
{
    std::mt19937 rng(seed);
    int compared = 0;
    for (GridCase const& c : gridCases())
        for (int k = 0; k < 6; ++k)
        {
            BucketInstance const inst = randomInstance(rng, layout, c.shape);
            auto graph = buildGraph<Graph>(inst);
            auto st = sourceTargetsOf(inst);
            GraphSupport<Graph> support(bucketLogger(), *graph, st);
            auto pricer = makePricer(support, bucketPool(1));
            std::size_t const n = inst.problem.numVertices;
            if (c.steps > 0)
                testAccess(*pricer).setStepSizes(std::vector<int>(n, c.steps));
            else if (c.steps < 0)
            {
                std::uniform_int_distribution<int> step(1, -c.steps);
                std::vector<int> steps(n);
                for (auto& s : steps)
                    s = step(rng);
                testAccess(*pricer).setStepSizes(steps);
            }
            pricer->initialize();
            priceOnce(*pricer, support, inst);
            auto const access = testAccess(*pricer);
            auto const counted = access.counted();
            if (counted.forward.empty())
                continue;  // the call never reached the schedule (e.g. no usable source)
            EXPECT_TRUE(counted == access.countedBucketByBucket()) << c.name << ", instance " << k;
            ++compared;
        }
    EXPECT_GT(compared, 18);
}

template <class L> class BucketPreparation : public ::testing::Test
{
};
TYPED_TEST_SUITE(BucketPreparation, BothLayouts, LayoutName);

TYPED_TEST(BucketPreparation, DependencyCountsFollowTheirRuleOnEveryGrid)
{
    countsFollowTheRule<typename TypeParam::Graph>(TypeParam::layout, 501 + TypeParam::index);
}

/// A deadline that passed ten seconds ago, and one an hour ahead.
PricingLimits passedDeadline() { return PricingLimits(PricingLimits::Clock::now() - std::chrono::seconds(10), 1); }
PricingLimits deadlineAhead() { return PricingLimits(PricingLimits::Clock::now(), 3600); }

TYPED_TEST(BucketPreparation, ACountCutShortAtTheDeadlineIsMadeAfreshByTheNextCall)
{
    using Graph = typename TypeParam::Graph;
    std::mt19937 rng(611 + TypeParam::index);
    RandomShape shape;
    shape.minVertices = 45;
    shape.maxVertices = 45;
    shape.density = 0.4;
    shape.horizon = 400;
    shape.minConsumption = 4;
    shape.maxConsumption = 30;
    BucketInstance const inst = randomInstance(rng, TypeParam::layout, shape);
    auto graph = buildGraph<Graph>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<Graph> support(bucketLogger(), *graph, st);
    auto pricer = makePricer(support, bucketPool(1));
    pricer->initialize();
    PricingLimits const ahead = deadlineAhead();
    PricingLimits const passed = passedDeadline();
    support.limits = &ahead;
    priceOnce(*pricer, support, inst);
    ASSERT_FALSE(testAccess(*pricer).counted().forward.empty());
    // Every third edge goes: the counters must be counted again, and that count meets the deadline.
    std::vector<bool> keep(inst.problem.edges.size(), true);
    for (std::size_t e = 0; e < keep.size(); e += 3)
        keep[e] = false;
    graph->update_is_existing_edges(keep);
    support.limits = &passed;
    EXPECT_THROW(priceOnce(*pricer, support, inst), DeadlineReached);
    EXPECT_EQ(pricer->statistics().preparationWork, 0u);  // the count did not finish
    // The next call counts the new edges in full and answers as label setting does on a graph
    // built without them.
    support.limits = &ahead;
    priceOnce(*pricer, support, inst);
    EXPECT_GT(pricer->statistics().preparationWork, 0u);
    EXPECT_TRUE(testAccess(*pricer).counted() == testAccess(*pricer).countedBucketByBucket());
    std::int64_t best = 0;
    for (auto const& path : pricer->getPaths())
        best = std::min(best, path.reducedCost);
    BucketInstance trimmed = inst;
    trimmed.problem.edges.clear();
    trimmed.costs.clear();
    for (auto& r : trimmed.problem.resources)
        r.edgeConsumption.clear();
    for (auto const& e : inst.problem.edges)
        if (keep[e.id])
        {
            auto const id = static_cast<unsigned>(trimmed.problem.edges.size());
            trimmed.problem.edges.push_back({e.tail, e.head, id, 0});
            trimmed.costs.push_back(inst.costs[e.id]);
            for (std::size_t r = 0; r < trimmed.problem.resources.size(); ++r)
                if (auto const& from = inst.problem.resources[r].edgeConsumption; !from.empty())
                    trimmed.problem.resources[r].edgeConsumption.push_back(from[e.id]);
        }
    auto otherGraph = buildGraph<Graph>(trimmed);
    auto otherSt = sourceTargetsOf(trimmed);
    GraphSupport<Graph> otherSupport(bucketLogger(), *otherGraph, otherSt);
    auto labelSetting = makePricer(otherSupport, bucketPool(1));
    testAccess(*labelSetting).setAlwaysFallBack(true);
    labelSetting->initialize();
    priceOnce(*labelSetting, otherSupport, trimmed);
    std::int64_t expected = 0;
    for (auto const& path : labelSetting->getPaths())
        expected = std::min(expected, path.reducedCost);
    EXPECT_EQ(best, expected);
}

/// The dense shape of a first column-generation call: n vertices, 200 random successors each, edge
/// time 1-10, time windows [0, 10n] everywhere, a load of 1-10 per vertex within 10n, and duals that
/// make labelling run far beyond any limit. Counting the schedule's dependencies alone took seconds
/// here, past the deadline.
BucketInstance denseInstance(unsigned n, std::mt19937& rng)
{
    BucketInstance inst;
    inst.layout = Layout::NVEGV;
    auto& p = inst.problem;
    p.numVertices = n;
    p.source = 0;
    p.targets = {n - 1};
    std::uniform_int_distribution<int> time(1, 10);
    std::uniform_int_distribution<int> load(1, 10);
    std::uniform_real_distribution<double> cost(1.0, 100.0);
    std::uniform_real_distribution<double> dual(0.0, 15.0);
    OracleResource r0;
    r0.kind = OracleResource::Kind::WindowEdge;
    r0.lower.assign(n, 0);
    r0.upper.assign(n, static_cast<int>(10 * n));
    OracleResource r1;
    r1.kind = OracleResource::Kind::BoundVertex;
    r1.bound = static_cast<int>(10 * n);
    inst.vertexDuals.assign(n, 0.0);
    for (unsigned v = 0; v < n; ++v)
    {
        r1.vertexConsumption.push_back(v == 0 || v + 1 == n ? 0 : load(rng));
        if (v != 0 && v + 1 != n)
            inst.vertexDuals[v] = dual(rng);
    }
    std::vector<unsigned> heads;
    for (unsigned v = 1; v < n; ++v)
        heads.push_back(v);
    for (unsigned u = 0; u + 1 < n; ++u)
    {
        std::shuffle(heads.begin(), heads.end(), rng);
        unsigned taken = 0;
        for (unsigned k = 0; k < heads.size() && taken < 200; ++k)
            if (heads[k] != u)
            {
                p.edges.push_back({u, heads[k], static_cast<unsigned>(p.edges.size()), 0});
                r0.edgeConsumption.push_back(time(rng));
                inst.costs.push_back(cost(rng));
                ++taken;
            }
    }
    p.resources = {r0, r1};
    return inst;
}
}  // namespace

TEST(BucketPreparationDeadline, TheFirstCallOnADenseWideGraphEndsNearTheDeadline)
{
    std::mt19937 rng(1000);
    BucketInstance const inst = denseInstance(1000, rng);
    auto graph = buildGraph<GraphNVEGV>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<GraphNVEGV> support(bucketLogger(), *graph, st);
    auto pricer = makePricer(support, bucketPool(4));
    pricer->initialize();
    // A deadline half a second ahead (the limits count whole seconds from a start).
    auto const start = PricingLimits::Clock::now();
    PricingLimits const limits(start - std::chrono::milliseconds(500), 1);
    support.limits = &limits;
    EXPECT_THROW(priceOnce(*pricer, support, inst), DeadlineReached);
    double const seconds = std::chrono::duration<double>(PricingLimits::Clock::now() - start).count();
    EXPECT_LT(seconds, 0.5 + 2.0);
    // Cut at the deadline, the stores keep the rows they made for the next call (dropping them
    // would cost a pass of frees over the graph past the deadline); they go with the pricer.
    pricer.reset();
    EXPECT_EQ(label_memory::inUse(), 0);
}
