// The column-generation loop of one branch node: each iteration ages rows and columns, prices,
// separates lazy rows when due, and either settles convergence or changes and solves the LP again.
// Phase I and the LP solves the loop relies on are in Master.cpp.
#include "bnp/BranchNode.hpp"
#include "bnp/Master.hpp"
#include "bnp/MasterDetail.hpp"
#include "pricing/PathCost.hpp"
#include "pricing/PricingLimits.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace zerbin
{
using namespace master_detail;

Master::Outcome Master::solve()
{
    SolveRun run;
    // An unbounded verdict judged strictly (unboundedLpStrictly) leaves the LP to the later nodes as
    // it found it.
    strictForVerdict = false;
    struct UsualTolerance
    {
        lp::LpInterface& lp;
        bool const& strict;
        ~UsualTolerance()
        {
            if (strict)
                lp.solveStrictly(false);
        }
    } const usual{lp, strictForVerdict};
    try
    {
        solveFirstLp(run);
        while (run.state != LpState::Unbounded && runIteration(run))
        {
        }
    }
    catch (DeadlineReached const&)
    {
        // An LP solve (of either phase) reached the deadline: it left no solution to read, and the
        // loop ends as at any other look at the clock.
        lastSolveOptimal = false;
        run.timeLimit = true;
    }
    catch (lp::UndecidedLp const&)
    {
        // An LP the LP solver cannot decide ends the solve, and the LP is left in phase II all the
        // same: a dive goes on from the root's LP after such a step.
        if (phaseI.active())
            changeToPhaseII();
        throw;
    }
    return finalVerdict(run);
}

void Master::solveFirstLp(SolveRun& run)
{
    iterationStart = Timer::now();
    retiredAt.fill(std::numeric_limits<double>::infinity());
    run.sepFrequency = settings.Master_SepFreqency;

    if (!solveLp(nullptr, Timer::Type::LP))
        run.state = enterPhaseI(run.timer, true);

    auto const& rows = dataMapper.getRowPool().records;
    run.hasLazyRows = std::any_of(rows.begin(), rows.end(), [](Row const& row) { return row.type == lazyRowType; });
    offerLpSolution(run);

    addInitialNeighbours();
}

void Master::offerLpSolution(SolveRun const& run)
{
    if (!run.hasLazyRows && !phaseI.active() && run.state != LpState::Unbounded)
        storeSolution();
}

bool Master::runIteration(SolveRun& run)
{
    if (deadline.reached())
    {
        run.timeLimit = true;
        return false;
    }

    LpChanges changes;
    auto const duals = getDuals();
    registerRowUsage(duals);
    registerColUsage();
    changes.removedCols = findUnusedColsToRemove();

    if (!priceColumns(run.timer, duals, changes.newCols))
    {
        run.timeLimit = true;
        return false;
    }

    // Endless walks make the master unbounded, though each LP of its columns has an optimum. In
    // phase I's big-M stage they would price on without end: the violation alone settles
    // feasibility first, and phase II finds them again.
    if (!phaseI.costsOff() && lastSolveOptimal && hasEndlessWalks(changes.newCols, !phaseI.active()))
    {
        if (phaseI.active())
            phaseI.dropCosts(lp);
        else
        {
            run.state = afterEndlessWalks(run.timer);
            if (run.state == LpState::Unbounded)
                return false;
        }
    }

    // Walks that only go round a free cycle once more each iteration never end column generation
    // by themselves.
    if (followWalkTail(run, changes.newCols))
    {
        printIteration(run.timer, changes);
        return false;
    }

    // A bound widened by pricing changed the LP as a new column would.
    changes.lpGrows = !changes.newCols.empty() || boundsWidened;
    if (!changes.lpGrows)
        run.neighboursChanged = updateNeighbours(changes.removedCols);

    if (separate(run, changes))
        return handleConvergence(run, changes);

    applyLpChanges(changes);
    solveChangedLp(run, changes.addedRows.empty() && changes.removedRows.empty());
    if (!takeNewColumns(run, changes.newCols))
    {
        printIteration(run.timer, changes);
        return false;
    }
    closeIteration(run.timer, changes);
    return true;
}

bool Master::takeNewColumns(SolveRun& run, std::vector<unsigned> const& newCols)
{
    // From the last basis, the LP solver judges reduced costs on the LP as it scaled it, where a
    // column of reduced cost -1 beside phase I's weight of 3e5 can pass for 0: it stays at 0, and
    // pricing, reading the same duals, offers the next column alike for ever (walks going round a
    // cycle once more each time). Solved from scratch, the LP takes such a column.
    if (run.state == LpState::Unbounded || !lastSolveOptimal || !refusesColumns(newCols))
        return true;
    lp.clearSolver();
    solveChangedLp(run, false);
    if (run.state == LpState::Unbounded || !lastSolveOptimal || !refusesColumns(newCols))
        return true;
    // The LP and its duals disagree beyond what pricing can settle: column generation cannot
    // progress, and the LP's value bounds nothing. In phase II the node keeps the bound it had; in
    // phase I nothing shows the node infeasible, and no verdict may say so.
    if (phaseI.active())
        throw std::runtime_error("The model is numerically beyond what the LP can decide: in phase I the LP leaves "
                                 "new columns that its duals price below zero at 0, also solved from scratch");
    logger.info("Master: the LP leaves new columns that its duals price below zero at 0, also solved from "
                "scratch; column generation stops at node {}",
                node.getId());
    return false;
}

bool Master::priceColumns(Timer& timer, std::vector<Pricer::RowDual> const& duals, std::vector<unsigned>& newCols)
{
    auto const pricingStart = Timer::now();
    try
    {
        newCols = generateColumns(duals);
    }
    catch (DeadlineReached const&)
    {
        // Building the columns of the paths found, or the search for paths that pricing hides
        // (it prices graph models itself), ran into the time limit.
        return false;
    }
    timer.add(Timer::Type::PR, secondsSince(pricingStart));
    // A pricing run cut short by the time limit found nothing that proves anything.
    return !pricer.interrupted();
}

bool Master::separate(SolveRun& run, LpChanges& changes)
{
    bool const separationDue
        = (run.sepFrequency != 0 && iteration % run.sepFrequency == 0) || !changes.lpGrows;
    if (run.neighboursChanged || !separationDue)
        return false;
    bool rowsAdded = false;
    if (!phaseI.active() && run.hasLazyRows)
    {
        auto const separationStart = Timer::now();
        generateRows(changes.addedRows, changes.removedRows);
        run.timer.add(Timer::Type::SEP, secondsSince(separationStart));
        rowsAdded = !changes.addedRows.empty();
        if (!rowsAdded)
            storeSolution();
    }
    return !rowsAdded && !changes.lpGrows;
}

bool Master::handleConvergence(SolveRun& run, LpChanges const& changes)
{
    if (phaseI.active() && rescuePhaseI(run))
    {
        closeIteration(run.timer, changes);
        return true;
    }
    if (!phaseI.active() && !diving && pricer.leftOutReach() > pricing_detail::boundReach)
    {
        LpChanges leftOut;
        if (!priceLeftOut(run, leftOut))
        {
            // Cut short by the time limit: the LP bounds nothing.
            run.timeLimit = true;
            printIteration(run.timer, changes);
            return false;
        }
        if (leftOut.lpGrows)
        {
            applyLpChanges(leftOut);
            solveChangedLp(run, true);
            closeIteration(run.timer, leftOut);
            return true;
        }
    }
    reportStall();
    if (!phaseI.active())
    {
        updateLowerBound();
        storeSolution();
    }
    printIteration(run.timer, changes);
    return false;
}

bool Master::priceLeftOut(SolveRun& run, LpChanges& leftOut)
{
    // Pricing's margin left out paths that price below zero within it, and they could lower the
    // LP's optimum by more than the bound may be off: the node's bound is not taken before they
    // are priced with the margin narrowed to that reach.
    bool const stalled = pricingStalled;
    pricer.narrowAcceptance(pricing_detail::boundReach);
    bool const priced = priceColumns(run.timer, getDuals(), leftOut.newCols);
    pricer.narrowAcceptance(std::nullopt);
    leftOut.lpGrows = !leftOut.newCols.empty() || boundsWidened;
    // Where the round adds nothing, the loop ends on the regular pricing that came before it.
    if (!leftOut.lpGrows)
        pricingStalled = stalled;
    return priced;
}

void Master::reportStall()
{
    if (!pricingStalled || stallReported)
        return;
    stallReported = true;
    logger.info("Master: pricing returned only columns that the LP holds or prices non-negative, "
                "column generation stops at node {}",
                node.getId());
}

void Master::applyLpChanges(LpChanges& changes)
{
    if ((!changes.removedRows.empty() || !changes.removedCols.empty()) && !mayRetire(lp.getObjectiveValue()))
    {
        changes.removedRows.clear();
        changes.removedCols.clear();
    }
    lpBuilder.removeRows(changes.removedRows);
    retireColumns(changes.removedCols);
    lpBuilder.addRows(changes.addedRows, iteration);
    lpBuilder.addCols(changes.newCols, iteration, phaseI.costsOff());
    if (changes.lpGrows || !changes.addedRows.empty())
    {
        phaseI.lpGrew();
    }
}

void Master::solveChangedLp(SolveRun& run, bool columnsOnly)
{
    if (phaseI.active())
    {
        if (solvePhaseI(run.timer, Timer::Type::LP) && phaseI.feasible(lp))
            run.state = leavePhaseI(run.timer);
    }
    else if (!solveLp(&run.timer, Timer::Type::LP, columnsOnly))
        run.state = enterPhaseI(run.timer, true);
    offerLpSolution(run);
}

void Master::printIteration(Timer& timer, LpChanges const& changes)
{
    printStatus(timer, changes.newCols.size(), changes.removedCols.size(), changes.addedRows.size(),
                changes.removedRows.size());
}

void Master::closeIteration(Timer& timer, LpChanges const& changes)
{
    printIteration(timer, changes);
    ++iteration;
}

Master::Outcome Master::finalVerdict(SolveRun const& run)
{
    if (run.timeLimit)
        logger.critical("Master: {}", deadline.cutText());
    if (settings.Master_PrintTimingDetails)
        logger.info("Totals: {}", run.timer.getTotalStr());

    if (run.state == LpState::Unbounded)
        return declareUnbounded();
    if (phaseI.active())
    {
        changeToPhaseII();
        return run.timeLimit ? Outcome::TimeLimitReached : Outcome::Infeasible;
    }
    // An LP stopped before pricing converged gives no valid lower bound, and every solution it
    // had was already offered after its solve.
    return run.timeLimit ? Outcome::TimeLimitReached : Outcome::Converged;
}

Master::Outcome Master::declareUnbounded()
{
    // An unbounded relaxation makes the model unbounded once the model has an integral
    // solution; until one is known, an integer variable without an integral value (bounds
    // [0.5, 0.5], say) may leave the model without any.
    if (!solutions.empty() || hasIntegralPoint())
        logger.critical("Master: the model is unbounded (the master LP is unbounded with every lazy row in it)");
    else
        logger.critical("Master: the LP relaxation is unbounded (with every lazy row in it): the model is "
                        "unbounded or has no integral solution");
    // No solution of an unbounded model is optimal, including any stored before the LP
    // turned out unbounded.
    solutions.markUnbounded();
    return Outcome::Unbounded;
}
}  // namespace zerbin
