#include "bnp/BranchNode.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/SolutionContainer.hpp"
#include "lp/LpInterface.hpp"

#include <mutex>
#include <stdexcept>

namespace zerbin
{
BranchNode::BranchNode(Logger& logger, Settings& settings, std::chrono::system_clock::time_point start,
                       concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
                       SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
                       Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
                       std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                       DataMapper& dataMapper)
    : BranchNodeState<BranchNode>(settings, globalUpperBound, globalLowerBound), logger(logger), pool(pool2), lp(lp),
      dataMapper(dataMapper), solutions(solutions),
      master(logger, settings, start, pool1, pool2, lp, solutions, globalUpperBound, globalLowerBound, domains,
             graphModels, graphData, dataMapper, *this),
      brancher(logger, settings, pool2, globalUpperBound, domains, graphModels, graphData, dataMapper),
      primalHeuristic(logger, settings, start, pool2, lp, globalUpperBound, graphModels, dataMapper, &master,
                      &brancher, this)
{
}

BranchNode::BranchNode(BranchNode& parent, BranchDecision const& decision)
    : BranchNodeState<BranchNode>(parent), logger(parent.logger), pool(parent.pool), lp(parent.lp),
      dataMapper(parent.dataMapper), solutions(parent.solutions), master(parent.master, *this),
      brancher(parent.brancher), primalHeuristic(parent.primalHeuristic), decision(decision)
{
}

BranchNode::~BranchNode() = default;

void BranchNode::solve()
{
    int const result = master.solve();
    if (result == 1)
    {
        setStatus(BranchNodeStatus::Done);
        return;
    }
    if (result == 2)
    {
        setStatus(BranchNodeStatus::Stopped);
        return;
    }
    updateStatus();
    if (getStatus() == BranchNodeStatus::Done)
        return;
    solved = true;
    if (depth != 0)
        return;
    PrimalHeuristic::Status const dive = primalHeuristic.solve();
    updateStatus();
    if (dive == PrimalHeuristic::Status::TimeLimitReached && getStatus() != BranchNodeStatus::Done)
        setStatus(BranchNodeStatus::Stopped);
}

std::vector<std::unique_ptr<BranchNode> > BranchNode::createChildren()
{
    std::vector<std::unique_ptr<BranchNode> > children;
    if (!solved)
        return children;
    std::vector<BranchDecision> const decisions = brancher.getBranchDecisions(lp);
    if (decisions.empty())
    {
        // Nothing aggregated is fractional, although some path columns may be: an integral
        // combination of the same paths has the same flows, hence the same cost and row
        // activities, so it is an optimal solution of this node and the node needs no children.
        std::optional<Solution> solution = brancher.findIntegralSolution(lp);
        if (!solution)
            throw std::logic_error("No strong branch candidate: every flow of the node's LP solution is integral, "
                                   "but no integral combination of its path columns reproduces it");
        double const cost = solution->cost;
        solutions.emplace(std::move(*solution));
        globalUpperBound.update(cost);
        setStatus(BranchNodeStatus::Done);
        return children;
    }
    children.reserve(decisions.size());
    for (auto const& decision : decisions)
        children.push_back(std::make_unique<BranchNode>(*this, decision));
    return children;
}

}  // namespace zerbin
