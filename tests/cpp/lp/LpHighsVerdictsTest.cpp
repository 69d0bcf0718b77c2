#include "HandSolvedLps.hpp"
#include "model/MemoryExhausted.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::test::DenseLp;
using zerbin::test::LpServices;
using namespace zerbin::test::handsolved;

// Only optimal, infeasible and unbounded are verdicts on the LP; every other model status of HiGHS is
// a failure of the solve and must not pass for one, so it throws with the status named.
TEST(LpHighs, ModelStatusesAndTheirVerdicts)
{
    using Status = zerbin::lp::LpInterface::Status;
    EXPECT_EQ(zerbin::lp::verdictOf(7), Status::Optimal);
    EXPECT_EQ(zerbin::lp::verdictOf(8), Status::Infeasible);
    EXPECT_EQ(zerbin::lp::verdictOf(10), Status::Unbounded);
    std::vector<std::pair<int, std::string>> const failures{
        {0, "not set"},         {1, "load error"},
        {2, "model error"},     {3, "presolve error"},
        {4, "solve error"},     {5, "postsolve error"},
        {6, "empty model"},     {9, "infeasible or unbounded"},
        {11, "objective bound reached"}, {12, "objective target reached"},
        {13, "time limit reached"},      {14, "iteration limit reached"},
        {15, "unknown"},        {16, "solution limit reached"},
        {17, "interrupted"},    {19, "status 19"},
        {99, "status 99"},
    };
    for (auto const& [status, name] : failures)
    {
        try
        {
            (void)zerbin::lp::verdictOf(status);
            ADD_FAILURE() << "status " << status << " taken for a verdict";
        }
        catch (std::runtime_error const& error)
        {
            EXPECT_EQ(std::string(error.what()),
                      "The master LP could not be solved: HiGHS model status \"" + name + "\"");
        }
    }
}

// HiGHS's memory limit is an allocation that failed inside its run: it ends the solve as any failed
// allocation does, as MemoryExhausted (MemoryError in Python) naming the master LP, not as a failure of
// the LP.
TEST(LpHighs, HighsMemoryLimitIsAFailedAllocation)
{
    try
    {
        (void)zerbin::lp::verdictOf(18);
        ADD_FAILURE() << "the memory limit taken for a verdict";
    }
    catch (zerbin::MemoryExhausted const& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("Out of memory: could not allocate the master LP (HiGHS)", 0), 0u)
            << error.what();
    }
}

// After a solve that is not optimal the LP says why; an LP without columns is judged by its row
// ranges and the same feasibility tolerance.
TEST(LpHighs, TellsInfeasibleFromUnbounded)
{
    using Status = zerbin::lp::LpInterface::Status;
    LpServices services;
    for (auto const& c : handSolvedCases())
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        c.lp.addTo(lp);
        lp.solve();
        Status const expected = c.name == "Infeasible" ? Status::Infeasible
                                : c.name == "Unbounded" ? Status::Unbounded
                                                        : Status::Optimal;
        EXPECT_EQ(lp.getStatus(), expected) << c.name;
    }
    for (auto const& [lower, status] : std::vector<std::pair<double, Status>>{
             {5e-7, Status::Infeasible}, {5e-8, Status::Optimal}, {-1.0, Status::Optimal}})
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        lp.addRow(lower, inf, 0, nullptr, nullptr);
        EXPECT_EQ(lp.solve(), status == Status::Optimal) << lower;
        EXPECT_EQ(lp.getStatus(), status) << lower;
    }
}

