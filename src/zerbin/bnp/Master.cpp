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

namespace
{
// Phase I weighs the violation it has left at 1 once it converges, and weighs it again when it
// has fallen below half of that.
constexpr double phaseOneWeight = 1.0;
constexpr double phaseOneReweighBelow = 0.5;
// The largest artificial cost: a violation of the LP's feasibility tolerance then weighs 1.
constexpr double maxArtificialCost = phaseOneWeight / tolerance::lpFeasibility;
}  // namespace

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

bool Master::solveLpAfresh(Timer& timer)
{
    auto const from = Timer::now();
    lastSolveOptimal = lp.solveAfresh();
    timer.add(Timer::Type::LP2, secondsSince(from));
    return lastSolveOptimal;
}

Master::LpState Master::enterPhaseI(Timer& timer, bool mayLeave)
{
    changeToPhaseI();
    phaseOne = true;
    if (solvePhaseI(timer, Timer::Type::LP1) && mayLeave && phaseIFeasible())
        return leavePhaseI(timer);
    return LpState::Infeasible;
}

bool Master::solvePhaseI(Timer& timer, Timer::Type type)
{
    // The primal simplex solves phase I. Each phase-I LP starts from the basis of the one before,
    // which stays primal feasible when columns enter (the artificial columns carry every
    // violation), and every column but the artificial ones costs 0: the dual simplex meets a dual
    // infeasible, fully degenerate start there, and measured on a set cover of 1,000 rows (3,000
    // columns) took 42,800 iterations (12 s) where the primal simplex takes 1; over whole Solomon
    // VRPTW solves it takes 0.4 to 0.7 times the phase-I iterations of the dual one (figures in
    // bench/README.md). Phase II keeps the dual simplex: its LPs change by bounds and rows as much
    // as by columns, and it measured no better there.
    struct PrimalSimplex
    {
        lp::LpInterface& lp;
        explicit PrimalSimplex(lp::LpInterface& lp) : lp(lp) { lp.preferPrimalSimplex(true); }
        ~PrimalSimplex() { lp.preferPrimalSimplex(false); }
        PrimalSimplex(PrimalSimplex const&) = delete;
        PrimalSimplex& operator=(PrimalSimplex const&) = delete;
    };
    bool solved = false;
    {
        PrimalSimplex const primal(lp);
        solved = solveLp(&timer, type);
    }
    if (!solved && lp.getStatus() == lp::LpInterface::Status::Unbounded)
    {
        // The phase-I objective is bounded below by 0, so the primal simplex failed on this LP
        // (a ray through columns whose row entries its scaling passes over, beside flows of 1e12):
        // the dual simplex judges it again from scratch.
        lp.clearSolver();
        solved = solveLp(&timer, type);
    }
    if (solved)
        return true;
    // Artificial columns satisfy every row, so only column bounds that cross (a branch may empty a
    // column's domain) leave a phase-I LP infeasible, and then the node is. Its objective is
    // bounded below by 0: an unbounded phase-I LP is a failure of the LP.
    if (lp.getStatus() == lp::LpInterface::Status::Unbounded)
        throw std::runtime_error("The master LP could not be solved: the phase-I LP is unbounded");
    return false;
}

bool Master::reweighPhaseI()
{
    // Pricing resolves reduced costs to tolerance::zero. With artificial costs of 1 the duals are
    // of the size of the rows' coefficients, so a path that removes a violation through a
    // coefficient of 1e-7 prices no better than the path that causes it, and a feasible model
    // would be called infeasible on a difference below pricing's resolution.
    double const objective = lp.getObjectiveValue();
    if (!(objective > 0.0) || !(objective < phaseOneReweighBelow * phaseOneWeight))
        return false;
    double const cost = std::min(artificialCost * phaseOneWeight / objective, maxArtificialCost);
    if (!(cost > artificialCost))
        return false;
    artificialCost = cost;
    std::vector<double> const costs(static_cast<std::size_t>(artificialLast - artificialFirst + 1), cost);
    lp.setColObjs(artificialFirst, artificialLast, costs.data());
    retiredAt[1] = std::numeric_limits<double>::infinity();
    return true;
}

