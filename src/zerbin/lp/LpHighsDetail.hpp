#pragma once
// What the files of LpHighs share beside the class itself: the test of a finite bound, the model
// statuses that decide nothing, the walk over HiGHS's options, HiGHS's simplex variants and the
// memory an LP is charged for.

#include "interfaces/highs_c_api.h"
#include "model/Tolerances.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zerbin::lp::highs_detail
{
/// Whether a row or column bound bounds anything: HiGHS takes a magnitude of tolerance::lpInfinite
/// or more (and an infinity) for no bound.
inline bool finite(double bound)
{
    return std::isfinite(bound) && std::fabs(bound) < tolerance::lpInfinite;
}

/// Statuses with which HiGHS stopped without deciding the LP, although it ran to its end.
inline bool isUndecided(int modelStatus)
{
    return modelStatus == kHighsModelStatusUnknown || modelStatus == kHighsModelStatusUnboundedOrInfeasible;
}

/// Statuses with which a run of HiGHS failed on its own (its solve or presolve broke down, leaving
/// no status at all), not on anything the LP or the run's limits say.
inline bool isFailedRun(int modelStatus)
{
    return modelStatus == kHighsModelStatusNotset || modelStatus == kHighsModelStatusSolveError
           || modelStatus == kHighsModelStatusPresolveError || modelStatus == kHighsModelStatusPostsolveError;
}

/// HiGHS's simplex_strategy values for the dual simplex (its default) and the primal simplex.
inline constexpr int dualSimplexStrategy = 1;
inline constexpr int primalSimplexStrategy = 4;

/// What HiGHS and this object hold per nonzero of the LP (its column-wise and row-wise copies,
/// scaled, and the basis factors' share) and per row or column (bounds, costs, basis, solution
/// values and duals, their copies here and in the scaled LP).
inline constexpr std::int64_t lpBytesPerNonzero = 48;
inline constexpr std::int64_t lpBytesPerLine = 128;

inline std::int64_t modelBytes(std::int64_t nonzeros, std::int64_t lines)
{
    return nonzeros * lpBytesPerNonzero + lines * lpBytesPerLine;
}

/// What the budget's error names as needing the memory.
inline constexpr char const* lpUser = "The master LP";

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
}  // namespace zerbin::lp::highs_detail
