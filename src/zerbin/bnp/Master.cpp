// Column generation at one branch node: the LP solves of its loop (MasterLoop.cpp), with phase I over
// artificial columns (Lübbecke & Desrosiers, "Selected topics in column generation", 2005).
#include "bnp/Master.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/MasterDetail.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/SolutionCheck.hpp"
#include "lp/SimplexScope.hpp"
#include "model/MemoryExhausted.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace zerbin
{
using namespace master_detail;

Master::Master(Logger& logger, Settings& settings, Timer::time_point start, concurrency::ThreadPool& pool1,
               concurrency::ThreadPool& pool2, lp::LpInterface& lp, SolutionContainer& solutions,
               Bound<std::less<void> >& globalUpperBound, Bound<std::greater<void> >& globalLowerBound,
               std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
               std::vector<model::GraphData>& graphData, DataMapper& dataMapper, BranchNode& node)
    : logger(logger),
      settings(settings),
      start(start),
      deadline(lp.deadline()),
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
}

Master::Master(Master& parent, BranchNode& child)
    : logger(parent.logger),
      settings(parent.settings),
      start(parent.start),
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

bool Master::solveLp(Timer* timer, Timer::Type type, bool primalSimplex)
{
    auto const from = Timer::now();
    lp::SimplexScope const simplex(lp, primalSimplex);
    lastSolveOptimal = memory::naming("the master LP (HiGHS)", [&] { return lp.solve(); });
    if (timer != nullptr)
        timer->add(type, secondsSince(from));
    return lastSolveOptimal;
}

bool Master::solveLpAfresh(Timer& timer)
{
    auto const from = Timer::now();
    lastSolveOptimal = memory::naming("the master LP (HiGHS)", [&] { return lp.solveAfresh(); });
    timer.add(Timer::Type::LP2, secondsSince(from));
    return lastSolveOptimal;
}

Master::LpState Master::enterPhaseI(Timer& timer, bool mayLeave, bool withCosts)
{
    // An unbounded phase-II LP is unbounded in the big-M phase as well.
    changeToPhaseI(withCosts && lp.getStatus() != lp::LpInterface::Status::Unbounded);
    if (solvePhaseI(timer, Timer::Type::LP1) && mayLeave && phaseI.feasible(lp))
        return leavePhaseI(timer);
    return LpState::Infeasible;
}

bool Master::solvePhaseI(Timer& timer, Timer::Type type)
{
    return phaseI.solve(lp, [&] { return solveLp(&timer, type); });
}

bool Master::rescuePhaseI(SolveRun& run)
{
    auto const solve = [&] { return solveLp(&run.timer, Timer::Type::LP1); };
    switch (phaseI.nextRescue(lp, rowsSpreadWide()))
    {
    case PhaseOne::Rescue::Reweighed:
        // The LP's objective changed its scale: retirement measures its progress afresh.
        retiredAt[1] = std::numeric_limits<double>::infinity();
        if (phaseI.solve(lp, solve) && phaseI.mayLeave(lp))
            run.state = leavePhaseI(run.timer);
        return true;
    case PhaseOne::Rescue::RenewDuals:
        if (phaseI.renewDuals(lp, solve) && phaseI.mayLeave(lp))
            run.state = leavePhaseI(run.timer);
        return true;
    case PhaseOne::Rescue::AskLpSolver:
        run.state = leavePhaseI(run.timer);
        return true;
    case PhaseOne::Rescue::AskLpSolverForPoint:
    {
        // The LP solver's point of the phase-II LP counts only where it meets every row on the
        // row's own scale; otherwise phase I goes on where it was, as after a refusal.
        PhaseOne::Stage const stage = phaseI.stage();
        run.state = leavePhaseI(run.timer);
        if (run.state == LpState::Optimal && !lpPointHolds())
        {
            run.state = enterPhaseI(run.timer, false, false);
            phaseI.refused(stage);
        }
        return true;
    }
    case PhaseOne::Rescue::None:
        break;
    }
    return false;
}

bool Master::rowsSpreadWide() const
{
    // Asked only when phase I needs a rescue, so a pass over the pool's entries is cheap.
    auto const spread = [](double& least, double& most, double coefficient) {
        double const magnitude = std::abs(coefficient);
        if (magnitude == 0.0)
            return;
        least = std::min(least, magnitude);
        most = std::max(most, magnitude);
    };
    for (unsigned r = 0; r < dataMapper.rowPoolSize(); ++r)
    {
        Row const& row = dataMapper.getRow(r);
        double least = std::numeric_limits<double>::infinity();
        double most = 0.0;
        for (auto const& [coefficient, variable] : row.masterExpr)
            spread(least, most, coefficient);
        for (auto const& [graphModel, coefficients] : row.subproblemExprs)
            for (double coefficient : coefficients)
                spread(least, most, coefficient);
        row.forEachGraphExpr([&](model::GraphId, model::LinearGraphExpr const& terms) {
            for (auto const& [coefficient, vertex] : terms.vertexTerms)
                spread(least, most, coefficient);
            for (auto const& [coefficient, edge] : terms.edgeTerms)
                spread(least, most, coefficient);
        });
        if (most > least * PhaseOne::renewDualsSpread)
            return true;
    }
    return false;
}

