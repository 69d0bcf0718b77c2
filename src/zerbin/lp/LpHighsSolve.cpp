// The solves of an LP: running HiGHS, the retries of an undecided LP, the second solve of an optimum
// that the dual tolerance could hide, and the verdicts read from HiGHS's model status.
#include "lp/LpHighs.hpp"

#include "interfaces/highs_c_api.h"
#include "model/Deadline.hpp"
#include "model/MemoryExhausted.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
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

/// HiGHS's simplex_strategy values for the dual simplex (its default) and the primal simplex.
constexpr int dualSimplexStrategy = 1;
constexpr int primalSimplexStrategy = 4;

/// HiGHS's model status where an allocation failed inside its run (HighsModelStatus::kMemoryLimit
/// of its lp_data/HConst.h); its C API header names no constant for it.
constexpr int memoryLimitModelStatus = 18;

std::string modelStatusName(int modelStatus)
{
    switch (modelStatus)
    {
    case kHighsModelStatusNotset: return "not set";
    case kHighsModelStatusLoadError: return "load error";
    case kHighsModelStatusModelError: return "model error";
    case kHighsModelStatusPresolveError: return "presolve error";
    case kHighsModelStatusSolveError: return "solve error";
    case kHighsModelStatusPostsolveError: return "postsolve error";
    case kHighsModelStatusModelEmpty: return "empty model";
    case kHighsModelStatusOptimal: return "optimal";
    case kHighsModelStatusInfeasible: return "infeasible";
    case kHighsModelStatusUnboundedOrInfeasible: return "infeasible or unbounded";
    case kHighsModelStatusUnbounded: return "unbounded";
    case kHighsModelStatusObjectiveBound: return "objective bound reached";
    case kHighsModelStatusObjectiveTarget: return "objective target reached";
    case kHighsModelStatusTimeLimit: return "time limit reached";
    case kHighsModelStatusIterationLimit: return "iteration limit reached";
    case kHighsModelStatusUnknown: return "unknown";
    case kHighsModelStatusSolutionLimit: return "solution limit reached";
    case kHighsModelStatusInterrupt: return "interrupted";
    case memoryLimitModelStatus: return "memory limit reached";
    default: return "status " + std::to_string(modelStatus);
    }
}

/// Statuses with which HiGHS stopped without deciding the LP, although it ran to its end.
bool isUndecided(int modelStatus)
{
    return modelStatus == kHighsModelStatusUnknown || modelStatus == kHighsModelStatusUnboundedOrInfeasible;
}

/// Statuses with which a run of HiGHS failed on its own (its solve or presolve broke down, leaving
/// no status at all), not on anything the LP or the run's limits say.
bool isFailedRun(int modelStatus)
{
    return modelStatus == kHighsModelStatusNotset || modelStatus == kHighsModelStatusSolveError
           || modelStatus == kHighsModelStatusPresolveError || modelStatus == kHighsModelStatusPostsolveError;
}

/// Whether HiGHS's last solution is an optimal basic solution by every measure but the gap between
/// its primal and dual objective values: primal and dual feasible and complementary, without
/// residual errors where HiGHS measured them. HiGHS then still says "unknown" where that gap passes
/// its optimality tolerance, which the cancellation of large dual terms alone can cause: a dual of
/// 3e6 (phase I's weight) on a row whose right-hand side is 1.6e6, beside a column at its bound of
/// 1000 with a reduced cost of -4.8e9, puts two terms of 4.8e12 into the dual objective, each
/// rounded by about 1e-3.
bool isOptimalBasicSolution(void* highs)
{
    HighsInt validity = 0;
    HighsInt primal = kHighsSolutionStatusNone;
    HighsInt dual = kHighsSolutionStatusNone;
    if (Highs_getIntInfoValue(highs, "basis_validity", &validity) != kHighsStatusOk || validity != 1
        || Highs_getIntInfoValue(highs, "primal_solution_status", &primal) != kHighsStatusOk
        || Highs_getIntInfoValue(highs, "dual_solution_status", &dual) != kHighsStatusOk
        || primal != kHighsSolutionStatusFeasible || dual != kHighsSolutionStatusFeasible)
        return false;
    auto const count = [highs](char const* name) {
        HighsInt value = -1;
        return Highs_getIntInfoValue(highs, name, &value) == kHighsStatusOk ? value : HighsInt{-1};
    };
    // A count of -1 is one HiGHS did not take.
    return count("num_primal_infeasibilities") == 0 && count("num_dual_infeasibilities") == 0
           && count("num_complementarity_violations") == 0 && count("num_primal_residual_errors") <= 0
           && count("num_dual_residual_errors") <= 0;
}

