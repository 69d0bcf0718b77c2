#include "HandSolvedLps.hpp"

#include "concurrency/FanOut.hpp"
#include "model/Deadline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::test::DenseLp;
using zerbin::test::LpServices;
using namespace zerbin::test::handsolved;

TEST(LpHighs, FreshLpIsEmptyAndInfinityIsInfinite)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    EXPECT_EQ(lp.getNumRows(), 0);
    EXPECT_EQ(lp.getNumCols(), 0);
    EXPECT_TRUE(lp.getColSol().empty());
    EXPECT_TRUE(lp.getDualSol().empty());
    EXPECT_TRUE(lp.getBasicVariables().empty());
    EXPECT_EQ(lp.getInfinity(), inf);

    // Before any solve HiGHS has no basis of its own to report: no column may pass for basic.
    handSolvedCases()[1].lp.addTo(lp);
    EXPECT_TRUE(lp.getBasicVariables().empty());
}

TEST(LpHighs, SolvesHandSolvedLps)
{
    LpServices services;
    // Every simplex variant gives the same answers: the dual, the primal, and the dual handing over
    // to the primal after one iteration (the master's choice for phase I).
    enum class Simplex
    {
        Dual,
        Primal,
        DualThenPrimal
    };
    for (auto const& [simplex, name] : {std::pair{Simplex::Dual, "dual simplex"}, std::pair{Simplex::Primal, "primal simplex"},
                                       std::pair{Simplex::DualThenPrimal, "dual, then primal simplex"}})
    {
        for (auto const& c : handSolvedCases())
        {
            SCOPED_TRACE(name);
            LpHighs lp(services.logger, services.pool, services.deadline);
            lp.preferPrimalSimplex(simplex == Simplex::Primal);
            lp.handOverToPrimalSimplexAfter(simplex == Simplex::DualThenPrimal ? 1 : 0);
            c.lp.addTo(lp);
            EXPECT_EQ(lp.getNumCols(), static_cast<int>(c.lp.cols.size()));
            EXPECT_EQ(lp.getNumRows(), static_cast<int>(c.lp.rows.size()));
            for (std::size_t r = 0; r < c.lp.rows.size(); ++r)
            {
                EXPECT_EQ(lp.getRowLower()[r], c.lp.rows[r].lower) << c.name;
                EXPECT_EQ(lp.getRowUpper()[r], c.lp.rows[r].upper) << c.name;
            }
            expectSolvedAsByHand(lp, c);
        }
    }
}

TEST(LpHighs, TheDualSimplexHandsOverToThePrimalFromTheStartItWasGiven)
{
    // A phase-I start: a cover whose rows are first held by costly artificial columns alone, solved,
    // then joined by every cover column at once. The dual simplex meets a dual infeasible start
    // there; handed over to the primal after a few iterations, the LP still ends at the optimum
    // that HiGHS finds for the whole LP from scratch.
    LpServices services;
    constexpr int rows = 60;
    constexpr int covers = 3 * rows;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, rows - 1);
    std::uniform_int_distribution<int> price(1, 100);
    DenseLp artificials;
    for (int r = 0; r < rows; ++r)
    {
        artificials.cols.push_back({1000.0, 0.0, inf});
        artificials.rows.push_back({1.0, inf, std::vector<double>(rows, 0.0)});
        artificials.rows.back().coefficients[static_cast<std::size_t>(r)] = 1.0;
    }
    std::vector<double> cost, lower(covers, 0.0), upper(covers, inf), values;
    std::vector<int> starts, indices;
    for (int j = 0; j < covers; ++j)
    {
        cost.push_back(price(random));
        starts.push_back(static_cast<int>(indices.size()));
        std::set<int> covered;
        while (covered.size() < 5)
            covered.insert(row(random));
        indices.insert(indices.end(), covered.begin(), covered.end());
        values.insert(values.end(), covered.size(), 1.0);
    }
    auto const addCovers = [&](zerbin::lp::LpInterface& lp) {
        lp.addCols(covers, cost.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
                   indices.data(), values.data());
    };
    LpHighs whole(services.logger, services.pool, services.deadline);
    artificials.addTo(whole);
    addCovers(whole);
    ASSERT_TRUE(whole.solve());

    for (int const dualIterations : {0, 1, 5})
    {
        SCOPED_TRACE(dualIterations);
        LpHighs lp(services.logger, services.pool, services.deadline);
        artificials.addTo(lp);
        ASSERT_TRUE(lp.solve());
        addCovers(lp);
        lp.handOverToPrimalSimplexAfter(dualIterations);
        ASSERT_TRUE(lp.solve());
        EXPECT_NEAR(lp.getObjectiveValue(), whole.getObjectiveValue(), 1e-6 * whole.getObjectiveValue());
        // Every row is covered by some cover column, each cheaper than an artificial one.
        for (int r = 0; r < rows; ++r)
            EXPECT_NEAR(lp.getColSol()[static_cast<std::size_t>(r)], 0.0, 1e-9) << "artificial column " << r;
    }
}

