// The LP as HiGHS holds it: construction with the options the solver relies on, its rows and
// columns and their changes, and the result vectors kept sized to it.
#include "lp/LpHighs.hpp"

#include "concurrency/WorkerStart.hpp"
#include "lp/LpHighsDetail.hpp"
#include "model/Deadline.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zerbin::lp
{
using namespace highs_detail;

static_assert(std::is_same_v<HighsInt, int>, "the LP layer passes int arrays straight to HiGHS");

namespace
{
void checkColumn(int column, int numCols)
{
    if (column < 0 || column >= numCols)
        throw std::out_of_range("LP column index out of range");
}

void checkColumnRange(int from, int to, int numCols)
{
    if (from > to)
        return;
    if (from < 0 || to >= numCols)
        throw std::out_of_range("LP column range out of range");
}

/// Moves the entries of kept indices to their new positions; mask holds each old index's new
/// index or -1. New indices never exceed old ones, so one forward pass suffices.
void compact(std::vector<double>& values, std::vector<int> const& mask, int newSize)
{
    auto const n = std::min(values.size(), mask.size());
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i] >= 0)
            values[static_cast<std::size_t>(mask[i])] = values[i];
    values.resize(static_cast<std::size_t>(newSize), 0.0);
}

/// Rewrites a deletion mask (nonzero = delete) into every old index's new index, or -1 for a
/// deleted one. HiGHS rewrites the mask only when it deletes something, so the answer is derived
/// here from the flags alone, the same way in every case.
void renumber(std::vector<int>& mask, std::vector<int> const& flags)
{
    int next = 0;
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = flags[i] != 0 ? -1 : next++;
}

/// Simplex iterations of one HiGHS run between two reads of the deadline's clock; in between the
/// callback reads only two flags (an earlier cut, an interrupt). A simplex iteration costs
/// microseconds on small LPs and milliseconds on large ones, so a cut found by the clock still stops
/// a large run well within a second, and HiGHS's own time_limit stops it at the limit anyway.
constexpr HighsInt iterationsPerClockRead = 64;

/// HiGHS asks this between its simplex iterations (and interior point iterations) whether to stop;
/// `data` is the solve's deadline. A run stopped here ends with HiGHS's model status "interrupted",
/// which run() turns into DeadlineReached: an LP in flight stops within about a second of Ctrl-C,
/// on the master's LP and on every clone alike, instead of running to its end.
void stopAtCut(int type, char const* /*message*/, HighsCallbackDataOut const* out, HighsCallbackDataIn* in,
               void* data) noexcept
{
    if (in == nullptr || data == nullptr)
        return;
    auto const& deadline = *static_cast<Deadline const*>(data);
    try
    {
        bool const clockDue = type != kHighsCallbackSimplexInterrupt || out == nullptr
                              || out->simplex_iteration_count % iterationsPerClockRead == 0;
        if (deadline.cutPending() || (clockDue && deadline.reached()))
            in->user_interrupt = 1;
    }
    catch (...)
    {
        // Nothing to stop on: the run goes on, and the next read of the deadline judges.
    }
}

/// HiGHS keeps its task scheduler's handle per thread: touched on a worker's first step, where a
/// pool has checked there is room, not first in a clone's solve. The worker has no scheduler of
/// its own, so this stops nothing.
void touchHighsThreadData() noexcept { Highs_resetGlobalScheduler(0); }

[[maybe_unused]] bool const workersTouchHighsData = (concurrency::setWorkerStartHook(&touchHighsThreadData), true);
}  // namespace

void throwStatus(int status)
{
    if (status == kHighsStatusError)
        throw std::logic_error("HighsError");
}

