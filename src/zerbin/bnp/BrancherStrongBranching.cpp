// Brancher, the evaluations: strong branching on trial copies of the node's LP scored by the product
// rule (Achterberg, Koch & Martin 2005, "Branching rules revisited"), and the dive's up-branch
// candidates at the root.
#include "bnp/Brancher.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/TrialLps.hpp"
#include "concurrency/FanOut.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin
{
// ---------------------------------------------------------------------------------------------
// Strong branching

bool Brancher::pastTimeLimit() const
{
    return deadline.get().reached();
}

std::vector<Brancher::StrongBranchCandidate> Brancher::evaluateStrongBranchCandidates(lp::LpInterface& lp,
                                                                                      CandidateList const& candidates)
{
    double const parentObjective = lp.getObjectiveValue();
    std::vector<DiveCandidate> const knownUp = takeRootDiveSides(lp);
    std::vector<StrongBranchCandidate> results(candidates.size());
    TrialLps trials(lp);
    concurrency::forEachOnPool(pool.get(), candidates.size(), [&](std::size_t i) {
        strongBranchTask(i, candidates, lp, trials, knownUp, parentObjective, results);
    });
    return results;
}

std::vector<Brancher::DiveCandidate> Brancher::takeRootDiveSides(lp::LpInterface const& lp)
{
    RootDiveSides& memo = *rootDiveSides;
    if (!memo.recorded || memo.consumed)
        return {};
    memo.consumed = true;
    std::vector<DiveCandidate> sides;
    if (!memo.key.empty() && evaluationKey(lp) == memo.key)
        sides = std::move(memo.sides);
    memo.key = {};
    memo.sides = {};
    return sides;
}

std::vector<std::uint64_t> Brancher::evaluationKey(lp::LpInterface const& lp) const
{
    std::vector<std::uint64_t> key = lp.trialStateKey();
    if (key.empty())
        return key;
    // The columns' records too: a flow candidate's row and the fractional count are read from them.
    DataMapper const& mapper = dataMapper.get();
    for (int column = 0; column < lp.getNumCols(); ++column)
        key.push_back(mapper.lpColIndexToColIndex(column));
    return key;
}

void Brancher::strongBranchTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp,
                                TrialLps& trials, std::vector<DiveCandidate> const& knownUp,
                                double parentObjective, std::vector<StrongBranchCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const down = floorValue(value);
    double const up = ceilValue(value);
    // Past the deadline the solve is ending: the candidate stays unscored (any is as good for a
    // node that is never solved), so the branching takes no more time than the pool needs to run
    // out; a trial solve that reaches the deadline leaves it unscored too.
    StrongBranchCandidate const unscored{-std::numeric_limits<double>::infinity(), 0, candidate, down, up};
    if (pastTimeLimit())
    {
        results[i] = unscored;
        return;
    }
    try
    {
        if (candidate.type == Candidate::Type::Path)
            throw std::logic_error("Branching on path variables not implemented");
        LpRow const row = candidateLpRow(lp, candidate);
        NodePoint const node{value, parentObjective};
        // Each side on a trial copy at the node's state, from the node's basis: the up side is then
        // exactly the dive's evaluation of the candidate, and a side far from the other starts no
        // farther from its optimum than the node is.
        Side const downSide = trials.evaluate(
            [&](lp::LpInterface& trial) { return evaluateSide(trial, candidate, row, false, down, node); });
        auto const known = std::find_if(knownUp.begin(), knownUp.end(), [&](DiveCandidate const& side) {
            return side.candidate == candidate && side.ceilValue == up;
        });
        Side const upSide = known != knownUp.end()
                                ? Side{known->numFractional, known->objective, known->cutsOff}
                                : trials.evaluate([&](lp::LpInterface& trial) {
                                      return evaluateSide(trial, candidate, row, true, up, node);
                                  });
        results[i] = StrongBranchCandidate{productRule(parentObjective, downSide.objective, upSide.objective),
                                           downSide.numFractional + upSide.numFractional,
                                           candidate,
                                           down,
                                           up,
                                           downSide.cutsOff && upSide.cutsOff};
    }
    catch (DeadlineReached const&)
    {
        results[i] = unscored;
    }
    catch (std::runtime_error const&)
    {
        // HiGHS left an evaluation LP unsolved after its retries (status "unknown" on a side whose
        // rows span 1e9): the candidate is scored by nothing, and the node's own LPs answer for it.
        // The trial copy it ran on was dropped (TrialLps::evaluate).
        results[i] = unscored;
    }
}

