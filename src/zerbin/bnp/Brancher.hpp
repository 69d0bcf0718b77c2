#pragma once

#include "bnp/BranchDecision.hpp"
#include "bnp/Bound.hpp"
#include "bnp/SolutionCheck.hpp"
#include "bnp/Solution.hpp"
#include "concurrency/ThreadPool.hpp"
#include "model/Deadline.hpp"
#include "model/GraphData.hpp"
#include "model/GraphFlow.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Tolerances.hpp"
#include "model/Variable.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class Column;
class DataMapper;
class PathFlows;
class Row;
class TrialLps;

/// Splits a node of the branch-and-price tree: lists the fractional quantities of the node's LP
/// solution (master variables, path columns, subproblem, vertex and edge flows), chooses one by
/// strong branching on trial copies of the node's LP and turns it into two branch decisions; at the
/// root it also picks the dive's fixing. Holds only references to the solve's shared objects, so nodes copy it freely.
class Brancher
{
public:
    using RowSubproblemDecision = branching::RowSubproblemDecision;
    using RowVertexDecision = branching::RowVertexDecision;
    using RowEdgeDecision = branching::RowEdgeDecision;
    using VariableDecision = branching::VariableDecision;
    using PathDecision = branching::PathDecision;
    using Candidate = branching::Candidate;
    using StrongBranchCandidate = branching::StrongBranchCandidate;
    using DiveCandidate = branching::DiveCandidate;

    /// Strong branching, the dive's candidates and the walk searches end at `deadline` (the solve's,
    /// which outlives the brancher): no candidate is evaluated past it.
    Brancher(Logger& logger, Settings& settings, Deadline const& deadline,
             concurrency::ThreadPool& pool, Bound<std::less<void> >& globalUpperBound,
             std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
             std::vector<model::GraphData>& graphData, DataMapper& dataMapper);

    [[nodiscard]] model::Variable::Domain getMasterVariableDomain(model::VariableId id) const;
    [[nodiscard]] model::GraphModel const& getGraphModel(model::GraphModelId id) const;

    // Decisions.
    [[nodiscard]] BranchDecision createGraphChild(model::GraphModelId graphModelId, std::size_t targetIndex,
                                                  double value, bool atMost, double scale = 1.0) const;
    [[nodiscard]] BranchDecision createVertexChild(model::GraphId graphId, model::VertexId vertexId, double value,
                                                   bool atMost, double scale = 1.0,
                                                   bool integralPathsOnly = false) const;
    [[nodiscard]] BranchDecision createEdgeChild(model::GraphId graphId, model::EdgeId edgeId, double value,
                                                 bool atMost, double scale = 1.0, bool integralPathsOnly = false) const;
    [[nodiscard]] BranchDecision createMasterChild(lp::LpInterface& lp, model::VariableId variableId, double value,
                                                   bool atMost) const;
    [[nodiscard]] BranchDecision createPathChild(lp::LpInterface& lp, unsigned columnIndex, double value,
                                                 bool atMost) const;

    /// (lower, upper) of a branching row or column: (-infinity, value) at most, (value, infinity) at least.
    static std::pair<double, double> getBranchBounds(bool atMost, double value, double infinity);

    /// Creates the branching row of a row decision in the row pool and records its index in the
    /// decision; the root's empty decision and column decisions add nothing.
    static void addBranchRow(lp::LpInterface& lp, BranchDecision& decision, DataMapper& dataMapper,
                             std::vector<model::GraphModel> const& graphModels);
    static void addBranchRow(lp::LpInterface& lp, RowSubproblemDecision& decision, DataMapper& dataMapper,
                             std::vector<model::GraphModel> const& graphModels);
    static void addBranchRow(lp::LpInterface& lp, RowVertexDecision& decision, DataMapper& dataMapper);
    static void addBranchRow(lp::LpInterface& lp, RowEdgeDecision& decision, DataMapper& dataMapper);

