/*
 * Applies a random run of edits (row and column additions, row and column deletions by mask,
 * column deletions by range, bound and cost changes) to an LpHighs and to a dense copy of the same
 * LP side by side. After every edit, the wrapper's shape and bounds must equal the copy's. The
 * wrapper's solve and a clone's solve must also match a fresh HiGHS instance solving the copy from
 * scratch. Each edit has to touch both the wrapper and DenseModel before compare runs, or the two
 * drift apart.
 */
#include "support/LpTestSupport.hpp"

#include "interfaces/highs_c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using zerbin::lp::LpHighs;
using zerbin::test::LpServices;

namespace
{
/// A dense LP tracked beside the wrapper, solved from scratch by a fresh HiGHS instance as the
/// oracle after every change.
struct DenseModel
{
    // Column-indexed vectors (cost and the column bounds) and row-indexed vectors (the row bounds)
    // run parallel; a holds one inner vector per row, each as long as cost.
    std::vector<double> cost, colLower, colUpper, rowLower, rowUpper;
    std::vector<std::vector<double>> a;  // [row][column]

    // Rows are counted by rowLower and columns by cost, so every edit must keep a, the bounds and
    // the costs the same lengths.
    [[nodiscard]] std::size_t rows() const { return rowLower.size(); }
    [[nodiscard]] std::size_t cols() const { return cost.size(); }

    /// Solves the model with HiGHS directly; returns whether it is optimal and the objective.
    std::pair<bool, double> solveDirectly() const
    {
        // Each call makes and destroys its own instance, so no basis or solution from an earlier
        // step can carry into the oracle's answer.
        void* highs = Highs_create();
        Highs_setBoolOptionValue(highs, "output_flag", 0);
        std::vector<int> start, index;
        std::vector<double> value;
        // Builds a column-wise sparse copy by skipping zeros; the entry count pushed after the
        // loop closes the last column. For example, a column with nonzeros in rows 0 and 2 adds
        // two index/value pairs.
        for (std::size_t c = 0; c < cols(); ++c)
        {
            start.push_back(static_cast<int>(index.size()));
            for (std::size_t r = 0; r < rows(); ++r)
                if (a[r][c] != 0.0)
                {
                    index.push_back(static_cast<int>(r));
                    value.push_back(a[r][c]);
                }
        }
        start.push_back(static_cast<int>(index.size()));
        bool optimal = false;
        double objective = 0;
        // With no columns every row's activity is 0, so the LP is optimal exactly when 0 lies in
        // each row's range, and the objective stays 0. A row [1, 2] makes it infeasible.
        if (cols() == 0)
        {
            optimal = true;
            for (std::size_t r = 0; r < rows(); ++r)
                optimal = optimal && rowLower[r] <= 0 && rowUpper[r] >= 0;
        }
        else
        {
            Highs_passLp(highs, static_cast<int>(cols()), static_cast<int>(rows()), static_cast<int>(index.size()),
                         kHighsMatrixFormatColwise, kHighsObjSenseMinimize, 0, cost.data(), colLower.data(),
                         colUpper.data(), rowLower.data(), rowUpper.data(), start.data(), index.data(), value.data());
            Highs_run(highs);
            // Any status other than optimal (infeasible, unbounded, or another) counts as not
            // optimal; the objective is then never compared.
            optimal = Highs_getModelStatus(highs) == kHighsModelStatusOptimal;
            objective = Highs_getObjectiveValue(highs);
        }
        Highs_destroy(highs);
        return {optimal, objective};
    }
};
}  // namespace

