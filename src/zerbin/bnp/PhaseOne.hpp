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
/// weighed violation that pricing works to remove. Owns the artificial columns' range in the LP,
/// their cost and phase I's stage; the Master's loop enters and leaves phase I through it, and asks
/// it which rescue comes next when pricing converges short of feasibility.
class PhaseOne
{
public:
    /// How far apart (largest over smallest magnitude) one row's coefficients must lie before a
    /// dual error below the LP solver's tolerance can hide a column, so that renewing the duals
    /// may find it.
    static constexpr double renewDualsSpread = 1e3;

    /// Where phase I stands. The stages after Pricing hold until the LP grows, in this order.
    enum class Stage
    {
        /// Phase II: the LP has no artificial column.
        Off,
        /// Phase I; pricing works on the violation.
        Pricing,
        /// Converged short of feasibility, the LP was solved again from scratch by the dual simplex
        /// for the duals that pricing reads.
        DualsRenewed,
        /// Converged short of feasibility with renewed duals, the LP solver judged the phase-II LP.
        VerdictAsked
    };
    /// What phase I tries once pricing has converged short of feasibility, in the order nextRescue
    /// gives them.
    enum class Rescue
    {
        /// The artificial costs rose (see nextRescue): solve the LP again and price on.
        Reweighed,
        /// Solve the LP from scratch by the dual simplex (renewDuals) and price on.
        RenewDuals,
        /// Let the LP solver judge the phase-II LP itself.
        AskLpSolver,
        /// Nothing is left to try: the node's LP is infeasible.
        None
    };
    /// Solves the LP once, as the Master times and records its solves; true when optimal.
    using Solve = std::function<bool()>;

    [[nodiscard]] Stage stage() const noexcept { return stage_; }
    /// Whether the LP is in phase I.
    [[nodiscard]] bool active() const noexcept { return stage_ != Stage::Off; }
    /// Whether the LP column is one of phase I's artificial columns (never outside phase I).
    [[nodiscard]] bool isArtificial(int lpColumn) const noexcept
    {
        return active() && artificialFirst_ <= lpColumn && lpColumn <= artificialLast_;
    }
    /// The LP columns of the artificial columns, both ends included (an empty range when the LP
    /// has no row with a finite side).
    [[nodiscard]] int artificialFirst() const noexcept { return artificialFirst_; }
    [[nodiscard]] int artificialLast() const noexcept { return artificialLast_; }

    /// Turns the LP into its phase-I form: every column costs 0, and behind them one artificial
    /// column of cost 1 per finite side of each row (+1 for a lower side, -1 for an upper one).
    /// Phase I then stands at Pricing.
    void enter(lp::LpInterface& lp);
    /// Deletes the artificial columns and gives every column its pool record's cost again; the
    /// columns behind them are re-keyed in the data mapper. The stage is Off.
    void leave(lp::LpInterface& lp, DataMapper& dataMapper);
    /// Back in phase I because the LP solver refused the phase-II LP that phase I had found
    /// feasible at stage `before`: the rescues already tried stay tried, and phase I is not left
    /// again but by asking the LP solver until the LP grows.
    void refused(Stage before);
    /// The LP grew (new columns, a widened bound or new rows): every rescue may be tried again,
    /// and a refused phase I may be left again.
    void lpGrew();
    /// The artificial range follows a deletion of path columns in front of or between them
    /// (columnMask: the new LP index of every old one, as LpBuilder::removeCols returns it).
    void followDeletion(std::vector<int> const& columnMask);

    /// Solves a phase-I LP by solve: true when optimal, false when crossing column bounds make it
    /// infeasible; an unbounded phase-I LP is a failure of the LP and throws.
    bool solve(lp::LpInterface& lp, Solve const& solve);
    /// Whether the phase-I solution violates no row by more than the LP's feasibility tolerance.
    [[nodiscard]] bool feasible(lp::LpInterface const& lp) const;
    /// Whether a solved phase-I LP is to be left for phase II: feasible, and not refused since the
    /// LP last grew.
    [[nodiscard]] bool mayLeave(lp::LpInterface const& lp) const;
    /// Pricing converged on the solved phase-I LP short of feasibility: the rescue to try next.
    /// Reweighing changes the LP's costs itself; the stage records every other rescue handed out.
    /// `spreadRows` says whether some row's coefficients lie more than renewDualsSpread apart: the
    /// only LPs whose duals renewing can correct (see nextRescue).
    Rescue nextRescue(lp::LpInterface& lp, bool spreadRows = true);
    /// Solves the phase-I LP again from scratch by the dual simplex (by phase I's own choice where
    /// that fails); true when optimal.
    bool renewDuals(lp::LpInterface& lp, Solve const& solve);

private:
    /// Whether a column's bounds cross (a branch emptied its domain): then, and only then, a
    /// phase-I LP has no feasible point.
    static bool boundsCross(lp::LpInterface const& lp);
    /// When the remaining violation weighs clearly less than 1, the artificial costs rise until it
    /// weighs 1 (true); false at that weight, or at the weight that makes the LP's own feasibility
    /// tolerance weigh 1.
    bool reweigh(lp::LpInterface& lp);
    /// Whether the violation left, unweighted (the LP's objective divided by the artificial cost:
    /// the sum of the rows' violations), is at least half of phase I's weight
    /// (phaseOneReweighBelow times phaseOneWeight, the same mark below which reweigh raises the
    /// costs). Only such a violation is put to the LP solver for a verdict.
    [[nodiscard]] bool violationWeighsFull(lp::LpInterface const& lp) const;

    Stage stage_ = Stage::Off;
    // The LP solver found the phase-II LP infeasible right after phase I called it feasible (their
    // judges differ on a violation near the tolerance). Apart from the stage: it comes from the LP
    // solver, not from the order of the rescues, and may come at any stage; until the LP grows,
    // phase I is not left but by asking the LP solver, or the two would pass the node back and
    // forth for ever.
    bool refused_ = false;
    // The dual simplex handed a solve of this phase I over to the primal simplex: the later
    // solves of the phase run the primal simplex from the start (see solve).
    bool primalSimplex_ = false;
    int artificialFirst_ = 0;
    int artificialLast_ = 0;
    // The cost of each artificial column; see reweigh.
    double artificialCost_ = 1.0;
};
}  // namespace zerbin
