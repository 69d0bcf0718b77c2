#include "support/LpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::test::DenseLp;
using zerbin::test::LpServices;

namespace
{
constexpr double rowTolerance = 1e-7;
// The optima of the LP below, found over every vertex in rational arithmetic: as written (the first
// and the last column at 1), and with every row widened by the tolerance (the first column at
// 0.9999999, the second and fourth sharing the rest: a cheaper point that HiGHS reaches).
constexpr double exactOptimum = 9.5;
constexpr double widenedOptimum = 6.070049745898047;

// The master LP of a shared graph with rows of a vertex flow of 2.75e6 beside an edge flow of 0.5,
// each divided by its scale: five path columns whose coefficients in the equality row differ in
// their seventh digit. HiGHS reaches a cheaper point that breaks that row as written (not as it
// scales it) and leaves the LP undecided ("unknown") however it is run.
DenseLp nearParallelPaths()
{
    DenseLp dense;
    dense.cols = {{1, 0, 3}, {4.5, 0, 3}, {5.5, 0, 3}, {6, 0, 3}, {8.5, 0, 3}};
    dense.rows = {
        {-1e30, 783.35980471071628, {391.68117890380347, 0, 0, 391.68117890380347, 391.67862580691281}},
        {1, 2, {0, 1, 1, 1, 1}},
        {1, 2, {1, 0, 0, 0, 0}},
        {4694.1359162257677,
         4694.1359162257677,
         {2347.0679581128838, 2347.0683841763112, 0, 2347.0679581128838, 2347.0679581128838}},
        {8, 1e30, {0, 8, 0, 8, 8}},
    };
    return dense;
}
}  // namespace

// An LP that HiGHS leaves undecided is solved as its relaxation with costed artificial columns: its
// point meets every row within the tolerance, so its cost is at least the optimum of the rows widened
// by it; its objective is at least that cost (the artificial columns cost more) and a lower bound of
// the exact optimum; the artificial columns are gone from the LP and its results.
TEST(LpHighsUndecided, AnLpOfNearParallelColumnsIsSolvedThroughItsRelaxation)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    DenseLp const dense = nearParallelPaths();
    dense.addTo(lp);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(lp.solve()) << "round " << round;
        ASSERT_EQ(lp.getNumCols(), 5);
        std::vector<double> const& x = lp.getColSol();
        ASSERT_EQ(x.size(), 5U);
        ASSERT_EQ(lp.getDualSol().size(), dense.rows.size());
        double cost = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j)
        {
            EXPECT_GE(x[j], dense.cols[j].lower - rowTolerance);
            EXPECT_LE(x[j], dense.cols[j].upper + rowTolerance);
            cost += dense.cols[j].cost * x[j];
        }
        for (auto const& row : dense.rows)
        {
            double activity = 0.0;
            for (std::size_t j = 0; j < x.size(); ++j)
                activity += row.coefficients[j] * x[j];
            EXPECT_GE(activity, row.lower - rowTolerance);
            EXPECT_LE(activity, row.upper + rowTolerance);
        }
        EXPECT_GE(cost, widenedOptimum - 1e-9);
        EXPECT_GE(lp.getObjectiveValue(), cost - 1e-9);
        EXPECT_LE(lp.getObjectiveValue(), exactOptimum + 1e-9);
    }
}
