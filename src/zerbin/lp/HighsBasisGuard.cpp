/*
 * Keeps held_ in step with the HiGHS calls that set or drop a basis; run() in the header uses
 * validBasis and reseat after each run.
 */
#include "lp/HighsBasisGuard.hpp"

#include <cstddef>
#include <vector>

namespace zerbin::lp
{
bool HighsBasisGuard::install(void* highs, HighsInt const* colStatus, HighsInt const* rowStatus)
{
    // A warning still counts as taken; only an error leaves held_ as it was.
    bool const taken = Highs_setBasis(highs, colStatus, rowStatus) != kHighsStatusError;
    if (taken)
        held_ = true;
    return taken;
}

void HighsBasisGuard::clear(void* highs)
{
    Highs_clearSolver(highs);
    held_ = false;
}

bool HighsBasisGuard::validBasis(void const* highs)
{
    HighsInt validity = 0;
    // True only when the info read succeeds and HiGHS reports basis_validity 1.
    return Highs_getIntInfoValue(highs, "basis_validity", &validity) == kHighsStatusOk && validity == 1;
}

void HighsBasisGuard::reseat(void* highs)
{
    // Without a valid basis there is nothing to hand back.
    if (!validBasis(highs))
        return;
    std::vector<HighsInt> colStatus(static_cast<std::size_t>(Highs_getNumCol(highs)), 0);
    std::vector<HighsInt> rowStatus(static_cast<std::size_t>(Highs_getNumRow(highs)), 0);
    if (Highs_getBasis(highs, colStatus.data(), rowStatus.data()) == kHighsStatusOk)
        Highs_setBasis(highs, colStatus.data(), rowStatus.data());
}
}  // namespace zerbin::lp
