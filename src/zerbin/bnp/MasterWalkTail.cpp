// Master: column generation whose every new column is a walk of a Binary subproblem that the pool
// holds already, lengthened by more rounds of one of its closed parts. Such walks approach a limit
// of the LP without reaching it: a walk of k rounds at 1/k weighs in the rows like one round, and
// the LP's value falls by less and less for ever, each longer walk a new column. The limit is the
// LP's value with each round as a column of its own (what a walk adds per round, from 0 without
// bound); where no walk prices below zero on that LP's duals, its value bounds the node's LP from
// below (extra columns only lower an LP), which may close the node or tell that its LP is at that
// limit. In phase I's big-M stage the real costs are dropped instead, as for endless walks.
#include "bnp/BranchNode.hpp"
#include "bnp/Master.hpp"
#include "bnp/MasterDetail.hpp"
#include "lp/ColumnBatch.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zerbin
{
using namespace master_detail;

namespace
{
/// Most rounds by which a new column is looked at as a held walk lengthened (column generation
/// lengthens such walks by a round or two an iteration).
constexpr std::size_t maxRoundsAdded = 8;
}  // namespace

std::vector<Master::WalkRound> Master::roundsAdded(std::vector<unsigned> const& columnIndices)
{
    std::vector<WalkRound> rounds;
    for (unsigned const c : columnIndices)
    {
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || !column.graphModelId || column.edges.size() < 3)
            return {};
        model::GraphModel& graphModel = getGraphModel(*column.graphModelId);
        if (graphModel.domain != model::Variable::Domain::Binary || graphModel.graph == nullptr || !graphModel.pricer)
            return {};
        std::vector<unsigned> const edges = pricingEdges(column);
        bool const lengthened = forEachClosedPart(*graphModel.graph, column.edges, [&](std::size_t i, std::size_t j) {
            std::vector<unsigned> part(edges.begin() + static_cast<std::ptrdiff_t>(i),
                                       edges.begin() + static_cast<std::ptrdiff_t>(j));
            // A run of rounds is tried from its first round only.
            if (i >= part.size()
                && std::equal(part.begin(), part.end(), edges.begin() + static_cast<std::ptrdiff_t>(i - part.size())))
                return false;
            // The walk without r rounds of its closed part [i, j) (repeated from i on): held by the
            // pool, the new column is that walk gone round r times more.
            bool held = false;
            for (std::size_t end = j, count = 1; !held && count <= maxRoundsAdded; end += part.size(), ++count)
            {
                std::vector<unsigned> shorter(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(i));
                shorter.insert(shorter.end(), edges.begin() + static_cast<std::ptrdiff_t>(end), edges.end());
                held = dataMapper.findPathColumn(*column.graphModelId, column.targetIndex.value_or(0), shorter)
                           .has_value();
                if (end + part.size() > edges.size()
                    || !std::equal(part.begin(), part.end(), edges.begin() + static_cast<std::ptrdiff_t>(end)))
                    break;
            }
            if (!held || !graphModel.pricer->repeatsFreely(edges, i, j))
                return false;
            WalkRound round{*column.graphModelId, std::move(part)};
            if (std::find(rounds.begin(), rounds.end(), round) == rounds.end())
                rounds.push_back(std::move(round));
            return true;
        });
        if (!lengthened)
            return {};
    }
    return rounds;
}

bool Master::followWalkTail(SolveRun& run, std::vector<unsigned> const& newCols)
{
    if (!lastSolveOptimal || newCols.empty())
        return false;
    std::vector<WalkRound> rounds = roundsAdded(newCols);
    if (rounds.empty())
    {
        run.tailIterations = 0;
        run.tailRounds.clear();
        return false;
    }
    for (auto& round : rounds)
        if (std::find(run.tailRounds.begin(), run.tailRounds.end(), round) == run.tailRounds.end())
            run.tailRounds.push_back(std::move(round));
    if (++run.tailIterations < walkTailIterations)
        return false;
    run.tailIterations = 0;
    if (phaseI.active() && !phaseI.costsOff())
    {
        // The big-M stage would lengthen the walks for ever on the real costs: the violation alone
        // settles feasibility, as where walks are endless.
        logger.info("Master: phase I only lengthens walks by rounds of a cycle; it "
                    "weighs the violation alone at node {}",
                    node.getId());
        phaseI.dropCosts(lp);
        return false;
    }
    if (diving)
    {
        // A dive step only looks for a point to round; its LP bounds nothing. Lengthening its walks
        // for ever would hold the dive (and the solve) to the TimeLimit: the step takes its LP as it
        // stands, a point of the node's LP in phase II, or short of feasibility in phase I, where
        // the dive ends as at an infeasible step and the tree goes on from the root.
        logger.info("Master: column generation of the dive only lengthens walks by rounds of a cycle; "
                    "the dive takes its LP as it stands{}",
                    phaseI.active() ? ", short of feasibility" : "");
        return true;
    }
    if (phaseI.active())
        return false;
    std::optional<double> const bound = boundWithRounds(run.tailRounds);
    if (!bound)
        return false;
    raiseLowerBound(*bound);
    double const z = lp.getObjectiveValue();
    node.updateStatus();
    bool const closed = node.getStatus() == BranchNode::BranchNodeStatus::Done;
    bool const atLimit = z - *bound <= tolerance::zero * std::max(1.0, std::abs(*bound));
    if (!closed && !atLimit)
        return false;
    logger.info("Master: column generation only lengthens walks by rounds of a cycle; with "
                "the rounds as columns the LP of node {} is bounded below by {}, which {}",
                node.getId(), *bound, closed ? "closes the node" : "its LP has reached");
    return true;
}

std::optional<double> Master::boundWithRounds(std::vector<WalkRound> const& rounds)
{
    std::unique_ptr<lp::LpInterface> const withRounds = lp.clone(lp::LpInterface::StartBasis::Keep);
    int const numRows = withRounds->getNumRows();
    lp::ColumnBatch columns;
    for (WalkRound const& round : rounds)
    {
        model::GraphModel& graphModel = getGraphModel(round.graphModelId);
        GraphInterface const& graph = *graphModel.graph;
        std::vector<model::EdgeId> edges;
        edges.reserve(round.edges.size());
        for (unsigned const e : round.edges)
            edges.push_back(static_cast<model::EdgeId>(e));
        model::PathIncidence const incidence(graph, edges);
        auto const graphId = incidence.graphId();
        if (!graphId)
            return std::nullopt;
        columns.column(graphModel.pricer->calculateOriginalCost(round.edges), 0.0, withRounds->getInfinity());
        for (int lpRow = 0; lpRow < numRows; ++lpRow)
        {
            Row const& row = dataMapper.getRow(dataMapper.lpRowIndexToRowIndex(lpRow));
            if (model::LinearGraphExpr const* terms = row.getGraphExpr(*graphId); terms != nullptr)
                if (double const coefficient = model::rowTermsValue(*terms, incidence); coefficient != 0.0)
                    columns.entry(lpRow, coefficient);
        }
    }
    columns.addTo(*withRounds);
    try
    {
        if (!withRounds->solve())
            return std::nullopt;  // unbounded rounds are endless walks, found elsewhere
    }
    catch (std::runtime_error const&)
    {
        return std::nullopt;
    }
    // No walk may price below zero on the duals of the LP with the rounds: then its value is the
    // least over every walk and round, at most the node's LP.
    if (!noWalkPricesNegative(*withRounds, dualsOf(*withRounds)))
        return std::nullopt;
    return withRounds->getObjectiveValue();
}
}  // namespace zerbin
