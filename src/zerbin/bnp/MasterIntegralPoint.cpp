// Master: whether the LP has an integral solution of the model, asked when the relaxation is
// unbounded, by a small depth-first search on column bounds of a zero-cost clone of the LP, within
// a budget of LP solves and the solve's TimeLimit.
#include "bnp/Master.hpp"

#include "bnp/SolutionCheck.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
/// LP solves the search may spend; it gives up (no verdict) after them.
constexpr unsigned integralPointSearchBudget = 64;
}  // namespace

bool Master::hasIntegralPoint()
{
    // With every cost 0 any feasible point of the LP is optimal; the search bounds the
    // integer-constrained columns until a point is integral, or gives up. The basis of the
    // unbounded LP is no use to a zero-cost LP, and installing it in the clone can take far
    // longer than the search (and no deadline reaches inside it).
    if (deadline.reached())
        return false;
    // One solve of the clone takes as long as a solve of the master LP from scratch: the clone
    // keeps the master LP's deadline, so that none runs past it.
    std::unique_ptr<lp::LpInterface> const probe = lp.clone(lp::LpInterface::StartBasis::None);
    int const n = probe->getNumCols();
    if (n > 0)
    {
        std::vector<double> const zeros(static_cast<std::size_t>(n), 0.0);
        probe->setColObjs(0, n - 1, zeros.data());
    }
    unsigned budget = integralPointSearchBudget;
    return searchIntegralPoint(*probe, budget);
}

bool Master::searchIntegralPoint(lp::LpInterface& probe, unsigned& budget)
{
    // Each solve of the clone takes as long as a solve of the master LP: past the solve's deadline
    // the search gives up, as at the end of its budget.
    if (budget == 0 || deadline.reached())
        return false;
    --budget;
    try
    {
        if (!probe.solve())
            return false;
    }
    catch (std::runtime_error const&)
    {
        // The LP solver could not decide the clone: the search answers nothing, as at the end of
        // its budget.
        return false;
    }
    catch (DeadlineReached const&)
    {
        // The clone reached the deadline: no answer either.
        return false;
    }
    auto const& x = probe.getColSol();
    int const numCols = std::min(probe.getNumCols(), static_cast<int>(x.size()));
    // The integer-constrained column farthest from its integer, beyond `within`; -1 for none.
    auto const farthestBeyond = [&](double within) {
        int column = -1;
        double farthest = within;
        for (int i = 0; i < numCols; ++i)
        {
            double const distance = std::abs(x[i] - std::round(x[i]));
            if (distance > farthest && !isFeasibleLpCol(i))
            {
                column = i;
                farthest = distance;
            }
        }
        return column;
    };
    int column = farthestBeyond(tolerance::integrality);
    if (column < 0)
    {
        SolutionCheck const check(dataMapper, domains, graphModels, graphData);
        if (check.holds(check.lpValues(probe)))
            return true;
        // Values within the integrality tolerance of their integers carry a row that their integers
        // break (a big-M switch at 1e-4 beside the flow of 1 it lets through): the search goes on
        // over the values that are not exactly integral.
        column = farthestBeyond(tolerance::exactIntegrality);
        if (column < 0)
            return false;
    }
    double const value = x[static_cast<std::size_t>(column)];
    double const lower = probe.getColLower(column);
    double const upper = probe.getColUpper(column);
    for (auto const& [from, to] : {std::pair{lower, std::floor(value)}, std::pair{std::ceil(value), upper}})
    {
        if (from > to)
            continue;
        probe.setColBounds(column, from, to);
        bool const found = searchIntegralPoint(probe, budget);
        probe.setColBounds(column, lower, upper);
        if (found)
            return true;
    }
    return false;
}
}  // namespace zerbin