bool Master::lpPointHolds() const
{
    SolutionCheck const check(dataMapper, domains, graphModels, graphData);
    MasterPoint const at = check.point(check.lpValues(lp));
    auto const& rows = dataMapper.getRowPool().records;
    return std::none_of(rows.begin(), rows.end(), [&](Row const& row) {
        return row.inLp && row.isViolatedBy(SolutionCheck::activity(at, row));
    });
}

Master::LpState Master::leavePhaseI(Timer& timer)
{
    PhaseOne::Stage const stage = phaseI.stage();
    bool const metWithinTolerance = phaseI.feasible(lp);
    changeToPhaseII();
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // Phase I met every row within the LP's feasibility tolerance and the LP solver, from phase I's
    // basis, calls the LP infeasible: its proof is kept before the new instance is asked.
    std::vector<double> proof;
    bool proved = lp.getStatus() == lp::LpInterface::Status::Infeasible && metWithinTolerance
                  && lp.infeasibilityProof(proof, PhaseOne::largestPricedDual);
    // The LP solver has the last word on feasibility: where it disagrees with phase I, phase I
    // goes on, and is left again only after pricing or new rows have changed the LP. Its verdict
    // from phase I's basis, or through its presolve, is heard again from scratch first: both have
    // called feasible LPs infeasible, among them LPs that are unbounded until the lazy rows they lack
    // enter, and phase I would then never be left.
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible && solveLpAfresh(timer))
    {
        // The new instance may call optimal a point that meets a row only through a value past its
        // bound within the LP solver's tolerance (a path at -8.2e-8 in a row of coefficient
        // 2.4e6): read within its bounds, the point breaks that row, and the column that meets it
        // exactly (a walk of the same cost beside the one in the LP) prices at 0 on its duals.
        // The first solve's proof weighs that miss: phase I goes on, priced on it once, as after
        // any refusal. Once refused, until the LP grows, the point is taken as before.
        if (!proved || phaseI.wasRefused() || lpPointHolds())
            return LpState::Optimal;
        return refuseLp(timer, stage, proved, proof);
    }
    // Phase I met every row within the LP's feasibility tolerance, and the LP solver still finds no
    // point: a row as scaled may miss the point that meets it exactly by a hair, which the LP solver
    // can only put on a value of small coefficient, past that value's bound (`1789*x + 0.00034*b`
    // at the sum of both bounds, scaled by 0.78). The rows are loosened by that hair (a few units in
    // the last place of their bounds) for the rest of the solve, and the LP is solved again.
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible && metWithinTolerance && lp.loosenRows()
        && solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // Phase I's point meets every row, so the LP is feasible whatever the LP solver says; where lazy
    // rows are outside it, it may be unbounded until they enter, and HiGHS's own phase 1 can miss
    // the way out of such an LP: a column that must reach 3.9e7 while each unit of it removes 1/3.9e7
    // of a row's violation, a reduced cost of -2.6e-8 that its dual tolerance takes for 0, with a
    // free column of the objective waiting for its lazy row. The lazy rows enter as they would for
    // an unbounded LP, and the LP is judged again with them.
    bool const lazyRowsMayDecide = lp.getStatus() == lp::LpInterface::Status::Infeasible && metWithinTolerance
                                   && !lazyRowsOutsideLp().empty();
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible && !lazyRowsMayDecide)
    {
        // Phase I goes on where it was: in the big-M phase or on the violation alone. Where phase I
        // met every row within the tolerance, the LP of these columns misses the rows by less than
        // the tolerance (a subproblem's least number of paths short by 1/K, bought back through a
        // row of a vertex flow of coefficient K), and the LP solver keeps that violation in its
        // tolerance: phase I's duals then weigh it too little for pricing to find the column that
        // meets the rows exactly. The LP solver's proof of infeasibility weighs it as the margin by
        // which the proof holds: it is priced on once, on the violation alone, and a column that
        // breaks it is one the LP lacks.
        proved = metWithinTolerance && lp.infeasibilityProof(proof, PhaseOne::largestPricedDual);
        return refuseLp(timer, stage, proved, proof);
    }
    // Feasible and unbounded. Lazy rows outside the LP may bound it, so all of them enter before
    // the model is called unbounded; more path columns never could.
    std::vector<unsigned> const missing = lazyRowsOutsideLp();
    if (missing.empty())
        return unboundedLpStrictly(timer);
    if (!lpBuilder.addRows(missing, iteration))
        return LpState::Infeasible;  // the time is up with rows still out: no verdict, the loop ends
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    if (lp.getStatus() == lp::LpInterface::Status::Unbounded)
        return unboundedLpStrictly(timer);
    // The rows made the LP infeasible; with every lazy row in it, no later round adds rows.
    return enterPhaseI(timer, true);
}

