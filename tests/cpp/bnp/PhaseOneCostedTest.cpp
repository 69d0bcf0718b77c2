// Phase I's big-M stage on small drawn LPs: where it ends feasible, it hands phase II its optimum
// with the basis that holds it; where it does not, its weight rises once and then phase I weighs
// the violation alone, as the explicit LP of slack columns finds it.
#include "PhaseOneTestSupport.hpp"

#include "bnp/PhaseOne.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace
{
using namespace zerbin::test::phase_one;
using zerbin::PhaseOne;
using zerbin::test::ExplicitLp;
using zerbin::test::LpServices;

double largestCost(ExplicitLp const& lp)
{
    double largest = 0.0;
    for (auto const& col : lp.cols)
        largest = std::max(largest, std::abs(col.cost));
    return largest;
}

/// Leaves phase I and solves phase II from the basis it left: the LP's optimum, at no simplex
/// iteration. Where HiGHS's presolve alone solved phase I's LP (no simplex iteration), the basis
/// it rebuilt may take one.
void expectPhaseTwoAtOnce(MasterLp& master, PhaseOne& phaseI, double optimum, bool simplexRan)
{
    long long const before = master.lp.simplexIterations();
    phaseI.leave(master.lp, master.mapper);
    ASSERT_TRUE(master.solve());
    EXPECT_NEAR(master.lp.getObjectiveValue(), optimum, tol);
    EXPECT_LE(master.lp.simplexIterations() - before, simplexRan ? 0 : 1);
}
}  // namespace

TEST(PhaseOneCosted, EndsAtPhaseTwosOptimumOrWeighsTheViolationAlone)
{
    LpServices services;
    std::mt19937 random(20261215);
    unsigned leftAtOnce = 0;
    unsigned dropped = 0;
    for (unsigned draw = 0; draw < draws; ++draw)
    {
        SCOPED_TRACE(draw);
        ExplicitLp const drawn = drawLp(random);
        std::optional<double> const optimum = drawn.solve();
        MasterLp master(services, drawn);
        PhaseOne phaseI;
        auto const solve = [&] { return master.solve(); };
        int const columns = master.lp.getNumCols();

        phaseI.enterWithCosts(master.lp, largestCost(drawn));
        ASSERT_EQ(phaseI.stage(), PhaseOne::Stage::Costed);
        EXPECT_FALSE(phaseI.costsOff());
        EXPECT_EQ(phaseI.artificialFirst(), columns);
        EXPECT_EQ(phaseI.artificialLast() - phaseI.artificialFirst() + 1, finiteSides(drawn));
        long long const start = master.lp.simplexIterations();
        ASSERT_TRUE(phaseI.solve(master.lp, solve));
        bool const simplexRan = master.lp.simplexIterations() > start;
        // The weight of the violation is far above every cost: a feasible LP ends feasible, and at
        // its own optimum.
        ASSERT_EQ(phaseI.feasible(master.lp), optimum.has_value());
        if (optimum)
        {
            EXPECT_NEAR(master.lp.getObjectiveValue(), *optimum, tol);
            expectPhaseTwoAtOnce(master, phaseI, *optimum, simplexRan);
            ++leftAtOnce;
            continue;
        }
        // Short of feasibility the weight rises, the real costs stay, and the violation stays.
        ASSERT_EQ(phaseI.nextRescue(master.lp), PhaseOne::Rescue::Reweighed);
        EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Costed);
        ASSERT_TRUE(phaseI.solve(master.lp, solve));
        EXPECT_FALSE(phaseI.feasible(master.lp));
        // Then the costs go: phase I on the violation alone, with its own rescues after it.
        ASSERT_EQ(phaseI.nextRescue(master.lp), PhaseOne::Rescue::Reweighed);
        EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
        EXPECT_TRUE(phaseI.costsOff());
        ASSERT_TRUE(phaseI.solve(master.lp, solve));
        double const violation = leastViolation(drawn);
        EXPECT_NEAR(master.lp.getObjectiveValue(), violation, tol);
        if (violation >= 0.5)
        {
            EXPECT_EQ(phaseI.nextRescue(master.lp, false), PhaseOne::Rescue::AskLpSolver);
        }
        ++dropped;
        // The LP's growth keeps phase I on the violation alone.
        phaseI.lpGrew();
        EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
        phaseI.leave(master.lp, master.mapper);
        EXPECT_EQ(master.lp.getNumCols(), columns);
        EXPECT_FALSE(master.solve());
    }
    EXPECT_GT(leftAtOnce, draws / 5);
    EXPECT_GT(dropped, draws / 5);
}

