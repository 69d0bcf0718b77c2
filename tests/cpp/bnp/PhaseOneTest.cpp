// Phase I on its own, on small drawn LPs: its LP form against an explicit LP with slack columns
// solved by HiGHS directly, its way back to phase II against the LP as written, and the order of
// the rescues it hands out against the violation that the explicit LP finds.
#include "PhaseOneTestSupport.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/PhaseOne.hpp"
#include "lp/LpHighs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace
{
using namespace zerbin::test::phase_one;
using zerbin::PhaseOne;
using zerbin::lp::LpHighs;
using zerbin::test::ExplicitLp;
using zerbin::test::LpServices;
}  // namespace

TEST(PhaseOne, ItsLpWeighsTheLeastViolationAndLeavesForTheLpAsWritten)
{
    LpServices services;
    std::mt19937 random(20261214);
    unsigned feasibleDraws = 0;
    for (unsigned draw = 0; draw < draws; ++draw)
    {
        SCOPED_TRACE(draw);
        ExplicitLp const drawn = drawLp(random);
        double const violation = leastViolation(drawn);
        MasterLp master(services, drawn);
        PhaseOne phaseI;
        int const columns = master.lp.getNumCols();

        phaseI.enter(master.lp);
        ASSERT_TRUE(phaseI.active());
        EXPECT_EQ(phaseI.artificialFirst(), columns);
        EXPECT_EQ(phaseI.artificialLast() - phaseI.artificialFirst() + 1, finiteSides(drawn));
        EXPECT_FALSE(phaseI.isArtificial(columns - 1));
        ASSERT_TRUE(phaseI.solve(master.lp, [&] { return master.solve(); }));
        EXPECT_NEAR(master.lp.getObjectiveValue(), violation, tol);
        EXPECT_EQ(phaseI.feasible(master.lp), violation <= tol);
        EXPECT_EQ(phaseI.mayLeave(master.lp), violation <= tol);
        // Refused by the LP solver, phase I is not left, whatever its LP says, until the LP grows.
        phaseI.refused(PhaseOne::Stage::DualsRenewed);
        EXPECT_FALSE(phaseI.mayLeave(master.lp));
        if (violation >= 0.5)
        {
            EXPECT_EQ(phaseI.nextRescue(master.lp), PhaseOne::Rescue::AskLpSolver);
        }
        phaseI.lpGrew();
        EXPECT_EQ(phaseI.mayLeave(master.lp), violation <= tol);

        phaseI.leave(master.lp, master.mapper);
        EXPECT_FALSE(phaseI.active());
        EXPECT_EQ(master.lp.getNumCols(), columns);
        EXPECT_FALSE(phaseI.isArtificial(phaseI.artificialFirst()));
        // Every column has its own cost again: phase II finds the LP's optimum, or its infeasibility.
        std::optional<double> const optimum = drawn.solve();
        ASSERT_EQ(master.solve(), optimum.has_value());
        if (optimum)
        {
            ++feasibleDraws;
            EXPECT_NEAR(master.lp.getObjectiveValue(), *optimum, tol);
        }
    }
    // The family holds both kinds.
    EXPECT_GT(feasibleDraws, draws / 5);
    EXPECT_LT(feasibleDraws, draws - draws / 5);
}

TEST(PhaseOne, RescuesComeInTheirOrderOnceUntilTheLpGrows)
{
    // Pricing has converged (no column is added here). A violation that weighs less than half is
    // reweighed to weigh 1 first; then the duals are renewed; then the LP solver is asked, for a
    // violation that weighs at least half for its verdict, for a smaller one for a point that meets
    // every row; then nothing is left. The LP's growth opens every rescue again, and a refusal of
    // phase II keeps what was tried.
    LpServices services;
    std::mt19937 random(41);
    unsigned reweighed = 0;
    unsigned asked = 0;
    unsigned askedForPoint = 0;
    for (unsigned draw = 0; draw < draws; ++draw)
    {
        SCOPED_TRACE(draw);
        ExplicitLp const drawn = drawLp(random);
        double const violation = leastViolation(drawn);
        if (violation <= tol)
            continue;
        MasterLp master(services, drawn);
        PhaseOne phaseI;
        auto const solve = [&] { return master.solve(); };
        phaseI.enter(master.lp);
        ASSERT_TRUE(phaseI.solve(master.lp, solve));

        using Rescue = PhaseOne::Rescue;
        std::vector<Rescue> expected;
        if (violation < 0.5)
            expected = {Rescue::Reweighed, Rescue::RenewDuals, Rescue::AskLpSolverForPoint, Rescue::None};
        else
            expected = {Rescue::RenewDuals, Rescue::AskLpSolver, Rescue::None};
        for (Rescue const rescue : expected)
        {
            ASSERT_EQ(phaseI.nextRescue(master.lp), rescue);
            if (rescue == Rescue::Reweighed)
            {
                ++reweighed;
                ASSERT_TRUE(phaseI.solve(master.lp, solve));
                EXPECT_NEAR(master.lp.getObjectiveValue(), 1.0, tol);
            }
            if (rescue == Rescue::RenewDuals)
            {
                ASSERT_TRUE(phaseI.renewDuals(master.lp, solve));
                // The same violation, at the weight phase I has given it.
                EXPECT_NEAR(master.lp.getObjectiveValue(), violation < 0.5 ? 1.0 : violation, tol);
            }
            asked += rescue == Rescue::AskLpSolver ? 1 : 0;
            askedForPoint += rescue == Rescue::AskLpSolverForPoint ? 1 : 0;
            EXPECT_FALSE(phaseI.mayLeave(master.lp));
        }
        // Refused after every rescue was tried: none comes back until the LP grows.
        phaseI.refused(phaseI.stage());
        EXPECT_EQ(phaseI.nextRescue(master.lp), Rescue::None);
        phaseI.lpGrew();
        EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
        EXPECT_EQ(phaseI.nextRescue(master.lp), Rescue::RenewDuals);
        // Refused while pricing: the rescues are tried all the same.
        phaseI.lpGrew();
        phaseI.refused(PhaseOne::Stage::Pricing);
        EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
        EXPECT_EQ(phaseI.nextRescue(master.lp), Rescue::RenewDuals);
        phaseI.leave(master.lp, master.mapper);
        EXPECT_FALSE(phaseI.active());
    }
    EXPECT_GT(reweighed, 0u);
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(askedForPoint, reweighed);
}

