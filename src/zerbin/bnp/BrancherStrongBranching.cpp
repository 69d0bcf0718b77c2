// Brancher, the choice: strong branching on trial copies of the node's LP scored by the product rule
// (Achterberg, Koch & Martin 2005, "Branching rules revisited"), and the dive's up-branch candidates
// at the root.
#include "bnp/Brancher.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "bnp/TrialLps.hpp"
#include "concurrency/FanOut.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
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

std::vector<BranchDecision> Brancher::getBranchDecisions(lp::LpInterface& lp, double integrality)
{
    std::size_t const maxCandidates = settings.get().Branch_NumStrongBranchCandidates;
    CandidateList const candidates = getFractionalVariables(lp, maxCandidates, false, integrality);
    if (candidates.empty() && maxCandidates > 0)
    {
        // Every aggregated flow is integral (whether or not some path column is fractional): the
        // caller settles the node with an integral solution of the same flows instead of branching.
        return {};
    }
    return createChildren(lp, findBestCandidate(lp, candidates));
}

std::vector<BranchDecision> Brancher::getRoundingDecisions(lp::LpInterface& lp, unsigned rowIndex)
{
    DataMapper const& mapper = dataMapper.get();
    Row const& row = mapper.getRow(rowIndex);
    CandidateList const candidates = getRoundingCandidates(lp, row);
    if (!candidates.empty())
        return createChildren(lp, findBestCandidate(lp, candidates));
    throw std::runtime_error("The model is numerically beyond what the LP can decide: the LP solution is integral "
                             "within the LP's tolerances, but with its integer values at their integers it breaks "
                             + rowName(rowIndex)
                             + ", and no integer value in that row lies far enough from its integer for a branch to "
                               "cut the LP solution off");
}

std::string Brancher::rowName(unsigned rowIndex) const
{
    DataMapper const& mapper = dataMapper.get();
    Row const& row = mapper.getRow(rowIndex);
    auto const& ids = mapper.getRowPool().indexToId;
    auto const id = ids.find(rowIndex);
    std::string const name = row.type == Row::Type::Branching ? std::string("a branching row")
                             : id == ids.end()                ? std::string("a subproblem's bound row")
                                                              : "constraint " + std::to_string(static_cast<long long>(id->second));
    return name + (row.type == Row::Type::Lazy ? " (a lazy row)" : "");
}

Brancher::StrongBranchCandidate Brancher::findBestCandidate(lp::LpInterface& lp, CandidateList const& candidates)
{
    std::vector<StrongBranchCandidate> const results = evaluateStrongBranchCandidates(lp, candidates);
    if (results.empty())
        throw std::logic_error("No strong branch candidate");
    std::size_t best = 0;
    for (std::size_t r = 1; r < results.size(); ++r)
    {
        double const a = results[r].score;
        double const b = results[best].score;
        if (a > b || (!(a < b) && !(a > b) && results[r].numFractional < results[best].numFractional))
            best = r;
    }
    return results[best];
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
        // Each side on a trial copy at the node's state, from the node's basis: the up side is then
        // exactly the dive's evaluation of the candidate, and a side far from the other starts no
        // farther from its optimum than the node is.
        auto const downSide = trials.evaluate(
            [&](lp::LpInterface& trial) { return evaluateSide(trial, candidate, row, false, down); });
        auto const known = std::find_if(knownUp.begin(), knownUp.end(), [&](DiveCandidate const& side) {
            return side.candidate == candidate && side.ceilValue == up;
        });
        auto const upSide = known != knownUp.end()
                                ? std::pair<std::uint64_t, double>{known->numFractional, known->objective}
                                : trials.evaluate([&](lp::LpInterface& trial) {
                                      return evaluateSide(trial, candidate, row, true, up);
                                  });
        results[i] = StrongBranchCandidate{productRule(parentObjective, downSide.second, upSide.second),
                                           downSide.first + upSide.first, candidate, down, up};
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

std::pair<std::uint64_t, double> Brancher::evaluateSide(lp::LpInterface& trial, Candidate const& candidate,
                                                        LpRow const& row, bool up, double value) const
{
    DataMapper const& mapper = dataMapper.get();
    auto const column = [&](int lpColumn) {
        // The node's bounds: the trial copy starts with them.
        double const lower = trial.getColLower(lpColumn);
        double const upper = trial.getColUpper(lpColumn);
        return up ? strongBranchColumnBoundCandidate(trial, lpColumn, value, upper)
                  : strongBranchColumnBoundCandidate(trial, lpColumn, lower, value);
    };
    switch (candidate.type)
    {
    case Candidate::Type::Master:
        return column(mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId)));
    case Candidate::Type::Path:
        return column(mapper.colIndexToLpColIndex(*candidate.columnIndex));
    case Candidate::Type::Vertex:
    case Candidate::Type::Edge:
    case Candidate::Type::Subproblem: {
        double const infinity = trial.getInfinity();
        double const bound = value * candidate.scale;
        return strongBranchRowCandidate(trial, row.nnz, row.indices.data(), row.values.data(),
                                        up ? bound : -infinity, up ? infinity : bound);
    }
    }
    return {0, 0.0};
}

std::pair<std::uint64_t, double> Brancher::strongBranchColumnBoundCandidate(lp::LpInterface& lp, int lpColumn,
                                                                            double lower, double upper) const
{
    double const savedLower = lp.getColLower(lpColumn);
    double const savedUpper = lp.getColUpper(lpColumn);
    lp.setColBounds(lpColumn, lower, upper);
    bool const optimal = lp.solve();
    double const objective = optimal ? lp.getObjectiveValue() : std::numeric_limits<double>::infinity();
    std::uint64_t const count = getNumFractional(lp);
    lp.setColBounds(lpColumn, savedLower, savedUpper);
    return {count, objective};
}

std::pair<std::uint64_t, double> Brancher::strongBranchRowCandidate(lp::LpInterface& lp, int nnz,
                                                                    int const* indices, double const* values,
                                                                    double lower, double upper) const
{
    lp.addRow(lower, upper, nnz, indices, values);
    bool const optimal = lp.solve();
    double objective = std::numeric_limits<double>::infinity();
    std::uint64_t count = 0;
    if (optimal)
    {
        objective = lp.getObjectiveValue();
        count = getNumFractional(lp);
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
    auto const before = [](DiveCandidate const& a, DiveCandidate const& b) {
        if (b.objective > DBL_MAX)
            return true;
        if (!(a.objective <= DBL_MAX))
            return false;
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
    TrialLps trials(lp);
    concurrency::forEachOnPool(pool.get(), candidates.size(),
                               [&](std::size_t i) { diveTask(i, candidates, lp, trials, results); });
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
                        std::vector<DiveCandidate>& results) const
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
        auto const side = trials.evaluate(
            [&](lp::LpInterface& trial) { return evaluateSide(trial, candidate, row, true, up); });
        results[i] = DiveCandidate{side.second, side.first, candidate, up};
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