TEST(LpHighs, ClonesReproduceTheSourceAndStayIndependent)
{
    LpServices services;
    for (auto const& c : handSolvedCases())
    {
        LpHighs source(services.logger, services.pool, services.deadline);
        c.lp.addTo(source);
        auto unsolvedClone = source.clone();
        expectSolvedAsByHand(*unsolvedClone, c);
        source.solve();
        auto clone = source.clone();
        EXPECT_TRUE(clone->getColSol().size() == c.lp.cols.size());
        expectSolvedAsByHand(*clone, c);
        auto cloneOfClone = clone->clone();
        expectSolvedAsByHand(*cloneOfClone, c);
        // A clone without the basis finds the same optimum from a basis of its own.
        auto fresh = source.clone(zerbin::lp::LpInterface::StartBasis::None);
        expectSolvedAsByHand(*fresh, c);
    }

    // Changing a clone leaves the source alone.
    auto const covering = handSolvedCases()[0];
    LpHighs source(services.logger, services.pool, services.deadline);
    covering.lp.addTo(source);
    ASSERT_TRUE(source.solve());
    auto clone = source.clone();
    clone->setColBounds(1, 0, 0);  // y = 0 forces x = 2
    ASSERT_TRUE(clone->solve());
    EXPECT_NEAR(clone->getObjectiveValue(), 2, tol);
    EXPECT_EQ(source.getColUpper(1), inf);
    ASSERT_TRUE(source.solve());
    EXPECT_NEAR(source.getObjectiveValue(), 1, tol);
}

TEST(LpHighs, ASolveWithNoTimeLeftReachesTheDeadlineAndNoVerdict)
{
    // Past the deadline every solve, of the LP and of its clones, ends with DeadlineReached (neither
    // a verdict nor an error of the LP); the LP itself is left as it was, and under a distant
    // deadline it still finds the hand-solved optimum.
    LpServices services;
    auto const covering = handSolvedCases()[0];
    zerbin::Deadline const passed(zerbin::Deadline::Clock::now() - std::chrono::seconds(10), 1);
    zerbin::Deadline const distant(zerbin::Deadline::Clock::now(), 3600);
    LpHighs late(services.logger, services.pool, passed);
    covering.lp.addTo(late);
    EXPECT_THROW(late.solve(), zerbin::DeadlineReached);
    EXPECT_THROW(late.clone()->solve(), zerbin::DeadlineReached);
    EXPECT_GE(passed.reads(), 2u);
    LpHighs lp(services.logger, services.pool, distant);
    covering.lp.addTo(lp);
    expectSolvedAsByHand(lp, covering);
    auto const clone = lp.clone();
    expectSolvedAsByHand(*clone, covering);
    EXPECT_GE(distant.reads(), 2u);
}

TEST(LpHighs, ClonesSolveConcurrentlyOnPoolWorkers)
{
    // min x + y, x + 2y >= 2 with y <= u: the optimum is u + (2 - 2u) = 2 - u for u in [0, 1].
    LpServices services;
    LpHighs source(services.logger, services.pool, services.deadline);
    handSolvedCases()[0].lp.addTo(source);
    ASSERT_TRUE(source.solve());
    constexpr std::size_t tasks = 32;
    std::vector<double> objective(tasks, -1);
    zerbin::concurrency::forEachOnPool(services.pool, tasks, [&](std::size_t i) {
        auto clone = source.clone();
        double const u = static_cast<double>(i % 5) / 4.0;
        clone->setColBounds(1, 0, u);
        if (clone->solve())
            objective[i] = clone->getObjectiveValue();
    });
    for (std::size_t i = 0; i < tasks; ++i)
        EXPECT_NEAR(objective[i], 2 - static_cast<double>(i % 5) / 4.0, tol) << i;
    // A one-thread clone also solves on a thread whose HiGHS scheduler already runs more workers.
    auto clone = source.clone();
    EXPECT_TRUE(clone->solve());
    EXPECT_NEAR(clone->getObjectiveValue(), 1, tol);
}

