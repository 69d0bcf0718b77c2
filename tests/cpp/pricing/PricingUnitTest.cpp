// The unit at which a pricing call's reduced costs become integers. The searches compare sums of
// rounded edges, off by up to half a unit per edge: at a millionth, 29 edges of 0.00100051 (each
// rounded up by 4.9e-7) outweigh a skip of them that costs 1.3e-5 more, and the cheaper path was
// never found. A call whose values have digits below a millionth is priced at a finer unit, on every
// kind of pricer; one whose values are whole millionths keeps the usual unit; a search whose partial
// paths leave the finer unit's range drops back to the usual unit; and a cycle that saves less than
// a millionth is judged as the usual unit judges it.

#include "BucketFixtures.hpp"
#include "PricerKinds.hpp"
#include "PricingFixtures.hpp"

#include "pricing/EdgeCosts.hpp"
#include "pricing/Rcspp.hpp"
#include "pricing/RcsppGrid.hpp"
#include "pricing/RcsppSchedule.hpp"
#include "pricing/RcsppTasks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zerbin::test
{
namespace
{
constexpr unsigned chainEdges = 29;
constexpr double apart = 1.3e-5;

/// The chain 0 -> 1 -> ... -> 29 of edges of one cost and the skip 0 -> 29 (edge id 29) costing
/// `skipExtra` more than the chain; resource 0 lets vertex v be reached at v only (the skip consumes
/// 29), a second resource (the bucket and general pricers) lies within [0, 100]. The target dual is
/// the cost of the costlier path, which then prices at 0 and the cheaper one at -1.3e-5.
Instance skipInstance(double edgeCost, double skipExtra, bool twoResources)
{
    Instance inst;
    auto& p = inst.problem;
    p.numVertices = chainEdges + 1;
    p.source = 0;
    p.targets = {chainEdges};
    OracleResource steps;
    OracleResource spare;
    for (unsigned v = 0; v <= chainEdges; ++v)
    {
        steps.lower.push_back(static_cast<int>(v));
        steps.upper.push_back(static_cast<int>(v));
        spare.lower.push_back(0);
        spare.upper.push_back(100);
    }
    for (unsigned v = 0; v < chainEdges; ++v)
    {
        p.edges.push_back({v, v + 1, v, 0});
        inst.costs.push_back(edgeCost);
        steps.edgeConsumption.push_back(1);
        spare.edgeConsumption.push_back(1);
    }
    double const chain = chainEdges * edgeCost;
    p.edges.push_back({0, chainEdges, chainEdges, 0});
    inst.costs.push_back(chain + skipExtra);
    steps.edgeConsumption.push_back(static_cast<int>(chainEdges));
    spare.edgeConsumption.push_back(1);
    p.resources.push_back(steps);
    if (twoResources)
        p.resources.push_back(spare);
    inst.vertexDuals.assign(p.numVertices, 0.0);
    inst.targetDuals = {std::max(chain, chain + skipExtra)};
    return inst;
}

BucketInstance bucketInstance(Instance const& inst)
{
    BucketInstance b;
    b.layout = Layout::NGVVE;
    b.problem = inst.problem;
    b.costs = inst.costs;
    b.vertexDuals = inst.vertexDuals;
    b.targetDual = inst.targetDuals.at(0);
    return b;
}

/// The number of edges of the path of least reduced cost that a pricer of the given kind finds (0
/// where it finds none), and the factor of the call.
std::pair<std::size_t, double> bestPath(Kind kind, double edgeCost, double skipExtra)
{
    Instance const inst = skipInstance(edgeCost, skipExtra, kind == Kind::General || kind == Kind::Buckets);
    auto const st = sourceTargetsOf(inst.problem);
    auto const best = [](std::vector<PricingPath> const& paths) {
        PricingPath const* least = nullptr;
        for (auto const& path : paths)
            if (least == nullptr || path.reducedCost < least->reducedCost)
                least = &path;
        return least == nullptr ? std::size_t{0} : least->edges.size();
    };
    if (kind == Kind::Dijkstra)
    {
        auto graph = buildPlain(inst);
        auto targets = st;
        GraphSupportDijkstra<GraphP> support(quietLogger(), *graph, targets);
        Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
        priceOnce(pricer, support, inst);
        return {best(pricer.getPaths()), graph->pricingFactor};
    }
    if (kind == Kind::LabelSetting)
    {
        auto graph = buildOne(inst);
        auto targets = st;
        GraphSupport<GraphOne> support(quietLogger(), *graph, targets);
        auto pricer = makeOnePricer(support, testPool(), true);
        pricer.initialize();
        priceOnce(pricer, support, inst);
        return {best(pricer.getPaths()), graph->pricingFactor};
    }
    if (kind == Kind::General)
    {
        GeneralRules rules;
        auto graph = buildGeneral(inst, rules);
        auto targets = st;
        GraphSupport<GraphGeneral> support(quietLogger(), *graph, targets);
        PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard}, GeneralUpdate{rules.update},
                             rules.forward, rules.backward, inst.problem.resources.size(), false);
        pricer.initialize();
        priceOnce(pricer, support, inst);
        return {best(pricer.getPaths()), graph->pricingFactor};
    }
    BucketInstance const b = bucketInstance(inst);
    auto graph = buildNGVVE(b);
    auto targets = st;
    GraphSupport<GraphNGVVE> support(bucketLogger(), *graph, targets);
    auto pricer = makePricer(support, bucketPool(2));
    pricer->initialize();
    priceOnce(*pricer, support, inst);
    EXPECT_FALSE(pricer->statistics().fellBack) << "the bucket schedule answers";
    return {best(pricer->getPaths()), graph->pricingFactor};
}

