// Phase I of column generation over artificial columns: its LP form, its solves, and the weight of
// the violation it has left.
#include "bnp/PhaseOne.hpp"

#include "bnp/DataMapper.hpp"
#include "lp/ColumnBatch.hpp"
#include "lp/SimplexScope.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace zerbin
{
namespace
{
// Phase I weighs the violation it has left at 1 once it converges, and weighs it again when it
// has fallen below half of that.
constexpr double phaseOneWeight = 1.0;
constexpr double phaseOneReweighBelow = 0.5;
// The largest artificial cost: a violation of the LP's feasibility tolerance then weighs 1.
constexpr double maxArtificialCost = phaseOneWeight / tolerance::lpFeasibility;
// The largest weight of a unit of violation in the big-M stage.
constexpr double maxCostedWeight = PhaseOne::largestPricedDual;
// The dual simplex's iterations on a phase-I LP before the primal simplex takes over from the same
// start: more than any phase-I solve of Solomon's 25- and 50-customer instances took (at most
// 165), few beside the tens of thousands of a stalled cover (bench/README.md).
constexpr int dualIterationsBeforePrimal = 200;
// The dual simplex's iterations, per row, on the first LP of the big-M stage before the primal
// simplex takes over from the same start.
constexpr int costedDualIterationsPerRow = 4;
}  // namespace

void PhaseOne::enter(lp::LpInterface& lp)
{
    begin(lp, Stage::Pricing, 1.0);
}

void PhaseOne::enterWithCosts(lp::LpInterface& lp, double largestCost)
{
    double const weight = costedWeightFactor * std::max(1.0, std::abs(largestCost));
    // Costs so large that the weight above them would leave the LP solver no room: the violation
    // alone is weighed, as it always may be.
    if (weight <= maxCostedWeight)
        begin(lp, Stage::Costed, weight);
    else
        enter(lp);
}

void PhaseOne::begin(lp::LpInterface& lp, Stage stage, double artificialCost)
{
    stage_ = stage;
    primalSimplex_ = false;
    costedRaised_ = false;
    costedSolved_ = false;
    artificialFirst_ = lp.getNumCols();
    artificialLast_ = artificialFirst_ - 1;
    if (stage == Stage::Pricing)
        setRealCosts(lp, 0.0);
    artificialCost_ = artificialCost;
    addArtificialColumns(lp);
}

void PhaseOne::addArtificialColumns(lp::LpInterface& lp)
{
    std::vector<double> const rowLower = lp.getRowLower();
    std::vector<double> const rowUpper = lp.getRowUpper();
    double const infinity = lp.getInfinity();
    int const numRows = lp.getNumRows();

    lp::ColumnBatch artificial;
    auto addArtificial = [&](int row, double coefficient) {
        artificial.column(artificialCost_, 0.0, infinity);
        artificial.entry(row, coefficient);
    };
    for (int r = 0; r < numRows; ++r)
    {
        if (rowLower[r] != -infinity)
            addArtificial(r, 1.0);
        if (rowUpper[r] != infinity)
            addArtificial(r, -1.0);
    }
    int const n = lp.getNumCols();
    int const k = artificial.size();
    artificialFirst_ = n;
    artificialLast_ = n + k - 1;  // an empty range when k is 0
    if (k > 0)
        artificial.addTo(lp);
}

void PhaseOne::setRealCosts(lp::LpInterface& lp, double cost) const
{
    // The real columns lie in front of the artificial ones and, once pricing has added some,
    // behind them too.
    int const n = lp.getNumCols();
    int const first = std::min(artificialFirst_, n);
    int const behind = std::max(artificialLast_ + 1, first);
    if (first > 0)
    {
        std::vector<double> const costs(static_cast<std::size_t>(first), cost);
        lp.setColObjs(0, first - 1, costs.data());
    }
    if (behind < n)
    {
        std::vector<double> const costs(static_cast<std::size_t>(n - behind), cost);
        lp.setColObjs(behind, n - 1, costs.data());
    }
}

void PhaseOne::setArtificialCosts(lp::LpInterface& lp) const
{
    if (artificialLast_ < artificialFirst_)
        return;
    std::vector<double> const costs(static_cast<std::size_t>(artificialLast_ - artificialFirst_ + 1), artificialCost_);
    lp.setColObjs(artificialFirst_, artificialLast_, costs.data());
}

void PhaseOne::dropCosts(lp::LpInterface& lp)
{
    if (stage_ != Stage::Costed)
        return;
    stage_ = Stage::Pricing;
    setRealCosts(lp, 0.0);
    artificialCost_ = 1.0;
    setArtificialCosts(lp);
}

void PhaseOne::leave(lp::LpInterface& lp, DataMapper& dataMapper)
{
    bool const costed = stage_ == Stage::Costed;
    stage_ = Stage::Off;
    proof_.clear();
    proofInUse_ = false;
    int const k = artificialLast_ - artificialFirst_ + 1;
    if (k > 0)
    {
        // The artificials have no pool record; the path and variable columns behind them move
        // down through the same re-keying as any other deletion.
        std::vector<int> mask(static_cast<std::size_t>(lp.getNumCols()), 0);
        std::fill(mask.begin() + artificialFirst_, mask.begin() + artificialLast_ + 1, 1);
        lp.deleteCols(mask);
        dataMapper.renumberLpColumns(mask);
    }
    artificialLast_ = artificialFirst_ - 1;
    // The big-M stage's columns have their costs already.
    if (costed)
        return;
    int const n = lp.getNumCols();
    std::vector<double> costs(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        costs[static_cast<std::size_t>(i)] = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i)).cost;
    if (n > 0)
        lp.setColObjs(0, n - 1, costs.data());
}