TEST(LpHighs, LpWithRowsButNoColumns)
{
    struct Case
    {
        std::vector<std::pair<double, double>> rows;
        bool optimal;
    };
    std::vector<Case> const cases{
        {{}, true},
        {{{-1, 2}, {0, 0}, {-inf, inf}}, true},
        {{{-inf, 0}, {0, inf}}, true},
        {{{-1, 2}, {1, 2}}, false},
        {{{-inf, -0.5}}, false},
    };
    LpServices services;
    for (auto const& c : cases)
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        for (auto const& [lower, upper] : c.rows)
            lp.addRow(lower, upper, 0, nullptr, nullptr);
        EXPECT_EQ(lp.solve(), c.optimal) << c.rows.size();
        EXPECT_TRUE(lp.getColSol().empty());
        EXPECT_EQ(lp.getDualSol(), std::vector<double>(c.rows.size(), 0.0));
        EXPECT_TRUE(lp.getBasicVariables().empty());
        if (c.optimal)
        {
            EXPECT_EQ(lp.getObjectiveValue(), 0.0);
        }
    }

    // Once columns arrive the LP is solved by HiGHS again.
    LpHighs lp(services.logger, services.pool, services.deadline);
    lp.addRow(1, inf, 0, nullptr, nullptr);
    EXPECT_FALSE(lp.solve());
    double const cost = 3;
    double const lower = 0;
    double const upper = inf;
    int const start = 0;
    int const index = 0;
    double const value = 2;
    lp.addCols(1, &cost, &lower, &upper, 1, &start, &index, &value);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 1.5, tol);
    EXPECT_NEAR(lp.getDualSol()[0], 1.5, tol);
}

TEST(LpHighs, ColumnsWithoutMatrixEntries)
{
    // Empty convexity rows and columns that touch no row: HiGHS solves it, but asking it for the
    // basic variables of a matrix without entries crashes it, so no column is reported basic.
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    lp.addRow(0, 2, 0, nullptr, nullptr);
    double const costs[] = {1, -1};
    double const lower[] = {0, 0};
    double const upper[] = {4, 3};
    int const starts[] = {0, 0};
    lp.addCols(2, costs, lower, upper, 0, starts, nullptr, nullptr);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -3, tol);
    EXPECT_TRUE(lp.getBasicVariables().empty());
}

TEST(LpHighs, DeleteRowsByMaskRewritesTheMask)
{
    // Five rows x + y >= k (k = 1..5) over min x + y: only the last one binds.
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    DenseLp dense{{{1, 0, inf}, {1, 0, inf}}, {}};
    for (int k = 1; k <= 5; ++k)
        dense.rows.push_back({static_cast<double>(k), inf, {1, 1}});
    dense.addTo(lp);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 5, tol);

    std::vector<int> mask{0, 1, 0, 1, 0};
    lp.deleteRows(mask);
    EXPECT_EQ(mask, (std::vector<int>{0, -1, 1, -1, 2}));
    EXPECT_EQ(lp.getNumRows(), 3);
    EXPECT_EQ(lp.getRowLower(), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(lp.getRowUpper().size(), 3u);
    EXPECT_EQ(lp.getDualSol().size(), 3u);

    mask = {0, 0, 1};
    lp.deleteRows(mask);
    EXPECT_EQ(mask, (std::vector<int>{0, 1, -1}));
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 3, tol);
    expectNear(lp.getDualSol(), {0, 1}, "duals after deletion");

    // A mask that deletes nothing still comes back renumbered, and the LP keeps its rows.
    mask = {0, 0};
    lp.deleteRows(mask);
    EXPECT_EQ(mask, (std::vector<int>{0, 1}));
    EXPECT_EQ(lp.getRowLower(), (std::vector<double>{1, 3}));
    std::vector<int> noColumns{0, 0};
    lp.deleteCols(noColumns);
    EXPECT_EQ(noColumns, (std::vector<int>{0, 1}));
    EXPECT_EQ(lp.getNumCols(), 2);

    std::vector<int> wrongSize{1};
    EXPECT_THROW(lp.deleteRows(wrongSize), std::invalid_argument);
}

TEST(LpHighs, DeleteColumnsByRangeAndMask)
{
    // Eight columns x_j in [0, j + 1] with cost -1 and no rows: the optimum is -(sum of upper bounds).
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    DenseLp dense;
    for (int j = 0; j < 8; ++j)
        dense.cols.push_back({-1, 0, static_cast<double>(j + 1)});
    dense.addTo(lp);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -36, tol);

    lp.deleteCols(3, 5);
    EXPECT_EQ(lp.getNumCols(), 5);
    EXPECT_EQ(lp.getColUpper(3), 7.0);  // the former column 6
    EXPECT_EQ(lp.getColSol().size(), 5u);
    EXPECT_NEAR(lp.getColSol()[3], 7, tol);  // values move with their columns
    EXPECT_EQ(lp.getReducedSol().size(), 5u);

    std::vector<int> mask{1, 0, 0, 1, 0};
    lp.deleteCols(mask);
    EXPECT_EQ(mask, (std::vector<int>{-1, 0, 1, -1, 2}));
    EXPECT_EQ(lp.getNumCols(), 3);
    EXPECT_EQ(lp.getColUpper(0), 2.0);
    EXPECT_EQ(lp.getColUpper(1), 3.0);
    EXPECT_EQ(lp.getColUpper(2), 8.0);
    EXPECT_NEAR(lp.getColSol()[2], 8, tol);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -13, tol);

    EXPECT_THROW(lp.deleteCols(2, 3), std::out_of_range);
    std::vector<int> wrongSize{0, 0};
    EXPECT_THROW(lp.deleteCols(wrongSize), std::invalid_argument);
}