TEST(PhaseOne, DualsAreRenewedOnlyWhereRowsSpreadWide)
{
    // Where no row's coefficients lie far apart, renewing the duals can uncover nothing: the
    // rescues skip it and go on in their order (reweighing a small violation and asking the LP
    // solver for a point, asking it about a large one), and the verdict stands as it would after a
    // renewal.
    LpServices services;
    std::mt19937 random(43);
    unsigned tried = 0;
    for (unsigned draw = 0; draw < draws; ++draw)
    {
        SCOPED_TRACE(draw);
        ExplicitLp const drawn = drawLp(random);
        double const violation = leastViolation(drawn);
        if (violation <= tol)
            continue;
        MasterLp master(services, drawn);
        PhaseOne phaseI;
        auto const solve = [&] { return master.solve(); };
        phaseI.enter(master.lp);
        ASSERT_TRUE(phaseI.solve(master.lp, solve));

        using Rescue = PhaseOne::Rescue;
        std::vector<Rescue> const expected
            = violation < 0.5 ? std::vector<Rescue>{Rescue::Reweighed, Rescue::AskLpSolverForPoint, Rescue::None}
                              : std::vector<Rescue>{Rescue::AskLpSolver, Rescue::None};
        for (Rescue const rescue : expected)
        {
            ASSERT_EQ(phaseI.nextRescue(master.lp, false), rescue);
            if (rescue == Rescue::Reweighed)
            {
                ASSERT_TRUE(phaseI.solve(master.lp, solve));
            }
            EXPECT_FALSE(phaseI.mayLeave(master.lp));
        }
        ++tried;
        // The LP's growth opens the rescues again; rows that spread wide bring the renewal back.
        phaseI.lpGrew();
        EXPECT_EQ(phaseI.nextRescue(master.lp, true), Rescue::RenewDuals);
        phaseI.leave(master.lp, master.mapper);
    }
    EXPECT_GT(tried, 0u);
}

TEST(PhaseOne, OnceTheDualSimplexStallsThePhaseGoesOnByThePrimal)
{
    // A cover's rows held by phase I's artificial columns alone, then joined by cover columns in
    // batches, as pricing adds them (cost 0 in phase I). The first batch is a dual infeasible start
    // on which the dual simplex stalls and hands over to the primal simplex; the later batches of
    // the same phase are solved by the primal simplex from the last basis, without spending the
    // dual simplex's iterations again, and every solve ends at the least violation that HiGHS finds
    // for the explicit LP of the same columns.
    LpServices services;
    constexpr int rows = 300;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> row(0, rows - 1);
    ExplicitLp cover;
    for (int r = 0; r < rows; ++r)
        cover.addRow(1.0, inf);
    LpHighs lp(services.logger, services.pool, services.deadline);
    std::vector<int> none(rows, 0);
    std::vector<double> lower(rows, 1.0), upper(rows, inf);
    lp.addRows(rows, lower.data(), upper.data(), 0, none.data(), nullptr, nullptr);
    PhaseOne phaseI;
    auto const solve = [&] { return lp.solve(); };
    phaseI.enter(lp);
    ASSERT_TRUE(phaseI.solve(lp, solve));
    EXPECT_NEAR(lp.getObjectiveValue(), rows, tol);

    // Each batch covers a part of the rows only, so that the violation falls batch by batch.
    auto const addBatch = [&](int count, int firstRow, int lastRow) {
        std::uniform_int_distribution<int> part(firstRow, lastRow);
        std::vector<double> cost(static_cast<std::size_t>(count), 0.0), colLower(cost.size(), 0.0),
            colUpper(cost.size(), inf), values;
        std::vector<int> starts, indices;
        for (int j = 0; j < count; ++j)
        {
            starts.push_back(static_cast<int>(indices.size()));
            std::set<int> covered;
            while (covered.size() < 5)
                covered.insert(part(random));
            ExplicitLp::Col col{0.0, 0.0, inf, {}};
            for (int r : covered)
            {
                indices.push_back(r);
                values.push_back(1.0);
                col.entries.push_back({r, 1.0});
            }
            cover.cols.push_back(col);
        }
        lp.addCols(count, cost.data(), colLower.data(), colUpper.data(), static_cast<int>(indices.size()),
                   starts.data(), indices.data(), values.data());
        phaseI.lpGrew();
    };
    int handedOver = 0;
    int const batches[][2] = {{0, rows / 2 - 1}, {0, rows - 1}, {rows / 4, rows - 1}, {0, rows - 1}};
    for (auto const& batch : batches)
    {
        addBatch(3 * (batch[1] - batch[0] + 1), batch[0], batch[1]);
        ASSERT_TRUE(phaseI.solve(lp, solve));
        handedOver += lp.handedOverToPrimalSimplex() ? 1 : 0;
        EXPECT_NEAR(lp.getObjectiveValue(), leastViolation(cover), 1e-6 * rows);
    }
    // The first batch stalled the dual simplex (else this test proves nothing); no later one ran it.
    EXPECT_EQ(handedOver, 1);
    EXPECT_TRUE(phaseI.feasible(lp));
}