/// Throws the failure of a run that ended with this model status. HiGHS's memory limit is an
/// allocation that failed inside it, and ends the solve as any other does (MemoryError in Python).
[[noreturn]] void throwUnsolved(int modelStatus)
{
    if (modelStatus == memoryLimitModelStatus)
        throw MemoryExhausted(memory::exhaustedText("the master LP (HiGHS)"));
    if (isUndecided(modelStatus) || isFailedRun(modelStatus))
        throw UndecidedLp("The master LP could not be solved: HiGHS model status \"" + modelStatusName(modelStatus)
                          + "\"");
    throw std::runtime_error("The master LP could not be solved: HiGHS model status \"" +
                             modelStatusName(modelStatus) + "\"");
}
}  // namespace

LpInterface::Status verdictOf(int modelStatus)
{
    switch (modelStatus)
    {
    case kHighsModelStatusOptimal: return LpInterface::Status::Optimal;
    case kHighsModelStatusInfeasible: return LpInterface::Status::Infeasible;
    case kHighsModelStatusUnbounded: return LpInterface::Status::Unbounded;
    default:
        // Taking any of these for a verdict would turn a failure of the LP into an answer about
        // the model (an infeasible or unbounded one).
        throwUnsolved(modelStatus);
    }
}

int LpHighs::runWithinDeadline()
{
    // HiGHS's time_limit bounds what its clock has added up over every run of this instance: the
    // clock starts from zero again, and the run gets the time left.
    Highs_zeroAllClocks(highs_);
    Highs_setDoubleOptionValue(highs_, "time_limit", deadline().secondsLeft());
    bool const presolving = !basisHeld_;
    int const status = Highs_run(highs_);
    HighsInt iterations = 0;
    if (Highs_getIntInfoValue(highs_, "simplex_iteration_count", &iterations) == kHighsStatusOk && iterations > 0)
        simplexIterations_ += iterations;
    HighsInt validity = 0;
    basisHeld_ = Highs_getIntInfoValue(highs_, "basis_validity", &validity) == kHighsStatusOk && validity == 1;
    // After a run without a basis (presolved, its basis recovered by postsolve), HiGHS's simplex can
    // keep a row-wise copy of the matrix that no longer matches its basis: the next run from that
    // basis, once columns were added, writes past the copy's end and corrupts the heap (an LP whose
    // postsolved basis was infeasible, with big-M entries of 4e6 beside 1e-6). Handing HiGHS its
    // basis again makes the next run build its simplex from the LP afresh.
    if (presolving && basisHeld_)
        reseatBasis();
    return status;
}

int LpHighs::run()
{
    if (deadline().reached())
        throw DeadlineReached();
    int status = runFirst();
    if (status == kHighsStatusError)
    {
        // HiGHS refuses a one-thread run on a thread whose task scheduler was started with more
        // workers; such an LP is then solved with the scheduler the thread already has.
        HighsInt threads = 0;
        if (Highs_getIntOptionValue(highs_, "threads", &threads) == kHighsStatusOk && threads == 1)
        {
            Highs_setIntOptionValue(highs_, "threads", 0);
            status = runWithinDeadline();
        }
    }
    // A solution that is optimal by every measure of HiGHS's but the gap between its objective
    // values is taken as optimal (see isOptimalBasicSolution): solved again, it meets the same gap.
    auto const verdict = [this, &status] {
        int const modelStatus = Highs_getModelStatus(highs_);
        if (modelStatus != kHighsModelStatusUnknown || !isOptimalBasicSolution(highs_))
            return modelStatus;
        status = kHighsStatusOk;
        return static_cast<int>(kHighsModelStatusOptimal);
    };
    int modelStatus = verdict();
    // Before its status counts as a failure, the LP is solved again from scratch, one way after
    // another (as it is, without presolve, with the simplex variant this LP does not use, and last
    // with its rows loosened: loosenRows), until a run decides it. That is done where the run left
    // it undecided, where the run failed on its own (an error of HiGHS with a failed or missing
    // status), and where the first run found it unbounded along a ray that breaks a row of the LP
    // as written. Each way decides LPs that the others can leave undecided or misjudge: presolve's
    // reductions, a start far from the solution and HiGHS's scaling each have their blind spots,
    // and only loosened rows meet a row whose scaled coefficients and right-hand side round apart
    // at the one point that meets it exactly. An unbounded verdict whose ray holds stands: a run
    // from scratch may judge a numerically hard LP worse than its basis did.
    for (Retry const retry : {Retry::Afresh, Retry::WithoutPresolve, Retry::OtherSimplex, Retry::Loosened})
    {
        bool const brokenRay = retry == Retry::Afresh && modelStatus == kHighsModelStatusUnbounded && !rayHolds();
        bool const failedRun = status == kHighsStatusError && isFailedRun(modelStatus);
        if (!failedRun && (status == kHighsStatusError || !(isUndecided(modelStatus) || brokenRay)))
            break;
        if (retry == Retry::Loosened && !loosenRows())
            break;
        status = runAgain(retry);
        modelStatus = verdict();
    }
    // Stopped by the time left, or by the callback at an interrupt or a passed deadline: no verdict,
    // and no failure of the LP either. The read records an interrupt, so the log names it.
    if (modelStatus == kHighsModelStatusTimeLimit || modelStatus == kHighsModelStatusInterrupt)
    {
        (void)deadline().reached();
        throw DeadlineReached();
    }
    if (status == kHighsStatusError)
        throwUnsolved(modelStatus);
    throwStatus(status);
    // An LP whose every column has two finite bounds has no ray: a verdict of unbounded (from a run
    // that a retry of an undecided LP ended so, along a ray of columns moving towards their
    // bounds) is no verdict.
    if (modelStatus == kHighsModelStatusUnbounded && everyColumnBounded())
        throw UndecidedLp("The model is numerically beyond what the LP can decide: HiGHS calls the master LP "
                          "unbounded although each of its columns has two finite bounds");
    return modelStatus;
}

