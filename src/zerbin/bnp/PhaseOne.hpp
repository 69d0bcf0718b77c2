#pragma once

#include "lp/LpInterface.hpp"

#include <functional>
#include <vector>

namespace zerbin
{
class DataMapper;

/// Phase I of a node's column generation (Lübbecke & Desrosiers, "Selected topics in column
/// generation", 2005): while the master LP is infeasible, artificial columns behind the real ones
/// carry each row's violation, every real column costs 0 in the LP, and the LP's objective is the
/// weighed violation that pricing works to remove. Holds the artificial columns' range in the LP,
/// their cost, and whether phase I is on; the Master's loop changes the LP's phase through it.
class PhaseOne
{
public:
    /// Solves the LP once, as the Master times and records its solves; true when optimal.
    using Solve = std::function<bool()>;

    /// Whether the LP is in phase I.
    [[nodiscard]] bool active() const noexcept { return active_; }
    /// Whether the LP column is one of phase I's artificial columns (never outside phase I).
    [[nodiscard]] bool isArtificial(int lpColumn) const noexcept
    {
        return active_ && artificialFirst_ <= lpColumn && lpColumn <= artificialLast_;
    }
    /// The LP columns of the artificial columns, both ends included (an empty range when the LP
    /// has no row with a finite side).
    [[nodiscard]] int artificialFirst() const noexcept { return artificialFirst_; }
    [[nodiscard]] int artificialLast() const noexcept { return artificialLast_; }

    /// Turns the LP into its phase-I form: every column costs 0, and behind them one artificial
    /// column of cost 1 per finite side of each row (+1 for a lower side, -1 for an upper one).
    void addArtificials(lp::LpInterface& lp);
    /// Deletes the artificial columns and gives every column its pool record's cost again; the
    /// columns behind them are re-keyed in the data mapper.
    void removeArtificials(lp::LpInterface& lp, DataMapper& dataMapper);
    /// The artificial range follows a deletion of path columns in front of or between them
    /// (columnMask: the new LP index of every old one, as LpBuilder::removeCols returns it).
    void followDeletion(std::vector<int> const& columnMask);

    bool active_ = false;
    int artificialFirst_ = 0;
    int artificialLast_ = 0;
    // The cost of each artificial column; see reweigh.
    double artificialCost_ = 1.0;
    // The LP solver found the LP infeasible right after phase I called it feasible (their judges
    // differ on a violation near the tolerance); phase I is not left again until the LP changes,
    // or the two would pass the node back and forth for ever.
    bool twoRefused_ = false;
    // The LP solver judged the phase-II LP since the LP last grew.
    bool verdictConfirmed_ = false;
    // Phase I's duals were renewed by a solve from scratch since the LP last grew.
    bool dualsRenewed_ = false;

    /// Solves a phase-I LP by solve: true when optimal, false when crossing column bounds make it
    /// infeasible; an unbounded phase-I LP is a failure of the LP and throws.
    bool solve(lp::LpInterface& lp, Solve const& solve);
    /// Phase I converged short of feasibility: when the remaining violation weighs clearly less
    /// than 1, the artificial costs rise until it weighs 1 (true; the LP is to be solved again), so
    /// that pricing resolves the paths that would lower it; false when phase I has converged at
    /// that weight, or at the weight that makes the LP's own feasibility tolerance weigh 1.
    bool reweigh(lp::LpInterface& lp);
    /// Whether the violation left weighs at least as much as phase I's weight (see
    /// Master::confirmPhaseIVerdict).
    [[nodiscard]] bool violationWeighsFull(lp::LpInterface const& lp) const;
    /// Whether the phase-I solution violates no row by more than the LP's feasibility tolerance.
    [[nodiscard]] bool feasible(lp::LpInterface const& lp) const;
};
}  // namespace zerbin
