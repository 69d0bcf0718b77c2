// Trial copies of an LP: strong branching and the dive evaluate candidate after candidate on one
// copy, each from the state the copy was made in, as a new copy would, without a new HiGHS model.
#include "lp/LpHighs.hpp"

#include "interfaces/highs_c_api.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <vector>

namespace zerbin::lp
{
namespace
{
/// The column bounds HiGHS holds for `highs`.
void readAllColBounds(void* highs, int cols, std::vector<double>& lower, std::vector<double>& upper)
{
    lower.assign(static_cast<std::size_t>(cols), 0.0);
    upper.assign(static_cast<std::size_t>(cols), 0.0);
    if (cols == 0)
        return;
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    throwStatus(Highs_getColsByRange(highs, 0, cols - 1, &num, nullptr, lower.data(), upper.data(), &nonzeros,
                                     nullptr, nullptr, nullptr));
}

void appendDoubles(std::vector<std::uint64_t>& key, double const* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        key.push_back(std::bit_cast<std::uint64_t>(values[i]));
}

void appendInts(std::vector<std::uint64_t>& key, HighsInt const* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        key.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(values[i])));
}
}  // namespace

std::vector<std::uint64_t> LpHighs::trialStateKey() const
{
    std::lock_guard<std::mutex> lock(readMutex_);
    Basis basis;
    readBasis(basis);
    if (!basis.valid)
        return {};
    Model const model = readModel();
    auto const c = static_cast<std::size_t>(model.numCol);
    auto const r = static_cast<std::size_t>(model.numRow);
    auto const nz = static_cast<std::size_t>(model.numNz);
    std::vector<std::uint64_t> key;
    key.reserve(5 * c + 3 * r + 2 * nz + 512);
    HighsInt const sizes[] = {model.numCol, model.numRow, model.numNz, model.sense};
    appendInts(key, sizes, 4);
    appendDoubles(key, &model.offset, 1);
    appendDoubles(key, model.cost.data(), c);
    appendDoubles(key, model.colLower.data(), c);
    appendDoubles(key, model.colUpper.data(), c);
    appendDoubles(key, model.rowLower.data(), r);
    appendDoubles(key, model.rowUpper.data(), r);
    appendInts(key, model.start.data(), c);
    appendInts(key, model.index.data(), nz);
    appendDoubles(key, model.value.data(), nz);
    for (int status : basis.colStatus)
        key.push_back(static_cast<std::uint64_t>(status));
    for (int status : basis.rowStatus)
        key.push_back(static_cast<std::uint64_t>(status));
    appendOptions(key);
    return key;
}

std::unique_ptr<LpInterface> LpHighs::trialCopy() const
{
    auto start = std::make_unique<TrialStart>();
    // The basis the copy starts from; without one (an LP never solved) each trial needs a new copy.
    start->basis = basisCopy();
    std::unique_ptr<LpInterface> copy = clone(StartBasis::Keep);
    auto& trial = static_cast<LpHighs&>(*copy);
    if (!start->basis.valid || trial.getNumCols() == 0)
        return copy;
    // HiGHS scales an LP at its first run and keeps that scaling for the rows added later. Solved
    // once as it is, every trial copy of one LP is scaled alike, whichever trial comes first.
    try
    {
        (void)trial.solve();
    }
    catch (std::runtime_error const&)
    {
        // Not solved as it is: the copy still serves one trial, as a plain clone.
        return copy;
    }
    readAllColBounds(trial.highs_, trial.getNumCols(), start->colLower, start->colUpper);
    start->rowLower = trial.rowLower_;
    start->rowUpper = trial.rowUpper_;
    start->solverRestarts = trial.solverRestarts_;
    trial.restartSimplexFrom(start->basis);
    trial.trialStart_ = std::move(start);
    return copy;
}

bool LpHighs::resetTrial()
{
    if (!trialStart_ || solverRestarts_ != trialStart_->solverRestarts)
        return false;
    TrialStart const& start = *trialStart_;
    int const cols = getNumCols();
    if (static_cast<std::size_t>(cols) != start.colLower.size() || rowLower_ != start.rowLower
        || rowUpper_ != start.rowUpper || static_cast<std::size_t>(getNumRows()) != start.rowLower.size())
        return false;
    std::vector<double> lower;
    std::vector<double> upper;
    readAllColBounds(highs_, cols, lower, upper);
    if (lower != start.colLower || upper != start.colUpper)
        return false;
    restartSimplexFrom(start.basis);
    return true;
}

void LpHighs::restartSimplexFrom(Basis const& basis)
{
    // After a run HiGHS keeps what its simplex derived (the factorisation, the edge weights, the
    // state of the random numbers that perturb the costs and order its choices), and the next run
    // goes on from there: two runs from one basis after different histories part ways in the last
    // digits, and in the basis they end at where the optimum is not unique. Its C API has no call
    // that drops that state but a change of the row set, which rebuilds the simplex from the LP and
    // its scaling: an empty free row, added and deleted again, changes nothing else.
    int const rows = getNumRows();
    double const infinity = std::numeric_limits<double>::infinity();
    int const noIndex = 0;
    double const noValue = 0.0;
    throwStatus(Highs_addRow(highs_, -infinity, infinity, 0, &noIndex, &noValue));
    throwStatus(Highs_deleteRowsByRange(highs_, rows, rows));
    if (!heldBasis_.install(highs_, basis.colStatus.data(), basis.rowStatus.data()))
        throw std::logic_error("HighsError");
}
}  // namespace zerbin::lp