    /// The branching row of a flow candidate (subproblem target, vertex or edge) with these bounds,
    /// written `candidate.scale` times over; its path coefficients are LpBuilder::pathCoefficient's.
    [[nodiscard]] Row candidateRow(Candidate const& candidate, double lower, double upper) const;
    /// Coefficient of a path column in a subproblem, vertex or edge branching row (scale 1).
    [[nodiscard]] double getPathCoefficient(Candidate const& candidate, Column const& column) const;
    [[nodiscard]] double getPathCoefficient(model::GraphModelId graphModelId, std::size_t targetIndex,
                                            Column const& column) const;
    [[nodiscard]] double getPathCoefficient(model::GraphId graphId, model::VertexId vertexId,
                                            Column const& column) const;
    [[nodiscard]] double getPathCoefficient(model::GraphId graphId, model::EdgeId edgeId, Column const& column) const;

    /// Appends the candidate's branching row over the LP's current columns (indices ascending).
    void createLpRow(lp::LpInterface& lp, Candidate const& candidate, int& nnz, std::vector<int>& indices,
                     std::vector<double>& values) const;

    // Candidates.
    /// The fractional quantities of the LP solution, cut to the maxCandidates most fractional ones.
    /// A quantity is fractional when it lies more than `integrality` from the nearest integer.
    [[nodiscard]] CandidateList getFractionalVariables(lp::LpInterface& lp, std::size_t maxCandidates,
                                                       bool withPaths,
                                                       double integrality = tolerance::integrality) const;
    /// Number of fractional integer-constrained columns of the LP's solution.
    [[nodiscard]] std::uint64_t getNumFractional(lp::LpInterface const& lp) const;
    /// True when LP column lpColumn need not be integral.
    [[nodiscard]] bool isFeasibleLpCol(int lpColumn) const;

    /// Where no candidate is left to branch on: every one would keep the node's LP solution in one of
    /// its children (StrongBranchCandidate::cutsOff), the values not exactly integral included, and
    /// each repeats a decision of the node's own path. The LP holds each branch's bound within its
    /// tolerance; a tree that took such a branch would meet the same point below it again.
    class UncutPoint : public std::runtime_error
    {
    public:
        UncutPoint();
    };