// Optima that HiGHS's usual dual tolerance hides: a column or row whose reduced cost lies within it,
// but whose room is so wide that it would still lower the objective a lot, is solved again.
TEST(LpHighs, AnOptimumHiddenWithinTheDualToleranceIsFound)
{
    // min p - s*x + 10*y with p = 1, x in [0, 1], y >= 0 and (p - C*s*x - y) / sqrt(C*s) <= 0: x = 1
    // costs 1 - s. Stopped at x = 1/(C*s), the row's dual of s / sqrt(C*s) (below 1e-8) has the wrong
    // sign while its activity could fall without end.
    struct Case
    {
        double s;
        double big;
    };
    LpServices services;
    for (auto const& c : {Case{std::exp2(-8.0), 1e14}, Case{std::exp2(-12.0), 3e10}, Case{std::exp2(-15.0), 1e10}})
    {
        double const r = std::sqrt(c.big * c.s);
        // First with x of cost +s (x = 1/(C*s) then), as column generation reaches such an LP.
        DenseLp const model{{{1, 1, 1}, {c.s, 0, 1}, {10, 0, inf}}, {{-inf, 0, {1 / r, -c.big * c.s / r, -1 / r}}}};
        LpHighs lp(services.logger, services.pool, services.deadline);
        model.addTo(lp);
        ASSERT_TRUE(lp.solve());
        double const cost = -c.s;
        lp.setColObjs(1, 1, &cost);
        ASSERT_TRUE(lp.solve());
        EXPECT_NEAR(lp.getObjectiveValue(), 1 - c.s, 1e-12) << c.big;
        EXPECT_NEAR(lp.getColSol()[1], 1.0, 1e-9) << c.big;
    }
}

TEST(LpHighs, AnUnboundedVerdictFromABasisIsCheckedFromScratch)
{
    // min 2x - p with x in [0, 1], p >= 2 and no other row: unbounded. The row
    // (p - M*x) / sqrt(M) <= 0 then bounds p by M: optimum 2 - M. From the unbounded LP's basis, the
    // simplex can pass over p's entry of 1/sqrt(M) for M of 1e9 and more and call the LP unbounded.
    LpServices services;
    for (double const big : {1e8, 1e9, 1e10, 1e12})
    {
        double const r = std::sqrt(big);
        DenseLp const model{{{2, 0, 1}, {-1, 0, inf}}, {{2, inf, {0, 1}}}};
        LpHighs lp(services.logger, services.pool, services.deadline);
        model.addTo(lp);
        EXPECT_FALSE(lp.solve());
        EXPECT_EQ(lp.getStatus(), zerbin::lp::LpInterface::Status::Unbounded);
        int const indices[] = {0, 1};
        double const values[] = {-big / r, 1 / r};
        lp.addRow(-inf, 0.0, 2, indices, values);
        ASSERT_TRUE(lp.solve()) << big;
        EXPECT_NEAR(lp.getObjectiveValue(), 2 - big, 1e-9 * big) << big;
    }
}

TEST(LpHighs, ASolveAfreshGivesTheVerdictsOfASolve)
{
    using Status = zerbin::lp::LpInterface::Status;
    LpServices services;
    for (auto const& c : handSolvedCases())
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        c.lp.addTo(lp);
        bool const optimal = lp.solve();
        Status const status = lp.getStatus();
        EXPECT_EQ(lp.solveAfresh(), optimal) << c.name;
        EXPECT_EQ(lp.getStatus(), status) << c.name;
        if (optimal)
            expectSolvedAsByHand(lp, c);
        // The LP goes on as before: a change and a solve from the new basis.
        lp.setColObjs(0, 0, std::vector<double>{c.lp.cols[0].cost}.data());
        EXPECT_EQ(lp.solve(), optimal) << c.name;
    }
}