Brancher::LpRow Brancher::candidateLpRow(lp::LpInterface& lp, Candidate const& candidate) const
{
    LpRow row;
    createLpRow(lp, candidate, row.nnz, row.indices, row.values);
    return row;
}

Brancher::Side Brancher::evaluateSide(lp::LpInterface& trial, Candidate const& candidate, LpRow const& row, bool up,
                                      double value, NodePoint const& node) const
{
    double const from = node.value;
    DataMapper const& mapper = dataMapper.get();
    // The quantity where the side's LP has it (the node's value where that LP has no optimum).
    double reached = from;
    auto const column = [&](int lpColumn) {
        // The node's bounds: the trial copy starts with them.
        double const lower = trial.getColLower(lpColumn);
        double const upper = trial.getColUpper(lpColumn);
        return up ? strongBranchColumnBoundCandidate(trial, lpColumn, value, upper, &reached)
                  : strongBranchColumnBoundCandidate(trial, lpColumn, lower, value, &reached);
    };
    std::pair<std::uint64_t, double> result{0, 0.0};
    switch (candidate.type)
    {
    case Candidate::Type::Master:
        result = column(mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId)));
        break;
    case Candidate::Type::Path:
        result = column(mapper.colIndexToLpColIndex(*candidate.columnIndex));
        break;
    case Candidate::Type::Vertex:
    case Candidate::Type::Edge:
    case Candidate::Type::Subproblem: {
        double const infinity = trial.getInfinity();
        double const bound = value * candidate.scale;
        double activity = from * candidate.scale;
        result = strongBranchRowCandidate(trial, row.nnz, row.indices.data(), row.values.data(),
                                          up ? bound : -infinity, up ? infinity : bound, &activity);
        reached = activity / candidate.scale;
        break;
    }
    }
    // A side without an optimum holds no point, the node's neither; one whose objective rose holds
    // another point, whatever its quantity.
    bool const solved = result.second <= DBL_MAX;
    bool const rose = result.second - node.objective > tolerance::zero * std::max(1.0, std::abs(node.objective));
    return Side{result.first, result.second, !solved || rose || cutsOff(from, value, reached)};
}

bool Brancher::cutsOff(double from, double to, double reached)
{
    return (reached - 0.5 * (from + to)) * (to - from) >= 0.0;
}

std::pair<std::uint64_t, double> Brancher::strongBranchColumnBoundCandidate(lp::LpInterface& lp, int lpColumn,
                                                                            double lower, double upper,
                                                                            double* value) const
{
    double const savedLower = lp.getColLower(lpColumn);
    double const savedUpper = lp.getColUpper(lpColumn);
    lp.setColBounds(lpColumn, lower, upper);
    bool const optimal = lp.solve();
    double const objective = optimal ? lp.getObjectiveValue() : std::numeric_limits<double>::infinity();
    std::uint64_t const count = getNumFractional(lp);
    if (optimal && value != nullptr)
        *value = lp.getColSol()[static_cast<std::size_t>(lpColumn)];
    lp.setColBounds(lpColumn, savedLower, savedUpper);
    return {count, objective};
}