    // Strong branching.
    /// Two decisions (at most the rounded-down value, then at least the rounded-up value) on the
    /// candidate chosen by chooseCandidate. Returns no decision when no aggregated quantity is
    /// fractional (some path columns may be): the caller then settles the node with
    /// `findIntegralSolution` instead of branching. With a smaller `integrality`, the quantities
    /// that are integral within the integrality tolerance but not exactly are candidates too: the
    /// node's caller branches on them when no integral solution is found for another reason than a
    /// broken row (a row that rounding breaks is branched on by getRoundingDecisions). `inForce`:
    /// the decisions of the node's path, root to node.
    std::vector<BranchDecision> getBranchDecisions(lp::LpInterface& lp, double integrality = tolerance::integrality,
                                                   std::vector<BranchDecision> const& inForce = {});
    /// The candidate a node is split on: the best (findBestCandidate's order) of those whose branch
    /// cuts the node's LP solution off in both children, looked for among the values not exactly
    /// integral too where none of the list does; else the best whose branch repeats no decision in
    /// force (a child priced may still leave the point). UncutPoint where none is left.
    StrongBranchCandidate chooseCandidate(lp::LpInterface& lp, CandidateList const& candidates,
                                          std::vector<BranchDecision> const& inForce);
    /// The best of the candidates: the highest product-rule score, then the fewest fractional values,
    /// then the first in the list; one that cuts the node's LP solution off comes before every one
    /// that does not.
    StrongBranchCandidate findBestCandidate(lp::LpInterface& lp, CandidateList const& candidates);
    /// Both sides of every candidate, scored, in the order of the list: one pool task per candidate,
    /// each on a trial copy of `lp` of its own (TrialLps), which it leaves as the node's LP.
    std::vector<StrongBranchCandidate> evaluateStrongBranchCandidates(lp::LpInterface& lp,
                                                                      CandidateList const& candidates);
    /// `value`, when given, receives the column's value where the side's LP is solved to optimality.
    std::pair<std::uint64_t, double> strongBranchColumnBoundCandidate(lp::LpInterface& lp, int lpColumn,
                                                                      double lower, double upper,
                                                                      double* value = nullptr) const;
    /// `activity`, when given, receives the row's activity where the side's LP is solved to optimality.
    std::pair<std::uint64_t, double> strongBranchRowCandidate(lp::LpInterface& lp, int nnz, int const* indices,
                                                              double const* values, double lower,
                                                              double upper, double* activity = nullptr) const;
    /// Whether a side's LP solution cut the node's one off: the candidate's quantity, at `from` in
    /// the node's solution and bounded by the side at `to`, reached at least the middle between the
    /// two. A quantity left nearer `from` is the node's point kept within the LP's tolerance.
    static bool cutsOff(double from, double to, double reached);
    static double productRule(double parentObjective, double down, double up);
    std::vector<BranchDecision> createChildren(lp::LpInterface& lp, StrongBranchCandidate const& best) const;
    BranchDecision createChild(lp::LpInterface& lp, DiveCandidate const& candidate) const;
    /// `knownUp`: up sides already evaluated on this very LP (takeRootDiveSides).
    void strongBranchTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp, TrialLps& trials,
                          std::vector<DiveCandidate> const& knownUp, double parentObjective,
                          std::vector<StrongBranchCandidate>& results) const;

    // Diving.
    /// Up to `count` rounding-up decisions for the dive; none when nothing is left to round.
    std::vector<BranchDecision> getDiveDecisions(lp::LpInterface& lp, std::size_t count);
    std::vector<DiveCandidate> findDiveCandidates(lp::LpInterface& lp, CandidateList const& candidates,
                                                  std::size_t count);
    /// The rounded-up side of every candidate, in the order of the list: one pool task per
    /// candidate, each on a trial copy of `lp` of its own (TrialLps).
    std::vector<DiveCandidate> evaluateDiveCandidates(lp::LpInterface& lp, CandidateList const& candidates);
    /// `objective`: the node's LP objective.
    void diveTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp, TrialLps& trials,
                  double objective, std::vector<DiveCandidate>& results) const;

    /// For an LP solution whose path columns are fractional while every aggregated quantity is
    /// integral: an integral combination of path columns of the pool with the same subproblem,
    /// vertex and edge flows (hence the same cost and the same row activities), with the LP's
    /// master-variable values. When no combination of the pool's paths is found, each graph model's
    /// integral flow (of all its targets together, where subproblems were merged) is split into walks
    /// from its source to its targets (cycles spliced into a walk through one of their vertices); if
    /// its pricer accepts every walk under the resource rules, the walks become
    /// new path columns of the pool and the LP and form the solution. Empty when neither works, or
    /// when the solution settled from these values fails the SolutionCheck; `whyNot` and `failed`,
    /// when given, then receive the reason (`failed` only for a failed check).
    [[nodiscard]] std::optional<Solution> findIntegralSolution(
        lp::LpInterface& lp, std::string* whyNot = nullptr,
        std::optional<SolutionCheck::Failure>* failed = nullptr) const;
    /// Whether settling the LP solution moves an integer-constrained value (one of its integer
    /// columns has a value that is no integer).
    [[nodiscard]] bool roundsIntegerValues(lp::LpInterface const& lp) const;

    /// Where the LP solution is integral within the integrality tolerance but its integral values
    /// break pool row `rowIndex`: two decisions on the integer-constrained value of that row whose
    /// rounding moves it (a master variable, or a subproblem, vertex or edge flow whose branching
    /// row, written over as often as needed, cuts the LP solution off), chosen by strong branching.
    /// Where there is none, the LP cannot tell the solution from its rounding: std::runtime_error
    /// naming the row. Among those there are, chooseCandidate decides.
    std::vector<BranchDecision> getRoundingDecisions(lp::LpInterface& lp, unsigned rowIndex,
                                                     std::vector<BranchDecision> const& inForce = {});
    /// The candidates of getRoundingDecisions, each flow candidate with the scale of its row.
    [[nodiscard]] CandidateList getRoundingCandidates(lp::LpInterface& lp, Row const& row) const;
    /// The pool row that the LP solution's integral values break, if any (as SolutionCheck judges).
    [[nodiscard]] std::optional<unsigned> rowBrokenByRounding(lp::LpInterface const& lp) const;

    /// floor and ceil of a value; a value of magnitude 2^52 or more is its own floor and ceil.
    static double floorValue(double x);
    static double ceilValue(double x);
    /// More than `integrality` (by default 1e-4) from the nearest integer (halves away from zero).
    static bool isFractional(double x, double integrality = tolerance::integrality);

