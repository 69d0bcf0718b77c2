// HiGHS's basis: the records handed out and installed, and the solver state dropped.
#include "lp/LpHighs.hpp"

#include "interfaces/highs_c_api.h"

#include <mutex>

namespace zerbin::lp
{
// Refills the member basis_ under the lock on each call and returns its address, so a later call
// overwrites what an earlier caller points at; basisCopy returns an independent record.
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
    // The arrays are zero-filled to the LP's sizes and valid becomes true only when HiGHS reports
    // basis_validity 1 and Highs_getBasis succeeds, so setBasis ignores any other record.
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
    // A record sized for a different number of columns or rows than the LP has now is dropped
    // without error.
    if (record == nullptr || !record->valid
        || record->colStatus.size() != static_cast<std::size_t>(getNumCols())
        || record->rowStatus.size() != static_cast<std::size_t>(getNumRows()))
        return;
    heldBasis_.install(highs_, record->colStatus.data(), record->rowStatus.data());
}

void LpHighs::clearSolver() { clearHighsSolver(); }

void LpHighs::clearHighsSolver()
{
    heldBasis_.clear(highs_);
    // solveAfresh bumps the same counter, so it counts both kinds of restart.
    ++solverRestarts_;
}
}  // namespace zerbin::lp
