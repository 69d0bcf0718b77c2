#include "support/LpTestSupport.hpp"

#include "interfaces/highs_c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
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

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/// The least violation of a row that any point of `dense` within its column bounds can have: the
/// optimum of phase I's form (an artificial column on each finite side of each row, of cost 1, the
/// LP's own columns at cost 0), solved by a HiGHS instance of the test's own; or -1 where HiGHS finds
/// no optimum of it.
double leastViolation(DenseLp const& dense)
{
    std::size_t const n = dense.cols.size();
    std::vector<double> cost(n, 0.0), lower, upper, rowLower, rowUpper;
    for (auto const& col : dense.cols)
    {
        lower.push_back(col.lower);
        upper.push_back(col.upper);
    }
    std::vector<std::vector<std::pair<int, double>>> columns(n);
    for (std::size_t r = 0; r < dense.rows.size(); ++r)
    {
        auto const& row = dense.rows[r];
        rowLower.push_back(row.lower);
        rowUpper.push_back(row.upper);
        for (std::size_t j = 0; j < n; ++j)
            if (row.coefficients[j] != 0.0)
                columns[j].emplace_back(static_cast<int>(r), row.coefficients[j]);
        for (double const side : {1.0, -1.0})
            if (std::isfinite(side > 0.0 ? row.lower : row.upper))
            {
                cost.push_back(1.0);
                lower.push_back(0.0);
                upper.push_back(inf);
                columns.push_back({{static_cast<int>(r), side}});
            }
    }
    std::vector<int> start, index;
    std::vector<double> value;
    for (auto const& column : columns)
    {
        start.push_back(static_cast<int>(index.size()));
        for (auto const& [row, coefficient] : column)
        {
            index.push_back(row);
            value.push_back(coefficient);
        }
    }
    void* highs = Highs_create();
    Highs_setBoolOptionValue(highs, "output_flag", 0);
    Highs_passLp(highs, static_cast<int>(cost.size()), static_cast<int>(rowLower.size()),
                 static_cast<int>(index.size()), kHighsMatrixFormatColwise, kHighsObjSenseMinimize, 0.0, cost.data(),
                 lower.data(), upper.data(), rowLower.data(), rowUpper.data(), start.data(), index.data(),
                 value.data());
    Highs_run(highs);
    double least = -1.0;
    if (Highs_getModelStatus(highs) == kHighsModelStatusOptimal)
    {
        std::vector<double> x(cost.size()), dual(cost.size()), rowValue(rowLower.size()), rowDual(rowLower.size());
        Highs_getSolution(highs, x.data(), dual.data(), rowValue.data(), rowDual.data());
        least = *std::max_element(x.begin() + static_cast<std::ptrdiff_t>(n), x.end());
    }
    Highs_destroy(highs);
    return least;
}

// The first LP of a child node on a shared graph, as the master scales it: rows of a vertex flow of
// 2445349 beside an edge flow of 0.5 and of a vertex flow of 3333333 beside one of 2, whose path
// columns differ in their seventh digit. Its points miss a row by 6e-7 at best; HiGHS's runs end
// with "solve error" however they are made, and its relaxation with costed artificial columns keeps
// that violation at every weight.
DenseLp missedByMoreThanTheTolerance()
{
    DenseLp dense;
    dense.cols = {{2, 0, 4}, {2.5, 0, 5}, {3.5, 0, 4}, {4, 0, 5}, {5, 0, 4},
                  {0, 0, 4}, {0.5, 0, 5}, {0.5, 0, 4}, {5, 0, 5}};
    double const a = 2211.4922563735104;
    double const b = 2211.4918041901501;
    double const c = -1290.9943841860816;
    dense.rows = {
        {4422.9836083803002, 4422.9836083803002, {a, a, b, b, -0.00045218336040653306, 0, 0, 0, a}},
        {-3872.9823779615372, -3872.9823779615372, {c, c, c, c, c, c, c, c, -1290.9936095893736}},
        {1, 3, {1, 0, 1, 0, 1, 1, 0, 1, 0}},
        {1, 4, {0, 1, 0, 1, 0, 0, 1, 0, 1}},
        {4, inf, {2, 0, 2, 0, 0, 0, 0, 0, 0}},
    };
    return dense;
}
}  // namespace

// Where no run of HiGHS decides an LP and no weight of its costed relaxation holds the artificial
// columns at 0, the relaxation of the violation alone (phase I's LP, which HiGHS decides) tells
// whether any point meets the rows within the feasibility tolerance: none does, so the LP is
// infeasible, with its own columns and no failure. The violation is the one HiGHS finds on phase
// I's form by itself.
TEST(LpHighsUndecided, AnLpThatMissesItsRowsByMoreThanTheToleranceIsInfeasible)
{
    DenseLp const dense = missedByMoreThanTheTolerance();
    ASSERT_GT(leastViolation(dense), rowTolerance);
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    dense.addTo(lp);
    EXPECT_FALSE(lp.solve());
    EXPECT_EQ(lp.getStatus(), zerbin::lp::LpInterface::Status::Infeasible);
    EXPECT_EQ(lp.getNumCols(), static_cast<int>(dense.cols.size()));
    EXPECT_EQ(lp.getColSol().size(), dense.cols.size());
    EXPECT_EQ(lp.getDualSol().size(), dense.rows.size());
}
