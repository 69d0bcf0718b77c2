// Phase I on its own, on small drawn LPs: its LP form against an explicit LP with slack columns
// solved by HiGHS directly, its way back to phase II against the LP as written, and the order of
// the rescues it hands out against the violation that the explicit LP finds.
#include "ExplicitLp.hpp"
#include "support/LpTestSupport.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/PhaseOne.hpp"
#include "lp/LpHighs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace
{
using zerbin::Column;
using zerbin::DataMapper;
using zerbin::PhaseOne;
using zerbin::lp::LpHighs;
using zerbin::test::ExplicitLp;
using zerbin::test::LpServices;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tol = 1e-7;
constexpr unsigned draws = 300;

/// Rows of every kind (>=, <=, = and ranged) over columns with finite bounds, small integral data:
/// feasible or not, and never unbounded.
ExplicitLp drawLp(std::mt19937& random)
{
    auto const pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    ExplicitLp lp;
    int const rows = pick(1, 4);
    int const cols = pick(1, 4);
    for (int r = 0; r < rows; ++r)
    {
        double const side = pick(-4, 6);
        switch (pick(0, 3))
        {
        case 0: lp.addRow(side, inf); break;
        case 1: lp.addRow(-inf, side); break;
        case 2: lp.addRow(side, side); break;
        default: lp.addRow(side, side + pick(1, 3)); break;
        }
    }
    for (int j = 0; j < cols; ++j)
    {
        ExplicitLp::Col col{static_cast<double>(pick(-3, 9)), 0.0, static_cast<double>(pick(1, 3)), {}};
        for (int r = 0; r < rows; ++r)
            col.entries.push_back({r, static_cast<double>(pick(-2, 3))});
        lp.cols.push_back(col);
    }
    return lp;
}

/// The least total violation of the rows: the LP with every cost 0 and a slack column of cost 1
/// per finite side of each row.
double leastViolation(ExplicitLp lp)
{
    for (auto& col : lp.cols)
        col.cost = 0.0;
    int const rows = static_cast<int>(lp.rows.size());
    for (int r = 0; r < rows; ++r)
    {
        if (lp.rows[static_cast<std::size_t>(r)].lower != -inf)
            lp.cols.push_back({1.0, 0.0, inf, {{r, 1.0}}});
        if (lp.rows[static_cast<std::size_t>(r)].upper != inf)
            lp.cols.push_back({1.0, 0.0, inf, {{r, -1.0}}});
    }
    return lp.solve().value();
}

/// The LP as the master holds it: every column a master variable with a pool record of its cost.
struct MasterLp
{
    LpHighs lp;
    DataMapper mapper;

    MasterLp(LpServices& services, ExplicitLp const& source)
        : lp(services.logger, services.pool, services.deadline), mapper(services.logger, services.pool)
    {
        std::vector<double> cost, lower, upper, values;
        std::vector<int> starts, indices;
        for (auto const& col : source.cols)
        {
            starts.push_back(static_cast<int>(indices.size()));
            cost.push_back(col.cost);
            lower.push_back(col.lower);
            upper.push_back(col.upper);
            for (auto const& entry : col.entries)
                if (entry.value != 0.0)
                {
                    indices.push_back(entry.row);
                    values.push_back(entry.value);
                }
        }
        std::vector<int> none(source.rows.size(), 0);
        std::vector<double> rowLower, rowUpper;
        for (auto const& row : source.rows)
        {
            rowLower.push_back(row.lower);
            rowUpper.push_back(row.upper);
        }
        lp.addRows(static_cast<int>(source.rows.size()), rowLower.data(), rowUpper.data(), 0, none.data(), nullptr,
                   nullptr);
        lp.addCols(static_cast<int>(source.cols.size()), cost.data(), lower.data(), upper.data(),
                   static_cast<int>(indices.size()), starts.data(), indices.data(), values.data());
        for (std::size_t j = 0; j < source.cols.size(); ++j)
        {
            auto const& col = source.cols[j];
            mapper.getColumnPool().records.emplace_back(Column::Type::Variable, col.cost, col.lower, col.upper, true);
            mapper.addLpColColIndices(static_cast<int>(j), static_cast<unsigned>(j));
        }
    }

    bool solve() { return lp.solve(); }
};

int finiteSides(ExplicitLp const& lp)
{
    int sides = 0;
    for (auto const& row : lp.rows)
        sides += (row.lower != -inf ? 1 : 0) + (row.upper != inf ? 1 : 0);
    return sides;
}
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
            EXPECT_EQ(phaseI.nextRescue(master.lp), PhaseOne::Rescue::AskLpSolver);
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
    // reweighed to weigh 1 first; then the duals are renewed; then, for a violation that weighs at
    // least half, the LP solver is asked; then nothing is left. The LP's growth opens every rescue
    // again, and a refusal of phase II keeps what was tried.
    LpServices services;
    std::mt19937 random(41);
    unsigned reweighed = 0;
    unsigned asked = 0;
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
            expected = {Rescue::Reweighed, Rescue::RenewDuals, Rescue::None};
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
}