LpHighs::LpHighs(Logger& logger, concurrency::ThreadPool& pool, Deadline const& deadline)
    : LpInterface(deadline), logger_(logger), pool_(pool), highs_(Highs_create())
{
    if (highs_ == nullptr)
        throw std::bad_alloc();
    Highs_setBoolOptionValue(highs_, "output_flag", 0);
    // The tolerances and limits that the rest of the solver assumes of the LP, set rather than
    // taken on trust: the master's phase I judges feasibility by the same primal tolerance, the
    // model check refuses what these limits would drop or take for infinite, and an LP is always
    // told infeasible or unbounded, never "one of the two".
    Highs_setDoubleOptionValue(highs_, "primal_feasibility_tolerance", tolerance::lpFeasibility);
    Highs_setDoubleOptionValue(highs_, "small_matrix_value", tolerance::lpDropped);
    Highs_setDoubleOptionValue(highs_, "large_matrix_value", tolerance::lpLargeEntry);
    Highs_setDoubleOptionValue(highs_, "infinite_bound", tolerance::lpInfinite);
    Highs_setDoubleOptionValue(highs_, "infinite_cost", tolerance::lpInfinite);
    Highs_setBoolOptionValue(highs_, "allow_unbounded_or_infeasible", 0);
    // HiGHS runs on the thread that calls it and starts none of its own: its task scheduler would
    // otherwise start workers at its own default count on every thread that runs an LP first,
    // beyond the solve's NumThreads, and a worker it cannot start ends the process. The dual
    // simplex that the master uses is serial anyway; the parallel variants are never chosen.
    Highs_setIntOptionValue(highs_, "threads", 1);
    Highs_setStringOptionValue(highs_, "parallel", "off");
    Highs_setIntOptionValue(highs_, "simplex_max_concurrency", 1);
    // Every LP, the master's and each clone (built here too), stops at the solve's interrupt and
    // deadline inside a run. The deadline outlives the LP and its clones, and solveAfresh's swap of
    // HiGHS instances keeps it, as both sides share it.
    Highs_setCallback(highs_, &stopAtCut, const_cast<Deadline*>(&this->deadline()));
    Highs_startCallback(highs_, kHighsCallbackSimplexInterrupt);
    Highs_startCallback(highs_, kHighsCallbackIpmInterrupt);
}

LpHighs::~LpHighs() { Highs_destroy(highs_); }

void LpHighs::addRows(int count, const double* lower, const double* upper, int nonzeros, const int* starts,
                      const int* indices, const double* values)
{
    if (count < 0 || nonzeros < 0)
        throw std::invalid_argument("Negative row or nonzero count");
    int const before = getNumRows();
    chargeModel(nonzeros, count);
    int const status = Highs_addRows(highs_, count, lower, upper, nonzeros, starts, indices, values);
    chargeModel();  // what HiGHS kept (it drops tiny entries)
    appendRowBounds(before);
    if (rowsLoosened_ || strict())
        passRowBounds(before, getNumRows());
    throwStatus(status);
}

void LpHighs::addRow(double lower, double upper, int nonzeros, const int* indices, const double* values)
{
    if (nonzeros < 0)
        throw std::invalid_argument("Negative nonzero count");
    int const before = getNumRows();
    chargeModel(nonzeros, 1);
    int const status = Highs_addRow(highs_, lower, upper, nonzeros, indices, values);
    chargeModel();  // what HiGHS kept (it drops tiny entries)
    appendRowBounds(before);
    if (rowsLoosened_ || strict())
        passRowBounds(before, getNumRows());
    throwStatus(status);
}

void LpHighs::addCols(int count, const double* costs, const double* lower, const double* upper, int nonzeros,
                      const int* starts, const int* indices, const double* values)
{
    if (count < 0 || nonzeros < 0)
        throw std::invalid_argument("Negative column or nonzero count");
    chargeModel(nonzeros, count);
    int const status = Highs_addCols(highs_, count, costs, lower, upper, nonzeros, starts, indices, values);
    chargeModel();  // what HiGHS kept (it drops tiny entries)
    resizeResults();
    throwStatus(status);
}

int LpHighs::getNumRows() const { return Highs_getNumRow(highs_); }

int LpHighs::getNumCols() const { return Highs_getNumCol(highs_); }

void LpHighs::deleteRows(std::vector<int>& mask)
{
    if (mask.size() != static_cast<std::size_t>(getNumRows()))
        throw std::invalid_argument("Row mask must have one entry per LP row");
    if (mask.empty())
        return;
    std::vector<int> const flags = mask;
    if (std::any_of(flags.begin(), flags.end(), [](int entry) { return entry != 0; }))
        throwStatus(Highs_deleteRowsByMask(highs_, mask.data()));
    renumber(mask, flags);
    int const rows = getNumRows();
    compact(rowLower_, mask, rows);
    compact(rowUpper_, mask, rows);
    compact(rowDual_, mask, rows);
    chargeModel();
}

void LpHighs::deleteCols(std::vector<int>& mask)
{
    if (mask.size() != static_cast<std::size_t>(getNumCols()))
        throw std::invalid_argument("Column mask must have one entry per LP column");
    if (mask.empty())
        return;
    std::vector<int> const flags = mask;
    if (std::any_of(flags.begin(), flags.end(), [](int entry) { return entry != 0; }))
        throwStatus(Highs_deleteColsByMask(highs_, mask.data()));
    renumber(mask, flags);
    compactColumns(mask);
    chargeModel();
}

void LpHighs::deleteCols(int from, int to)
{
    checkColumnRange(from, to, getNumCols());
    if (from > to)
        return;
    int const status = Highs_deleteColsByRange(highs_, from, to);
    throwStatus(status);
    auto const first = static_cast<std::ptrdiff_t>(from);
    auto const last = static_cast<std::ptrdiff_t>(to) + 1;
    if (static_cast<std::ptrdiff_t>(colValue_.size()) >= last)
        colValue_.erase(colValue_.begin() + first, colValue_.begin() + last);
    if (static_cast<std::ptrdiff_t>(colDual_.size()) >= last)
        colDual_.erase(colDual_.begin() + first, colDual_.begin() + last);
    resizeResults();
    chargeModel();
}

