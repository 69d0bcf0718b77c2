// Copies of an LP: clones with HiGHS's model, options and basis, the record of its options that trial
// copies compare, and the new HiGHS instance that solveAfresh hands the LP to.
#include "lp/LpHighs.hpp"

#include "lp/LpHighsDetail.hpp"

#include <bit>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zerbin::lp
{
using namespace highs_detail;

namespace
{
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
}  // namespace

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
            copy->heldBasis_.install(copy->highs_, colStatus.data(), rowStatus.data());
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
    std::swap(heldBasis_, other.heldBasis_);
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
    std::swap(heldBasis_, other.heldBasis_);
    status_ = other.status_;
    colValue_ = std::move(other.colValue_);
    colDual_ = std::move(other.colDual_);
    rowValue_ = std::move(other.rowValue_);
    rowDual_ = std::move(other.rowDual_);
    return false;
}
}  // namespace zerbin::lp
