// Trial copies: strong branching and the dive evaluate candidate after candidate on one copy of the
// node's LP. Each trial must give what it gives on a new copy, whatever the copy ran before, and what
// a plain clone of the node's LP gives where the trial's optimum is unique.
#include "support/LpTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::lp::LpInterface;
using zerbin::test::DenseLp;
using zerbin::test::LpServices;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/// A covering LP of `rows` rows >= 1 over 3 * rows columns in [0, 1], each covering 2 to 5 rows, at
/// costs drawn from a continuum (so that every optimum met is unique).
DenseLp drawCover(std::mt19937& rng, int rows)
{
    DenseLp lp;
    int const cols = 3 * rows;
    std::uniform_real_distribution<double> cost(1.0, 10.0);
    std::uniform_int_distribution<int> row(0, rows - 1);
    std::uniform_int_distribution<int> size(2, 5);
    for (int j = 0; j < cols; ++j)
        lp.cols.push_back({cost(rng), 0.0, 1.0});
    for (int r = 0; r < rows; ++r)
        lp.rows.push_back({1.0, inf, std::vector<double>(static_cast<std::size_t>(cols), 0.0)});
    for (int j = 0; j < cols; ++j)
        for (int k = size(rng); k > 0; --k)
            lp.rows[static_cast<std::size_t>(row(rng))].coefficients[static_cast<std::size_t>(j)] = 1.0;
    return lp;
}

/// One trial: a column's bounds, or a row over some columns, with a down and an up side.
struct Trial
{
    bool row = false;
    int column = 0;
    std::vector<int> indices;
    std::vector<double> values;
    double value = 0.0;  // the fractional value that the two sides round
};

struct Outcome
{
    bool optimal = false;
    double objective = 0.0;
    std::vector<double> x;
};

/// Both sides of `trial` on `lp`, which is left with its bounds and rows as they were.
std::vector<Outcome> runTrial(LpInterface& lp, Trial const& trial)
{
    std::vector<Outcome> outcomes;
    auto const solve = [&] {
        Outcome o;
        o.optimal = lp.solve();
        o.objective = o.optimal ? lp.getObjectiveValue() : inf;
        if (o.optimal)
            o.x = lp.getColSol();
        outcomes.push_back(o);
    };
    double const down = std::floor(trial.value);
    if (!trial.row)
    {
        double const lower = lp.getColLower(trial.column);
        double const upper = lp.getColUpper(trial.column);
        lp.setColBounds(trial.column, lower, down);
        solve();
        lp.setColBounds(trial.column, down + 1.0, upper);
        solve();
        lp.setColBounds(trial.column, lower, upper);
        return outcomes;
    }
    lp.addRow(-inf, down, static_cast<int>(trial.indices.size()), trial.indices.data(), trial.values.data());
    solve();
    lp.setRowBounds(lp.getNumRows() - 1, down + 1.0, inf);
    solve();
    std::vector<int> mask(static_cast<std::size_t>(lp.getNumRows()), 0);
    mask.back() = 1;
    lp.deleteRows(mask);
    return outcomes;
}

/// The trials of a solved node: every fractional column, and rows over pairs of fractional columns.
std::vector<Trial> trialsOf(LpInterface const& lp)
{
    std::vector<Trial> trials;
    std::vector<double> const& x = lp.getColSol();
    std::vector<int> fractional;
    for (int j = 0; j < static_cast<int>(x.size()); ++j)
        if (std::fabs(x[static_cast<std::size_t>(j)] - std::round(x[static_cast<std::size_t>(j)])) > 1e-4)
            fractional.push_back(j);
    for (int j : fractional)
        trials.push_back(Trial{false, j, {}, {}, x[static_cast<std::size_t>(j)]});
    for (std::size_t k = 0; k + 1 < fractional.size(); k += 2)
    {
        int const a = fractional[k];
        int const b = fractional[k + 1];
        double const sum = x[static_cast<std::size_t>(a)] + x[static_cast<std::size_t>(b)];
        if (std::fabs(sum - std::round(sum)) > 1e-4)
            trials.push_back(Trial{true, 0, {a, b}, {1.0, 1.0}, sum});
    }
    return trials;
}

void expectSameBits(std::vector<Outcome> const& a, std::vector<Outcome> const& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t s = 0; s < a.size(); ++s)
    {
        EXPECT_EQ(a[s].optimal, b[s].optimal);
        EXPECT_EQ(a[s].objective, b[s].objective);
        EXPECT_EQ(a[s].x, b[s].x);
    }
}
}  // namespace