bool LpHighs::everyColumnBounded() const
{
    int const cols = getNumCols();
    if (cols == 0)
        return true;
    std::vector<double> lower(static_cast<std::size_t>(cols));
    std::vector<double> upper(static_cast<std::size_t>(cols));
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    Highs_getColsByRange(highs_, 0, cols - 1, &num, nullptr, lower.data(), upper.data(), &nonzeros, nullptr, nullptr,
                         nullptr);
    auto const finite = [](double bound) { return std::fabs(bound) < tolerance::lpInfinite; };
    return std::all_of(lower.begin(), lower.end(), finite) && std::all_of(upper.begin(), upper.end(), finite);
}

int LpHighs::runFirst()
{
    HighsInt strategy = dualSimplexStrategy;
    Highs_getIntOptionValue(highs_, "simplex_strategy", &strategy);
    if (dualIterationsBeforePrimal_ <= 0 || strategy == primalSimplexStrategy)
        return runWithinDeadline();
    // The start is kept, so that the primal simplex does not inherit a basis the dual simplex has
    // made primal infeasible.
    auto const* start = static_cast<Basis const*>(getBasis());
    Basis const kept = *start;
    HighsInt limit = 0;
    Highs_getIntOptionValue(highs_, "simplex_iteration_limit", &limit);
    Highs_setIntOptionValue(highs_, "simplex_iteration_limit", dualIterationsBeforePrimal_);
    int status = runWithinDeadline();
    Highs_setIntOptionValue(highs_, "simplex_iteration_limit", limit);
    if (Highs_getModelStatus(highs_) != kHighsModelStatusIterationLimit)
        return status;
    handedOver_ = true;
    if (kept.valid)
    {
        setBasis(&kept);
        ++solverRestarts_;
    }
    else
        clearHighsSolver();
    Highs_setIntOptionValue(highs_, "simplex_strategy", primalSimplexStrategy);
    status = runWithinDeadline();
    Highs_setIntOptionValue(highs_, "simplex_strategy", strategy);
    return status;
}

int LpHighs::runAgain(Retry retry)
{
    clearHighsSolver();
    if (retry == Retry::Afresh || retry == Retry::Loosened)
        return runWithinDeadline();
    if (retry == Retry::OtherSimplex)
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

bool LpHighs::rayHolds() const
{
    int const rows = getNumRows();
    int const cols = getNumCols();
    HighsInt hasRay = 0;
    std::vector<double> ray(static_cast<std::size_t>(cols));
    if (cols == 0 || Highs_getPrimalRay(highs_, &hasRay, ray.data()) != kHighsStatusOk || hasRay == 0)
        return true;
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
    auto const finite = [](double bound) { return std::fabs(bound) < tolerance::lpInfinite; };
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
        return false;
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
            return false;
    }
    return true;
}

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

bool LpHighs::solve()
{
    objectiveHeld_ = false;
    handedOver_ = false;
    int const rows = getNumRows();
    int const cols = getNumCols();
    if (cols == 0)
    {
        // Without columns every row activity is 0: the LP is optimal with objective 0 exactly when
        // every row range holds 0. HiGHS's own answer for such an LP is not relied upon.
        objectiveHeld_ = true;
        double offset = 0.0;
        Highs_getObjectiveOffset(highs_, &offset);
        heldObjective_ = offset;
        colValue_.clear();
        colDual_.clear();
        rowDual_.assign(static_cast<std::size_t>(rows), 0.0);
        status_ = Status::Optimal;
        for (int r = 0; r < rows; ++r)
            if (rowLower_[static_cast<std::size_t>(r)] > tolerance::lpFeasibility
                || rowUpper_[static_cast<std::size_t>(r)] < -tolerance::lpFeasibility)
                status_ = Status::Infeasible;
        return status_ == Status::Optimal;
    }

    try
    {
        status_ = verdictOf(run());
    }
    catch (UndecidedLp const&)
    {
        if (!solveWithArtificials())
            throw;
        return true;
    }
    readResults();
    if (status_ == Status::Optimal && hiddenGain() > tolerance::zero * std::max(1.0, std::fabs(getObjectiveValue())))
        solveTightly();
    return status_ == Status::Optimal;
}

