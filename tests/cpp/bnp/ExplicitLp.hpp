#pragma once

#include "interfaces/highs_c_api.h"

#include <cmath>
#include <optional>
#include <vector>

namespace zerbin::test
{
/// A small LP written out in full and solved by HiGHS directly, independently of the solver's LP
/// layer: the oracle for column-generation optima.
struct ExplicitLp
{
    struct Entry
    {
        int row;
        double value;
    };
    struct Col
    {
        double cost;
        double lower;
        double upper;
        std::vector<Entry> entries;
    };
    struct RowBounds
    {
        double lower;
        double upper;
    };

    std::vector<Col> cols;
    std::vector<RowBounds> rows;
    /// The simplex iterations of the last solve, from HiGHS's defaults (presolve included).
    mutable long long simplexIterations = 0;

    int addRow(double lower, double upper)
    {
        rows.push_back({lower, upper});
        return static_cast<int>(rows.size()) - 1;
    }

    /// The optimal objective value, or none when HiGHS does not report an optimum.
    [[nodiscard]] std::optional<double> solve() const
    {
        std::vector<double> cost, colLower, colUpper, rowLower, rowUpper, values;
        std::vector<HighsInt> starts, indices;
        for (auto const& col : cols)
        {
            cost.push_back(col.cost);
            colLower.push_back(col.lower);
            colUpper.push_back(col.upper);
            starts.push_back(static_cast<HighsInt>(indices.size()));
            for (auto const& entry : col.entries)
                if (entry.value != 0.0)
                {
                    indices.push_back(entry.row);
                    values.push_back(entry.value);
                }
        }
        for (auto const& row : rows)
        {
            rowLower.push_back(row.lower);
            rowUpper.push_back(row.upper);
        }
        void* highs = Highs_create();
        Highs_setBoolOptionValue(highs, "output_flag", 0);
        Highs_passLp(highs, static_cast<HighsInt>(cols.size()), static_cast<HighsInt>(rows.size()),
                     static_cast<HighsInt>(indices.size()), kHighsMatrixFormatColwise, kHighsObjSenseMinimize, 0.0,
                     cost.data(), colLower.data(), colUpper.data(), rowLower.data(), rowUpper.data(), starts.data(),
                     indices.data(), values.data());
        Highs_run(highs);
        HighsInt iterations = 0;
        Highs_getIntInfoValue(highs, "simplex_iteration_count", &iterations);
        simplexIterations = iterations;
        std::optional<double> result;
        if (Highs_getModelStatus(highs) == kHighsModelStatusOptimal)
            result = Highs_getObjectiveValue(highs);
        Highs_destroy(highs);
        return result;
    }
};
}  // namespace zerbin::test