bool Master::confirmPhaseIVerdict(Timer& timer, LpState& state)
{
    // A small violation is reweighed instead (reweighPhaseI), and a solution that the LP solver
    // accepts beside it may break a row by as much, on its own scaling (the node would then be
    // branched on without end); only a violation that weighs at least as much as phase I's weight is
    // put to the LP solver, since none of its tolerances could explain it away.
    if (phaseIVerdictConfirmed || !(lp.getObjectiveValue() / artificialCost >= phaseOneReweighBelow * phaseOneWeight))
        return false;
    phaseIVerdictConfirmed = true;
    // Phase I's weights cannot uncover such a column: they scale every reduced cost alike, and the
    // one that matters may lie any distance below the tolerance. The LP solver's own search for a
    // feasible point measures the rows' violations instead.
    state = leavePhaseI(timer);
    return true;
}

bool Master::renewPhaseIDuals(Timer& timer)
{
    if (phaseIDualsRenewed || !(lp.getObjectiveValue() > 0.0))
        return false;
    phaseIDualsRenewed = true;
    // From scratch, so that the dual simplex does not start from the basis whose duals hid the way
    // out; the primal simplex of phase I takes over again when the LP grows.
    lp.clearSolver();
    if (!solveLp(&timer, Timer::Type::LP1))
        solvePhaseI(timer, Timer::Type::LP1);
    return true;
}

bool Master::phaseIFeasible() const
{
    // Each artificial column holds one row's violation; the LP solver accepts a row violated by no
    // more than its primal feasibility tolerance, and so does phase I.
    auto const& x = lp.getColSol();
    for (int i = artificialFirst; i <= artificialLast; ++i)
        if (!(x[static_cast<std::size_t>(i)] <= tolerance::lpFeasibility))
            return false;
    return true;
}

Master::LpState Master::leavePhaseI(Timer& timer)
{
    changeToPhaseII();
    phaseOne = false;
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // The LP solver has the last word on feasibility: where it disagrees with phase I, phase I
    // goes on, and is left again only after pricing or new rows have changed the LP. Its verdict
    // from phase I's basis, or through its presolve, is heard again from scratch first: both have
    // called feasible LPs infeasible, among them LPs that are unbounded until the lazy rows they lack
    // enter, and phase I would then never be left.
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible && solveLpAfresh(timer))
        return LpState::Optimal;
    if (lp.getStatus() == lp::LpInterface::Status::Infeasible)
    {
        phaseTwoRefused = true;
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
    double& level = retiredAt[phaseOne ? 1 : 0];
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
    int const n = lp.getNumCols();
    if (n > 0)
    {
        std::vector<double> const zeros(static_cast<std::size_t>(n), 0.0);
        lp.setColObjs(0, n - 1, zeros.data());
    }
    std::vector<double> const rowLower = lp.getRowLower();
    std::vector<double> const rowUpper = lp.getRowUpper();
    double const infinity = lp.getInfinity();
    int const numRows = lp.getNumRows();

    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    artificialCost = 1.0;
    auto addArtificial = [&](int row, double coefficient) {
        starts.push_back(static_cast<int>(indices.size()));
        costs.push_back(artificialCost);
        lower.push_back(0.0);
        upper.push_back(infinity);
        indices.push_back(row);
        values.push_back(coefficient);
    };
    for (int r = 0; r < numRows; ++r)
    {
        if (rowLower[r] != -infinity)
            addArtificial(r, 1.0);
        if (rowUpper[r] != infinity)
            addArtificial(r, -1.0);
    }
    int const k = static_cast<int>(costs.size());
    artificialFirst = n;
    artificialLast = n + k - 1;  // an empty range when k is 0
    if (k > 0)
        lp.addCols(k, costs.data(), lower.data(), upper.data(), k, starts.data(), indices.data(), values.data());
}

void Master::changeToPhaseII()
{
    int const k = artificialLast - artificialFirst + 1;
    if (k > 0)
    {
        // The artificials have no pool record; the path and variable columns behind them move
        // down through the same re-keying as any other deletion.
        std::vector<int> mask(static_cast<std::size_t>(lp.getNumCols()), 0);
        std::fill(mask.begin() + artificialFirst, mask.begin() + artificialLast + 1, 1);
        lp.deleteCols(mask);
        dataMapper.renumberLpColumns(mask);
    }
    artificialLast = artificialFirst - 1;
    int const n = lp.getNumCols();
    std::vector<double> costs(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        costs[static_cast<std::size_t>(i)] = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i)).cost;
    if (n > 0)
        lp.setColObjs(0, n - 1, costs.data());
}

bool Master::isArtificial(int lpColumn) const
{
    return phaseOne && artificialFirst <= lpColumn && lpColumn <= artificialLast;
}

}  // namespace zerbin