std::pair<std::uint64_t, double> Brancher::strongBranchRowCandidate(lp::LpInterface& lp, int nnz,
                                                                    int const* indices, double const* values,
                                                                    double lower, double upper,
                                                                    double* activity) const
{
    lp.addRow(lower, upper, nnz, indices, values);
    bool const optimal = lp.solve();
    double objective = std::numeric_limits<double>::infinity();
    std::uint64_t count = 0;
    if (optimal)
    {
        objective = lp.getObjectiveValue();
        count = getNumFractional(lp);
        if (activity != nullptr)
        {
            std::vector<double> const& x = lp.getColSol();
            double sum = 0.0;
            for (int k = 0; k < nnz; ++k)
                sum += values[k] * x[static_cast<std::size_t>(indices[k])];
            *activity = sum;
        }
    }
    std::vector<int> mask(static_cast<std::size_t>(lp.getNumRows()), 0);
    mask.back() = 1;
    lp.deleteRows(mask);
    return {count, objective};
}

double Brancher::productRule(double parentObjective, double down, double up)
{
    if (down > DBL_MAX || up > DBL_MAX)
        return std::numeric_limits<double>::infinity();
    double const d = down - parentObjective;
    double const u = up - parentObjective;
    return std::max(d, u) * std::min(d, u);
}

std::vector<BranchDecision> Brancher::createChildren(lp::LpInterface& lp, StrongBranchCandidate const& best) const
{
    Candidate const& c = best.candidate;
    double const down = best.floorValue;
    double const up = best.ceilValue;
    switch (c.type)
    {
    case Candidate::Type::Master:
        return {createMasterChild(lp, *c.variableId, down, true), createMasterChild(lp, *c.variableId, up, false)};
    case Candidate::Type::Path:
        return {createPathChild(lp, *c.columnIndex, down, true), createPathChild(lp, *c.columnIndex, up, false)};
    case Candidate::Type::Vertex:
        return {createVertexChild(*c.graphId, *c.vertexId, down, true, c.scale, c.integralPathsOnly),
                createVertexChild(*c.graphId, *c.vertexId, up, false, c.scale, c.integralPathsOnly)};
    case Candidate::Type::Edge:
        return {createEdgeChild(*c.graphId, *c.edgeId, down, true, c.scale, c.integralPathsOnly),
                createEdgeChild(*c.graphId, *c.edgeId, up, false, c.scale, c.integralPathsOnly)};
    case Candidate::Type::Subproblem:
        return {createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), down, true, c.scale),
                createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), up, false, c.scale)};
    }
    return {};
}

BranchDecision Brancher::createChild(lp::LpInterface& lp, DiveCandidate const& dive) const
{
    Candidate const& c = dive.candidate;
    double const up = dive.ceilValue;
    switch (c.type)
    {
    case Candidate::Type::Master:
        return createMasterChild(lp, *c.variableId, up, false);
    case Candidate::Type::Path:
        return createPathChild(lp, *c.columnIndex, up, false);
    case Candidate::Type::Vertex:
        return createVertexChild(*c.graphId, *c.vertexId, up, false, c.scale, c.integralPathsOnly);
    case Candidate::Type::Edge:
        return createEdgeChild(*c.graphId, *c.edgeId, up, false, c.scale, c.integralPathsOnly);
    case Candidate::Type::Subproblem:
        return createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), up, false, c.scale);
    }
    return std::monostate{};
}

// ---------------------------------------------------------------------------------------------
// Diving

std::vector<BranchDecision> Brancher::getDiveDecisions(lp::LpInterface& lp, std::size_t count)
{
    std::size_t const maxCandidates = settings.get().Branch_NumStrongBranchCandidates;
    CandidateList candidates = getFractionalVariables(lp, maxCandidates, true);
    // An LP solution that is integral within the integrality tolerance, and was not stored since
    // its integral values break a row: the dive rounds up a value of that row, as the tree would
    // branch on it; with none (or no broken row) the dive has nothing left to round.
    if (candidates.empty())
        if (auto const broken = rowBrokenByRounding(lp))
            candidates = getRoundingCandidates(lp, dataMapper.get().getRow(*broken));
    if (candidates.empty())
        return {};
    std::vector<DiveCandidate> const chosen = findDiveCandidates(lp, candidates, count);
    std::vector<BranchDecision> decisions;
    decisions.reserve(chosen.size());
    for (auto const& dive : chosen)
        decisions.push_back(createChild(lp, dive));
    return decisions;
}