void PhaseOne::refused(Stage before)
{
    // Entered again on the violation alone (costs beyond the big-M stage's cap), phase I stays so:
    // its LP's real columns cost 0.
    if (before != Stage::Costed || stage_ == Stage::Costed)
        stage_ = before;
    refused_ = true;
}

void PhaseOne::keepProof(std::vector<double> multipliers)
{
    proof_ = std::move(multipliers);
    proofInUse_ = false;
}

bool PhaseOne::priceOnProof(int numRows)
{
    // A proof is of the rows it was found on: one that no longer matches them is dropped.
    if (proofInUse_ || static_cast<int>(proof_.size()) != numRows)
        proof_.clear();
    proofInUse_ = !proof_.empty() && costsOff();
    return proofInUse_;
}

void PhaseOne::lpGrew()
{
    // The big-M stage stays; the rescues after it are open again.
    if (stage_ > Stage::Pricing)
        stage_ = Stage::Pricing;
    refused_ = false;
}

void PhaseOne::followDeletion(std::vector<int> const& columnMask)
{
    // The artificial columns have no pool record: the builder passes them over, and their
    // recorded range follows the deletion here (they are never deleted, so they stay contiguous).
    if (active() && !columnMask.empty() && artificialLast_ >= artificialFirst_)
    {
        artificialFirst_ = columnMask[static_cast<std::size_t>(artificialFirst_)];
        artificialLast_ = columnMask[static_cast<std::size_t>(artificialLast_)];
    }
}