TEST(LpHighs, ASolveAfreshFindsTheOptimumThatPresolveCalledInfeasible)
{
    // A master LP of a model with lazy big-M rows, as scaled for the LP: p (column 14) >= 2 of cost
    // -1 is bounded only by -1e6*z + 1e-6*p <= 0 with z (column 12) in [0, 1], so p = 1e12. Through
    // its presolve HiGHS has called this LP infeasible. By hand: columns 0 and 2 at -2 (row 8 with
    // column 13 at 0, forced by row 1), column 1 at 2, column 6 at 2, column 8 at its row's bound,
    // column 9 at -1e-12, z = 1: -1e12 - 14 + 5.9317729e-7.
    // {cost, lower, upper} of columns 0 to 14.
    std::vector<std::array<double, 3>> const cols{{-2, -2, 0}, {-4, 0, 2},     {6, -2, inf}, {0, 0, 0},
                                                  {5, 0, 1},   {0, 0, inf},    {2, 2, 2},    {0, 0, 1},
                                                  {-1, 0, inf}, {1, -inf, inf}, {1, 0, 3},   {3, 0, 3},
                                                  {2, 0, 1},   {20, 0, 2},     {-1, 0, inf}};
    struct SparseRow
    {
        double lower;
        double upper;
        std::vector<int> indices;
        std::vector<double> values;
    };
    std::vector<SparseRow> const rows{
        {-inf, 2371.70824512628, {2}, {790.569415042095}},
        {0, inf, {3, 13}, {3779.64473009227, -0.000264575131106459}},
        {0, 0, {4, 5, 7}, {932737.905308882, -1.0721125348378e-06, 1.0721125348378e-06}},
        {-inf, 3.99999940682271, {8}, {1}},
        {0, inf, {10}, {1}},
        {0, 1, {13}, {1}},
        {0, 0, {}, {}},
        {2, inf, {14}, {1}},
        {-4.61880215351701, -4.61880215351701, {0, 2, 13}, {1.73205080756888, 0.577350269189626, -1.15470053837925}},
        {-1e-12, inf, {9}, {1}},
        {0, inf, {11}, {1}},
        {-inf, 0, {12, 14}, {-1e6, 1e-6}},
        {-5e-11, inf, {9}, {1}}};
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    for (auto const& [cost, lower, upper] : cols)
    {
        int const start = 0;
        lp.addCols(1, &cost, &lower, &upper, 0, &start, nullptr, nullptr);
    }
    for (auto const& row : rows)
        lp.addRow(row.lower, row.upper, static_cast<int>(row.indices.size()), row.indices.data(), row.values.data());
    ASSERT_TRUE(lp.solveAfresh());
    EXPECT_NEAR(lp.getObjectiveValue(), -1e12 - 14 + 5.9317729e-7, 1e-9 * 1e12);
    EXPECT_NEAR(lp.getColSol()[14], 1e12, 1e-9 * 1e12);
}

namespace
{
/// A row as the LP builder enters it: divided by the geometric mean of its extreme coefficient
/// magnitudes.
struct ScaledRow
{
    double lower;
    double upper;
    std::vector<double> coefficients;
};

ScaledRow scaledRow(double lower, double upper, std::vector<double> coefficients)
{
    double smallest = inf;
    double largest = 0.0;
    for (double c : coefficients)
        if (c != 0.0)
        {
            smallest = std::min(smallest, std::fabs(c));
            largest = std::max(largest, std::fabs(c));
        }
    double const scale = std::sqrt(smallest) * std::sqrt(largest);
    for (double& c : coefficients)
        c /= scale;
    return {lower / scale, upper / scale, std::move(coefficients)};
}

/// `1789*x + a*b >= 1789*1000 + a` with a = 0.000339508056640625 (89 / 2^18), x in [0, 1000] at cost
/// 10, b in [0, 1] at cost 1: x = 1000, b = 1 meets it exactly, and nothing else does. As scaled
/// (by 0.78), its coefficients and bound are rounded apart, and b would have to pass 1 by 2e-7.
DenseLp exactAtTheBounds(double extra = 0.0)
{
    double const a = 89.0 / 262144.0;
    ScaledRow const row = scaledRow(1789.0 * 1000.0 + a + extra, inf, {1789.0, a});
    return DenseLp{{{10, 0, 1000}, {1, 0, 1}}, {{row.lower, row.upper, row.coefficients}}};
}
}  // namespace

// The LP solver calls the LP of a row met exactly at the bounds infeasible; loosened, its rows take
// the point (they are widened by a few units in the last place of their bounds), in clones and in
// rows added later too, while the bounds read back are the rows' own.
TEST(LpHighs, LoosenedRowsTakeAPointThatMeetsAScaledRowExactlyAtItsBounds)
{
    using Status = zerbin::lp::LpInterface::Status;
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    exactAtTheBounds().addTo(lp);
    double const written = lp.getRowLower()[0];
    EXPECT_FALSE(lp.solve());
    EXPECT_EQ(lp.getStatus(), Status::Infeasible);
    EXPECT_FALSE(lp.rowsLoosened());
    ASSERT_TRUE(lp.loosenRows());
    EXPECT_TRUE(lp.rowsLoosened());
    EXPECT_FALSE(lp.loosenRows());
    // The hair left to the row (2e-9 on its scale) lets b fall short of 1 by up to 5e-6.
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 10001.0, 1e-5);
    EXPECT_NEAR(lp.getColSol()[0], 1000.0, 1e-9);
    EXPECT_NEAR(lp.getColSol()[1], 1.0, 1e-5);
    EXPECT_EQ(lp.getRowLower()[0], written);

    auto const copy = lp.clone(zerbin::lp::LpInterface::StartBasis::None);
    EXPECT_TRUE(copy->rowsLoosened());
    EXPECT_EQ(copy->getRowLower()[0], written);
    ASSERT_TRUE(copy->solve());
    EXPECT_NEAR(copy->getObjectiveValue(), 10001.0, 1e-5);

    // Strict and back: the rows stay loosened.
    ASSERT_TRUE(lp.solveStrictly(true));
    EXPECT_TRUE(lp.solve());
    ASSERT_TRUE(lp.solveStrictly(false));
    EXPECT_TRUE(lp.solve());
    EXPECT_EQ(lp.getRowLower()[0], written);

    // A row added later is loosened as well.
    DenseLp const again = exactAtTheBounds();
    int const indices[] = {0, 1};
    lp.addRow(again.rows[0].lower, again.rows[0].upper, 2, indices, again.rows[0].coefficients.data());
    EXPECT_TRUE(lp.solve());
}

