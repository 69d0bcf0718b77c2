#pragma once

#include "lp/LpInterface.hpp"

#include <functional>
#include <vector>

namespace zerbin
{
class DataMapper;

/// Phase I of a node's column generation (Lübbecke & Desrosiers, "Selected topics in column
/// generation", 2005): while the master LP is infeasible, artificial columns behind the real ones
/// carry each row's violation. It starts as a big-M phase (stage Costed): the real columns keep
/// their costs, each unit of violation costs far more than any column, and pricing works on the
/// real costs, so that the feasible point it reaches is already a cheap one. Where that phase
/// converges short of feasibility, or its LP turns out unbounded, the real costs are dropped: every
/// real column costs 0 and the LP's objective is the weighed violation alone, which pricing works
/// to remove and whose zero proves the node feasible. Owns the artificial columns' range in the LP,
/// their cost and phase I's stage; the Master's loop enters and leaves phase I through it, and asks
/// it which rescue comes next when pricing converges short of feasibility.
class PhaseOne
{
public:
    /// How far apart (largest over smallest magnitude) one row's coefficients must lie before a
    /// dual error below the LP solver's tolerance can hide a column, so that renewing the duals
    /// may find it.
    static constexpr double renewDualsSpread = 1e3;

    /// How much more a unit of violation costs, in the big-M stage, than the costliest column of
    /// the LP (or than 1): well above what a column's cost can buy back, well below where the
    /// costs would vanish in the LP solver's tolerances beside the violation's.
    static constexpr double costedWeightFactor = 1e3;
    /// The largest dual that phase I has pricing read: the weight of a unit of violation in the
    /// big-M stage, and a multiplier of the LP solver's proof of infeasibility (keepProof). Pricing
    /// turns duals into integers of at most 2^53 at 1e6 per unit: beyond 1e9 a pricing call would
    /// have to coarsen its factor, and the costs it prices would blur.
    static constexpr double largestPricedDual = 1e9;
    /// How much the big-M stage raises the weight of violation, once, when pricing converges short
    /// of feasibility there, before it drops the real costs.
    static constexpr double costedWeightRaise = 1e3;

    /// Where phase I stands. The stages after Pricing hold until the LP grows, in this order.
    enum class Stage
    {
        /// Phase II: the LP has no artificial column.
        Off,
        /// Phase I as a big-M phase: the real columns keep their costs beside the weighed
        /// violation, and pricing works on both.
        Costed,
        /// Phase I on the violation alone: every real column costs 0; pricing works on the
        /// violation.
        Pricing,
        /// Converged short of feasibility, the LP was solved again from scratch by the dual simplex
        /// for the duals that pricing reads.
        DualsRenewed,
        /// Converged short of feasibility with renewed duals, the LP solver judged the phase-II LP
        /// (or was asked for a point of it).
        VerdictAsked
    };
    /// What phase I tries once pricing has converged short of feasibility, in the order nextRescue
    /// gives them.
    enum class Rescue
    {
        /// Phase I's costs changed (see nextRescue): the weight of the violation rose, or the
        /// big-M stage gave way to the violation alone. Solve the LP again and price on.
        Reweighed,
        /// Solve the LP from scratch by the dual simplex (renewDuals) and price on.
        RenewDuals,
        /// Let the LP solver judge the phase-II LP itself.
        AskLpSolver,
        /// Where the violation left weighs too little to be put to the LP solver as AskLpSolver
        /// does: let it judge the phase-II LP only where it finds a point that meets every row
        /// within the row's tolerance as the solver itself reads rows.
        AskLpSolverForPoint,
        /// Nothing is left to try: the node's LP is infeasible.
        None
    };
    /// Solves the LP once, as the Master times and records its solves; true when optimal.
    using Solve = std::function<bool()>;

    [[nodiscard]] Stage stage() const noexcept { return stage_; }
    /// Whether the LP is in phase I.
    [[nodiscard]] bool active() const noexcept { return stage_ != Stage::Off; }
    /// Whether the LP's real columns cost 0 (phase I past its big-M stage): pricing then leaves
    /// edge and path costs out, and new columns enter the LP at cost 0.
    [[nodiscard]] bool costsOff() const noexcept { return active() && stage_ != Stage::Costed; }
    /// Whether the LP column is one of phase I's artificial columns (never outside phase I).
    [[nodiscard]] bool isArtificial(int lpColumn) const noexcept
    {
        return active() && artificialFirst_ <= lpColumn && lpColumn <= artificialLast_;
    }
    /// The LP columns of the artificial columns, both ends included (an empty range when the LP
    /// has no row with a finite side).
    [[nodiscard]] int artificialFirst() const noexcept { return artificialFirst_; }
    [[nodiscard]] int artificialLast() const noexcept { return artificialLast_; }

