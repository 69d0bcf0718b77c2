#pragma once

#include "bnp/Bound.hpp"
#include "bnp/BranchDecision.hpp"
#include "bnp/BranchNode.hpp"
#include "bnp/LpBuilder.hpp"
#include "concurrency/ThreadPool.hpp"
#include "model/Deadline.hpp"
#include "model/Timer.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Variable.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class DataMapper;
class SolutionContainer;

/// The best-bound branch-and-price search of one solve, on the caller's thread. Open nodes wait in
/// a heap ordered by local lower bound; processed nodes whose subtree is still open wait in the
/// hospice. One LP is shared by all nodes: moving to a node swaps the branching rows and column
/// bounds below the deepest common ancestor, so the LP always carries exactly the decisions of the
/// root-to-node path of the node being solved.
class TreeManager
{
public:
    /// `start` is the solve's start, the origin of the printed times. Nodes, their LP solves and
    /// every long step in them end at the solve's one deadline, the one its LP was built with.
    TreeManager(Logger& logger, Settings& settings, Timer::time_point start,
                concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
                SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
                Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
                std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                DataMapper& dataMapper);
    ~TreeManager();

    TreeManager(TreeManager const&) = delete;
    TreeManager& operator=(TreeManager const&) = delete;

    /// Runs the search until no open node remains or the time limit is reached.
    void solve();

    /// The node line.
    void printStatus(BranchNode const& node) const;
    /// Moves the LP from the prepared node's path to the node's path.
    void prepareLp(BranchNode const& node, BranchNode const* prepared);
    /// Takes a done prepared node's decisions (and those of its done ancestors) out of the LP;
    /// returns the node the LP now belongs to (null at the root).
    BranchNode const* unprepareLp(BranchNode const& node);
    void calculateBranchNodeChanges(BranchNode const* node, BranchNode const* prepared,
                                    std::vector<unsigned>& rowsToRemove, std::vector<unsigned>& rowsToAdd,
                                    std::vector<LpBuilder::ColIdxBounds>& boundsToRestore,
                                    std::vector<LpBuilder::ColIdxBounds>& boundsToApply) const;
    void handleDecision(BranchDecision const& decision, std::vector<unsigned>& rows,
                        std::vector<LpBuilder::ColIdxBounds>& bounds, bool undo) const;
    /// Releases n and every done ancestor of it from the hospice, up to the first that is not done.
    void cleanupHospice(BranchNode const* node);

private:
    /// The search itself; an LP solve that reaches the deadline in a step that does not end on its
    /// own leaves it by DeadlineReached.
    void searchTree();
    static bool openNodeOrder(std::unique_ptr<BranchNode> const& a, std::unique_ptr<BranchNode> const& b);
    void applyBounds(std::vector<LpBuilder::ColIdxBounds> const& restore,
                     std::vector<LpBuilder::ColIdxBounds> const& apply);

    Logger& logger;
    Settings& settings;
    Timer::time_point start;
    Deadline const& deadline;
    lp::LpInterface& lp;
    SolutionContainer& solutions;
    Bound<std::less<void> >& globalUpperBound;
    Bound<std::greater<void> >& globalLowerBound;
    std::vector<model::GraphModel>& graphModels;
    std::vector<model::GraphData>& graphData;
    DataMapper& dataMapper;
    LpBuilder lpBuilder;
    std::vector<std::unique_ptr<BranchNode> > nodes;
    // Nodes created so far, the root included.
    std::uint64_t created = 1;
    std::map<unsigned, std::unique_ptr<BranchNode> > hospice;
};
}  // namespace zerbin
