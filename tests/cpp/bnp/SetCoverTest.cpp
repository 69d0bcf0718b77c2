// The master LP of a set cover whose columns all start in the LP, beside one fixed path: phase I
// and the LPs after it take about the simplex iterations of the plain LP relaxation.
#include "ColgenHarness.hpp"

#include "lp/LpHighs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

/// Generous: the master solves the LP twice (phase I, then phase II from its basis) and HiGHS's
/// iteration count varies with the starting basis.
constexpr long long iterationFactor = 3;
constexpr long long iterationSlack = 100;

/// `rows` rows sum >= 1 over 3 * rows Binary columns of cost 1..100, each in 5 distinct random rows;
/// the one subproblem runs exactly one path of cost 0 and is in no row.
TestModel setCover(unsigned rows, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    TestModel desc{CapacityGraph{2, {{0, 1, 0.0, 0}}, 8}, {{0, 1, 0.0, 1.0, 1.0, Domain::Binary}}, {}, {}};
    desc.constraints.resize(rows, TestConstraint{{}, {}, {}, {}, 1.0, inf});
    for (unsigned j = 0; j < 3 * rows; ++j)
    {
        desc.variables.push_back({static_cast<double>(1 + rng() % 100), 0.0, 1.0, Domain::Binary});
        std::set<unsigned> covered;
        while (covered.size() < 5)
            covered.insert(static_cast<unsigned>(rng() % rows));
        for (unsigned const r : covered)
            desc.constraints[r].variables.push_back({1.0, j});
    }
    return desc;
}

TEST(MasterPhases, ASetCoverRootLpTakesAboutTheIterationsOfItsPlainRelaxation)
{
    for (std::uint32_t const seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        TestModel const desc = setCover(300, seed);
        long long plainIterations = 0;
        auto const optimum = oracleOptimum(desc, &plainIterations);
        ASSERT_TRUE(optimum.has_value());

        ColgenHarness harness(desc, PricerKind::Enumeration, 1);
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_NEAR(harness.lp->getObjectiveValue(), *optimum, 1e-6 * std::max(1.0, std::abs(*optimum)));
        long long const iterations = dynamic_cast<lp::LpHighs&>(*harness.lp).simplexIterations();
        EXPECT_LE(iterations, iterationFactor * plainIterations + iterationSlack)
            << "the plain relaxation takes " << plainIterations;
    }
}
}  // namespace
}  // namespace zerbin::test
