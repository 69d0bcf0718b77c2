#include "PhaseOneTestSupport.hpp"

#include "bnp/PhaseOne.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace zerbin::test::phase_one;
using zerbin::PhaseOne;

namespace
{
/// The margin by which row multipliers y (in the sign of duals) prove the LP infeasible, read off the
/// LP as drawn: the least that the weighted rows can take within their bounds, less the most that
/// the columns reach within theirs.
double proofMargin(ExplicitLp const& drawn, std::vector<double> const& y)
{
    double rows = 0.0;
    for (std::size_t r = 0; r < drawn.rows.size(); ++r)
        if (y[r] != 0.0)
            rows += y[r] * (y[r] > 0.0 ? drawn.rows[r].lower : drawn.rows[r].upper);
    double columns = 0.0;
    for (auto const& col : drawn.cols)
    {
        double z = 0.0;
        for (auto const& entry : col.entries)
            z += y[static_cast<std::size_t>(entry.row)] * entry.value;
        columns += z * (z > 0.0 ? col.upper : col.lower);
    }
    return rows - columns;
}
}  // namespace

// A drawn LP that HiGHS calls infeasible is proved so by the multipliers it hands out, by a margin of
// 1 on the LP as drawn; a feasible one has no proof. HiGHS gives no proof where its presolve decided
// the LP (no dual ray): rarely.
TEST(PhaseOneProof, AnInfeasibleLpIsProvedByAMarginOfOne)
{
    LpServices services;
    std::mt19937 random(20261214);
    unsigned infeasible = 0;
    unsigned proved = 0;
    for (unsigned draw = 0; draw < draws; ++draw)
    {
        SCOPED_TRACE(draw);
        ExplicitLp const drawn = drawLp(random);
        MasterLp master(services, drawn);
        std::vector<double> y;
        if (master.solve())
        {
            EXPECT_FALSE(master.lp.infeasibilityProof(y, PhaseOne::largestPricedDual));
            continue;
        }
        ++infeasible;
        if (!master.lp.infeasibilityProof(y, PhaseOne::largestPricedDual))
            continue;
        ASSERT_EQ(y.size(), drawn.rows.size());
        EXPECT_NEAR(proofMargin(drawn, y), 1.0, 1e-6);
        ++proved;
    }
    EXPECT_GT(infeasible, draws / 10);
    EXPECT_GE(10 * proved, 9 * infeasible);
}

// Pricing reads a kept proof for one round, on the violation alone, and only over the rows it was
// found on; leaving phase I drops it.
TEST(PhaseOneProof, AProofIsPricedOnOnceOverItsOwnRows)
{
    LpServices services;
    ExplicitLp drawn;
    drawn.addRow(3.0, inf);
    drawn.cols.push_back({1.0, 0.0, 1.0, {{0, 1.0}}});
    drawn.cols.push_back({1.0, 0.0, 1.0, {{0, 1.0}}});
    MasterLp master(services, drawn);
    PhaseOne phaseI;

    phaseI.enterWithCosts(master.lp, 1.0);
    phaseI.keepProof({1.0});
    EXPECT_FALSE(phaseI.priceOnProof(1));  // the big-M stage prices on its costs
    phaseI.dropCosts(master.lp);
    phaseI.keepProof({1.0});
    EXPECT_FALSE(phaseI.priceOnProof(2));  // other rows
    EXPECT_EQ(phaseI.proofInUse(), nullptr);
    EXPECT_FALSE(phaseI.priceOnProof(1));  // dropped with them

    phaseI.keepProof({1.0});
    ASSERT_TRUE(phaseI.priceOnProof(1));
    ASSERT_NE(phaseI.proofInUse(), nullptr);
    EXPECT_EQ(*phaseI.proofInUse(), std::vector<double>{1.0});
    EXPECT_FALSE(phaseI.priceOnProof(1));  // once
    EXPECT_EQ(phaseI.proofInUse(), nullptr);

    phaseI.keepProof({1.0});
    phaseI.leave(master.lp, master.mapper);
    EXPECT_FALSE(phaseI.priceOnProof(1));
}
