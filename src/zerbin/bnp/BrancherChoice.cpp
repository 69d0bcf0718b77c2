// Brancher, the choice of what a node is split on: the candidate whose branch cuts the node's LP
// solution off in both children, scored by strong branching, and never a branch that repeats a
// decision of the node's own path.
#include "bnp/Brancher.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "lp/LpInterface.hpp"
#include "model/Overloaded.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zerbin
{
Brancher::UncutPoint::UncutPoint()
    : std::runtime_error("The model is numerically beyond what the LP can decide: every value of the node's LP "
                         "solution that a branch could bound lies so near its bound that the LP keeps the solution "
                         "in one of the branch's children (it holds the branch's bound within its tolerance)")
{
}

std::vector<BranchDecision> Brancher::getBranchDecisions(lp::LpInterface& lp, double integrality,
                                                        std::vector<BranchDecision> const& inForce)
{
    std::size_t const maxCandidates = settings.get().Branch_NumStrongBranchCandidates;
    CandidateList const candidates = getFractionalVariables(lp, maxCandidates, false, integrality);
    if (candidates.empty() && maxCandidates > 0)
    {
        // Every aggregated flow is integral (whether or not some path column is fractional): the
        // caller settles the node with an integral solution of the same flows instead of branching.
        return {};
    }
    return createChildren(lp, chooseCandidate(lp, candidates, inForce));
}

std::vector<BranchDecision> Brancher::getRoundingDecisions(lp::LpInterface& lp, unsigned rowIndex,
                                                          std::vector<BranchDecision> const& inForce)
{
    DataMapper const& mapper = dataMapper.get();
    Row const& row = mapper.getRow(rowIndex);
    CandidateList const candidates = getRoundingCandidates(lp, row);
    if (!candidates.empty())
        return createChildren(lp, chooseCandidate(lp, candidates, inForce));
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
    std::vector<StrongBranchCandidate> const results = evaluateStrongBranchCandidates(lp, candidates);
    if (results.empty())
        throw std::logic_error("No strong branch candidate");
    return *bestOf(results);
}

std::optional<Brancher::StrongBranchCandidate> Brancher::bestOf(std::vector<StrongBranchCandidate> const& results,
                                                               std::vector<BranchDecision> const* inForce)
{
    // A candidate whose branch would keep the node's point in a child ranks after every one whose
    // branch cuts it off, whatever its score: its child would be its parent again.
    std::optional<std::size_t> best;
    for (std::size_t r = 0; r < results.size(); ++r)
    {
        if (inForce != nullptr && repeatsDecision(results[r], *inForce))
            continue;
        if (!best)
        {
            best = r;
            continue;
        }
        StrongBranchCandidate const& a = results[r];
        StrongBranchCandidate const& b = results[*best];
        if (a.cutsOff != b.cutsOff)
        {
            if (a.cutsOff)
                best = r;
            continue;
        }
        if (a.score > b.score || (!(a.score < b.score) && !(a.score > b.score) && a.numFractional < b.numFractional))
            best = r;
    }
    if (!best)
        return std::nullopt;
    return results[*best];
}

Brancher::StrongBranchCandidate Brancher::chooseCandidate(lp::LpInterface& lp, CandidateList const& candidates,
                                                          std::vector<BranchDecision> const& inForce)
{
    std::vector<StrongBranchCandidate> results = evaluateStrongBranchCandidates(lp, candidates);
    if (results.empty())
        throw std::logic_error("No strong branch candidate");
    if (auto const best = bestOf(results, &inForce); best && best->cutsOff)
        return *best;
    // The other values that are not exactly integral, the most fractional first, as many at a time
    // as strong branching evaluates (at least one): a flow nearer its integer than the integrality
    // tolerance is a candidate too, its branching row written over, and one that the LP cannot hold
    // may cut the point off where the others do not.
    CandidateList untried =
        getFractionalVariables(lp, std::numeric_limits<std::size_t>::max(), false, tolerance::exactIntegrality);
    auto const evaluated = [&results](std::pair<double, Candidate> const& entry) {
        return std::any_of(results.begin(), results.end(),
                           [&entry](StrongBranchCandidate const& done) { return done.candidate == entry.second; });
    };
    std::erase_if(untried, evaluated);
    std::size_t const batch = std::max<std::size_t>(1, settings.get().Branch_NumStrongBranchCandidates);
    while (!untried.empty() && !pastTimeLimit())
    {
        CandidateList next = untried;
        keepMostFractional(next, batch, false);
        std::vector<StrongBranchCandidate> const more = evaluateStrongBranchCandidates(lp, next);
        results.insert(results.end(), more.begin(), more.end());
        if (auto const best = bestOf(more, &inForce); best && best->cutsOff)
            return *best;
        std::erase_if(untried, evaluated);
    }
    // No candidate cuts the point off on the node's columns; a child, priced, may still leave it.
    // One whose branch repeats a decision of the node's own path would be its parent again: no
    // decision is taken twice on a path, so a path over bounded integer quantities ends.
    if (auto const best = bestOf(results, &inForce))
        return *best;
    throw UncutPoint();
}

bool Brancher::repeatsDecision(StrongBranchCandidate const& candidate, std::vector<BranchDecision> const& inForce)
{
    Candidate const& c = candidate.candidate;
    // The same bound: at most the candidate's floor, or at least its ceiling.
    auto const same = [&candidate](auto const& decision) {
        return decision.value == (decision.atMost ? candidate.floorValue : candidate.ceilValue);
    };
    return std::any_of(inForce.begin(), inForce.end(), [&](BranchDecision const& decision) {
        return std::visit(
            Overloaded{[&](RowSubproblemDecision const& d) {
                           return c.type == Candidate::Type::Subproblem && c.graphModelId == d.graphModelId
                                  && c.targetIndex == d.targetIndex && same(d);
                       },
                       [&](RowVertexDecision const& d) {
                           return c.type == Candidate::Type::Vertex && c.graphId == d.graphId && c.vertexId == d.vertexId
                                  && c.integralPathsOnly == d.integralPathsOnly && same(d);
                       },
                       [&](RowEdgeDecision const& d) {
                           return c.type == Candidate::Type::Edge && c.graphId == d.graphId && c.edgeId == d.edgeId
                                  && c.integralPathsOnly == d.integralPathsOnly && same(d);
                       },
                       [&](VariableDecision const& d) {
                           return c.type == Candidate::Type::Master && c.variableId == d.variableId && same(d);
                       },
                       [&](PathDecision const& d) {
                           return c.type == Candidate::Type::Path && c.columnIndex == d.columnIndex && same(d);
                       },
                       [](std::monostate) { return false; }},
            decision);
    });
}
}  // namespace zerbin
