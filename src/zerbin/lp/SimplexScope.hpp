#pragma once

#include "lp/LpInterface.hpp"

namespace zerbin::lp
{
/// The simplex variant of an LP's solves for the length of one scope: the primal simplex, or the
/// dual simplex that hands over to the primal one after `dualIterations` (none: the LP solver's
/// usual choice). The usual choice comes back however the scope ends, a deadline's throw included.
class SimplexScope
{
public:
    SimplexScope(LpInterface& lp, bool primal, int dualIterations = 0)
        : lp_(lp), primal_(primal), handOver_(!primal && dualIterations > 0)
    {
        if (primal_)
            lp_.preferPrimalSimplex(true);
        else if (handOver_)
            lp_.handOverToPrimalSimplexAfter(dualIterations);
    }
    ~SimplexScope()
    {
        if (primal_)
            lp_.preferPrimalSimplex(false);
        else if (handOver_)
            lp_.handOverToPrimalSimplexAfter(0);
    }
    SimplexScope(SimplexScope const&) = delete;
    SimplexScope& operator=(SimplexScope const&) = delete;

private:
    LpInterface& lp_;
    bool primal_;
    bool handOver_;
};
}  // namespace zerbin::lp
