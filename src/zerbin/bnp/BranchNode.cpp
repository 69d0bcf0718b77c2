#include "bnp/BranchNode.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/SolutionContainer.hpp"
#include "lp/LpInterface.hpp"

#include <mutex>
#include <stdexcept>

namespace zerbin
{
unsigned BranchNode::nodeCount_ = 1;

BranchNode::BranchNode(Logger& logger, Settings& settings, std::chrono::system_clock::time_point start,
                       concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
                       SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
                       Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
                       std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                       DataMapper& dataMapper)
    : logger(logger), settings(settings), pool(pool2), lp(lp), globalUpperBound(globalUpperBound),
      globalLowerBound(globalLowerBound), dataMapper(dataMapper), solutions(solutions),
      master(logger, settings, start, pool1, pool2, lp, solutions, globalUpperBound, globalLowerBound, domains,
             graphModels, graphData, dataMapper, *this),
      brancher(logger, settings, pool2, globalUpperBound, domains, graphModels, graphData, dataMapper),
      primalHeuristic(logger, settings, start, pool2, lp, globalUpperBound, graphModels, dataMapper, &master,
                      &brancher, this),
      localLowerBound(globalLowerBound.get())
{
    nodeCount_ = 1;
}

BranchNode::BranchNode(BranchNode& parent, BranchDecision const& decision)
    : logger(parent.logger), settings(parent.settings), pool(parent.pool), lp(parent.lp),
      globalUpperBound(parent.globalUpperBound), globalLowerBound(parent.globalLowerBound),
      dataMapper(parent.dataMapper), solutions(parent.solutions), master(parent.master, *this),
      brancher(parent.brancher), primalHeuristic(parent.primalHeuristic),
      localLowerBound(parent.getLocalLowerBound()), decision(decision), parent(&parent), depth(parent.depth + 1),
      id(nodeCount_++)
{
    parent.addChild(*this);
}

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
        // The LP's flows are all integral although some path columns are not: an integral
        // combination of the same paths has the same flows, hence the same cost and row
        // activities, so it is an optimal solution of this node and the node needs no children.
        std::optional<Solution> solution = brancher.findIntegralSolution(lp);
        if (!solution)
            throw std::logic_error("No strong branch candidate: path columns are fractional while every flow is "
                                   "integral, and no integral combination of the paths was found");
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

double BranchNode::getLocalLowerBound() const
{
    return localLowerBound.get();
}

void BranchNode::setLocalLowerBound(double x)
{
    if (x - localLowerBound.get() <= 1e-6)
        return;
    localLowerBound.update(x);
    if (parent != nullptr)
        parent->updateLocalLowerBound(id, x);
    else
        globalLowerBound.update(x);
}

void BranchNode::updateLocalLowerBound(unsigned childId, double x)
{
    BranchNode* n = this;
    while (true)
    {
        n->childrenBounds[childId] = x;
        double m = std::numeric_limits<double>::infinity();
        for (auto const& [child, bound] : n->childrenBounds)
            m = std::min(m, bound);
        if (m - n->localLowerBound.get() <= 1e-6)
            return;
        n->localLowerBound.update(m);
        if (n->parent == nullptr)
        {
            n->globalLowerBound.update(m);
            return;
        }
        childId = n->id;
        x = m;
        n = n->parent;
    }
}

BranchNode::BranchNodeStatus BranchNode::getStatus() const
{
    std::shared_lock<std::shared_mutex> lock(statusMutex);
    return status;
}

void BranchNode::setStatus(BranchNodeStatus newStatus)
{
    {
        std::unique_lock<std::shared_mutex> lock(statusMutex);
        status = newStatus;
    }
    if (newStatus == BranchNodeStatus::Done && parent != nullptr)
        parent->updateStatus(id, BranchNodeStatus::Done);
}

void BranchNode::updateStatus()
{
    double const lower = localLowerBound.get();
    double const upper = globalUpperBound.get();
    if (upper - lower - settings.MIPGapAbs <= 1e-6 || relativeGap(upper, lower) - settings.MIPGap <= 1e-6)
        setStatus(BranchNodeStatus::Done);
}

void BranchNode::updateStatus(unsigned childId, BranchNodeStatus childStatus)
{
    if (childStatus == BranchNodeStatus::Done)
        openChildren.erase(childId);
    if (openChildren.empty())
        setStatus(BranchNodeStatus::Done);
}

void BranchNode::addChild(BranchNode const& child)
{
    childrenBounds[child.id] = child.getLocalLowerBound();
    openChildren.insert(child.id);
}
}  // namespace zerbin