TEST(LpHighsTrial, EveryTrialGivesWhatANewCopyGivesInAnyOrder)
{
    LpServices services;
    std::mt19937 rng(20240611);
    int nodes = 0;
    for (int draw = 0; draw < 40 && nodes < 12; ++draw)
    {
        LpHighs node(services.logger, services.pool, services.deadline);
        drawCover(rng, 12 + draw % 3 * 10).addTo(node);
        ASSERT_TRUE(node.solve());
        std::vector<Trial> const trials = trialsOf(node);
        if (trials.size() < 3)
            continue;
        ++nodes;
        std::vector<std::vector<Outcome> > onNewCopies;
        for (Trial const& trial : trials)
        {
            auto copy = node.trialCopy();
            onNewCopies.push_back(runTrial(*copy, trial));

            // Against a plain clone of the node's LP: each side's optimum is unique.
            auto clone = node.clone();
            std::vector<Outcome> const plain = runTrial(*clone, trial);
            auto const& mine = onNewCopies.back();
            for (std::size_t s = 0; s < plain.size(); ++s)
            {
                ASSERT_EQ(mine[s].optimal, plain[s].optimal);
                if (!plain[s].optimal)
                    continue;
                EXPECT_NEAR(mine[s].objective, plain[s].objective, 1e-9 * std::max(1.0, std::fabs(plain[s].objective)));
                for (std::size_t j = 0; j < plain[s].x.size(); ++j)
                    EXPECT_NEAR(mine[s].x[j], plain[s].x[j], 1e-7);
            }
        }
        // One copy runs them all, in a drawn order, reset between trials.
        std::vector<std::size_t> order(trials.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::shuffle(order.begin(), order.end(), rng);
        auto copy = node.trialCopy();
        for (std::size_t k : order)
        {
            SCOPED_TRACE(k);
            expectSameBits(runTrial(*copy, trials[k]), onNewCopies[k]);
            ASSERT_TRUE(copy->resetTrial());
        }
        // The node's LP is untouched.
        EXPECT_EQ(node.getNumRows(), static_cast<int>(node.getRowLower().size()));
    }
    EXPECT_GE(nodes, 6);
}

TEST(LpHighsTrial, ResetRefusedWhereTheCopyIsNotBackAtTheNode)
{
    LpServices services;
    std::mt19937 rng(7);
    LpHighs node(services.logger, services.pool, services.deadline);
    drawCover(rng, 15).addTo(node);
    ASSERT_TRUE(node.solve());

    auto copy = node.trialCopy();
    EXPECT_TRUE(copy->resetTrial());
    copy->setColBounds(0, 0.0, 0.0);
    EXPECT_FALSE(copy->resetTrial());
    copy->setColBounds(0, 0.0, 1.0);
    EXPECT_TRUE(copy->resetTrial());

    // HiGHS's state dropped meanwhile (as the retries of an undecided run do): the copy may have
    // been scaled anew as another LP.
    auto restarted = node.trialCopy();
    restarted->clearSolver();
    EXPECT_FALSE(restarted->resetTrial());

    int const no = 0;
    double const zero = 0.0;
    copy->addRow(-inf, inf, 0, &no, &zero);
    EXPECT_FALSE(copy->resetTrial());
    copy->deleteCols(0, 0);
    EXPECT_FALSE(copy->resetTrial());

    // A plain clone, and a copy of an LP never solved, have no state to return to.
    EXPECT_FALSE(node.clone()->resetTrial());
    LpHighs unsolved(services.logger, services.pool, services.deadline);
    drawCover(rng, 5).addTo(unsolved);
    auto unsolvedCopy = unsolved.trialCopy();
    EXPECT_FALSE(unsolvedCopy->resetTrial());
    EXPECT_TRUE(unsolvedCopy->solve());
}

TEST(LpHighsTrial, RowBoundsChangeOneRow)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    // min x + y, x + y >= 1, x - y >= -5, both in [0, 10].
    DenseLp dense;
    dense.cols = {{1.0, 0.0, 10.0}, {1.0, 0.0, 10.0}};
    dense.rows = {{1.0, inf, {1.0, 1.0}}, {-5.0, inf, {1.0, -1.0}}};
    dense.addTo(lp);
    ASSERT_TRUE(lp.solve());
    EXPECT_DOUBLE_EQ(lp.getObjectiveValue(), 1.0);
    lp.setRowBounds(0, 3.0, 4.0);
    EXPECT_EQ(lp.getRowLower()[0], 3.0);
    EXPECT_EQ(lp.getRowUpper()[0], 4.0);
    EXPECT_EQ(lp.getRowLower()[1], -5.0);
    ASSERT_TRUE(lp.solve());
    EXPECT_DOUBLE_EQ(lp.getObjectiveValue(), 3.0);
    lp.setRowBounds(0, 5.0, 4.0);
    EXPECT_FALSE(lp.solve());
    EXPECT_EQ(lp.getStatus(), LpInterface::Status::Infeasible);
    EXPECT_THROW(lp.setRowBounds(2, 0.0, 1.0), std::out_of_range);
}