Master::LpState Master::refuseLp(Timer& timer, PhaseOne::Stage stage, bool proved, std::vector<double>& proof)
{
    LpState const state = enterPhaseI(timer, false, stage == PhaseOne::Stage::Costed && !proved);
    phaseI.refused(stage);
    if (proved && phaseI.active())
        phaseI.keepProof(std::move(proof));
    return state;
}

Master::LpState Master::unboundedLpStrictly(Timer& timer)
{
    // The LP solver calls an LP unbounded once it holds a point within its feasibility tolerance
    // and a ray. That point may miss a row by less than the tolerance where no point meets it: a
    // subproblem's least number of paths, 1, bought down by 5e-8 so that `-2*n - 3.3e-8*flow(v3) >=
    // -2` holds beside paths that must pass v3; the model is infeasible, with every row read on its
    // own scale, and no verdict of unbounded may follow. Before one does, the LP is judged again
    // with the strict tolerance; infeasible there, phase I decides, and its point is heard by the
    // LP solver at the strict tolerance before phase I is left.
    if (!strictForVerdict)
    {
        if (lp.solvesStrictly() || !lp.solveStrictly(true))
            return unboundedLp();
        strictForVerdict = true;
        if (solveLp(&timer, Timer::Type::LP2))
            return LpState::Optimal;
        if (lp.getStatus() != lp::LpInterface::Status::Unbounded)
            return enterPhaseI(timer, true, false);
    }
    // Unbounded at the strict tolerance too (at once, or once phase I met the rows strictly): the
    // search for an integral point (declareUnbounded) holds its point to the rows' own tolerance,
    // on the LP as the node solves it.
    lp.solveStrictly(false);
    strictForVerdict = false;
    return unboundedLp();
}

Master::LpState Master::unboundedLp() const
{
    // The search's lower bound is finite once the root's column generation has bounded the master
    // over every column; each later LP (a node's, a dive step's) is that master with fewer columns
    // and more bounds and rows. An LP solver that calls one of them unbounded contradicts it (along
    // a ray of entries 1 and 3e-13 that moves paths past their convexity row, on rows spanning
    // 3e12), and no verdict may follow.
    if (globalLowerBound.get() > -std::numeric_limits<double>::infinity())
        throw lp::UndecidedLp("The model is numerically beyond what the LP can decide: HiGHS calls an LP of the "
                              "search unbounded, though the root's LP bounds the model");
    return LpState::Unbounded;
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
    if (!phaseI.priceOnProof(lp.getNumRows()))
        return dualsOf(lp);
    std::vector<double> const& proof = *phaseI.proofInUse();
    std::vector<Pricer::RowDual> duals;
    for (std::size_t i = 0; i < proof.size(); ++i)
        if (proof[i] != 0.0)
            duals.push_back(Pricer::RowDual{dataMapper.lpRowIndexToRowIndex(static_cast<int>(i)), proof[i]});
    return duals;
}

std::vector<Pricer::RowDual> Master::dualsOf(lp::LpInterface const& solved) const
{
    std::vector<Pricer::RowDual> duals;
    auto const& y = solved.getDualSol();
    int const numRows = std::min(solved.getNumRows(), static_cast<int>(y.size()));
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
    raiseLowerBound(lp.getObjectiveValue());
}

void Master::raiseLowerBound(double z)
{
    double q = z / tolerance::boundGranularity - tolerance::zero;
    if (std::abs(q) < numeric::integralFrom)
        q = std::ceil(q);
    double candidate = tolerance::boundGranularity * q;
    if (candidate - z > tolerance::boundSnap * std::max(1.0, std::abs(z)))
        candidate = z;
    node.setLocalLowerBound(std::max(candidate, node.getLocalLowerBound()));
}

void Master::changeToPhaseI(bool withCosts)
{
    if (withCosts)
        phaseI.enterWithCosts(lp, largestLpCost());
    else
        phaseI.enter(lp);
}

double Master::largestLpCost()
{
    double largest = 0.0;
    forEachLpColumn([&](unsigned, Column const& column) {
        double const magnitude = std::abs(column.cost);
        if (magnitude > largest)
            largest = magnitude;
    });
    return largest;
}

void Master::changeToPhaseII()
{
    phaseI.leave(lp, dataMapper);
}

bool Master::isArtificial(int lpColumn) const
{
    return phaseI.isArtificial(lpColumn);
}

}  // namespace zerbin