void LpHighs::setColObjs(int from, int to, const double* costs)
{
    checkColumnRange(from, to, getNumCols());
    if (from > to)
        return;
    throwStatus(Highs_changeColsCostByRange(highs_, from, to, costs));
}

void LpHighs::setColBounds(int column, double lower, double upper)
{
    checkColumn(column, getNumCols());
    // Crossing bounds are legal here (a branch may make a column's domain empty); HiGHS then
    // reports the LP infeasible, so only a real error is raised.
    if (Highs_changeColBounds(highs_, column, lower, upper) == kHighsStatusError)
        throw std::logic_error("HighsError");
}

void LpHighs::setRowBounds(int row, double lower, double upper)
{
    if (row < 0 || row >= getNumRows())
        throw std::out_of_range("LP row index out of range");
    rowLower_[static_cast<std::size_t>(row)] = lower;
    rowUpper_[static_cast<std::size_t>(row)] = upper;
    // Crossing bounds are legal, as for a column: HiGHS then reports the LP infeasible.
    if (passRowBounds(row, row + 1) == kHighsStatusError)
        throw std::logic_error("HighsError");
}

void LpHighs::readColBounds(int column, double& lower, double& upper) const
{
    checkColumn(column, getNumCols());
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    double cost = 0.0;
    throwStatus(Highs_getColsByRange(highs_, column, column, &num, &cost, &lower, &upper, &nonzeros, nullptr,
                                     nullptr, nullptr));
}

double LpHighs::getColLower(int column) const
{
    double lower = 0.0;
    double upper = 0.0;
    readColBounds(column, lower, upper);
    return lower;
}

double LpHighs::getColUpper(int column) const
{
    double lower = 0.0;
    double upper = 0.0;
    readColBounds(column, lower, upper);
    return upper;
}

std::vector<int> LpHighs::getBasicVariables() const
{
    int const rows = getNumRows();
    int const cols = getNumCols();
    // HiGHS crashes reading the basic variables of an LP whose matrix has no entry (only empty
    // convexity rows at the start of a solve, say); no column can be told apart as basic there.
    if (rows == 0 || cols == 0 || objectiveHeld_ || Highs_getNumNz(highs_) == 0)
        return {};
    std::vector<int> basic(static_cast<std::size_t>(rows), -1);
    // Without a usable basis HiGHS fails; an unfilled vector must not name column 0 as basic.
    if (Highs_getBasicVariables(highs_, basic.data()) == kHighsStatusError)
        return {};
    std::vector<int> columns;
    columns.reserve(basic.size());
    for (int entry : basic)
        if (entry >= 0 && entry < cols)
            columns.push_back(entry);
    return columns;
}

void LpHighs::writeModel(const std::string& fileName) const
{
    std::string const name = fileName;
    Highs_writeModel(highs_, name.c_str());
}

double LpHighs::getInfinity() const { return std::numeric_limits<double>::infinity(); }

double LpHighs::getObjectiveValue() const
{
    if (objectiveHeld_)
        return heldObjective_;
    return Highs_getObjectiveValue(highs_);
}

void LpHighs::chargeModel(std::int64_t extraNonzeros, std::int64_t extraLines)
{
    memory_.hold(modelBytes(Highs_getNumNz(highs_) + extraNonzeros,
                            Highs_getNumRow(highs_) + Highs_getNumCol(highs_) + extraLines),
                 lpUser);
}

void LpHighs::appendRowBounds(int from)
{
    int const rows = getNumRows();
    rowLower_.resize(static_cast<std::size_t>(rows), 0.0);
    rowUpper_.resize(static_cast<std::size_t>(rows), 0.0);
    if (rows > from)
    {
        HighsInt num = 0;
        HighsInt nonzeros = 0;
        Highs_getRowsByRange(highs_, from, rows - 1, &num, rowLower_.data() + from, rowUpper_.data() + from,
                             &nonzeros, nullptr, nullptr, nullptr);
    }
    resizeResults();
}

void LpHighs::resizeResults()
{
    colValue_.resize(static_cast<std::size_t>(getNumCols()), 0.0);
    colDual_.resize(static_cast<std::size_t>(getNumCols()), 0.0);
    rowDual_.resize(static_cast<std::size_t>(getNumRows()), 0.0);
}

void LpHighs::compactColumns(std::vector<int> const& mask)
{
    int const cols = getNumCols();
    compact(colValue_, mask, cols);
    compact(colDual_, mask, cols);
}
}  // namespace zerbin::lp