TEST(PhaseOneCosted, TheLpsGrowthKeepsTheStageAndARefusalReturnsToIt)
{
    LpServices services;
    ExplicitLp lp;
    lp.addRow(2.0, inf);
    lp.cols.push_back({3.0, 0.0, 1.0, {{0, 1.0}}});
    MasterLp master(services, lp);
    PhaseOne phaseI;
    phaseI.enterWithCosts(master.lp, 3.0);
    ASSERT_TRUE(phaseI.solve(master.lp, [&] { return master.solve(); }));
    EXPECT_FALSE(phaseI.mayLeave(master.lp));
    phaseI.lpGrew();
    EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Costed);
    phaseI.refused(PhaseOne::Stage::Costed);
    EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Costed);
    EXPECT_FALSE(phaseI.costsOff());
}

TEST(PhaseOneCosted, AnUnboundedLpWeighsTheViolationAlone)
{
    // x0 + x1 >= 2 with x1 of cost -1 and no upper bound: the big-M LP falls without end along x1,
    // yet the rows can be met. The stage gives way to the violation alone, which is 0.
    LpServices services;
    ExplicitLp lp;
    lp.addRow(2.0, inf);
    lp.addRow(-inf, 5.0);
    lp.cols.push_back({1.0, 0.0, 1.0, {{0, 1.0}, {1, 1.0}}});
    lp.cols.push_back({-1.0, 0.0, inf, {{0, 1.0}}});
    MasterLp master(services, lp);
    PhaseOne phaseI;
    phaseI.enterWithCosts(master.lp, 1.0);
    ASSERT_TRUE(phaseI.solve(master.lp, [&] { return master.solve(); }));
    EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
    EXPECT_NEAR(master.lp.getObjectiveValue(), 0.0, tol);
    EXPECT_TRUE(phaseI.mayLeave(master.lp));
    phaseI.leave(master.lp, master.mapper);
    EXPECT_FALSE(master.solve());
    EXPECT_EQ(master.lp.getStatus(), zerbin::lp::LpInterface::Status::Unbounded);
}

TEST(PhaseOneCosted, CostsBeyondWhatAWeightCanExceedGoStraightToTheViolation)
{
    LpServices services;
    ExplicitLp lp;
    lp.addRow(1.0, inf);
    lp.cols.push_back({1e12, 0.0, 1.0, {{0, 1.0}}});
    MasterLp master(services, lp);
    PhaseOne phaseI;
    phaseI.enterWithCosts(master.lp, 1e12);
    EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
    ASSERT_TRUE(phaseI.solve(master.lp, [&] { return master.solve(); }));
    EXPECT_NEAR(master.lp.getObjectiveValue(), 0.0, tol);
    // Refused after a big-M stage, phase I entered again on such costs stays on the violation
    // alone, its columns at cost 0.
    phaseI.refused(PhaseOne::Stage::Costed);
    EXPECT_EQ(phaseI.stage(), PhaseOne::Stage::Pricing);
    EXPECT_TRUE(phaseI.costsOff());
}

// The big-M stage weighs a unit of violation at costedWeightFactor (1e3) times the costliest
// column, up to 1e9: a costlier column (above 1e6) sends phase I to the violation alone at once, and
// the one raise of the weight (by 1e3) is taken only while it stays within 1e9.
TEST(PhaseOneCosted, TheBigMWeightStaysWithinItsCap)
{
    struct Case
    {
        double largestCost;
        PhaseOne::Stage entered;
        PhaseOne::Stage afterFirstRescue;
    };
    using Stage = PhaseOne::Stage;
    std::vector<Case> const cases{
        {1.0, Stage::Costed, Stage::Costed},           // 1e3, raised to 1e6
        {1e3, Stage::Costed, Stage::Costed},           // 1e6, raised to 1e9
        {1.5e3, Stage::Costed, Stage::Pricing},        // 1.5e6: a raise to 1.5e9 passes the cap
        {1e6, Stage::Costed, Stage::Pricing},          // 1e9 at the cap, no raise beyond it
        {1.5e6, Stage::Pricing, Stage::Pricing},       // 1.5e9 beyond the cap
        {4.62e6, Stage::Pricing, Stage::Pricing},
        {1e12, Stage::Pricing, Stage::Pricing},
    };
    LpServices services;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.largestCost);
        // x >= 2 with x in [0, 1]: infeasible, so phase I converges short of feasibility.
        ExplicitLp lp;
        lp.addRow(2.0, inf);
        lp.cols.push_back({c.largestCost, 0.0, 1.0, {{0, 1.0}}});
        MasterLp master(services, lp);
        PhaseOne phaseI;
        phaseI.enterWithCosts(master.lp, c.largestCost);
        EXPECT_EQ(phaseI.stage(), c.entered);
        ASSERT_TRUE(phaseI.solve(master.lp, [&] { return master.solve(); }));
        EXPECT_FALSE(phaseI.feasible(master.lp));
        if (c.entered != Stage::Costed)
            continue;
        ASSERT_EQ(phaseI.nextRescue(master.lp), PhaseOne::Rescue::Reweighed);
        EXPECT_EQ(phaseI.stage(), c.afterFirstRescue);
    }
}
