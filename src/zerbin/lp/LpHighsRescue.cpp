// The rescue of an LP that a run of HiGHS left undecided: the ways of deciding it, tried in order,
// and the check of an unbounded verdict's ray on the LP as written.
#include "lp/LpHighs.hpp"

#include "lp/LpHighsDetail.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zerbin::lp
{
using namespace highs_detail;

int LpHighs::rescue(int& status, int modelStatus, Rescues rescues)
{
    // Before its status counts as a failure, the LP is solved again from scratch, one way after
    // another (as it is, without presolve, with the simplex variant this LP does not use, and with
    // its rows loosened: loosenRows), until a run decides it. That is done where the run left it
    // undecided, where the run failed on its own (an error of HiGHS with a failed or missing
    // status), and where the first run found it unbounded along a ray that breaks a row of the LP
    // as written. Each way decides LPs that the others can leave undecided or misjudge: presolve's
    // reductions, a start far from the solution and HiGHS's scaling each have their blind spots,
    // and only loosened rows meet a row whose scaled coefficients and right-hand side round apart
    // at the one point that meets it exactly. An unbounded verdict whose ray holds stands: a run
    // from scratch may judge a numerically hard LP worse than its basis did. Where no run decides
    // the LP, its relaxations may: the one with costed artificial columns finds its optimum, and
    // the one of the violation alone tells an LP that has no point within the feasibility
    // tolerance, or one that has a point and the first relaxation's ray (a "solve error" on an LP
    // that misses its rows by 6e-7 at best; "unknown" on an LP whose free column of negative cost
    // sits in no row).
    bool rayOfLp = false;
    for (Rescue const way : {Rescue::Afresh, Rescue::WithoutPresolve, Rescue::OtherSimplex, Rescue::Loosened,
                             Rescue::Relaxation, Rescue::ViolationAlone})
    {
        if (!leftUndecided(way, status, modelStatus))
            continue;
        switch (way)
        {
        case Rescue::Relaxation:
            if (rescues == Rescues::All && solveWithArtificials(rayOfLp))
            {
                status = kHighsStatusOk;
                modelStatus = kHighsModelStatusOptimal;
            }
            break;
        case Rescue::ViolationAlone:
            if (rescues == Rescues::All)
                if (int const verdict = solveViolationAlone(rayOfLp); verdict != kHighsModelStatusNotset)
                {
                    status = kHighsStatusOk;
                    modelStatus = verdict;
                }
            break;
        case Rescue::Loosened:
            if (!loosenRows())
                break;
            [[fallthrough]];
        case Rescue::Afresh:
        case Rescue::WithoutPresolve:
        case Rescue::OtherSimplex:
            status = runAgain(way);
            modelStatus = modelStatusOf(status);
        }
    }
    return modelStatus;
}

bool LpHighs::leftUndecided(Rescue way, int status, int modelStatus) const
{
    // The relaxations take any status that is no verdict of HiGHS's own, whatever the run's status.
    if (way == Rescue::Relaxation || way == Rescue::ViolationAlone)
        return isUndecided(modelStatus) || isFailedRun(modelStatus);
    bool const brokenRay = way == Rescue::Afresh && modelStatus == kHighsModelStatusUnbounded
                           && checkRay(getNumCols()) == Ray::Breaks;
    bool const failedRun = status == kHighsStatusError && isFailedRun(modelStatus);
    return failedRun || (status != kHighsStatusError && (isUndecided(modelStatus) || brokenRay));
}

int LpHighs::runAgain(Rescue way)
{
    clearHighsSolver();
    if (way == Rescue::Afresh || way == Rescue::Loosened)
        return runWithinDeadline();
    if (way == Rescue::OtherSimplex)
    {
        HighsInt strategy = 0;
        Highs_getIntOptionValue(highs_, "simplex_strategy", &strategy);
        Highs_setIntOptionValue(highs_, "simplex_strategy",
                                strategy == primalSimplexStrategy ? dualSimplexStrategy : primalSimplexStrategy);
        int const status = runWithinDeadline();
        Highs_setIntOptionValue(highs_, "simplex_strategy", strategy);
        return status;
    }
    std::string presolve(4 * kHighsMaximumStringLength, '\0');
    if (Highs_getStringOptionValue(highs_, "presolve", presolve.data()) != kHighsStatusOk)
        presolve = "choose";
    Highs_setStringOptionValue(highs_, "presolve", "off");
    int const status = runWithinDeadline();
    Highs_setStringOptionValue(highs_, "presolve", presolve.c_str());
    return status;
}

LpHighs::Ray LpHighs::checkRay(int ownColumns) const
{
    int const rows = getNumRows();
    int const cols = getNumCols();
    HighsInt hasRay = 0;
    std::vector<double> ray(static_cast<std::size_t>(cols));
    if (cols == 0 || Highs_getPrimalRay(highs_, &hasRay, ray.data()) != kHighsStatusOk || hasRay == 0)
        return Ray::None;
    // The columns behind the LP's own (a relaxation's artificial ones) are no part of its ray.
    std::fill(ray.begin() + std::clamp(ownColumns, 0, cols), ray.end(), 0.0);
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    std::vector<double> cost(static_cast<std::size_t>(cols));
    std::vector<double> lower(static_cast<std::size_t>(cols));
    std::vector<double> upper(static_cast<std::size_t>(cols));
    Highs_getColsByRange(highs_, 0, cols - 1, &num, cost.data(), lower.data(), upper.data(), &nonzeros, nullptr,
                         nullptr, nullptr);
    std::vector<HighsInt> start(static_cast<std::size_t>(cols) + 1);
    std::vector<HighsInt> index(static_cast<std::size_t>(nonzeros) + 1);
    std::vector<double> value(static_cast<std::size_t>(nonzeros) + 1);
    Highs_getColsByRange(highs_, 0, cols - 1, &num, cost.data(), lower.data(), upper.data(), &nonzeros, start.data(),
                         index.data(), value.data());
    start[static_cast<std::size_t>(cols)] = nonzeros;
    // No ray moves a column towards a finite bound, however slowly (the simplex's ray may, by entries
    // its tolerances take for 0, and hold a row with them): such entries are left out.
    double largest = 0.0;
    double slope = 0.0;
    for (std::size_t j = 0; j < ray.size(); ++j)
    {
        if ((ray[j] > 0.0 && finite(upper[j])) || (ray[j] < 0.0 && finite(lower[j])))
            ray[j] = 0.0;
        largest = std::max(largest, std::fabs(ray[j]));
        slope += cost[j] * ray[j];
    }
    if (!(largest > 0.0) || !(slope < 0.0))
        return Ray::Breaks;
    // Rows are measured per unit of the ray's largest entry, as the LP measures a point's rows, and
    // against their own terms along the ray: a ray of entries 1 and 2.7e-12 that moves a path past
    // its convexity row's bound breaks that row by all of its terms, however small beside the other
    // entry (a variable of cost -0.001 bounded by a big-M row of 1.6e-6 and 6e5 on that path).
    double const allowed = tolerance::lpFeasibility * largest;
    std::vector<double> activity(static_cast<std::size_t>(rows), 0.0);
    std::vector<double> magnitude(static_cast<std::size_t>(rows), 0.0);
    for (std::size_t j = 0; j < ray.size(); ++j)
        for (auto k = static_cast<std::size_t>(start[j]); k < static_cast<std::size_t>(start[j + 1]); ++k)
        {
            activity[static_cast<std::size_t>(index[k])] += value[k] * ray[j];
            magnitude[static_cast<std::size_t>(index[k])] += std::fabs(value[k] * ray[j]);
        }
    for (std::size_t r = 0; r < activity.size() && r < rowLower_.size(); ++r)
    {
        double const slack = std::min(allowed, tolerance::lpFeasibility * magnitude[r]);
        if ((activity[r] > slack && finite(rowUpper_[r])) || (activity[r] < -slack && finite(rowLower_[r])))
            return Ray::Breaks;
    }
    return Ray::Holds;
}
}  // namespace zerbin::lp
