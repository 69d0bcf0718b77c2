#include "lp/LpHighs.hpp"

#include "interfaces/highs_c_api.h"
#include "concurrency/WorkerStart.hpp"
#include "model/Deadline.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zerbin::lp
{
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

/// Calls `visit(name, type)` for every option of `highs`: its name and HiGHS's type of it.
template <class Visit> void forEachOption(void const* highs, Visit&& visit)
{
    HighsInt const count = Highs_getNumOptions(highs);
    for (HighsInt i = 0; i < count; ++i)
    {
        char* name = nullptr;
        if (Highs_getOptionName(highs, i, &name) != kHighsStatusOk || name == nullptr)
        {
            std::free(name);
            continue;
        }
        std::string const option(name);
        std::free(name);
        HighsInt type = -1;
        Highs_getOptionType(highs, option.c_str(), &type);
        visit(option.c_str(), type);
    }
}

void copyOptions(void const* from, void* to)
{
    forEachOption(from, [from, to](char const* name, HighsInt type) {
        if (type == kHighsOptionTypeBool)
        {
            HighsInt a = 0;
            HighsInt b = 0;
            if (Highs_getBoolOptionValue(from, name, &a) == kHighsStatusOk
                && Highs_getBoolOptionValue(to, name, &b) == kHighsStatusOk && a != b)
                Highs_setBoolOptionValue(to, name, a);
        }
        else if (type == kHighsOptionTypeInt)
        {
            HighsInt a = 0;
            HighsInt b = 0;
            if (Highs_getIntOptionValue(from, name, &a) == kHighsStatusOk
                && Highs_getIntOptionValue(to, name, &b) == kHighsStatusOk && a != b)
                Highs_setIntOptionValue(to, name, a);
        }
        else if (type == kHighsOptionTypeDouble)
        {
            double a = 0.0;
            double b = 0.0;
            if (Highs_getDoubleOptionValue(from, name, &a) == kHighsStatusOk
                && Highs_getDoubleOptionValue(to, name, &b) == kHighsStatusOk && a != b)
                Highs_setDoubleOptionValue(to, name, a);
        }
        else if (type == kHighsOptionTypeString)
        {
            std::string a(4 * kHighsMaximumStringLength, '\0');
            std::string b(4 * kHighsMaximumStringLength, '\0');
            if (Highs_getStringOptionValue(from, name, a.data()) == kHighsStatusOk
                && Highs_getStringOptionValue(to, name, b.data()) == kHighsStatusOk
                && std::string(a.c_str()) != std::string(b.c_str()))
                Highs_setStringOptionValue(to, name, a.c_str());
        }
    });
}

/// What HiGHS and this object hold per nonzero of the LP (its column-wise and row-wise copies,
/// scaled, and the basis factors' share) and per row or column (bounds, costs, basis, solution
/// values and duals, their copies here and in the scaled LP).
constexpr std::int64_t lpBytesPerNonzero = 48;
constexpr std::int64_t lpBytesPerLine = 128;

std::int64_t modelBytes(std::int64_t nonzeros, std::int64_t lines)
{
    return nonzeros * lpBytesPerNonzero + lines * lpBytesPerLine;
}

/// What the budget's error names as needing the memory.
constexpr char const* lpUser = "The master LP";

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

std::unique_ptr<LpInterface> LpHighs::clone(StartBasis basis) const
{
    std::lock_guard<std::mutex> lock(readMutex_);
    auto copy = std::make_unique<LpHighs>(logger_, pool_, deadline());
    // The copy's share is charged before HiGHS builds it.
    copy->memory_.hold(modelBytes(Highs_getNumNz(highs_), Highs_getNumRow(highs_) + Highs_getNumCol(highs_)),
                       lpUser);

    HighsInt const cols = Highs_getNumCol(highs_);
    HighsInt const rows = Highs_getNumRow(highs_);
    auto const c = static_cast<std::size_t>(cols);
    auto const r = static_cast<std::size_t>(rows);
    {
        Model const model = readModel();
        throwStatus(Highs_passLp(copy->highs_, model.numCol, model.numRow, model.numNz, kHighsMatrixFormatColwise,
                                 model.sense, model.offset, model.cost.data(), model.colLower.data(),
                                 model.colUpper.data(), model.rowLower.data(), model.rowUpper.data(),
                                 model.start.data(), model.index.data(), model.value.data()));
    }
    copy->appendRowBounds(0);
    // HiGHS holds the bounds as widened; the clone records them as written and widens them alike.
    copy->rowLower_ = rowLower_;
    copy->rowUpper_ = rowUpper_;
    copy->rowsLoosened_ = rowsLoosened_;
    copy->resizeResults();

    copyOptions(highs_, copy->highs_);
    // Clones run on pool workers, on one thread each like the master (copied with its options).
    Highs_setIntOptionValue(copy->highs_, "threads", 1);

    HighsInt validity = 0;
    Highs_getIntInfoValue(highs_, "basis_validity", &validity);
    if (basis == StartBasis::Keep && validity == 1 && cols + rows > 0)
    {
        std::vector<HighsInt> colStatus(c), rowStatus(r);
        if (Highs_getBasis(highs_, colStatus.data(), rowStatus.data()) == kHighsStatusOk)
            copy->basisHeld_ = Highs_setBasis(copy->highs_, colStatus.data(), rowStatus.data()) != kHighsStatusError;
    }
    return copy;
}

LpHighs::Model LpHighs::readModel() const
{
    auto const c = static_cast<std::size_t>(Highs_getNumCol(highs_));
    auto const r = static_cast<std::size_t>(Highs_getNumRow(highs_));
    auto const nz = static_cast<std::size_t>(Highs_getNumNz(highs_));
    // One entry more than the LP needs, so that no array is empty (and none passed as a null pointer).
    Model model;
    model.cost.resize(c + 1);
    model.colLower.resize(c + 1);
    model.colUpper.resize(c + 1);
    model.rowLower.resize(r + 1);
    model.rowUpper.resize(r + 1);
    model.start.resize(c + 1);
    model.index.resize(nz + 1);
    model.integrality.resize(c + 1);
    model.value.resize(nz + 1);
    throwStatus(Highs_getLp(highs_, kHighsMatrixFormatColwise, &model.numCol, &model.numRow, &model.numNz,
                            &model.sense, &model.offset, model.cost.data(), model.colLower.data(),
                            model.colUpper.data(), model.rowLower.data(), model.rowUpper.data(), model.start.data(),
                            model.index.data(), model.value.data(), model.integrality.data()));
    return model;
}

void LpHighs::appendOptions(std::vector<std::uint64_t>& key) const
{
    forEachOption(highs_, [this, &key](char const* name, HighsInt type) {
        if (std::string_view(name) == "time_limit")
            return;
        if (type == kHighsOptionTypeBool || type == kHighsOptionTypeInt)
        {
            HighsInt value = 0;
            type == kHighsOptionTypeBool ? Highs_getBoolOptionValue(highs_, name, &value)
                                         : Highs_getIntOptionValue(highs_, name, &value);
            key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
        }
        else if (type == kHighsOptionTypeDouble)
        {
            double value = 0.0;
            Highs_getDoubleOptionValue(highs_, name, &value);
            key.push_back(std::bit_cast<std::uint64_t>(value));
        }
        else if (type == kHighsOptionTypeString)
        {
            std::string value(4 * kHighsMaximumStringLength, '\0');
            Highs_getStringOptionValue(highs_, name, value.data());
            for (char const c : std::string(value.c_str()))
                key.push_back(static_cast<unsigned char>(c));
            key.push_back(0);
        }
    });
}

bool LpHighs::solveAfresh()
{
    // Highs_clearSolver keeps what HiGHS derived from the LP before, and a run after it has called
    // a feasible LP infeasible again: a new HiGHS instance takes over the LP, with these options.
    ++solverRestarts_;
    auto fresh = clone(StartBasis::None);
    auto& other = static_cast<LpHighs&>(*fresh);
    copyOptions(highs_, other.highs_);
    other.status_ = status_;
    other.colValue_ = colValue_;
    other.colDual_ = colDual_;
    other.rowValue_ = rowValue_;
    other.rowDual_ = rowDual_;
    std::swap(highs_, other.highs_);
    std::swap(basisHeld_, other.basisHeld_);
    std::string presolve(4 * kHighsMaximumStringLength, '\0');
    if (Highs_getStringOptionValue(highs_, "presolve", presolve.data()) != kHighsStatusOk)
        presolve = "choose";
    Highs_setStringOptionValue(highs_, "presolve", "off");
    bool decided = false;
    try
    {
        decided = solve() || status_ != Status::Infeasible;
    }
    catch (std::runtime_error const&)
    {
        // Without presolve HiGHS may reach no verdict at all (on an infeasible LP of rows spanning
        // 1e10, say).
    }
    catch (...)
    {
        Highs_setStringOptionValue(highs_, "presolve", presolve.c_str());
        throw;
    }
    if (decided)
    {
        Highs_setStringOptionValue(highs_, "presolve", presolve.c_str());
        return status_ == Status::Optimal;
    }
    // The verdict of infeasible stands, and so does the instance that gave it, with its basis and
    // results: later solves (phase I's) go on from there as they would have.
    std::swap(highs_, other.highs_);
    std::swap(basisHeld_, other.basisHeld_);
    status_ = other.status_;
    colValue_ = std::move(other.colValue_);
    colDual_ = std::move(other.colDual_);
    rowValue_ = std::move(other.rowValue_);
    rowDual_ = std::move(other.rowDual_);
    return false;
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

const void* LpHighs::getBasis() const
{
    std::lock_guard<std::mutex> lock(readMutex_);
    readBasis(basis_);
    return &basis_;
}

LpHighs::Basis LpHighs::basisCopy() const
{
    std::lock_guard<std::mutex> lock(readMutex_);
    Basis basis;
    readBasis(basis);
    return basis;
}

void LpHighs::readBasis(Basis& basis) const
{
    basis.valid = false;
    basis.colStatus.assign(static_cast<std::size_t>(getNumCols()), 0);
    basis.rowStatus.assign(static_cast<std::size_t>(getNumRows()), 0);
    HighsInt validity = 0;
    Highs_getIntInfoValue(highs_, "basis_validity", &validity);
    if (validity == 1)
        basis.valid = Highs_getBasis(highs_, basis.colStatus.data(), basis.rowStatus.data()) == kHighsStatusOk;
}

void LpHighs::setBasis(const void* basis)
{
    auto const* record = static_cast<Basis const*>(basis);
    if (record == nullptr || !record->valid
        || record->colStatus.size() != static_cast<std::size_t>(getNumCols())
        || record->rowStatus.size() != static_cast<std::size_t>(getNumRows()))
        return;
    if (Highs_setBasis(highs_, record->colStatus.data(), record->rowStatus.data()) != kHighsStatusError)
        basisHeld_ = true;
}

void LpHighs::clearSolver() { clearHighsSolver(); }

void LpHighs::reseatBasis()
{
    Basis basis;
    readBasis(basis);
    if (basis.valid)
        Highs_setBasis(highs_, basis.colStatus.data(), basis.rowStatus.data());
}

void LpHighs::clearHighsSolver()
{
    Highs_clearSolver(highs_);
    basisHeld_ = false;
    ++solverRestarts_;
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