// Loosening leaves a row its hair, not the LP's tolerance: a row missed by 1e-6 at the bounds stays
// infeasible.
TEST(LpHighs, LoosenedRowsStillRefuseAPointThatMissesThemByMoreThanAHair)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    exactAtTheBounds(1e-6).addTo(lp);
    ASSERT_TRUE(lp.loosenRows());
    EXPECT_FALSE(lp.solve());
    EXPECT_EQ(lp.getStatus(), zerbin::lp::LpInterface::Status::Infeasible);
}

// `3234*x + a*b >= 3234*2458 + a` written as `<=` with every sign turned, a = 305 / 2^23, x in
// [0, 2458] at cost 10, b in [0, 1] at cost 1: HiGHS ends every run with b 1.3e-5 past its bound,
// neither optimal nor infeasible. The last retry loosens the rows and finds the optimum (b may fall
// short of 1 by the hair over its coefficient, 2e-4).
TEST(LpHighs, AnLpLeftUndecidedByAHairIsSolvedWithItsRowsLoosened)
{
    double const a = 305.0 / 8388608.0;
    ScaledRow const row = scaledRow(-inf, -(3234.0 * 2458.0 + a), {-3234.0, -a});
    DenseLp const model{{{10, 0, 2458}, {1, 0, 1}}, {{row.lower, row.upper, row.coefficients}}};
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    model.addTo(lp);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 24581.0, 1e-3);
    EXPECT_TRUE(lp.rowsLoosened());
}

// Phase I's big-M LP of `0.00294*b + 0.007994*flow + 7487*x0 >= 7487000.026922` (b in [0, 1] at
// cost 3, x0 in [0, 1000] at cost 0, a path column of cost 2 in [0, 4] whose subproblem takes 1 to 3
// paths, another fixed to one path of cost 2) with artificial columns of cost 3e6: its optimum is
// primal and dual feasible and complementary, but the dual objective sums terms of 4.8e12, and HiGHS
// calls the gap "unknown". It is the optimum.
TEST(LpHighs, AnOptimumWhoseObjectiveGapComesFromCancellationIsOptimal)
{
    ScaledRow const row = scaledRow(7487000.026922, inf, {0.00294, 7487.0, 0.007994});
    double const weight = 3e6;
    DenseLp const model{
        {{3, 0, 1}, {0, 0, 1000}, {weight, 0, inf}, {weight, 0, inf}, {weight, 0, inf}, {weight, 0, inf},
         {weight, 0, inf}, {2, 0, 4}, {2, 0, 2}},
        {{row.lower, row.upper, {row.coefficients[0], row.coefficients[1], 1, 0, 0, 0, 0, row.coefficients[2], 0}},
         {1, 3, {0, 0, 0, 1, -1, 0, 0, 1, 0}},
         {1, 1, {0, 0, 0, 0, 0, 1, -1, 0, 1}}}};
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    model.addTo(lp);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 11.0, 1e-3);
    EXPECT_NEAR(lp.getColSol()[0], 1.0, 1e-7);
    EXPECT_NEAR(lp.getColSol()[1], 1000.0, 1e-7);
    EXPECT_NEAR(lp.getColSol()[7], 3.0, 1e-7);
}
