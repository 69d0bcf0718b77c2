#pragma once

#include "support/LpTestSupport.hpp"

#include "lp/LpInterface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

/// Small LPs solved by hand, and the checks of an LP's answers against them, shared by the tests
/// of the HiGHS LP.
namespace zerbin::test::handsolved
{
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double tol = 1e-7;

/// A small LP with its optimum solved by hand.
struct HandSolved
{
    std::string name;
    DenseLp lp;
    bool optimal;
    double objective;
    std::vector<double> primal;
    std::vector<double> duals;
    std::vector<double> reducedCosts;
    std::vector<int> basicColumns;  // sorted
};

inline std::vector<HandSolved> handSolvedCases()
{
    return {
        // y = 1 covers the row at cost 1; the row's price 0.5 leaves x a reduced cost of 0.5.
        {"Covering", {{{1, 0, inf}, {1, 0, inf}}, {{2, inf, {1, 2}}}}, true, 1, {0, 1}, {0.5}, {0.5, 0}, {1}},
        // Vertex x + y = 4, x - y = 2: both rows tight, y solves A^T y = c.
        {"TwoTightRows",
         {{{-2, 0, inf}, {-1, 0, inf}}, {{-inf, 4, {1, 1}}, {-inf, 2, {1, -1}}}},
         true,
         -7,
         {3, 1},
         {-1.5, -0.5},
         {0, 0},
         {0, 1}},
        // y sits at its upper bound 1.5 with reduced cost -2; x = 0.5 is basic.
        {"UpperBoundActive",
         {{{1, 0, inf}, {-1, 0, 1.5}}, {{2, 2, {1, 1}}}},
         true,
         -1,
         {0.5, 1.5},
         {1},
         {0, -2},
         {0}},
        // The row is slack: only the slack is basic, so no column is.
        {"OnlySlackBasic", {{{1, 0, inf}, {1, 0, inf}}, {{-1, inf, {1, 1}}}}, true, 0, {0, 0}, {0}, {1, 1}, {}},
        // No rows: each column sits at its cheaper bound.
        {"BoundsOnly", {{{1, 1, 3}, {-1, -2, 5}}, {}}, true, -4, {1, 5}, {}, {1, -1}, {}},
        {"Infeasible", {{{1, 0, inf}, {1, 0, inf}}, {{-inf, 1, {1, 1}}, {2, inf, {1, 1}}}}, false, 0, {}, {}, {}, {}},
        {"Unbounded", {{{-1, 0, inf}, {0, 0, inf}}, {{-inf, 1, {1, -1}}}}, false, 0, {}, {}, {}, {}},
    };
}

inline void expectNear(std::vector<double> const& actual, std::vector<double> const& expected, std::string const& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << what << " entry " << i;
}

inline void expectSolvedAsByHand(zerbin::lp::LpInterface& lp, HandSolved const& c)
{
    ASSERT_EQ(lp.solve(), c.optimal) << c.name;
    EXPECT_EQ(lp.getColSol().size(), c.lp.cols.size());
    EXPECT_EQ(lp.getReducedSol().size(), c.lp.cols.size());
    EXPECT_EQ(lp.getDualSol().size(), c.lp.rows.size());
    if (!c.optimal)
        return;
    EXPECT_NEAR(lp.getObjectiveValue(), c.objective, tol) << c.name;
    expectNear(lp.getColSol(), c.primal, c.name + " primal");
    expectNear(lp.getDualSol(), c.duals, c.name + " duals");
    expectNear(lp.getReducedSol(), c.reducedCosts, c.name + " reduced costs");
    auto basic = lp.getBasicVariables();
    EXPECT_LE(basic.size(), c.lp.rows.size());
    std::sort(basic.begin(), basic.end());
    EXPECT_EQ(basic, c.basicColumns) << c.name;
}
}  // namespace zerbin::test::handsolved