TEST(LpHighs, CostAndBoundChanges)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    handSolvedCases()[1].lp.addTo(lp);  // min -2x - y, x + y <= 4, x - y <= 2
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -7, tol);

    double const costs[2] = {-1, -2};  // now y is worth more: (0, 4), objective -8
    lp.setColObjs(0, 1, costs);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -8, tol);
    expectNear(lp.getColSol(), {0, 4}, "after cost change");

    lp.setColBounds(1, 0, 1);  // y <= 1: x = 3, y = 1, objective -5
    EXPECT_EQ(lp.getColLower(1), 0.0);
    EXPECT_EQ(lp.getColUpper(1), 1.0);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), -5, tol);

    lp.setColBounds(0, 2, 1);  // crossing bounds make the LP infeasible, not an error
    EXPECT_FALSE(lp.solve());

    EXPECT_THROW(lp.setColBounds(2, 0, 1), std::out_of_range);
    EXPECT_THROW(static_cast<void>(lp.getColLower(-1)), std::out_of_range);
    EXPECT_THROW(lp.setColObjs(1, 2, costs), std::out_of_range);
}

TEST(LpHighs, ResultVectorsFollowTheShapeOfTheLp)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    handSolvedCases()[0].lp.addTo(lp);
    ASSERT_TRUE(lp.solve());
    double const cost = 1;
    double const lower = 0;
    double const upper = inf;
    int const start = 0;
    lp.addCols(1, &cost, &lower, &upper, 0, &start, nullptr, nullptr);
    EXPECT_EQ(lp.getColSol().size(), 3u);
    EXPECT_NEAR(lp.getColSol()[1], 1, tol);
    EXPECT_EQ(lp.getColSol()[2], 0.0);
    lp.addRow(-inf, inf, 0, nullptr, nullptr);  // a free row
    EXPECT_EQ(lp.getDualSol().size(), 2u);
    EXPECT_EQ(lp.getRowLower()[1], -inf);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 1, tol);
    EXPECT_NEAR(lp.getDualSol()[1], 0, tol);
}

TEST(LpHighs, ErrorsAndWarningsOfHighs)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    handSolvedCases()[0].lp.addTo(lp);
    // A row naming a column that does not exist is an error of HiGHS.
    int const index = 5;
    double const value = 1;
    try
    {
        lp.addRow(0, 1, 1, &index, &value);
        FAIL() << "expected HighsError";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "HighsError");
    }

    // A matrix value below HiGHS's small-value threshold is dropped with a warning, which lets the
    // row stand and writes nothing a user would have to decode.
    int const column = 0;
    double const tiny = 1e-12;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    lp.addRow(-inf, 10, 1, &column, &tiny);
    std::string const out = testing::internal::GetCapturedStdout();
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(lp.getNumRows(), 2);
    EXPECT_TRUE(lp.solve());
}

TEST(LpHighs, BasisRecordRoundTrip)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    handSolvedCases()[1].lp.addTo(lp);
    ASSERT_TRUE(lp.solve());
    auto const* basis = static_cast<LpHighs::Basis const*>(lp.getBasis());
    ASSERT_TRUE(basis->valid);
    LpHighs copy(services.logger, services.pool, services.deadline);
    handSolvedCases()[1].lp.addTo(copy);
    copy.setBasis(basis);
    ASSERT_TRUE(copy.solve());
    EXPECT_NEAR(copy.getObjectiveValue(), -7, tol);
    copy.clearSolver();
    EXPECT_EQ(copy.getNumCols(), 2);
    ASSERT_TRUE(copy.solve());
    EXPECT_NEAR(copy.getObjectiveValue(), -7, tol);
}

TEST(LpHighs, WritesTheModel)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    handSolvedCases()[1].lp.addTo(lp);
    std::string const file = testing::TempDir() + "lpcore_write_model.lp";
    std::remove(file.c_str());
    lp.writeModel(file);
    std::FILE* handle = std::fopen(file.c_str(), "r");
    ASSERT_NE(handle, nullptr);
    std::fclose(handle);
    std::remove(file.c_str());
}
