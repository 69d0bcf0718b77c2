#include "bnp/BranchNode.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "bnp/SolutionContainer.hpp"
#include "lp/LpInterface.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zerbin
{
BranchNode::BranchNode(Logger& logger, Settings& settings, Timer::time_point start,
                       concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
                       SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
                       Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
                       std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                       DataMapper& dataMapper)
    : BranchNodeState<BranchNode>(settings, globalUpperBound, globalLowerBound), logger(logger), pool(pool2), lp(lp),
      dataMapper(dataMapper), solutions(solutions),
      master(logger, settings, start, pool1, pool2, lp, solutions, globalUpperBound, globalLowerBound, domains,
             graphModels, graphData, dataMapper, *this),
      brancher(logger, settings, lp.deadline(), pool2, globalUpperBound, domains, graphModels, graphData, dataMapper),
      primalHeuristic(logger, settings, start, pool2, lp, globalUpperBound, graphModels, dataMapper)
{
}

BranchNode::BranchNode(BranchNode& parent, BranchDecision const& decision)
    : BranchNodeState<BranchNode>(parent), logger(parent.logger), pool(parent.pool), lp(parent.lp),
      dataMapper(parent.dataMapper), solutions(parent.solutions), master(parent.master, *this),
      brancher(parent.brancher), primalHeuristic(parent.primalHeuristic), decision(decision)
{
}

BranchNode::~BranchNode() = default;

bool BranchNode::settleMasterResult(Master::Outcome result)
{
    switch (result)
    {
    case Master::Outcome::Converged:
        return true;
    case Master::Outcome::TimeLimitReached:
        setStatus(BranchNodeStatus::Stopped);
        return false;
    case Master::Outcome::Infeasible:
        // No point of the model lies below this node: its bound is +infinity, so that the bounds
        // its ancestors and the global lower bound take from their children are the bounds of the
        // nodes that still hold points, and a finished search ends with the bound it proved.
        setLocalLowerBound(std::numeric_limits<double>::infinity());
        setStatus(BranchNodeStatus::Done);
        return false;
    default:
        // Unbounded: the solution pool says so and the tree stops.
        setStatus(BranchNodeStatus::Done);
        return false;
    }
}

void BranchNode::solve()
{
    if (!settleMasterResult(master.solve()))
        return;
    updateStatus();
    if (getStatus() == BranchNodeStatus::Done)
        return;
    solved = true;
    if (getDepth() != 0)
        return;
    PrimalHeuristic::Status const dive = primalHeuristic.solve(master, brancher, *this);
    if (solutions.isUnbounded())
    {
        setStatus(BranchNodeStatus::Done);
        return;
    }
    updateStatus();
    if (getStatus() == BranchNodeStatus::Done)
        return;
    if (dive == PrimalHeuristic::Status::TimeLimitReached)
    {
        setStatus(BranchNodeStatus::Stopped);
        return;
    }
    // The dive retired columns and left a restricted master behind: price the root again, so
    // that branching and settling by an integral solution see the root's converged LP.
    if (!settleMasterResult(master.solve()))
        return;
    updateStatus();
}

double BranchNode::settledCostTolerance(double cost)
{
    return tolerance::zero * std::max(1.0, std::abs(cost));
}

/// Where settling a node's LP solution stands between the steps of createChildren.
struct BranchNode::Settling
{
    /// Column generation ran once more after an integral solution was stored.
    bool repriced = false;
    /// The node's LP is solved with the strict feasibility tolerance until createChildren returns.
    bool strictly = false;
};

std::vector<std::unique_ptr<BranchNode> > BranchNode::createChildren()
{
    std::vector<std::unique_ptr<BranchNode> > children;
    if (!solved)
        return children;
    Settling settling;
    // Where this node's LP is solved strictly, the other nodes' are not: the usual tolerance is
    // the one phase I and the verdicts are judged by.
    struct Relaxed
    {
        lp::LpInterface& lp;
        bool const& strictly;
        ~Relaxed()
        {
            if (strictly)
                lp.solveStrictly(false);
        }
    } const relaxed{lp, settling.strictly};
    Decisions decisions;
    try
    {
        decisions = decide(settling, brancher.getBranchDecisions(lp, tolerance::integrality, decisionsInForce()));
    }
    catch (Brancher::UncutPoint const&)
    {
        // No branch cuts the node's point off as the LP holds it: solved with the strict feasibility
        // tolerance, the LP may hold no such point, and where the best solution lies within what the
        // LP can tell of the node's bound, the node is settled.
        if (settleWithinCostTolerance())
            return children;
        if (!solveStrictly(settling))
            throw;
        try
        {
            decisions = decide(settling, solveAgain());
        }
        catch (Brancher::UncutPoint const&)
        {
            if (settleWithinCostTolerance())
                return children;
            throw;
        }
    }
    if (!decisions)
        return children;
    children.reserve(decisions->size());
    for (auto const& decision : *decisions)
        children.push_back(std::make_unique<BranchNode>(*this, decision));
    return children;
}

BranchNode::Decisions BranchNode::decide(Settling& settling, Decisions decisions)
{
    // Nothing aggregated is fractional, although some path columns may be: the node is settled by
    // an integral solution, or split on what keeps one from its bound.
    while (decisions && decisions->empty())
        decisions = settleByIntegralSolution(settling);
    return decisions;
}

BranchNode::Decisions BranchNode::settleByIntegralSolution(Settling& settling)
{
    // An integral combination of the same paths has the same flows, hence the same cost and row
    // activities. It is a solution of the model either way, but it closes the node only when its
    // cost meets the node's bound from converged column generation.
    std::string whyNot;
    std::optional<SolutionCheck::Failure> failed;
    std::optional<Solution> solution = brancher.findIntegralSolution(lp, &whyNot, &failed);
    if (!solution && failed && failed->rowIndex)
        return splitOnBrokenRow(settling, *failed->rowIndex);
    if (!solution)
        return splitOnInexactValues(whyNot);
    // The upper bound is the cost of the solution kept: where an equal one (its values within the
    // tolerance, its cost summed from them in another order) is stored already, that one stands
    // for this one, and the best cost the search closes on is the one the solutions report.
    globalUpperBound.update(solutions.emplace(std::move(*solution)).cost);
    updateStatus();
    if (getStatus() == BranchNodeStatus::Done)
        return std::nullopt;
    if (settling.repriced)
        return splitOnCostAboveBound(settling);
    // The LP was not the node's converged master: price again and branch on that LP.
    settling.repriced = true;
    return solveAgain();
}

BranchNode::Decisions BranchNode::splitOnBrokenRow(Settling& settling, unsigned rowIndex)
{
    // Values within the integrality tolerance of an integer carry a row that their integral values
    // break (a big-M row): branch on a value of that row. Where none of its values can be moved,
    // the LP held a point that breaks the row on a scale of its own: the node is solved again with
    // a tighter tolerance before the LP is given up on.
    if (brancher.getRoundingCandidates(lp, dataMapper.getRow(rowIndex)).empty() && solveStrictly(settling))
        return solveAgain();
    return brancher.getRoundingDecisions(lp, rowIndex, decisionsInForce());
}

BranchNode::Decisions BranchNode::splitOnInexactValues(std::string const& whyNot)
{
    std::vector<BranchDecision> decisions =
        brancher.getBranchDecisions(lp, tolerance::exactIntegrality, decisionsInForce());
    if (!decisions.empty())
        return decisions;
    // No solution comes from this node's point, and none it could hold is cheaper than the best
    // one by more than the LP can tell.
    if (settleWithinCostTolerance())
        return std::nullopt;
    throw std::logic_error("No strong branch candidate: every flow of the node's LP solution that can be "
                           "branched on is integral, but no integral combination of its path columns "
                           "reproduces it: " + whyNot);
}

BranchNode::Decisions BranchNode::splitOnCostAboveBound(Settling& settling)
{
    // Its integer values at their integers cost more than the LP's values within the integrality
    // tolerance of them: branch on what is not exactly integral.
    std::vector<BranchDecision> decisions =
        brancher.getBranchDecisions(lp, tolerance::exactIntegrality, decisionsInForce());
    if (!decisions.empty())
        return decisions;
    // Rounding broke a row (a big-M switch at 5e-10 beside the flow it lets through) and the
    // continuous values followed the rounded integers at a cost: branch on a value of that row,
    // which the rounding candidates may move however close it lies to its integer.
    if (auto const broken = brancher.rowBrokenByRounding(lp);
        broken && !brancher.getRoundingCandidates(lp, dataMapper.getRow(*broken)).empty())
        return brancher.getRoundingDecisions(lp, *broken, decisionsInForce());
    // The LP may hold the value that close to its integer only by its feasibility tolerance (the
    // switch under a branch that bounds it by 0): solved again with a tighter one, the node may
    // settle.
    if (solveStrictly(settling))
    {
        settling.repriced = false;
        return solveAgain();
    }
    // Nothing is left to split: the solution is the node's point as far as the LP can tell.
    if (settleWithinCostTolerance())
        return std::nullopt;
    // What moved the cost lies nearer its integer than a branch can cut off, or, where every
    // integer value is one already, in the values the LP held past their bounds.
    if (!brancher.roundsIntegerValues(lp))
        throw std::runtime_error(
            "The model is numerically beyond what the LP can decide: the node's LP solution is "
            "integral, but read with its values within their bounds it costs more than the node's "
            "bound, also with the LP solved to its tightest feasibility tolerance");
    throw std::runtime_error(
        "The model is numerically beyond what the LP can decide: the node's LP solution is integral "
        "within the LP's tolerances, but with its integer values at their integers it costs more than "
        "the node's bound, and no integer value lies far enough from its integer for a branch to cut "
        "the LP solution off");
}

BranchNode::Decisions BranchNode::solveAgain()
{
    if (!settleMasterResult(master.solve()))
        return std::nullopt;
    updateStatus();
    if (getStatus() == BranchNodeStatus::Done)
        return std::nullopt;
    return brancher.getBranchDecisions(lp, tolerance::integrality, decisionsInForce());
}

std::vector<BranchDecision> BranchNode::decisionsInForce() const
{
    std::vector<BranchDecision> path;
    for (BranchNode const* node = this; node != nullptr; node = node->getParent())
        if (!std::holds_alternative<std::monostate>(node->decision))
            path.push_back(node->decision);
    std::reverse(path.begin(), path.end());
    return path;
}

bool BranchNode::solveStrictly(Settling& settling)
{
    if (settling.strictly || !lp.solveStrictly(true))
        return false;
    settling.strictly = true;
    return true;
}

bool BranchNode::settleWithinCostTolerance()
{
    // MIPGap 0 asks for a cost within tolerance::zero of the bound; where the LP cannot split the
    // node further, the bound and the best solution are as close as the LP can bring them when
    // they lie within what rounding its integer values, each within the LP's tolerance, may move.
    double const best = globalUpperBound.get();
    double const bound = getLocalLowerBound();
    if (!(best <= std::numeric_limits<double>::max()) || !(bound >= -std::numeric_limits<double>::max())
        || best - bound > settledCostTolerance(best))
        return false;
    setStatus(BranchNodeStatus::Done);
    return true;
}

}  // namespace zerbin