struct SkipCase
{
    double edgeCost;
    double skipExtra;
    std::size_t bestEdges;
    char const* why;
};

TEST(PricingUnit, PathsApartByLessThanTheirRoundingAreToldApart)
{
    SkipCase const cases[] = {
        {0.00100051, apart, chainEdges,
         "the chain is cheaper; its 29 edges round up to 29029 millionths, the skip to 29028"},
        {0.00100049, -apart, 1, "the skip is cheaper; the chain's 29 edges round down to 29000, the skip to 29001"},
        {0.001, apart, chainEdges, "whole millionths: nothing is rounded at the usual unit"},
    };
    for (Kind kind : {Kind::Dijkstra, Kind::LabelSetting, Kind::General, Kind::Buckets})
        for (auto const& c : cases)
        {
            auto const [edges, factor] = bestPath(kind, c.edgeCost, c.skipExtra);
            EXPECT_EQ(edges, c.bestEdges) << nameOf(kind) << ": " << c.why;
            if (c.edgeCost == 0.001)
                EXPECT_EQ(factor, GraphInterface::scaleFactor) << nameOf(kind) << ": " << c.why;
            else
                EXPECT_GT(factor, GraphInterface::scaleFactor) << nameOf(kind) << ": " << c.why;
        }
}

/// The factor of a call whose values have digits below a millionth is the finest power of two at
/// which a walk of twice the container's records (at least 4096 edges) of the largest edge reduced
/// cost stays within the label range and the target duals within half their clamp.
TEST(PricingUnit, FinerFactorKeepsWalksAndTargetDualsInRange)
{
    struct FactorCase
    {
        pricing_detail::CallValues values;
        double factor;
        char const* why;
    };
    double const usual = GraphInterface::scaleFactor;
    FactorCase const cases[] = {
        {{3.0, 0.0, true, 200, false}, usual, "whole millionths"},
        {{3.0, 0.0, false, 200, true}, usual, "the container left the finer unit's range once"},
        {{3.0, 0.0, false, 200, false}, std::ldexp(1.0, 47), "2^61 / 4096 / 3 lies between 2^47 and 2^48"},
        {{3.0, 0.0, false, 10000, false}, std::ldexp(1.0, 45), "walks of 20000 edges: 2^61 / 20000 / 3"},
        {{1e-3, 0.0, false, 200, false}, GraphSupportInterface::maxPricingFactor, "tiny values: at most 2^50"},
        {{3.0, 1e9, false, 200, false}, std::ldexp(1.0, 30), "a target dual of 1e9 within 2^60"},
        {{1e9, 0.0, false, 200, false}, usual, "never coarser than the usual unit where that fits"},
        {{1e11, 0.0, false, 200, false}, std::ldexp(1.0, 16), "beyond the usual unit's range: 2^53 / 1e11"},
    };
    for (auto const& c : cases)
    {
        double const factor = pricing_detail::pricingFactorFor(c.values);
        EXPECT_EQ(factor, c.factor) << c.why;
        if (factor <= usual)
            continue;
        double const walkEdges = std::max(4096.0, 2.0 * static_cast<double>(c.values.records));
        EXPECT_LE(factor * c.values.largestEdge * walkEdges, static_cast<double>(GraphSupportInterface::maxLabelCost))
            << c.why;
        EXPECT_LE(factor * c.values.largestTarget, GraphSupportInterface::maxScaledTargetDual / 2) << c.why;
    }
}

