#pragma once

#include "bnp/Bound.hpp"
#include "bnp/BranchDecision.hpp"
#include "bnp/Brancher.hpp"
#include "bnp/BranchNodeState.hpp"
#include "bnp/Master.hpp"
#include "bnp/PrimalHeuristic.hpp"
#include "concurrency/ThreadPool.hpp"
#include "model/Deadline.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"
#include "model/Variable.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class DataMapper;
class SolutionContainer;

/// One node of the branch-and-price tree: the decision that separates it from its parent, its own
/// column-generation loop, brancher and (used at the root only) diving heuristic, its local lower
/// bound and status, and the bookkeeping through which its children's bounds and completion flow
/// up to it and on to the root and the global lower bound. Nodes are owned by the tree and are
/// neither copied nor moved; children point to their parent.
class BranchNode : public BranchNodeState<BranchNode>
{
public:
    /// The root; `start` is the solve's start, and its parts end at the deadline of the LP.
    BranchNode(Logger& logger, Settings& settings, Timer::time_point start,
               concurrency::ThreadPool& pool1, concurrency::ThreadPool& pool2, lp::LpInterface& lp,
               SolutionContainer& solutions, Bound<std::less<void> >& globalUpperBound,
               Bound<std::greater<void> >& globalLowerBound, std::vector<model::Variable::Domain>& domains,
               std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
               DataMapper& dataMapper);
    /// A child of parent, separated from it by decision; registers itself with the parent.
    BranchNode(BranchNode& parent, BranchDecision const& decision);

    BranchNode(BranchNode const&) = delete;
    BranchNode& operator=(BranchNode const&) = delete;
    BranchNode(BranchNode&&) = delete;
    BranchNode& operator=(BranchNode&&) = delete;
    ~BranchNode();

    /// Column generation, then the gap test; at the root also the dive.
    void solve();
    /// Two children of a solved node (none otherwise). When the node's LP solution has fractional
    /// path columns but integral flows everywhere, an integral solution with the same value is
    /// stored; it settles the node (marked done, no children) only when the gap test against the
    /// node's bound passes, and otherwise the node is priced again and branched as usual.
    std::vector<std::unique_ptr<BranchNode> > createChildren();

private:
    /// The tree reads a node's decision and records the row of its branching row in it.
    friend class TreeManager;
    /// Tests reach the node's parts through this friend (tests/cpp/bnp/BranchNodeTestAccess.hpp).
    friend struct BranchNodeTestAccess;

    // Applies a Master::solve result to the status; true when column generation converged.
    bool settleMasterResult(Master::Outcome result);

    Logger& logger;
    concurrency::ThreadPool& pool;
    lp::LpInterface& lp;
    DataMapper& dataMapper;
    SolutionContainer& solutions;
    Master master;
    Brancher brancher;
    PrimalHeuristic primalHeuristic;
    bool solved = false;
    /// The decision that separates the node from its parent; empty at the root.
    BranchDecision decision;
};
}  // namespace zerbin