    /// Turns the LP into its phase-I form on the violation alone: every column costs 0, and behind
    /// them one artificial column of cost 1 per finite side of each row (+1 for a lower side, -1
    /// for an upper one). Phase I then stands at Pricing.
    void enter(lp::LpInterface& lp);
    /// Turns the LP into its big-M phase-I form: the columns keep their costs, and behind them the
    /// artificial columns as enter places them, each of cost costedWeightFactor times the larger
    /// of 1 and largestCost (the largest magnitude of a column's cost in the LP). Phase I then
    /// stands at Costed.
    void enterWithCosts(lp::LpInterface& lp, double largestCost);
    /// Deletes the artificial columns and gives every column its pool record's cost again; the
    /// columns behind them are re-keyed in the data mapper. The stage is Off. The big-M stage's
    /// optimum, its artificial columns at 0, is phase II's own: the basis that holds it stays.
    void leave(lp::LpInterface& lp, DataMapper& dataMapper);
    /// Leaves the big-M stage for the violation alone (stage Pricing): every real column costs 0
    /// and every artificial column 1. Nothing outside the big-M stage.
    void dropCosts(lp::LpInterface& lp);
    /// Back in phase I because the LP solver refused the phase-II LP that phase I had found
    /// feasible at stage `before`: the rescues already tried stay tried, and phase I is not left
    /// again but by asking the LP solver until the LP grows. A big-M stage that the new entry
    /// could not take up (enterWithCosts went to the violation alone) is not taken up.
    void refused(Stage before);
    /// The LP solver's proof that the phase-II LP it refused is infeasible (row multipliers in the
    /// sign of duals, LpInterface::infeasibilityProof), to be priced on once in place of phase I's
    /// duals: a column that breaks it is one the LP lacks.
    void keepProof(std::vector<double> multipliers);
    /// Starts a pricing round on an LP of numRows rows: the proof kept by keepProof is handed out
    /// for this round only (true), on the violation alone; a proof already priced on, or of other
    /// rows, is dropped.
    bool priceOnProof(int numRows);
    /// The proof that the current pricing round prices on (priceOnProof), or null: the duals by which
    /// the paths it finds are judged.
    [[nodiscard]] std::vector<double> const* proofInUse() const { return proofInUse_ ? &proof_ : nullptr; }

    /// The LP grew (new columns, a widened bound or new rows): every rescue may be tried again,
    /// and a refused phase I may be left again.
    void lpGrew();
    /// The artificial range follows a deletion of path columns in front of or between them
    /// (columnMask: the new LP index of every old one, as LpBuilder::removeCols returns it).
    void followDeletion(std::vector<int> const& columnMask);

    /// Solves a phase-I LP by solve: true when optimal, false when crossing column bounds make it
    /// infeasible. A big-M LP found unbounded drops its costs (dropCosts) and is solved again; an
    /// unbounded phase-I LP on the violation alone is a failure of the LP and throws.
    bool solve(lp::LpInterface& lp, Solve const& solve);
    /// Whether the phase-I solution violates no row by more than the LP's feasibility tolerance.
    [[nodiscard]] bool feasible(lp::LpInterface const& lp) const;
    /// Whether a solved phase-I LP is to be left for phase II: feasible, and not refused since the
    /// LP last grew.
    [[nodiscard]] bool mayLeave(lp::LpInterface const& lp) const;
    /// Pricing converged on the solved phase-I LP short of feasibility: the rescue to try next.
    /// In the big-M stage, the weight of the violation rises once, then the costs are dropped
    /// (both Reweighed). Reweighing changes the LP's costs itself; the stage records every other
    /// rescue handed out.
    /// `spreadRows` says whether some row's coefficients lie more than renewDualsSpread apart: the
    /// only LPs whose duals renewing can correct (see nextRescue).
    Rescue nextRescue(lp::LpInterface& lp, bool spreadRows = true);
    /// Solves the phase-I LP again from scratch by the dual simplex (by phase I's own choice where
    /// that fails); true when optimal.
    bool renewDuals(lp::LpInterface& lp, Solve const& solve);

private:
    /// Enters phase I at `stage` (Pricing: the real columns' costs set to 0 first), with artificial
    /// columns of cost `artificialCost` behind the LP's columns.
    void begin(lp::LpInterface& lp, Stage stage, double artificialCost);
    /// Adds the artificial columns, each of cost artificialCost_, behind the LP's columns.
    void addArtificialColumns(lp::LpInterface& lp);
    /// Gives every real column (those outside the artificial range) the same cost.
    void setRealCosts(lp::LpInterface& lp, double cost) const;
    /// Gives every artificial column the cost artificialCost_.
    void setArtificialCosts(lp::LpInterface& lp) const;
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
    // The LP solver's proof of infeasibility (keepProof), and whether a pricing round reads it.
    std::vector<double> proof_;
    bool proofInUse_ = false;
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
    // The cost of each artificial column; see enterWithCosts and reweigh.
    double artificialCost_ = 1.0;
    // Whether the big-M stage has raised its weight of the violation (see nextRescue).
    bool costedRaised_ = false;
    // Whether the big-M stage has solved its first LP: the later ones run the primal simplex (see
    // solve).
    bool costedSolved_ = false;
};
}  // namespace zerbin