/// Source 0, sink 3 and a cycle 1 -> 2 -> 1: edges 0 -> 1, 1 -> 2, 2 -> 1, 1 -> 3 of the given costs
/// and time consumptions, windows [0, width] but at the source ([0, 0]), no vertex duals.
Instance cycleInstance(std::vector<double> costs, std::vector<int> use, int width, double targetDual)
{
    Instance inst;
    auto& p = inst.problem;
    p.numVertices = 4;
    p.source = 0;
    p.targets = {3};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {2, 1, 2, 0}, {1, 3, 3, 0}};
    inst.costs = std::move(costs);
    OracleResource time;
    time.lower = {0, 0, 0, 0};
    time.upper = {0, width, width, width};
    time.edgeConsumption = std::move(use);
    p.resources.push_back(time);
    inst.vertexDuals.assign(p.numVertices, 0.0);
    inst.targetDuals = {targetDual};
    return inst;
}

/// A walk round a cycle of negative reduced cost that consumes one unit of a wide window each round:
/// at the finer unit its cost passes the label range long before the window ends. The search drops
/// those labels, notes that it may have missed anything, and the container is priced at the usual
/// unit from its next call on.
TEST(PricingUnit, PartialPathsBeyondTheRangeDropBackToTheUsualUnit)
{
    // Edges just below 1 give the factor 2^49: a round costs -2^50, and 2048 rounds pass the range.
    // Each search takes half the window: 2250 rounds.
    Instance const inst = cycleInstance({0.9999997, -0.9999997, -0.9999997, 0.9999997}, {1, 1, 1, 1}, 9000, 0.0);
    auto graph = buildOne(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupport<GraphOne> support(quietLogger(), *graph, st);
    auto pricer = makeOnePricer(support, testPool(), false);
    pricer.initialize();
    priceOnce(pricer, support, inst);
    EXPECT_EQ(graph->pricingFactor, std::ldexp(1.0, 49));
    EXPECT_TRUE(graph->usualUnitOnly.load());
    EXPECT_EQ(support.leastWithinMargin.load(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(pricer.getPaths().empty()) << "the paths found before are kept";
    priceOnce(pricer, support, inst);
    EXPECT_EQ(graph->pricingFactor, GraphInterface::scaleFactor);
    EXPECT_EQ(support.leastWithinMargin.load(), 0.0) << "at the usual unit every label stays in range";
    EXPECT_FALSE(pricer.getPaths().empty());
}

/// A cycle that consumes nothing and saves 1e-9 a round: at the finer unit it pays, at the usual
/// unit it costs nothing, and the label setting judges it as the usual unit does (a walk round it
/// leads nowhere) rather than calling the pricing problem unbounded.
TEST(PricingUnit, CycleSavingLessThanAMillionthIsNoUnboundedPricing)
{
    Instance const inst = cycleInstance({1.0, 0.5, -0.500000001, 1.0}, {1, 0, 0, 1}, 10, 3.0);
    auto graph = buildOne(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupport<GraphOne> support(quietLogger(), *graph, st);
    auto pricer = makeOnePricer(support, testPool(), false);
    pricer.initialize();
    ASSERT_NO_THROW(priceOnce(pricer, support, inst));
    EXPECT_GT(graph->pricingFactor, GraphInterface::scaleFactor);
    ASSERT_FALSE(pricer.getPaths().empty());
    double best = 0.0;
    for (auto const& path : pricer.getPaths())
        best = std::min(best, pricing_detail::unscaledPathReducedCost(*graph, support, path.edges, 0).value());
    EXPECT_NEAR(best, -1.0, 1e-8) << "the path 0 -> 1 -> 3 against the target dual 3";
}
}  // namespace
}  // namespace zerbin::test
