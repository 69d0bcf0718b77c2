// The solves of an LP: running HiGHS, the retries of an undecided LP, the second solve of an optimum
// that the dual tolerance could hide, and the verdicts read from HiGHS's model status.
#include "lp/LpHighs.hpp"

#include "lp/LpHighsDetail.hpp"
#include "model/Deadline.hpp"
#include "model/MemoryExhausted.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace zerbin::lp
{
using namespace highs_detail;

namespace
{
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
    return heldBasis_.run(highs_, [this] {
        HighsInt iterations = 0;
        if (Highs_getIntInfoValue(highs_, "simplex_iteration_count", &iterations) == kHighsStatusOk && iterations > 0)
            simplexIterations_ += iterations;
    });
}

int LpHighs::run(Rescues rescues)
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
    int const modelStatus = rescue(status, modelStatusOf(status), rescues);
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
    // An LP whose every column has two finite bounds has no ray: a verdict of unbounded that the
    // rescue left standing is no verdict.
    if (modelStatus == kHighsModelStatusUnbounded && everyColumnBounded())
        throw UndecidedLp("The model is numerically beyond what the LP can decide: HiGHS calls the master LP "
                          "unbounded although each of its columns has two finite bounds");
    return modelStatus;
}

int LpHighs::modelStatusOf(int& status)
{
    // A solution that is optimal by every measure of HiGHS's but the gap between its objective
    // values is taken as optimal (see isOptimalBasicSolution): solved again, it meets the same gap.
    int const modelStatus = Highs_getModelStatus(highs_);
    if (modelStatus != kHighsModelStatusUnknown || !isOptimalBasicSolution(highs_))
        return modelStatus;
    status = kHighsStatusOk;
    return kHighsModelStatusOptimal;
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

    status_ = verdictOf(run());
    // A relaxation that rescued the LP left its results as the LP's.
    if (objectiveHeld_)
        return status_ == Status::Optimal;
    readResults();
    if (status_ == Status::Optimal && residualGain() > tolerance::lpResidualGain)
        solveFromBasisAgain();
    if (status_ == Status::Optimal && hiddenGain() > tolerance::zero * std::max(1.0, std::fabs(getObjectiveValue())))
        solveTightly();
    return status_ == Status::Optimal;
}

double LpHighs::residualGain() const
{
    int const cols = getNumCols();
    if (cols == 0 || colValue_.size() != static_cast<std::size_t>(cols))
        return 0.0;
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    Highs_getColsByRange(highs_, 0, cols - 1, &num, nullptr, nullptr, nullptr, &nonzeros, nullptr, nullptr, nullptr);
    std::vector<HighsInt> start(static_cast<std::size_t>(cols) + 1);
    std::vector<HighsInt> index(static_cast<std::size_t>(nonzeros) + 1);
    std::vector<double> value(static_cast<std::size_t>(nonzeros) + 1);
    Highs_getColsByRange(highs_, 0, cols - 1, &num, nullptr, nullptr, nullptr, &nonzeros, start.data(), index.data(),
                         value.data());
    start[static_cast<std::size_t>(cols)] = nonzeros;
    std::vector<double> activity(rowValue_.size(), 0.0);
    std::vector<double> magnitude(rowValue_.size(), 0.0);
    for (std::size_t j = 0; j < static_cast<std::size_t>(cols); ++j)
        for (HighsInt k = start[j]; k < start[j + 1]; ++k)
        {
            auto const r = static_cast<std::size_t>(index[static_cast<std::size_t>(k)]);
            double const term = value[static_cast<std::size_t>(k)] * colValue_[j];
            if (r < activity.size())
            {
                activity[r] += term;
                magnitude[r] += std::fabs(term);
            }
        }
    double largest = 0.0;
    for (std::size_t r = 0; r < activity.size() && r < rowDual_.size(); ++r)
    {
        double const gap = std::fabs(activity[r] - rowValue_[r]) - tolerance::lpActivityRounding * magnitude[r];
        if (gap > 0.0)
            largest = std::max(largest, std::fabs(rowDual_[r]) * gap);
    }
    return largest;
}

void LpHighs::solveFromBasisAgain()
{
    // A solve on from an updated factorization can leave column values that miss the basis: a row
    // whose slack is nonbasic (its dual nonzero) reported at its bound while the columns put it
    // inside, a point dearer than the basis's by the dual times that gap. The node's bound is read
    // from that point (the objective), so the LP is solved again from the basis installed anew.
    Basis const kept = basisCopy();
    if (kept.valid)
    {
        setBasis(&kept);
        status_ = verdictOf(run());
        if (objectiveHeld_)
            return;
        readResults();
        if (status_ != Status::Optimal || !(residualGain() > tolerance::lpResidualGain))
            return;
    }
    clearHighsSolver();
    status_ = verdictOf(run());
    if (!objectiveHeld_)
        readResults();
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
        modelStatus = run(Rescues::Runs);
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
        // No better answer at the tight tolerance: the usual one stands, rescued as any solve's.
        status_ = verdictOf(run());
        if (!objectiveHeld_)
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
