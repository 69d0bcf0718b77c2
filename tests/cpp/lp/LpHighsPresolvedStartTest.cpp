#include "support/LpTestSupport.hpp"

#include "lp/LpHighs.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::lp::LpInterface;
using zerbin::test::LpServices;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/// The master LP of a node as column generation leaves it: x0 and x1 of cost -0.5, the convexity
/// row of a subproblem with 1..2 paths, two big-M rows (1.4e-6*x0 - 7.1e5*flow <= 7e-5 and
/// 2.3e-7*x1 - 4.3e6*flow <= 0) and three paths; phase I's artificial columns were added and deleted
/// again, and the branch x0 >= 1.0167e12 is set. The numbers are the master's, bit for bit.
void buildBranchedMaster(LpInterface& lp)
{
    std::vector<double> const twoCosts{-0.5, -0.5}, zeros{0.0, 0.0}, infinities{inf, inf};
    lp.addCols(2, twoCosts.data(), zeros.data(), infinities.data(), 0, nullptr, nullptr, nullptr);
    double const convexLower = 1.0;
    double const convexUpper = 2.0;
    lp.addRows(1, &convexLower, &convexUpper, 0, nullptr, nullptr, nullptr);
    std::vector<double> const artificialCosts{1000.0, 1000.0};
    std::vector<int> const artificialStarts{0, 1}, artificialRows{0, 0};
    std::vector<double> const artificialValues{1.0, -1.0};
    lp.addCols(2, artificialCosts.data(), zeros.data(), infinities.data(), 2, artificialStarts.data(),
               artificialRows.data(), artificialValues.data());
    double const pathCost = 0.0;
    double const pathLower = 0.0;
    double const pathUpper = 3.0;
    int const pathStart = 0;
    int const pathRow = 0;
    double const pathValue = 1.0;
    lp.addCols(1, &pathCost, &pathLower, &pathUpper, 1, &pathStart, &pathRow, &pathValue);
    std::vector<int> mask{0, 0, 1, 1, 0};
    lp.deleteCols(mask);

    std::vector<double> const bigMLower{-inf, -inf}, bigMUpper{0x1.2620cec18018p-14, 0.0};
    std::vector<int> const bigMStarts{0, 1}, bigMColumns{0, 1};
    std::vector<double> const bigMValues{0x1.787be9ed70c2ap-20, 0x1.f202d09b919fp-23};
    lp.addRows(2, bigMLower.data(), bigMUpper.data(), 2, bigMStarts.data(), bigMColumns.data(), bigMValues.data());
    std::vector<double> const pathCosts{5.0, 3.0}, pathLowers{0.0, 0.0}, pathUppers{3.0, 3.0};
    std::vector<int> const pathStarts{0, 3}, pathRows{0, 1, 2, 0, 1};
    std::vector<double> const pathValues{1.0, -0x1.5c25c69e2612fp+19, -0x1.0730e3cde8dc8p+22, 1.0,
                                         -0x1.5c25c69e2612fp+19};
    lp.addCols(2, pathCosts.data(), pathLowers.data(), pathUppers.data(), 5, pathStarts.data(), pathRows.data(),
               pathValues.data());
    lp.setColBounds(0, 0x1.d976b9916p+39, inf);
}
}  // namespace

// HiGHS presolves this LP to nothing and its postsolved basis is infeasible; columns added then
// (phase I's artificial columns, each on one row) and a run from that basis wrote past the end of
// HiGHS's row-wise copy of the matrix, and the process died of a corrupted heap. The run after
// them ends at the LP's verdict: x0 grows without end, an artificial column taking up its row.
TEST(LpHighs, ColumnsAddedAfterAPresolvedRunAreSolvedFromAFreshSimplex)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    buildBranchedMaster(lp);
    lp.solve();

    std::vector<double> const costs{1.0, 1.0, 1.0, 1.0}, lower{0.0, 0.0, 0.0, 0.0}, upper{inf, inf, inf, inf};
    std::vector<int> const starts{0, 1, 2, 3}, rows{0, 0, 1, 2};
    std::vector<double> const values{1.0, -1.0, -1.0, -1.0};
    lp.addCols(4, costs.data(), lower.data(), upper.data(), 4, starts.data(), rows.data(), values.data());
    EXPECT_FALSE(lp.solve());
    EXPECT_EQ(lp.getStatus(), LpInterface::Status::Unbounded);
}
