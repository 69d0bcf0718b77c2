#pragma once

#include "bnp/Bound.hpp"
#include "bnp/BranchDecision.hpp"
#include "bnp/LpBuilder.hpp"
#include "concurrency/ThreadPool.hpp"
#include "model/Deadline.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class BranchNode;
class Brancher;
class DataMapper;
class Master;

/// The diving heuristic of the root: fixes one rounded-up fractional quantity per step, re-runs
/// the root's column generation (which stores the integral solutions it meets), and stops when the
/// LP can no longer beat the upper bound, turns infeasible or unbounded, reaches the time limit or the step
/// limit. Afterwards the LP carries the root's rows and bounds again and is re-solved. It holds only
/// what the nodes of a tree share; the node that dives hands it its own master and brancher.
class PrimalHeuristic
{
public:
    enum class Status : int
    {
        GapClosed = 0,
        TimeLimitReached = 1,
        Infeasible = 2,
        IterationLimitReached = 3,
        Unbounded = 4
    };

    /// `start` is the solve's start, the origin of the printed times; the dive ends at the
    /// deadline of the LP.
    PrimalHeuristic(Logger& logger, Settings& settings, Timer::time_point start,
                    concurrency::ThreadPool& pool, lp::LpInterface& lp, Bound<std::less<void> >& globalUpperBound,
                    std::vector<model::GraphModel>& graphModels, DataMapper& dataMapper);

    /// Dives once from node, with its master and brancher, and restores the LP; the status says why
    /// the dive ended.
    Status solve(Master& master, Brancher& brancher, BranchNode const& node);
    /// The step's line; `bound` stands in for the LP's objective where the step's LP has none (a
    /// step cut by the deadline).
    void printStatus(BranchNode const& node, unsigned step, bool force,
                     std::optional<double> bound = std::nullopt) const;
    void printStatusReason(Status status) const;

private:
    // What a dive changed: the branching rows it put into the LP, and per changed column (by
    // column-pool index, since column generation may remove path columns and shift LP indices)
    // the bounds it had before.
    struct DiveChanges
    {
        struct Restore
        {
            unsigned columnIndex;
            double lower;
            double upper;
        };
        std::vector<unsigned> rows;
        std::vector<Restore> restore;
    };

    // The dive's steps, each recorded in changes: why they ended.
    Status dive(Master& master, Brancher& brancher, BranchNode const& node, DiveChanges& changes);
    // Puts a dive step's decision into the LP (its branching row is already in the row pool).
    void applyDecision(BranchDecision const& decision, DiveChanges& changes);
    // Gives the LP the root's rows and bounds again and solves it; the status the dive ends with.
    Status undo(Master& master, DiveChanges const& changes, Status status);

    Logger& logger;
    Settings& settings;
    Timer::time_point start;
    Deadline const& deadline;
    concurrency::ThreadPool& pool;
    lp::LpInterface& lp;
    Bound<std::less<void> >& globalUpperBound;
    std::vector<model::GraphModel>& graphModels;
    DataMapper& dataMapper;
    LpBuilder lpBuilder;
};
}  // namespace zerbin
