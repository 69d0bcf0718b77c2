/*
 * Runs a best-first branch-and-bound search over BranchNodes that all share one LP. Open nodes sit
 * in a heap with the lowest local lower bound on top. Each popped node that is not done is solved
 * after the shared LP is moved onto its root-to-node decisions, by a diff against the node the LP
 * last carried. A node still not done after branching is parked in hospice under its id, so that
 * its children's parent pointers stay valid, and is released once it and its ancestors report
 * done. Rows change through lpBuilder and bounds straight on the LP.
 */
#include "bnp/TreeManager.hpp"

#include "bnp/Brancher.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/SolutionContainer.hpp"
#include "lp/LpInterface.hpp"
#include "model/Timer.hpp"

#include <algorithm>
#include <stdexcept>

namespace zerbin
{
TreeManager::TreeManager(Logger& logger, Settings& settings, Timer::time_point start,
                         concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
                         SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
                         Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
                         std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                         DataMapper& dataMapper)
    : logger(logger), settings(settings), start(start), deadline(lp.deadline()), lp(lp), solutions(solutions),
      globalUpperBound(globalUpperBound), globalLowerBound(globalLowerBound), graphModels(graphModels),
      graphData(graphData), dataMapper(dataMapper), lpBuilder(dataMapper, lp)
{
    // The root is the only node that is not counted in created, and it is the first node popped.
    nodes.push_back(std::make_unique<BranchNode>(logger, settings, start, pool1, pool2, lp, solutions,
                                                 globalUpperBound, globalLowerBound, domains, graphModels, graphData,
                                                 dataMapper));
    std::push_heap(nodes.begin(), nodes.end(), openNodeOrder);
}

TreeManager::~TreeManager()
{
    hospice.clear();
    nodes.clear();
}

// Heap comparator for best-first order: with bounds 5 and 7 the node at 5 is popped first, and
// with equal bounds and ids 3 and 9 the node with id 3 is popped first.
bool TreeManager::openNodeOrder(std::unique_ptr<BranchNode> const& a, std::unique_ptr<BranchNode> const& b)
{
    // std heaps keep the greatest element on top, so "a before b" answers whether b is popped first.
    double const boundA = a->getLocalLowerBound();
    double const boundB = b->getLocalLowerBound();
    if (boundB < boundA)
        return true;
    if (boundA < boundB)
        return false;
    return b->getId() < a->getId();
}

void TreeManager::solve()
{
    try
    {
        searchTree();
    }
    catch (DeadlineReached const&)
    {
        // The node being solved is left as it stands, as are those still open.
        logger.critical("TreeManager: {}", deadline.cutText());
    }
}

void TreeManager::searchTree()
{
    using Status = BranchNode::BranchNodeStatus;
    // The node whose root-to-node decisions the shared LP carries; null while it carries none.
    BranchNode const* prepared = nullptr;

    // Moves the LP off the prepared node once it is done, so that no released node is referred to.
    auto const leaveDoneNodes = [&] {
        if (prepared != nullptr && prepared->getStatus() == Status::Done)
        {
            // unprepareLp returns the nearest ancestor that is not done, or the root, and that is
            // the node whose decisions the LP now carries.
            prepared = unprepareLp(*prepared);
            // Only the root can be returned done, and it carries no decision.
            if (prepared != nullptr && prepared->getStatus() == Status::Done)
                prepared = nullptr;
        }
    };

    while (true)
    {
        if (nodes.empty())
            return;
        if (deadline.reached())
        {
            logger.critical("TreeManager: {}", deadline.cutText());
            return;
        }
        std::pop_heap(nodes.begin(), nodes.end(), openNodeOrder);
        std::unique_ptr<BranchNode> node = std::move(nodes.back());
        nodes.pop_back();

        // A node can already be done when it is popped, and is then neither printed, solved nor
        // branched on.
        node->updateStatus();
        if (node->getStatus() != Status::Done)
        {
            printStatus(*node);
            // The root has no decision, so only deeper nodes hand theirs to
            // Brancher::addBranchRow.
            if (node->getDepth() != 0)
                Brancher::addBranchRow(lp, node->decision, dataMapper, graphModels);
            // This must come after the branch row is added and before solve, so the LP holds
            // exactly this node's decisions.
            prepareLp(*node, prepared);
            prepared = node.get();
            node->solve();
            // An unbounded model has no optimum to search for.
            if (solutions.isUnbounded())
                return;
        }

        if (node->getStatus() != Status::Done)
        {
            // Children enter the heap and are ordered by their own local lower bounds.
            std::vector<std::unique_ptr<BranchNode> > children = node->createChildren();
            for (auto& child : children)
            {
                nodes.push_back(std::move(child));
                std::push_heap(nodes.begin(), nodes.end(), openNodeOrder);
                ++created;
            }
            if (node->getStatus() != Status::Done)
            {
                unsigned const id = node->getId();
                // The node is kept alive because its children reach it through getParent, and the
                // walks in calculateBranchNodeChanges and unprepareLp read its decision.
                hospice.emplace(id, std::move(node));
                continue;
            }
        }

        // The node is done: at the pop, by its solve, or settled without children.
        leaveDoneNodes();
        // leaveDoneNodes runs first, because unprepareLp reads the decisions and parents of done
        // ancestors that this walk then erases from hospice.
        cleanupHospice(node->getParent());
        node.reset();
    }
}

void TreeManager::printStatus(BranchNode const& node) const
{
    unsigned const frequency = settings.TreeManager_PrintFreqency;
    if (frequency == 0)
        return;
    // The popped node is not in nodes, so it is added to the count of open nodes.
    std::uint64_t const open = nodes.size() + 1;
    // A frequency of 0 returns early above, so no status line is printed at all.
    if ((created - open) % frequency != 0)
        return;
    double const upper = globalUpperBound.get();
    double const lower = globalLowerBound.get();
    double const local = node.getLocalLowerBound();
    std::chrono::duration<double> const elapsed = Timer::now() - start;
    logger.info("Node {:d}({:d}), Tree={:d}/{:d}, GUB={:}, GLB={:}, GGap={:}%, LLB={:}, LGap={:}%, #col={:d}, "
                "#row={:d}, TotalTime={:}",
                node.getId(), node.getDepth(), open, created, numeric::formatDoubleStr(upper),
                numeric::formatDoubleStr(lower),
                numeric::formatDoubleStr(relativeGap(upper, lower) * 100.0), numeric::formatDoubleStr(local),
                numeric::formatDoubleStr(relativeGap(upper, local) * 100.0), lp.getNumCols(), lp.getNumRows(),
                Timer::getDurationStr(elapsed));
}

// Row decisions only record the row index, which is later added or removed. Variable decisions
// turn into bounds: with saved bounds [0, 10] and value 3, atMost gives [0, 3], otherwise [3, 10],
// and undo gives back [0, 10].
void TreeManager::handleDecision(BranchDecision const& decision, std::vector<unsigned>& rows,
                                 std::vector<LpBuilder::ColIdxBounds>& bounds, bool undo) const
{
    // The root's decision is never walked, and only the dive makes path decisions.
    std::visit(Overloaded{[&](branching::RowDecision auto const& d) { rows.push_back(d.rowIndex.value()); },
                          [&](branching::VariableDecision const& d) {
                              int const column =
                                  dataMapper.colIndexToLpColIndex(dataMapper.varIdToColIndex(d.variableId));
                              if (undo)
                                  bounds.push_back(LpBuilder::ColIdxBounds{column, d.lower, d.upper});
                              else if (d.atMost)
                                  bounds.push_back(LpBuilder::ColIdxBounds{column, d.lower, d.value});
                              else
                                  bounds.push_back(LpBuilder::ColIdxBounds{column, d.value, d.upper});
                          },
                          [](std::monostate) { throw std::logic_error("Unknown branch decision"); },
                          [](branching::PathDecision const&) { throw std::logic_error("Unknown branch decision"); }},
               decision);
}

// Both nodes must hang from the same root. The decisions on node's side of their common ancestor
// go to the add lists, and those on prepared's side go to the remove and restore lists, each
// collected deepest first.
void TreeManager::calculateBranchNodeChanges(BranchNode const* node, BranchNode const* prepared,
                                             std::vector<unsigned>& rowsToRemove, std::vector<unsigned>& rowsToAdd,
                                             std::vector<LpBuilder::ColIdxBounds>& boundsToRestore,
                                             std::vector<LpBuilder::ColIdxBounds>& boundsToApply) const
{
    BranchNode const* n = node;
    BranchNode const* p = prepared;
    // With no prepared node, every decision from the node up to the root is added, and the root's
    // own decision is excluded.
    if (p == nullptr)
    {
        // The LP carries no decision: the node's whole path enters.
        for (; n != nullptr && n->getParent() != nullptr; n = n->getParent())
            handleDecision(n->decision, rowsToAdd, boundsToApply, false);
        return;
    }
    // These first two loops bring the deeper of the two nodes up to the depth of the other.
    while (p->getDepth() < n->getDepth())
    {
        handleDecision(n->decision, rowsToAdd, boundsToApply, false);
        n = n->getParent();
    }
    while (n->getDepth() < p->getDepth())
    {
        handleDecision(p->decision, rowsToRemove, boundsToRestore, true);
        p = p->getParent();
    }
    // At equal depth both pointers climb in step until they reach the common ancestor, which is
    // the root at the latest.
    while (n != p)
    {
        handleDecision(n->decision, rowsToAdd, boundsToApply, false);
        handleDecision(p->decision, rowsToRemove, boundsToRestore, true);
        n = n->getParent();
        p = p->getParent();
    }
}

void TreeManager::applyBounds(std::vector<LpBuilder::ColIdxBounds> const& restore,
                              std::vector<LpBuilder::ColIdxBounds> const& apply)
{
    // Restore entries come deep end first, so the shallowest decision's saved bounds are set last;
    // apply entries are set root first, so the deepest decision on a column holds.
    for (auto const& entry : restore)
        lp.setColBounds(entry.lpColumn, entry.lower, entry.upper);
    // Restoring comes first, so a column that the old path and the new path both bound ends with
    // the new node's bounds.
    for (auto it = apply.rbegin(); it != apply.rend(); ++it)
        lp.setColBounds(it->lpColumn, it->lower, it->upper);
}

void TreeManager::prepareLp(BranchNode const& node, BranchNode const* prepared)
{
    if (prepared == &node)
        return;
    std::vector<unsigned> rowsToRemove;
    std::vector<unsigned> rowsToAdd;
    std::vector<LpBuilder::ColIdxBounds> boundsToRestore;
    std::vector<LpBuilder::ColIdxBounds> boundsToApply;
    calculateBranchNodeChanges(&node, prepared, rowsToRemove, rowsToAdd, boundsToRestore, boundsToApply);
    // Rows of the old path are removed before the new path's rows are added.
    lpBuilder.removeRows(rowsToRemove);
    lpBuilder.addRows(rowsToAdd, 0);
    applyBounds(boundsToRestore, boundsToApply);
}

BranchNode const* TreeManager::unprepareLp(BranchNode const& node)
{
    // The root carries no decision, so nothing is undone, and null tells the caller that the LP
    // carries no decision.
    if (node.getParent() == nullptr)
        return nullptr;
    std::vector<unsigned> rows;
    std::vector<LpBuilder::ColIdxBounds> bounds;
    handleDecision(node.decision, rows, bounds, true);
    BranchNode const* ancestor = node.getParent();
    // Done ancestors are undone as well, and the walk stops at the first ancestor that is not done
    // or at the root, whose decision is never undone.
    while (ancestor->getParent() != nullptr && ancestor->getStatus() == BranchNode::BranchNodeStatus::Done)
    {
        handleDecision(ancestor->decision, rows, bounds, true);
        ancestor = ancestor->getParent();
    }
    lpBuilder.removeRows(rows);
    applyBounds(bounds, {});
    return ancestor;
}

void TreeManager::cleanupHospice(BranchNode const* node)
{
    // Releases the ancestors that report done, from the given node upward, and stops at the first
    // one that is not done. Erasing an id that is not in hospice changes nothing.
    while (node != nullptr && node->getStatus() == BranchNode::BranchNodeStatus::Done)
    {
        BranchNode const* parent = node->getParent();
        hospice.erase(node->getId());
        node = parent;
    }
}
}  // namespace zerbin