std::vector<Brancher::DiveCandidate> Brancher::findDiveCandidates(lp::LpInterface& lp,
                                                                  CandidateList const& candidates,
                                                                  std::size_t count)
{
    std::vector<DiveCandidate> results = evaluateDiveCandidates(lp, candidates);
    // A side that keeps the node's point moves the dive nowhere: it comes after the sides that cut
    // the point off, before the infeasible ones.
    auto const before = [](DiveCandidate const& a, DiveCandidate const& b) {
        if (b.objective > DBL_MAX)
            return true;
        if (!(a.objective <= DBL_MAX))
            return false;
        if (a.cutsOff != b.cutsOff)
            return a.cutsOff;
        return a.numFractional < b.numFractional
               || (a.numFractional == b.numFractional && a.objective < b.objective);
    };
    std::size_t const keep = std::min(count, results.size());
    if (keep == 1)
    {
        // One pass in index order: a later result replaces the best so far when it comes first.
        std::size_t best = 0;
        for (std::size_t r = 1; r < results.size(); ++r)
            if (before(results[r], results[best]))
                best = r;
        return {results[best]};
    }
    if (keep == 0)
        throw std::logic_error("No strong branch candidate");
    // Sorting needs a strict order: two unsolved sides are equivalent here.
    auto const strictBefore = [&before](DiveCandidate const& a, DiveCandidate const& b) {
        if (!(a.objective <= DBL_MAX))
            return false;
        return before(a, b);
    };
    std::partial_sort(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(keep), results.end(),
                      strictBefore);
    results.resize(keep);
    return results;
}

std::vector<Brancher::DiveCandidate> Brancher::evaluateDiveCandidates(lp::LpInterface& lp,
                                                                      CandidateList const& candidates)
{
    std::vector<DiveCandidate> results(candidates.size());
    double const objective = lp.getObjectiveValue();
    TrialLps trials(lp);
    concurrency::forEachOnPool(pool.get(), candidates.size(),
                               [&](std::size_t i) { diveTask(i, candidates, lp, trials, objective, results); });
    RootDiveSides& memo = *rootDiveSides;
    // A fan-out that met the deadline has unsolved sides that were never evaluated: not kept.
    if (!memo.recorded && !pastTimeLimit())
    {
        memo.key = evaluationKey(lp);
        // Only sides that were solved (optimal or infeasible): strong branching evaluates the others
        // itself.
        if (!memo.key.empty())
            std::copy_if(results.begin(), results.end(), std::back_inserter(memo.sides),
                         [](DiveCandidate const& side) { return side.evaluated; });
    }
    memo.recorded = true;
    return results;
}

void Brancher::diveTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp, TrialLps& trials,
                        double objective, std::vector<DiveCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const up = ceilValue(value);
    // Past the deadline, or where the trial solve reaches it, the candidate is unsolved, as a
    // side that cannot be solved: the dive ends at its next step anyway.
    DiveCandidate const unsolved{std::numeric_limits<double>::infinity(), 0, candidate, up, false};
    if (pastTimeLimit())
    {
        results[i] = unsolved;
        return;
    }
    try
    {
        LpRow const row = candidateLpRow(lp, candidate);
        Side const side = trials.evaluate(
            [&](lp::LpInterface& trial) { return evaluateSide(trial, candidate, row, true, up, {value, objective}); });
        results[i] = DiveCandidate{side.objective, side.numFractional, candidate, up, true, side.cutsOff};
    }
    catch (DeadlineReached const&)
    {
        results[i] = unsolved;
    }
    catch (std::runtime_error const&)
    {
        // An evaluation LP that HiGHS left unsolved tells nothing about the candidate, as in strong
        // branching: ranked last, and not handed on to the root's strong branching as infeasible.
        results[i] = unsolved;
    }
}
}  // namespace zerbin
