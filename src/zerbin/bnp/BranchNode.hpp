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
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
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
    /// stored; it settles the node (marked done, no children) when the gap test against the node's
    /// bound passes, and otherwise the node is priced again and branched as usual. A node that
    /// nothing can split any more, not even with its LP solved strictly, is settled where the best
    /// solution lies within settledCostTolerance of its bound (the LP cannot decide it closer), and
    /// ends the solve with a RuntimeError otherwise.
    std::vector<std::unique_ptr<BranchNode> > createChildren();

    /// How far above a node's bound a solution may cost where the LP cannot tell the node's point
    /// from an integral one: an integer value that the LP holds within its tolerance of its
    /// integer moves the cost by up to this much when rounded, and no branch cuts it off;
    /// tolerance::zero * max(1, |cost|).
    [[nodiscard]] static double settledCostTolerance(double cost);

private:
    /// The tree reads a node's decision and records the row of its branching row in it.
    friend class TreeManager;
    /// Tests reach the node's parts through this friend (tests/cpp/bnp/BranchNodeTestAccess.hpp).
    friend struct BranchNodeTestAccess;

    // Applies a Master::solve result to the status; true when column generation converged.
    bool settleMasterResult(Master::Outcome result);

    // The steps of createChildren where no aggregated quantity of the node's LP solution is
    // fractional. Each returns the decisions to branch on (none: the node's LP changed, and its
    // decisions are looked for again), or nothing where the node is settled or stopped.
    struct Settling;
    using Decisions = std::optional<std::vector<BranchDecision> >;
    /// The decisions to branch on, from the brancher's first answer: settled by integral solutions
    /// while that answer is empty.
    Decisions decide(Settling& settling, Decisions decisions);
    /// An integral solution from the LP's values: stored, then the node is settled, priced once
    /// more, or split on what keeps the solution from its bound.
    Decisions settleByIntegralSolution(Settling& settling);
    /// The integral values break a row: a value of that row, or the LP solved strictly.
    Decisions splitOnBrokenRow(Settling& settling, unsigned rowIndex);
    /// No integral combination of the paths reproduces the LP's flows: what is not exactly integral.
    Decisions splitOnInexactValues(std::string const& whyNot);
    /// The solution costs more than the node's bound after the node was priced once more.
    Decisions splitOnCostAboveBound(Settling& settling);
    /// Column generation once more on this node's LP, then its branch decisions.
    Decisions solveAgain();
    /// The node's LP solved with the strict feasibility tolerance from now on, once; false where it is.
    bool solveStrictly(Settling& settling);
    /// Whether the best solution lies within settledCostTolerance of the node's bound: the node is
    /// then marked done.
    bool settleWithinCostTolerance();
    /// The decisions of the path from the root to this node, in that order: a branch that repeats
    /// one of them would leave the node's LP as it is.
    [[nodiscard]] std::vector<BranchDecision> decisionsInForce() const;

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