bool PhaseOne::solve(lp::LpInterface& lp, Solve const& solve)
{
    // On the violation alone, the dual simplex solves phase I and hands over to the primal simplex
    // where it stalls. Each phase-I LP starts from the basis of the one before, which stays primal
    // feasible when columns enter (the artificial columns carry every violation), and every column
    // but the artificial ones costs 0. Where many columns enter at once (a set cover whose master variables all
    // enter at the start), the dual simplex meets a dual infeasible, fully degenerate start: on a
    // cover of 1,000 rows it took 42,800 iterations (12 s) where the primal simplex takes 1. Where
    // pricing adds a few columns at a time (vehicle routing), the dual simplex takes a few
    // iterations, and its duals price better columns: by the primal simplex throughout, Solomon's
    // R112 (25 customers) needed 427 nodes and 185 CPU seconds to prove its optimum against 351 and
    // 123. Figures in bench/README.md ("Phase I: the dual simplex, the primal where it stalls").
    //
    // Once the dual simplex has stalled on one phase-I LP, it stalls on the later ones of the same
    // phase too: they differ from it only by columns that entered, each solve a dual infeasible
    // start again. Each such solve spent the dual simplex's iterations for nothing, and the primal
    // simplex then started over from a basis installed anew rather than from the one the LP solver
    // holds: on a multi-commodity flow of 200 commodities (2,280 rows) that took 8,000 to 10,000
    // primal iterations and 2 s per solve where the primal simplex throughout takes 2,000 to 3,000
    // and 0.5 s. So the rest of the phase runs the primal simplex from the last basis.
    //
    // The big-M stage starts from the basis that phase II left, dual feasible where the costs and
    // the artificial weight keep it so: the dual simplex solves its first LP as it would the LP of
    // a new branch, with room for as many iterations as the LP from scratch takes (a cover of 300
    // rows: about 340). Each later solve of the stage differs from the one before by columns that
    // entered (or costs that rose), so its basis stays primal feasible: the primal simplex takes it
    // from there, as column generation's textbook re-solve.
    auto const run = [&] {
        bool const costed = stage_ == Stage::Costed;
        int const dualIterations
            = costed ? std::max(dualIterationsBeforePrimal, costedDualIterationsPerRow * lp.getNumRows())
                     : dualIterationsBeforePrimal;
        lp::SimplexScope const simplex(lp, costed ? costedSolved_ : primalSimplex_, dualIterations);
        bool const optimal = solve();
        if (costed)
            costedSolved_ = true;
        else
            primalSimplex_ = primalSimplex_ || lp.handedOverToPrimalSimplex();
        return optimal;
    };
    bool solved = run();
    if (!solved && stage_ == Stage::Costed && lp.getStatus() == lp::LpInterface::Status::Unbounded)
    {
        // The real costs fall without end (a column of negative cost and no upper bound, say): the
        // node's feasibility is for the violation alone to settle, and phase II for the rest.
        dropCosts(lp);
        solved = run();
    }
    if (!solved && lp.getStatus() == lp::LpInterface::Status::Unbounded)
    {
        // The phase-I objective is bounded below by 0, so the simplex failed on this LP (a ray
        // through columns whose row entries its scaling passes over, beside flows of 1e12): the
        // dual simplex judges it again from scratch, to its end.
        lp.clearSolver();
        solved = solve();
    }
    if (!solved && lp.getStatus() == lp::LpInterface::Status::Infeasible && !boundsCross(lp))
    {
        // Artificial columns satisfy every row, so a phase-I LP whose column bounds leave each
        // column a value is feasible. The LP solver's presolve can still call it infeasible where a
        // value at its bound is all that keeps a row whose other coefficient is 1e7 times smaller
        // (it reads the row through the bound's tolerance): the LP is solved again from scratch,
        // without presolve.
        solved = lp.solveAfresh();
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

bool PhaseOne::boundsCross(lp::LpInterface const& lp)
{
    for (int i = 0, n = lp.getNumCols(); i < n; ++i)
        if (lp.getColLower(i) > lp.getColUpper(i))
            return true;
    return false;
}

bool PhaseOne::reweigh(lp::LpInterface& lp)
{
    // Pricing resolves reduced costs to tolerance::zero. With artificial costs of 1 the duals are
    // of the size of the rows' coefficients, so a path that removes a violation through a
    // coefficient of 1e-7 prices no better than the path that causes it, and a feasible model
    // would be called infeasible on a difference below pricing's resolution.
    double const objective = lp.getObjectiveValue();
    if (!(objective > 0.0) || !(objective < phaseOneReweighBelow * phaseOneWeight))
        return false;
    double const cost = std::min(artificialCost_ * phaseOneWeight / objective, maxArtificialCost);
    if (!(cost > artificialCost_))
        return false;
    artificialCost_ = cost;
    std::vector<double> const costs(static_cast<std::size_t>(artificialLast_ - artificialFirst_ + 1), cost);
    lp.setColObjs(artificialFirst_, artificialLast_, costs.data());
    return true;
}

bool PhaseOne::violationWeighsFull(lp::LpInterface const& lp) const
{
    return lp.getObjectiveValue() / artificialCost_ >= phaseOneReweighBelow * phaseOneWeight;
}

bool PhaseOne::mayLeave(lp::LpInterface const& lp) const
{
    return !refused_ && feasible(lp);
}

PhaseOne::Rescue PhaseOne::nextRescue(lp::LpInterface& lp, bool spreadRows)
{
    // In the big-M stage, a column that would remove the violation may cost more than the violation
    // weighs: the weight rises once. Beyond that, only the violation alone, priced without the
    // costs, can tell that no column removes it, and its own rescues follow.
    if (stage_ == Stage::Costed)
    {
        if (!costedRaised_ && artificialCost_ * costedWeightRaise <= maxCostedWeight)
        {
            costedRaised_ = true;
            artificialCost_ *= costedWeightRaise;
            setArtificialCosts(lp);
        }
        else
            dropCosts(lp);
        return Rescue::Reweighed;
    }
    if (reweigh(lp))
        return Rescue::Reweighed;
    // Phase I's duals are those of the simplex that solved it. Its LP is degenerate (the real
    // columns cost 0), so they are one choice among many, and on rows whose coefficients lie far
    // apart a dual infeasibility below the LP solver's tolerance can price the way out at exactly
    // zero. Once until the LP grows, the dual simplex solves it again from scratch, and pricing
    // reads its duals. Where every row's coefficients lie close together no such dual hides a
    // column, and a renewal only prices columns that leave the node infeasible (they crowd the
    // pool and reshape later nodes' LPs): it is skipped.
    if (spreadRows && stage_ < Stage::DualsRenewed && lp.getObjectiveValue() > 0.0)
    {
        stage_ = Stage::DualsRenewed;
        return Rescue::RenewDuals;
    }
    // The verdict rests on the LP solver's dual tolerance, which can hide the way out (a column
    // that must reach a huge value while each unit of it removes a tiny part of the violation,
    // weighed below that tolerance). Phase I's weights cannot uncover such a column: they scale
    // every reduced cost alike, and the one that matters may lie any distance below the
    // tolerance. The LP solver's own search for a feasible point measures the rows' violations
    // instead, once until the LP grows. A small violation is reweighed instead, and a solution
    // that the LP solver accepts beside it may break a row by as much, on its own scaling (the
    // node would then be branched on without end); only a violation that weighs at least as much
    // as phase I's weight is put to the LP solver, since none of its tolerances could explain it
    // away. A smaller one is put to it all the same, but only a point of the LP solver's that meets
    // every row on the row's own scale may end phase I: a path at 1 whose row asks 6.5e7 of a
    // continuous column of reduced cost 1.5e-10 leaves a violation of 0.01 that no weight uncovers.
    if (stage_ < Stage::VerdictAsked)
    {
        stage_ = Stage::VerdictAsked;
        return violationWeighsFull(lp) ? Rescue::AskLpSolver : Rescue::AskLpSolverForPoint;
    }
    return Rescue::None;
}

bool PhaseOne::renewDuals(lp::LpInterface& lp, Solve const& solve)
{
    // From scratch, so that the dual simplex does not start from the basis whose duals hid the way
    // out.
    lp.clearSolver();
    return solve() || this->solve(lp, solve);
}

bool PhaseOne::feasible(lp::LpInterface const& lp) const
{
    // Each artificial column holds one row's violation; the LP solver accepts a row violated by no
    // more than its primal feasibility tolerance, and so does phase I.
    auto const& x = lp.getColSol();
    for (int i = artificialFirst_; i <= artificialLast_; ++i)
        if (!(x[static_cast<std::size_t>(i)] <= tolerance::lpFeasibility))
            return false;
    return true;
}
}  // namespace zerbin
