#include "bnp/PrimalHeuristic.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/Brancher.hpp"
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Master.hpp"
#include "bnp/Numeric.hpp"
#include "lp/LpInterface.hpp"
#include "model/Timer.hpp"
#include "model/Tolerances.hpp"

#include <exception>

namespace zerbin
{
PrimalHeuristic::PrimalHeuristic(Logger& logger, Settings& settings, Timer::time_point start,
                                 concurrency::ThreadPool& pool, lp::LpInterface& lp,
                                 Bound<std::less<void> >& globalUpperBound,
                                 std::vector<model::GraphModel>& graphModels, DataMapper& dataMapper)
    : logger(logger), settings(settings), start(start), deadline(lp.deadline()), pool(pool), lp(lp),
      globalUpperBound(globalUpperBound), graphModels(graphModels), dataMapper(dataMapper), lpBuilder(dataMapper, lp)
{
}

PrimalHeuristic::Status PrimalHeuristic::solve(Master& master, Brancher& brancher, BranchNode const& node)
{
    if (settings.PrimalHeu_DivePrintFreqency != 0)
        logger.info("Diving ...");
    master.setDiving(true);
    DiveChanges changes;
    Status status = Status::IterationLimitReached;
    try
    {
        status = dive(master, brancher, node, changes);
    }
    catch (lp::UndecidedLp const& failure)
    {
        // A step's LP, the node's LP with values rounded up, that the LP solver cannot decide says
        // nothing of the model (an LP called unbounded along a ray that breaks its rows, say): the
        // dive ends there, and the tree, whose LPs answer for the model, goes on.
        if (settings.PrimalHeu_DivePrintFreqency != 0)
            logger.info("Dive aborting: the LP of a step could not be decided ({})", failure.what());
        return undo(master, changes, Status::IterationLimitReached);
    }
    catch (...)
    {
        // Leave the shared LP as the root had it even when the dive fails.
        try
        {
            undo(master, changes, status);
        }
        catch (...)
        {
        }
        throw;
    }
    status = undo(master, changes, status);
    printStatusReason(status);
    return status;
}

PrimalHeuristic::Status PrimalHeuristic::undo(Master& master, DiveChanges const& changes, Status status)
{
    std::vector<unsigned> rows = changes.rows;
    lpBuilder.removeRows(rows);
    for (auto it = changes.restore.rbegin(); it != changes.restore.rend(); ++it)
    {
        Column const& column = dataMapper.getColumn(it->columnIndex);
        // A path column fixed by the dive may have been retired by column ageing since.
        if (column.inLp)
            lp.setColBounds(dataMapper.colIndexToLpColIndex(it->columnIndex), it->lower, it->upper);
    }
    master.setDiving(false);
    try
    {
        lp.solve();
    }
    catch (DeadlineReached const&)
    {
        // The root's LP is left without a solution: the node stops, as at any other look at
        // the clock, and nothing reads it.
        return Status::TimeLimitReached;
    }
    return status;
}

void PrimalHeuristic::applyDecision(BranchDecision const& decision, DiveChanges& changes)
{
    // A dive step always rounds up: a column decision raises the column's lower bound to its value.
    std::visit(Overloaded{[](std::monostate) {},
                          [&](branching::RowDecision auto const& d) {
                              if (d.rowIndex)
                              {
                                  changes.rows.push_back(*d.rowIndex);
                                  lpBuilder.addRows({*d.rowIndex}, 0);
                              }
                          },
                          [&](branching::VariableDecision const& d) {
                              unsigned const columnIndex = dataMapper.varIdToColIndex(d.variableId);
                              lp.setColBounds(dataMapper.colIndexToLpColIndex(columnIndex), d.value, d.upper);
                              changes.restore.push_back(DiveChanges::Restore{columnIndex, d.lower, d.upper});
                          },
                          [&](branching::PathDecision const& d) {
                              lp.setColBounds(dataMapper.colIndexToLpColIndex(d.columnIndex), d.value, d.upper);
                              changes.restore.push_back(DiveChanges::Restore{d.columnIndex, d.lower, d.upper});
                          }},
               decision);
}

PrimalHeuristic::Status PrimalHeuristic::dive(Master& master, Brancher& brancher, BranchNode const& node,
                                              DiveChanges& changes)
{
    unsigned const maxSteps = settings.PrimalHeu_DiveMaxIterations;
    if (maxSteps == 0)
        printStatus(node, 0, true);
    // The objective of the last step whose LP converged, the node's own at first: a step that the
    // deadline cuts has no objective of its own, and its line shows this bound, which the step's
    // added bounds can only raise.
    double bound = lp.getObjectiveValue();
    for (unsigned step = 0; step < maxSteps; ++step)
    {
        if (deadline.reached())
        {
            // Each step evaluates its candidates on trial copies of the LP before the master checks the
            // time again: none is started past the limit.
            printStatus(node, step, true);
            return Status::TimeLimitReached;
        }
        std::vector<BranchDecision> decisions;
        try
        {
            decisions = brancher.getDiveDecisions(lp, 1);
        }
        catch (DeadlineReached const&)
        {
            // Working out the candidates (where continuous walks may carry flow) met the limit.
            printStatus(node, step, true);
            return Status::TimeLimitReached;
        }
        if (decisions.empty())
        {
            // Integral within the tolerances, unstored, and nothing to round: the tree decides.
            printStatus(node, step, true);
            return Status::IterationLimitReached;
        }
        BranchDecision decision = decisions.front();
        Brancher::addBranchRow(lp, decision, dataMapper, graphModels);
        applyDecision(decision, changes);

        Master::Outcome const result = master.solve();
        if (result != Master::Outcome::Converged)
        {
            printStatus(node, step, true,
                        result == Master::Outcome::TimeLimitReached ? std::optional<double>(bound) : std::nullopt);
            return result == Master::Outcome::Infeasible         ? Status::Infeasible
                   : result == Master::Outcome::TimeLimitReached ? Status::TimeLimitReached
                                                                 : Status::Unbounded;
        }
        double const objective = lp.getObjectiveValue();
        bound = objective;
        double const upper = globalUpperBound.get();
        if (upper - objective <= tolerance::zero || relativeGap(upper, objective) <= tolerance::zero)
        {
            printStatus(node, step, true);
            return Status::GapClosed;
        }
        if (step + 1 == maxSteps)
        {
            printStatus(node, step, true);
            return Status::IterationLimitReached;
        }
        printStatus(node, step, false);
    }
    return Status::IterationLimitReached;
}

void PrimalHeuristic::printStatus(BranchNode const& node, unsigned step, bool force,
                                  std::optional<double> bound) const
{
    unsigned const frequency = settings.PrimalHeu_DivePrintFreqency;
    if (frequency == 0)
        return;
    if (!force && step != 0 && step % frequency != 0)
        return;
    double const upper = globalUpperBound.get();
    double const nodeBound = node.getLocalLowerBound();
    double const objective = bound ? *bound : lp.getObjectiveValue();
    std::chrono::duration<double> const elapsed = Timer::now() - deadline.start();
    logger.info("Dive {:d}({:d}), GUB={:}, GLB={:}, GGap={:}%, LLB={:}, LGap={:}%, #col={:d}, #row={:d}, TotalTime={:}",
                node.getId(), step, numeric::formatDoubleStr(upper), numeric::formatDoubleStr(nodeBound),
                numeric::formatDoubleStr(relativeGap(upper, nodeBound) * 100.0), numeric::formatDoubleStr(objective),
                numeric::formatDoubleStr(relativeGap(upper, objective) * 100.0), lp.getNumCols(), lp.getNumRows(),
                Timer::getDurationStr(elapsed));
}

void PrimalHeuristic::printStatusReason(Status status) const
{
    if (settings.PrimalHeu_DivePrintFreqency == 0)
        return;
    switch (status)
    {
    case Status::GapClosed:
        logger.info("Dive finishing due to gap settings.");
        break;
    case Status::TimeLimitReached:
        // A Ctrl-C ends the dive through the same deadline; the log says which ended it.
        if (deadline.interrupted())
            logger.info("Dive aborting: interrupted.");
        else
            logger.info("Dive aborting due to timelimit.");
        break;
    case Status::Infeasible:
        logger.info("Dive aborting due to infeasibility.");
        break;
    case Status::IterationLimitReached:
        logger.info("Dive aborting due to iteration limit.");
        break;
    case Status::Unbounded:
        logger.info("Dive aborting: the model is unbounded.");
        break;
    }
}
}  // namespace zerbin
