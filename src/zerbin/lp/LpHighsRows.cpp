// The row bounds as HiGHS holds them: as written, widened by a few units in their last place for a
// strict solve, or loosened for the rest of the solve.
#include "lp/LpHighs.hpp"

#include "interfaces/highs_c_api.h"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace zerbin::lp
{
namespace
{
/// A strict solve widens each row bound by this many units in its last place (passRowBounds)...
constexpr double rowBoundUlps = 4.0;
/// ...but never by more than this, far below the strict tolerance and what a row's check lets pass
/// (a row of 1e12 would otherwise give the LP room the check refuses).
constexpr double rowBoundSlackMax = tolerance::lpFeasibilityStrict / 10.0;
/// Loosened rows (loosenRows) are widened by as many units in the last place, up to the LP's own
/// feasibility tolerance: a bound of up to about 1.1e8 has its few units.
constexpr double loosenedRowSlackMax = tolerance::lpFeasibility;
}  // namespace

bool LpHighs::solveStrictly(bool strictly)
{
    // HiGHS judges feasibility on the LP it scaled itself, where a row of coefficients 1e6 and 1e-6
    // or a bound may hold a point that breaks the row as written by far more than the tolerance.
    double current = tolerance::lpFeasibility;
    if (Highs_getDoubleOptionValue(highs_, "primal_feasibility_tolerance", &current) != kHighsStatusOk
        || strictly == (current < tolerance::lpFeasibility))
        return false;
    Highs_setDoubleOptionValue(highs_, "primal_feasibility_tolerance",
                               strictly ? tolerance::lpFeasibilityStrict : tolerance::lpFeasibility);
    passRowBounds(0, getNumRows());
    clearHighsSolver();
    return true;
}

bool LpHighs::loosenRows()
{
    if (rowsLoosened_)
        return false;
    rowsLoosened_ = true;
    passRowBounds(0, getNumRows());
    return true;
}

bool LpHighs::strict() const
{
    double current = tolerance::lpFeasibility;
    return Highs_getDoubleOptionValue(highs_, "primal_feasibility_tolerance", &current) == kHighsStatusOk
           && current < tolerance::lpFeasibility;
}

int LpHighs::passRowBounds(int from, int to)
{
    int const rows = std::min({to, getNumRows(), static_cast<int>(rowLower_.size())});
    if (rows <= from)
        return kHighsStatusOk;
    bool const widened = rowsLoosened_ || strict();
    double const most = rowsLoosened_ ? loosenedRowSlackMax : rowBoundSlackMax;
    auto const slack = [most](double bound) {
        return std::min(rowBoundUlps * DBL_EPSILON * std::max(1.0, std::fabs(bound)), most);
    };
    std::vector<double> lower(rowLower_.begin() + from, rowLower_.begin() + rows);
    std::vector<double> upper(rowUpper_.begin() + from, rowUpper_.begin() + rows);
    if (widened)
    {
        for (double& bound : lower)
            if (std::isfinite(bound) && bound > -tolerance::lpInfinite)
                bound -= slack(bound);
        for (double& bound : upper)
            if (std::isfinite(bound) && bound < tolerance::lpInfinite)
                bound += slack(bound);
    }
    return Highs_changeRowsBoundsByRange(highs_, from, rows - 1, lower.data(), upper.data());
}
}  // namespace zerbin::lp
