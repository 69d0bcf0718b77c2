#pragma once

#include "interfaces/highs_c_api.h"

namespace zerbin::lp
{
/// Whether a HiGHS instance holds a basis for its next run, and the rule that rests on it. A run
/// without a basis presolves, and HiGHS 1.15 can leave its simplex after such a run with a row-wise
/// copy of the matrix that no longer matches the basis postsolve recovered: the next run from that
/// basis, once columns were added, writes past the copy's end and corrupts the heap (an LP whose
/// postsolved basis was infeasible, with big-M entries of 4e6 beside 1e-6). Handing HiGHS its own
/// basis again after such a run makes the next one build its simplex from the LP afresh.
///
/// Every call that gives HiGHS a basis or takes it away (a run, Highs_setBasis, Highs_clearSolver)
/// goes through here, so that the state is never set by hand. A new instance holds none; one that
/// takes over another's LP takes its guard along with it.
class HighsBasisGuard
{
public:
    /// Highs_run on `highs`; `afterRun()` reads what the run left (its counts, say) before the basis
    /// is handed back. Returns the run's HiGHS status.
    template <class AfterRun> int run(void* highs, AfterRun&& afterRun)
    {
        bool const presolving = !held_;
        int const status = Highs_run(highs);
        afterRun();
        held_ = validBasis(highs);
        if (presolving && held_)
            reseat(highs);
        return status;
    }
    /// Highs_setBasis on `highs`; whether HiGHS took the basis.
    bool install(void* highs, HighsInt const* colStatus, HighsInt const* rowStatus);
    /// Highs_clearSolver on `highs`: its basis is gone with the rest of its solver state.
    void clear(void* highs);
    /// Whether `highs` holds a basis for its next run.
    [[nodiscard]] bool held() const { return held_; }

private:
    [[nodiscard]] static bool validBasis(void const* highs);
    /// Hands `highs` its own basis again, which rebuilds its simplex from the LP at the next run.
    static void reseat(void* highs);

    bool held_ = false;
};
}  // namespace zerbin::lp