TEST(LpHighs, RandomChangesAgreeWithHighsSolvedFromScratch)
{
    LpServices services;
    // A fixed seed makes every round and step repeat identically from run to run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> small(-3, 3);
    // Zero with probability one half; otherwise an integer in -3..3, which can itself be zero.
    auto randomCoefficient = [&] { return unit(random) < 0.5 ? 0.0 : static_cast<double>(small(random)); };

    for (int round = 0; round < 6; ++round)
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        DenseModel model;
        // A point inside every column box, around which row ranges are drawn (some rows may be
        // made infeasible later by bound changes, which is part of what is compared).
        auto addColumns = [&](int count) {
            std::vector<double> cost, lower, upper;
            std::vector<int> starts;
            std::vector<int> indices;
            std::vector<double> values;
            for (int k = 0; k < count; ++k)
            {
                cost.push_back(static_cast<double>(small(random)));
                lower.push_back(0);
                // Integer upper bounds 1..4 over a lower bound of 0.
                upper.push_back(1 + std::floor(4 * unit(random)));
                starts.push_back(static_cast<int>(indices.size()));
                // The new column gets a coefficient in every existing row, appended to model.a so
                // each dense row stays as long as cost.
                for (std::size_t r = 0; r < model.rows(); ++r)
                {
                    double const v = randomCoefficient();
                    model.a[r].push_back(v);
                    if (v != 0.0)
                    {
                        indices.push_back(static_cast<int>(r));
                        values.push_back(v);
                    }
                }
            }
            model.cost.insert(model.cost.end(), cost.begin(), cost.end());
            model.colLower.insert(model.colLower.end(), lower.begin(), lower.end());
            model.colUpper.insert(model.colUpper.end(), upper.begin(), upper.end());
            lp.addCols(count, cost.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
                       indices.data(), values.data());
        };
        auto addRows = [&](int count) {
            std::vector<double> lower, upper;
            std::vector<int> starts, indices;
            std::vector<double> values;
            for (int k = 0; k < count; ++k)
            {
                std::vector<double> row(model.cols());
                double activity = 0;
                starts.push_back(static_cast<int>(indices.size()));
                for (std::size_t c = 0; c < model.cols(); ++c)
                {
                    row[c] = randomCoefficient();
                    // With lower bounds 0, colUpper/2 is the column's midpoint, so activity is the
                    // row's value at that point.
                    activity += row[c] * model.colUpper[c] / 2;
                    if (row[c] != 0.0)
                    {
                        indices.push_back(static_cast<int>(c));
                        values.push_back(row[c]);
                    }
                }
                // Each side is left open with probability 0.3. It uses the wrapper's own infinity
                // so the exact comparisons in compare see identical values.
                lower.push_back(unit(random) < 0.3 ? -lp.getInfinity() : activity - 2 * unit(random));
                upper.push_back(unit(random) < 0.3 ? lp.getInfinity() : activity + 2 * unit(random));
                model.a.push_back(row);
            }
            model.rowLower.insert(model.rowLower.end(), lower.begin(), lower.end());
            model.rowUpper.insert(model.rowUpper.end(), upper.begin(), upper.end());
            lp.addRows(count, lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
                       indices.data(), values.data());
        };
        auto compare = [&](int step) {
            // An ASSERT here returns only from the lambda: a shape mismatch skips the rest of this
            // step's checks, and the loop goes on.
            ASSERT_EQ(lp.getNumRows(), static_cast<int>(model.rows()));
            ASSERT_EQ(lp.getNumCols(), static_cast<int>(model.cols()));
            EXPECT_EQ(lp.getRowLower(), model.rowLower) << "round " << round << " step " << step;
            EXPECT_EQ(lp.getRowUpper(), model.rowUpper) << "round " << round << " step " << step;
            for (std::size_t c = 0; c < model.cols(); ++c)
            {
                EXPECT_EQ(lp.getColLower(static_cast<int>(c)), model.colLower[c]);
                EXPECT_EQ(lp.getColUpper(static_cast<int>(c)), model.colUpper[c]);
            }
            auto const [optimal, objective] = model.solveDirectly();
            // The clone is taken before lp solves, so it carries whatever state the previous
            // step's solve left in lp.
            auto clone = lp.clone();
            EXPECT_EQ(clone->solve(), optimal) << "clone, round " << round << " step " << step;
            if (optimal)
            {
                EXPECT_NEAR(clone->getObjectiveValue(), objective, 1e-7);
            }
            bool const solved = lp.solve();
            EXPECT_EQ(solved, optimal) << "round " << round << " step " << step;
            // The result vectors must follow the LP's shape whether or not the solve was optimal.
            ASSERT_EQ(lp.getColSol().size(), model.cols());
            ASSERT_EQ(lp.getDualSol().size(), model.rows());
            if (solved && optimal)
            {
                EXPECT_NEAR(lp.getObjectiveValue(), objective, 1e-7) << "round " << round << " step " << step;
                // The primal values are feasible for the tracked model.
                for (std::size_t r = 0; r < model.rows(); ++r)
                {
                    double activity = 0;
                    for (std::size_t c = 0; c < model.cols(); ++c)
                        activity += model.a[r][c] * lp.getColSol()[c];
                    EXPECT_GE(activity, model.rowLower[r] - 1e-6);
                    EXPECT_LE(activity, model.rowUpper[r] + 1e-6);
                }
            }
        };

        addColumns(6);
        addRows(5);
        compare(0);
        for (int step = 1; step <= 12; ++step)
        {
            // Draws 0..5. If a guard fails, the chain falls through to the last branch. For
            // example, operation 0 with no rows becomes a bound and cost change when there are
            // columns, and does nothing when there are none.
            int const operation = static_cast<int>(unit(random) * 6);
            if (operation == 0 && model.rows() > 0)
            {
                std::vector<int> mask(model.rows());
                for (auto& m : mask)
                    m = unit(random) < 0.3 ? 1 : 0;
                // The copy is kept because deleteRows rewrites the mask in place: deleted entries
                // become -1, the others their new index. For example, {1,0,0,1,0} becomes
                // {-1,0,1,-1,2}.
                std::vector<int> const deleted = mask;
                lp.deleteRows(mask);
                int next = 0;
                for (std::size_t r = 0; r < deleted.size(); ++r)
                    EXPECT_EQ(mask[r], deleted[r] ? -1 : next++);
                // Erasing from the back keeps the indices of rows not yet erased valid.
                for (std::size_t r = deleted.size(); r-- > 0;)
                    if (deleted[r])
                    {
                        model.a.erase(model.a.begin() + static_cast<std::ptrdiff_t>(r));
                        model.rowLower.erase(model.rowLower.begin() + static_cast<std::ptrdiff_t>(r));
                        model.rowUpper.erase(model.rowUpper.begin() + static_cast<std::ptrdiff_t>(r));
                    }
            }
            else if (operation == 1 && model.cols() > 1)
            {
                // from lies in 0..cols-2 and to is from+1, so two adjacent columns go. For
                // example, with 6 columns and a draw of 0.9, from is 4 and to is 5.
                int const from = static_cast<int>(unit(random) * static_cast<double>(model.cols() - 1));
                int const to = std::min(from + 1, static_cast<int>(model.cols()) - 1);
                lp.deleteCols(from, to);
                // The range is inclusive on both ends, hence to + 1 as the end iterator.
                auto eraseRange = [from, to](auto& v) { v.erase(v.begin() + from, v.begin() + to + 1); };
                eraseRange(model.cost);
                eraseRange(model.colLower);
                eraseRange(model.colUpper);
                for (auto& row : model.a)
                    eraseRange(row);
            }
            else if (operation == 2 && model.cols() > 0)
            {
                std::vector<int> mask(model.cols());
                for (auto& m : mask)
                    m = unit(random) < 0.25 ? 1 : 0;
                std::vector<int> const deleted = mask;
                lp.deleteCols(mask);
                // Walks backwards for the same reason as the row deletion above.
                for (std::size_t c = deleted.size(); c-- > 0;)
                    if (deleted[c])
                    {
                        auto const at = static_cast<std::ptrdiff_t>(c);
                        model.cost.erase(model.cost.begin() + at);
                        model.colLower.erase(model.colLower.begin() + at);
                        model.colUpper.erase(model.colUpper.begin() + at);
                        for (auto& row : model.a)
                            row.erase(row.begin() + at);
                    }
            }
            else if (operation == 3)
                addRows(2);
            else if (operation == 4)
                addColumns(2);
            else if (model.cols() > 0)
            {
                // Picks a column in 0..cols-1. Its upper bound becomes 0, 1 or 2; an upper bound
                // of 0 fixes the column at 0.
                int const c = static_cast<int>(unit(random) * static_cast<double>(model.cols()));
                double const upper = std::floor(3 * unit(random));
                lp.setColBounds(c, 0, upper);
                model.colUpper[static_cast<std::size_t>(c)] = upper;
                double const cost = static_cast<double>(small(random));
                // A range from c to c sets the single cost of column c.
                lp.setColObjs(c, c, &cost);
                model.cost[static_cast<std::size_t>(c)] = cost;
            }
            // Every step is compared, so a mismatch names the round and step right after the edit
            // that caused it.
            compare(step);
        }
    }
}
