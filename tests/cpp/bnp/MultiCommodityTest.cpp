// Multi-commodity flow in the master: Continuous commodities of fixed demand on a grid, beside
// capacity rows on its edges. Phase I must hand phase II a cheap feasible point (pricing on the real
// costs), or phase II spends many rounds and simplex iterations moving away from an expensive one;
// the LP solver's work is held against HiGHS's on the LP of every path, and the value against it.
#include "ColgenHarness.hpp"

#include "lp/LpHighs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace zerbin::test
{
namespace
{
/// Over the whole family: phase I priced without costs took 4.8 times HiGHS's iterations on the
/// LPs of every path (never less than 3 times on one draw); on the real costs, 1.6 times.
constexpr double familyIterationFactor = 2.5;
constexpr std::uint32_t draws = 24;

/// A side x side grid whose edges run right and down (costs 1..20), `commodities` Continuous
/// subproblems between random pairs, each of a demand 1..5 as both its bounds, and flow(e) <= 4 on
/// every other edge. Some draws are infeasible: more demand must leave a corner than its capped
/// edges carry.
TestModel multiCommodityGrid(unsigned side, unsigned commodities, std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto const pick = [&](unsigned from, unsigned to) {
        return std::uniform_int_distribution<unsigned>(from, to)(random);
    };
    TestModel desc;
    desc.graph.numVertices = side * side;
    desc.graph.capacity = static_cast<int>(4 * side);  // every path is feasible
    for (unsigned r = 0; r < side; ++r)
        for (unsigned c = 0; c < side; ++c)
        {
            unsigned const v = r * side + c;
            if (c + 1 < side)
                desc.graph.edges.push_back({v, v + 1, static_cast<double>(pick(1, 20)), 1});
            if (r + 1 < side)
                desc.graph.edges.push_back({v, v + side, static_cast<double>(pick(1, 20)), 1});
        }
    while (desc.subproblems.size() < commodities)
    {
        unsigned const r = pick(0, side - 2);
        unsigned const c = pick(0, side - 2);
        auto const demand = static_cast<double>(pick(1, 5));
        desc.subproblems.push_back({r * side + c, pick(r + 1, side - 1) * side + pick(c + 1, side - 1), 0.0, demand,
                                    demand});
    }
    for (unsigned e = 0; e < desc.graph.edges.size(); e += 2)
        desc.constraints.push_back({{}, {}, {{1.0, e}}, {}, -inf, 4.0});
    return desc;
}

TEST(MasterPhases, AMultiCommodityFlowRootLpTakesAboutTheIterationsOfItsPlainRelaxation)
{
    long long iterations = 0;
    long long plainIterations = 0;
    unsigned feasible = 0;
    for (std::uint32_t seed = 1; seed <= draws; ++seed)
    {
        SCOPED_TRACE(seed);
        TestModel const desc = multiCommodityGrid(6 + seed % 3, 8 + seed % 8, seed);
        long long plain = 0;
        auto const optimum = oracleOptimum(desc, &plain);
        ColgenHarness harness(desc, PricerKind::LabelSetting, 1);
        Master::Outcome const outcome = harness.master().solve();
        if (!optimum)
        {
            EXPECT_EQ(outcome, Master::Outcome::Infeasible);
            continue;
        }
        ++feasible;
        ASSERT_EQ(outcome, Master::Outcome::Converged);
        EXPECT_NEAR(harness.lp->getObjectiveValue(), *optimum, 1e-6 * std::max(1.0, std::abs(*optimum)));
        iterations += dynamic_cast<lp::LpHighs&>(*harness.lp).simplexIterations();
        plainIterations += plain;
    }
    EXPECT_GT(feasible, draws / 2);
    EXPECT_LE(static_cast<double>(iterations), familyIterationFactor * static_cast<double>(plainIterations))
        << "HiGHS on the LPs of every path: " << plainIterations;
}
}  // namespace
}  // namespace zerbin::test