void LpHighs::readResults()
{
    int const rows = getNumRows();
    int const cols = getNumCols();
    colValue_.assign(static_cast<std::size_t>(cols), 0.0);
    colDual_.assign(static_cast<std::size_t>(cols), 0.0);
    rowDual_.assign(static_cast<std::size_t>(rows), 0.0);
    rowValue_.assign(static_cast<std::size_t>(rows), 0.0);
    HighsInt primalStatus = 0;
    HighsInt dualStatus = 0;
    Highs_getIntInfoValue(highs_, "primal_solution_status", &primalStatus);
    Highs_getIntInfoValue(highs_, "dual_solution_status", &dualStatus);
    if (status_ == Status::Optimal || primalStatus != kHighsSolutionStatusNone || dualStatus != kHighsSolutionStatusNone)
        Highs_getSolution(highs_, colValue_.data(), colDual_.data(), rowValue_.data(), rowDual_.data());
}

double LpHighs::hiddenGain() const
{
    // Moving a column (or a row's activity) by delta changes the objective by its reduced cost (dual)
    // times delta. Where that sign promises a gain, the move is open up to the far bound.
    auto const gain = [](double dual, double value, double lower, double upper) {
        if (!(std::fabs(dual) > tolerance::lpDualTight))
            return 0.0;
        double const room = dual > 0.0 ? value - lower : upper - value;
        return room > 0.0 ? std::fabs(dual) * room : 0.0;
    };
    int const cols = getNumCols();
    std::vector<double> lower(static_cast<std::size_t>(cols));
    std::vector<double> upper(static_cast<std::size_t>(cols));
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    if (cols > 0)
        Highs_getColsByRange(highs_, 0, cols - 1, &num, nullptr, lower.data(), upper.data(), &nonzeros, nullptr,
                             nullptr, nullptr);
    double largest = 0.0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(cols) && j < colValue_.size(); ++j)
        largest = std::max(largest, gain(colDual_[j], colValue_[j], lower[j], upper[j]));
    for (std::size_t r = 0; r < rowValue_.size() && r < rowLower_.size(); ++r)
        largest = std::max(largest, gain(rowDual_[r], rowValue_[r], rowLower_[r], rowUpper_[r]));
    return largest;
}

void LpHighs::solveTightly()
{
    // The LP solver calls a solution optimal when no reduced cost passes its dual tolerance; one
    // within it still lowers the objective by its size times the room its column (or row) has,
    // which a column far beyond unit scale, or a row whose coefficients were scaled down, makes
    // large. Solved again from this basis with the tightest tolerance it takes.
    double usual = tolerance::lpFeasibility;
    Highs_getDoubleOptionValue(highs_, "dual_feasibility_tolerance", &usual);
    Highs_setDoubleOptionValue(highs_, "dual_feasibility_tolerance", tolerance::lpDualTight);
    int modelStatus = kHighsModelStatusNotset;
    try
    {
        modelStatus = run();
    }
    catch (std::runtime_error const&)
    {
        modelStatus = kHighsModelStatusNotset;
    }
    catch (DeadlineReached const&)
    {
        Highs_setDoubleOptionValue(highs_, "dual_feasibility_tolerance", usual);
        throw;
    }
    Highs_setDoubleOptionValue(highs_, "dual_feasibility_tolerance", usual);
    if (modelStatus != kHighsModelStatusOptimal)
    {
        // No better answer at the tight tolerance: the usual one stands.
        status_ = verdictOf(run());
        readResults();
        return;
    }
    readResults();
}

void LpHighs::preferPrimalSimplex(bool primal)
{
    HighsInt current = dualSimplexStrategy;
    Highs_getIntOptionValue(highs_, "simplex_strategy", &current);
    if (!primal)
    {
        if (usualSimplexStrategy_ >= 0)
            Highs_setIntOptionValue(highs_, "simplex_strategy", usualSimplexStrategy_);
        return;
    }
    if (current != primalSimplexStrategy)
        usualSimplexStrategy_ = current;
    Highs_setIntOptionValue(highs_, "simplex_strategy", primalSimplexStrategy);
}

void LpHighs::handOverToPrimalSimplexAfter(int dualIterations)
{
    dualIterationsBeforePrimal_ = std::max(dualIterations, 0);
}

}  // namespace zerbin::lp