private:
    // Parts of getFractionalVariables.
    /// The fractional master variables and (withPaths) path columns; adds the integral graph
    /// models' paths to `flows`.
    [[nodiscard]] CandidateList columnCandidates(lp::LpInterface& lp, bool withPaths, double integrality,
                                                 PathFlows& flows) const;
    /// The vertices of one graph whose departures and the edges whose traversals a continuous graph
    /// model may carry (its vertex and edge flows there are no candidates).
    struct SharedFlows
    {
        std::vector<char> departures;
        std::vector<char> traversals;
        /// A continuous graph model whose ends are unknown may carry flow anywhere on the graph.
        bool everywhere = false;
        [[nodiscard]] bool vertex(model::VertexId v) const
        {
            return everywhere || at(departures, static_cast<std::size_t>(v));
        }
        [[nodiscard]] bool edge(model::EdgeId e) const { return everywhere || at(traversals, static_cast<std::size_t>(e)); }

    private:
        static bool at(std::vector<char> const& marks, std::size_t i) { return i < marks.size() && marks[i] != 0; }
    };
    /// Per graph, where a continuous graph model that may carry flow can carry it: every edge on a
    /// walk from its source to one of its targets (resources aside) and the tails of those edges.
    /// The graphs and graph models do not change during the tree: worked out at the first call and
    /// shared by the copies of this brancher (every node's), not again per branching.
    [[nodiscard]] std::vector<SharedFlows> const& flowsSharedWithContinuous() const;
    struct SharedFlowsOnce
    {
        std::once_flag once;
        std::vector<SharedFlows> flows;
    };
    std::shared_ptr<SharedFlowsOnce> sharedFlows = std::make_shared<SharedFlowsOnce>();

    /// The up sides that the root dive's first step evaluated on the root's LP. The root's strong
    /// branching comes right after the dive, and where the dive priced no column and the root's LP
    /// came back to the same basis, it evaluates the same up sides on the same LP: it takes them
    /// from here, as the same evaluation gave them. Recorded by the first dive step of the solve,
    /// given up by the next strong branching; shared by the copies of this brancher.
    struct RootDiveSides
    {
        bool recorded = false;
        bool consumed = false;
        /// evaluationKey of the LP the sides were evaluated on.
        std::vector<std::uint64_t> key;
        std::vector<DiveCandidate> sides;
    };
    std::shared_ptr<RootDiveSides> rootDiveSides = std::make_shared<RootDiveSides>();
    /// What decides every evaluation on `lp`: its trial state key (LpInterface::trialStateKey) and the
    /// column-pool record of each LP column. Empty where the LP gives no key.
    [[nodiscard]] std::vector<std::uint64_t> evaluationKey(lp::LpInterface const& lp) const;
    /// The root dive's up sides where `lp` is the LP they were evaluated on, once; none otherwise.
    [[nodiscard]] std::vector<DiveCandidate> takeRootDiveSides(lp::LpInterface const& lp);
    [[nodiscard]] std::vector<SharedFlows> markFlowsSharedWithContinuous() const;
    void addGraphFlowCandidates(PathFlows const& flows, double integrality, CandidateList& candidates) const;
    void addSubproblemFlowCandidates(PathFlows const& flows, double integrality, CandidateList& candidates) const;
    /// Cuts the list to the maxCandidates most fractional candidates (path columns first, withPaths).
    static void keepMostFractional(CandidateList& candidates, std::size_t maxCandidates, bool withPaths);

    /// The branching row of a flow candidate over the LP's columns (createLpRow); empty for a
    /// candidate bounded through its column. Built once per candidate, for both of its sides.
    struct LpRow
    {
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
    };
    [[nodiscard]] LpRow candidateLpRow(lp::LpInterface& lp, Candidate const& candidate) const;
    /// One side of a candidate: the fractional count and the objective as strongBranchColumnBoundCandidate
    /// or strongBranchRowCandidate give them, and whether the side cut the node's LP solution off
    /// (cutsOff; an infeasible side does).
    struct Side
    {
        std::uint64_t numFractional = 0;
        double objective = 0.0;
        bool cutsOff = true;
    };
    /// The node's LP solution as a side measures it: the candidate's value there and the objective.
    struct NodePoint
    {
        double value;
        double objective;
    };
    /// One side of a candidate on `trial`, a trial copy at the node's state, which it leaves there:
    /// the candidate's quantity at least `value` (`up`) or at most `value`. The side cuts the node's
    /// point off where it has no optimum, where its objective rose above the node's by more than
    /// tolerance::zero (relative), or where the quantity moved (cutsOff). DeadlineReached from the
    /// trial's solve.
    [[nodiscard]] Side evaluateSide(lp::LpInterface& trial, Candidate const& candidate, LpRow const& row, bool up,
                                    double value, NodePoint const& node) const;
    /// The best of the results in findBestCandidate's order, those that repeat a decision of
    /// `inForce` left out (none where every one does).
    [[nodiscard]] static std::optional<StrongBranchCandidate> bestOf(
        std::vector<StrongBranchCandidate> const& results, std::vector<BranchDecision> const* inForce = nullptr);
    /// Whether one of the candidate's two decisions is one of `inForce`: the same quantity bounded
    /// the same way at the same integer.
    [[nodiscard]] static bool repeatsDecision(StrongBranchCandidate const& candidate,
                                              std::vector<BranchDecision> const& inForce);

    template <class Id> static std::size_t toIndex(Id id) { return static_cast<std::size_t>(id); }

    /// True once the solve's TimeLimit has passed.
    [[nodiscard]] bool pastTimeLimit() const;

    // Settling a node by an integral solution.
    /// Walks that carry the graph model's integral edge flow, per (target index, count) entry of
    /// `targets` that many walks to that target, each accepted by the graph model's pricer.
    [[nodiscard]] std::optional<std::vector<std::vector<std::vector<unsigned> > > > decomposeIntoAcceptedWalks(
        model::GraphModelId graphModelId, std::vector<std::pair<std::uint64_t, long> > const& targets,
        model::GraphFlow const& edgeFlow) const;
    /// Adds to walkColumns walks that carry the integral flow of the graph model's paths, per
    /// (target index, count) entry of `targets` that many walks to that target; why there are
    /// none, or null.
    [[nodiscard]] char const* decomposeIntoWalkColumns(std::size_t graphModel,
                                                       std::vector<std::pair<std::uint64_t, long> > const& targets,
                                                       std::vector<std::pair<Column const*, double> > const& paths,
                                                       std::deque<Column>& walkColumns) const;
    /// Moves the walk columns into the pool and the LP.
    void addWalkColumns(lp::LpInterface& lp, std::deque<Column>& walkColumns) const;


    std::reference_wrapper<Logger> logger;
    std::reference_wrapper<Settings> settings;
    std::reference_wrapper<Deadline const> deadline;
    std::reference_wrapper<concurrency::ThreadPool> pool;
    std::reference_wrapper<Bound<std::less<void> > > globalUpperBound;
    std::reference_wrapper<std::vector<model::Variable::Domain> > domains;
    std::reference_wrapper<std::vector<model::GraphModel> > graphModels;
    std::reference_wrapper<std::vector<model::GraphData> > graphData;
    std::reference_wrapper<DataMapper> dataMapper;
};
}  // namespace zerbin
