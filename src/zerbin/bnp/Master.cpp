// Column generation at one branch node: the LP solves of its loop (MasterLoop.cpp), with phase I over
// artificial columns (Lübbecke & Desrosiers, "Selected topics in column generation", 2005).
#include "bnp/Master.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/MasterDetail.hpp"
#include "bnp/Numeric.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace zerbin
{
using namespace master_detail;

Master::Master(Logger& logger, Settings& settings, Deadline const& deadline, concurrency::ThreadPool& pool1,
               concurrency::ThreadPool& pool2, lp::LpInterface& lp, SolutionContainer& solutions,
               Bound<std::less<void> >& globalUpperBound, Bound<std::greater<void> >& globalLowerBound,
               std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
               std::vector<model::GraphData>& graphData, DataMapper& dataMapper, BranchNode& node)
    : logger(logger),
      settings(settings),
      deadline(deadline),
      pool(pool2),
      lp(lp),
      solutions(solutions),
      globalUpperBound(globalUpperBound),
      globalLowerBound(globalLowerBound),
      domains(domains),
      graphModels(graphModels),
      graphData(graphData),
      dataMapper(dataMapper),
      lpBuilder(dataMapper, lp),
      pricer(logger, settings, pool1, graphModels, graphData, deadline),
      node(node)
{
    lpBuilder.deadline = &deadline;
    lp.watchDeadline(deadline);
}

Master::Master(Master& parent, BranchNode& child)
    : logger(parent.logger),
      settings(parent.settings),
      deadline(parent.deadline),
      pool(parent.pool),
      lp(parent.lp),
      solutions(parent.solutions),
      globalUpperBound(parent.globalUpperBound),
      globalLowerBound(parent.globalLowerBound),
      domains(parent.domains),
      graphModels(parent.graphModels),
      graphData(parent.graphData),
      dataMapper(parent.dataMapper),
      lpBuilder(parent.lpBuilder),
      pricer(parent.pricer),
      node(child)
{
}

// ---------------------------------------------------------------------------------------------
// LP solves and phases

bool Master::solveLp(Timer* timer, Timer::Type type)
{
    auto const from = Timer::now();
    lastSolveOptimal = lp.solve();
    if (timer != nullptr)
        timer->add(type, secondsSince(from));
    return lastSolveOptimal;
}

Master::LpState Master::enterPhaseI(Timer& timer, bool mayLeave)
{
    changeToPhaseI();
    phaseI.active_ = true;
    if (solvePhaseI(timer, Timer::Type::LP1) && mayLeave && phaseI.feasible(lp))
        return leavePhaseI(timer);
    return LpState::Infeasible;
}

bool Master::solvePhaseI(Timer& timer, Timer::Type type)
{
    return phaseI.solve(lp, [&] { return solveLp(&timer, type); });
}

bool Master::reweighPhaseI()
{
    if (!phaseI.reweigh(lp))
        return false;
    retiredAt[1] = std::numeric_limits<double>::infinity();
    return true;
}

bool Master::confirmPhaseIVerdict(Timer& timer, LpState& state)
{
    // A small violation is reweighed instead (PhaseOne::reweigh), and a solution that the LP solver
    // accepts beside it may break a row by as much, on its own scaling (the node would then be
    // branched on without end); only a violation that weighs at least as much as phase I's weight is
    // put to the LP solver, since none of its tolerances could explain it away.
    if (phaseI.verdictConfirmed_ || !phaseI.violationWeighsFull(lp))
        return false;
    phaseI.verdictConfirmed_ = true;
    // Phase I's weights cannot uncover such a column: they scale every reduced cost alike, and the
    // one that matters may lie any distance below the tolerance. The LP solver's own search for a
    // feasible point measures the rows' violations instead.
    state = leavePhaseI(timer);
    return true;
}

bool Master::renewPhaseIDuals(Timer& timer)
{
    if (phaseI.dualsRenewed_ || !(lp.getObjectiveValue() > 0.0))
        return false;
    phaseI.dualsRenewed_ = true;
    // From scratch, so that the dual simplex does not start from the basis whose duals hid the way
    // out; the primal simplex of phase I takes over again when the LP grows.
    lp.clearSolver();
    if (!solveLp(&timer, Timer::Type::LP1))
        solvePhaseI(timer, Timer::Type::LP1);
    return true;
}

Master::LpState Master::leavePhaseI(Timer& timer)
{
    changeToPhaseII();
    phaseI.active_ = false;
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // The LP solver has the last word on feasibility: where it disagrees with phase I, phase I
    // goes on, and is left again only after pricing or new rows have changed the LP.
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible)
    {
        phaseI.twoRefused_ = true;
        return enterPhaseI(timer, false);
    }
    // Feasible and unbounded. Lazy rows outside the LP may bound it, so all of them enter before
    // the model is called unbounded; more path columns never could.
    std::vector<unsigned> const missing = lazyRowsOutsideLp();
    if (missing.empty())
        return LpState::Unbounded;
    if (!lpBuilder.addRows(missing, iteration))
        return LpState::Infeasible;  // the time is up with rows still out: no verdict, the loop ends
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    if (lp.getStatus() == lp::LpInterface::Status::Unbounded)
        return LpState::Unbounded;
    // The rows made the LP infeasible; with every lazy row in it, no later round adds rows.
    return enterPhaseI(timer, true);
}

bool Master::mayRetire(double z)
{
    if (!lastSolveOptimal)
        return false;
    double& level = retiredAt[phaseI.active() ? 1 : 0];
    if (level != std::numeric_limits<double>::infinity()
        && !(z < level - tolerance::zero * std::max(1.0, std::abs(level))))
        return false;
    level = z;
    return true;
}

std::vector<Pricer::RowDual> Master::getDuals()
{
    std::vector<Pricer::RowDual> duals;
    auto const& y = lp.getDualSol();
    int const numRows = std::min(lp.getNumRows(), static_cast<int>(y.size()));
    // Only exact zeros are left out: a dual weighs in a path's reduced cost times the path's
    // coefficient in the row, which may be large (a vertex visited often), and pricing rounds
    // reduced costs to its own resolution anyway.
    for (int i = 0; i < numRows; ++i)
        if (y[i] != 0.0)  // NaN counts as non-zero
            duals.push_back(Pricer::RowDual{dataMapper.lpRowIndexToRowIndex(i), y[i]});
    return duals;
}

void Master::registerRowUsage(std::vector<Pricer::RowDual> const& duals)
{
    for (auto const& dual : duals)
        dataMapper.getRow(dual.rowIndex).lastUsed = iteration;
}

void Master::updateLowerBound()
{
    if (diving)
        return;
    double const z = lp.getObjectiveValue();
    double q = z / tolerance::boundGranularity - tolerance::zero;
    if (std::abs(q) < numeric::integralFrom)
        q = std::ceil(q);
    double const candidate = tolerance::boundGranularity * q;
    node.setLocalLowerBound(std::max(candidate, node.getLocalLowerBound()));
}

void Master::changeToPhaseI()
{
    phaseI.addArtificials(lp);
}

void Master::changeToPhaseII()
{
    phaseI.removeArtificials(lp, dataMapper);
}

bool Master::isArtificial(int lpColumn) const
{
    return phaseI.isArtificial(lpColumn);
}

}  // namespace zerbin
