// Brancher, the choice: strong branching on LP clones scored by the product rule (Achterberg, Koch
// & Martin 2005, "Branching rules revisited"), and the dive's up-branch candidates at the root.
#include "bnp/Brancher.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "concurrency/FanOut.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <stdexcept>
#include <string>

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
    auto const& ids = mapper.getRowPool().indexToId;
    auto const id = ids.find(rowIndex);
    std::string const name = row.type == Row::Type::Branching ? std::string("a branching row")
                             : id == ids.end()                ? std::string("a subproblem's bound row")
                                                              : "constraint " + std::to_string(static_cast<long long>(id->second));
    throw std::runtime_error("The model is numerically beyond what the LP can decide: the LP solution is integral "
                             "within the LP's tolerances, but with its integer values at their integers it breaks "
                             + name + (row.type == Row::Type::Lazy ? " (a lazy row)" : "")
                             + ", and no integer value in that row lies far enough from its integer for a branch to "
                               "cut the LP solution off");
}

Brancher::StrongBranchCandidate Brancher::findBestCandidate(lp::LpInterface& lp, CandidateList const& candidates)
{
    double const parentObjective = lp.getObjectiveValue();
    std::vector<StrongBranchCandidate> results(candidates.size());
    concurrency::forEachOnPool(pool.get(), candidates.size(), [&](std::size_t i) {
        strongBranchTask(i, candidates, lp, parentObjective, results);
    });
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

void Brancher::strongBranchTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp,
                                double parentObjective, std::vector<StrongBranchCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const down = floorValue(value);
    double const up = ceilValue(value);
    // Past the deadline the solve is ending: the candidate stays unscored (any is as good for a
    // node that is never solved), so the branching takes no more time than the pool needs to run
    // out; a clone's solve that reaches the deadline leaves it unscored too.
    StrongBranchCandidate const unscored{-std::numeric_limits<double>::infinity(), 0, candidate, down, up};
    if (pastTimeLimit())
    {
        results[i] = unscored;
        return;
    }
    try
    {
        results[i] = strongBranchSides(lp, candidate, parentObjective, down, up);
    }
    catch (DeadlineReached const&)
    {
        results[i] = unscored;
    }
    catch (std::runtime_error const&)
    {
        // HiGHS left an evaluation LP unsolved after its retries (status "unknown" on a side whose
        // rows span 1e9): the candidate is scored by nothing, and the node's own LPs answer for it.
        results[i] = unscored;
    }
}

Brancher::StrongBranchCandidate Brancher::strongBranchSides(lp::LpInterface& lp, Candidate const& candidate,
                                                            double parentObjective, double down, double up) const
{
    std::unique_ptr<lp::LpInterface> clone = lp.clone();

    std::pair<std::uint64_t, double> downSide{0, 0.0};
    std::pair<std::uint64_t, double> upSide{0, 0.0};
    switch (candidate.type)
    {
    case Candidate::Type::Master: {
        DataMapper const& mapper = dataMapper.get();
        int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId));
        double const lower = lp.getColLower(column);
        double const upper = lp.getColUpper(column);
        downSide = strongBranchColumnBoundCandidate(*clone, column, lower, down);
        upSide = strongBranchColumnBoundCandidate(*clone, column, up, upper);
        break;
    }
    case Candidate::Type::Vertex:
    case Candidate::Type::Edge:
    case Candidate::Type::Subproblem: {
        // One row for both sides: only its bounds differ.
        double const infinity = lp.getInfinity();
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        createLpRow(*clone, candidate, nnz, indices, values);
        double const scale = candidate.scale;
        downSide = strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), -infinity, down * scale);
        upSide = strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), up * scale, infinity);
        break;
    }
    case Candidate::Type::Path:
        throw std::logic_error("Branching on path variables not implemented");
    }
    return StrongBranchCandidate{productRule(parentObjective, downSide.second, upSide.second),
                                 downSide.first + upSide.first, candidate, down, up};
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

std::pair<std::uint64_t, double> Brancher::strongBranchRowSide(lp::LpInterface& clone, Candidate const& candidate,
                                                               double lower, double upper) const
{
    int nnz = 0;
    std::vector<int> indices;
    std::vector<double> values;
    createLpRow(clone, candidate, nnz, indices, values);
    return strongBranchRowCandidate(clone, nnz, indices.data(), values.data(), lower * candidate.scale,
                                    upper * candidate.scale);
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
    std::vector<DiveCandidate> results(candidates.size());
    concurrency::forEachOnPool(pool.get(), candidates.size(),
                               [&](std::size_t i) { diveTask(i, candidates, lp, results); });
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

void Brancher::diveTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp,
                        std::vector<DiveCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const up = ceilValue(value);
    // Past the deadline, or where the clone's solve reaches it, the candidate is unsolved, as a
    // side that cannot be solved: the dive ends at its next step anyway.
    DiveCandidate const unsolved{std::numeric_limits<double>::infinity(), 0, candidate, up};
    if (pastTimeLimit())
    {
        results[i] = unsolved;
        return;
    }
    try
    {
        std::unique_ptr<lp::LpInterface> clone = lp.clone();
        std::pair<std::uint64_t, double> side{0, 0.0};
        DataMapper const& mapper = dataMapper.get();
        switch (candidate.type)
        {
        case Candidate::Type::Master: {
            int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId));
            side = strongBranchColumnBoundCandidate(*clone, column, up, lp.getColUpper(column));
            break;
        }
        case Candidate::Type::Path: {
            int const column = mapper.colIndexToLpColIndex(*candidate.columnIndex);
            side = strongBranchColumnBoundCandidate(*clone, column, up, lp.getColUpper(column));
            break;
        }
        case Candidate::Type::Vertex:
        case Candidate::Type::Edge:
        case Candidate::Type::Subproblem:
            side = strongBranchRowSide(*clone, candidate, up, lp.getInfinity());
            break;
        }
        results[i] = DiveCandidate{side.second, side.first, candidate, up};
    }
    catch (DeadlineReached const&)
    {
        results[i] = unsolved;
    }
    catch (std::runtime_error const&)
    {
        // An evaluation LP that HiGHS left unsolved tells nothing about the candidate, as in strong
        // branching.
        results[i] = unsolved;
    }
}
}  // namespace zerbin
