// Strong branching and the dive evaluate every candidate's sides on LPs that start from the node's
// LP. Over a drawn family of nodes (master variables and path columns of a small graph, covering
// rows with vertex terms, costs from a continuum so that every optimum met is unique), each side's
// objective and fractional count are those that a fresh copy of the node's LP gives; the results do
// not depend on the number of workers or on the order in which they ran; and a fan-out copies the
// node's LP once per worker, not once per candidate.
#include "BrancherTestSupport.hpp"
#include "ForwardingLp.hpp"

#include "lp/LpInterface.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Objectives of one LP solved from different starts agree to rounding.
constexpr double objectiveTolerance = 1e-9;

/// A drawn node: `masters` integer master variables in [0, 3] and the four s-t paths of the small
/// graph (an integer graph model of at most 3 paths) as columns in [0, 2], all at costs drawn from
/// [1, 10]; `rows` rows sum a_j x_j + c * (flow through a or b) >= rhs with a_j, c in 1..3; solved.
/// False when the LP has no optimum.
bool drawNode(Harness& h, std::uint32_t seed, int masters = 8, int rows = 6)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> cost(1.0, 10.0);
    std::uniform_int_distribution<int> coefficient(1, 3);
    std::uniform_int_distribution<int> rhs(2, 9);
    model::GraphId const graph = h.addGraph(4, smallGraph(), {{0, 3, Domain::Integer, 0.0, 0.0, 3.0, {}}});
    std::vector<model::VariableId> vars;
    for (int j = 0; j < masters; ++j)
        vars.push_back(h.addVariable(cost(rng), 0.0, 3.0, Domain::Integer));
    for (int r = 0; r < rows; ++r)
    {
        model::LinearExpr<model::VariableId> terms;
        for (auto const v : vars)
            if (rng() % 3 == 0)
                terms.emplace_back(static_cast<double>(coefficient(rng)), v);
        model::LinearGraphExpr flows;
        auto const vertex = static_cast<model::VertexId>(1 + rng() % 2);
        flows.vertexTerms.emplace_back(static_cast<double>(coefficient(rng)), vertex);
        h.addRow(static_cast<double>(rhs(rng)) + 0.5 * (rng() % 2), inf, std::move(terms), {{graph, flows}});
    }
    std::vector<unsigned> paths;
    for (auto const& edges : std::vector<std::vector<unsigned> >{{0, 3}, {4, 5}, {0, 1, 5}, {4, 2, 3}})
        paths.push_back(addPathColumn(h, 0, edges, cost(rng)));
    LpBuilder builder(*h.dataMapper, *h.lp);
    builder.addCols(paths, 0, false);
    return h.lp->solve();
}

/// One side of a candidate as the strong-branching Part describes it, on a fresh copy of the node's
/// LP: the candidate's quantity at most `value` (down) or at least `value` (up).
std::pair<std::uint64_t, double> onFreshCopy(Harness& h, Brancher const& brancher, Brancher::Candidate const& candidate,
                                             bool up, double value)
{
    std::unique_ptr<lp::LpInterface> copy = h.lp->clone();
    auto const column = [&](int lpColumn) {
        double const lower = copy->getColLower(lpColumn);
        double const upper = copy->getColUpper(lpColumn);
        return up ? brancher.strongBranchColumnBoundCandidate(*copy, lpColumn, value, upper)
                  : brancher.strongBranchColumnBoundCandidate(*copy, lpColumn, lower, value);
    };
    DataMapper const& mapper = *h.dataMapper;
    switch (candidate.type)
    {
    case Brancher::Candidate::Type::Master:
        return column(mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId)));
    case Brancher::Candidate::Type::Path:
        return column(mapper.colIndexToLpColIndex(*candidate.columnIndex));
    default: {
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        brancher.createLpRow(*copy, candidate, nnz, indices, values);
        double const bound = value * candidate.scale;
        return brancher.strongBranchRowCandidate(*copy, nnz, indices.data(), values.data(), up ? bound : -inf,
                                                 up ? inf : bound);
    }
    }
}

/// x_j + x_{j+1} >= 1.5 around a ring of twelve integer columns in [0, 1], solved: half of them at
/// 0.5. False when the LP has no optimum.
bool solveRing(Harness& h)
{
    std::vector<model::VariableId> vars;
    for (int j = 0; j < 12; ++j)
        vars.push_back(h.addVariable(1.0 + 0.01 * j, 0.0, 1.0, Domain::Integer));
    for (int j = 0; j < 12; ++j)
        h.addRow(1.5, inf,
                 {{1.0, vars[static_cast<std::size_t>(j)]}, {1.0, vars[static_cast<std::size_t>((j + 1) % 12)]}});
    return h.lp->solve();
}

bool sameObjective(double a, double b)
{
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= objectiveTolerance * std::max(1.0, std::fabs(b));
}

/// An LP that passes everything on to the node's LP and counts the copies made of it. With
/// `failingTrials`, the solves of its trial copies fail as an LP that HiGHS leaves unsolved after its
/// retries does.
class CountingLp final : public ForwardingLp
{
public:
    explicit CountingLp(lp::LpInterface& inner, bool failingTrials = false)
        : ForwardingLp(inner), failingTrials(failingTrials)
    {
    }
    /// A trial copy whose solves fail.
    explicit CountingLp(std::unique_ptr<lp::LpInterface> owned) : ForwardingLp(std::move(owned)), solveFails_(true) {}

    std::atomic<int> copies{0};
    bool failingTrials = false;

    // Declared without `override`: the same test builds against an LP interface with or without them.
    void setRowBounds(int row, double lower, double upper) { inner().setRowBounds(row, lower, upper); }
    std::unique_ptr<LpInterface> trialCopy() const
    {
        ++const_cast<CountingLp*>(this)->copies;
        if (failingTrials)
            return std::make_unique<CountingLp>(inner().trialCopy());
        return inner().trialCopy();
    }
    std::vector<std::uint64_t> trialStateKey() const { return inner().trialStateKey(); }
    bool solve() override
    {
        if (solveFails_)
            throw std::runtime_error("The master LP could not be solved: HiGHS model status \"unknown\"");
        return ForwardingLp::solve();
    }
    std::unique_ptr<LpInterface> clone(StartBasis basis) const override
    {
        ++const_cast<CountingLp*>(this)->copies;
        return ForwardingLp::clone(basis);
    }

private:
    bool solveFails_ = false;
};

/// Every candidate of a node with the results of strong branching and of the dive.
struct NodeResults
{
    std::vector<Brancher::StrongBranchCandidate> strong;
    std::vector<Brancher::DiveCandidate> dive;
};

/// The strong-branching result of every candidate (each alone in its list), the best of the whole
/// list, and the dive's results of the whole list (withPaths), in the order findDiveCandidates ranks
/// them.
NodeResults evaluate(Harness& h, Brancher& brancher)
{
    NodeResults results;
    auto const strongList = brancher.getFractionalVariables(*h.lp, 128, false);
    for (auto const& entry : strongList)
        results.strong.push_back(brancher.findBestCandidate(*h.lp, {entry}));
    if (!strongList.empty())
        results.strong.push_back(brancher.findBestCandidate(*h.lp, strongList));
    auto const diveList = brancher.getFractionalVariables(*h.lp, 128, true);
    if (!diveList.empty())
        results.dive = brancher.findDiveCandidates(*h.lp, diveList, diveList.size());
    return results;
}
}  // namespace

TEST(CandidateEvaluation, EverySideIsWhatAFreshCopyOfTheNodesLpGives)
{
    int nodes = 0;
    int sides = 0;
    std::vector<int> byType(5, 0);
    int infeasible = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE(seed);
        Harness h(2);
        if (!drawNode(h, seed))
            continue;
        Brancher brancher = makeBrancher(h);
        auto const strongList = brancher.getFractionalVariables(*h.lp, 128, false);
        auto const diveList = brancher.getFractionalVariables(*h.lp, 128, true);
        if (strongList.empty())
            continue;
        ++nodes;
        double const parent = h.lp->getObjectiveValue();
        for (auto const& entry : strongList)
        {
            auto const& candidate = entry.second;
            auto const result = brancher.findBestCandidate(*h.lp, {entry});
            auto const down = onFreshCopy(h, brancher, candidate, false, result.floorValue);
            auto const up = onFreshCopy(h, brancher, candidate, true, result.ceilValue);
            EXPECT_EQ(result.floorValue, std::floor(entry.first));
            EXPECT_EQ(result.ceilValue, std::ceil(entry.first));
            double const score = Brancher::productRule(parent, down.second, up.second);
            if (std::isinf(score))
            {
                EXPECT_EQ(result.score, score);
            }
            else
            {
                EXPECT_NEAR(result.score, score, 1e-7 * std::max(1.0, std::fabs(score)));
            }
            // A side not solved to optimality counts the values its LP was left with: only solved
            // sides have a count that a fresh copy must repeat.
            ++byType[static_cast<std::size_t>(candidate.type)];
            infeasible += std::isinf(down.second) + std::isinf(up.second);
            if (!std::isinf(down.second) && !std::isinf(up.second))
            {
                EXPECT_EQ(result.numFractional, down.first + up.first)
                    << "candidate type " << static_cast<int>(candidate.type);
            }
            sides += 2;
        }
        for (auto const& side : brancher.findDiveCandidates(*h.lp, diveList, diveList.size()))
        {
            auto const fresh = onFreshCopy(h, brancher, side.candidate, true, side.ceilValue);
            EXPECT_TRUE(sameObjective(side.objective, fresh.second)) << side.objective << " vs " << fresh.second;
            if (!std::isinf(fresh.second))
            {
                EXPECT_EQ(side.numFractional, fresh.first);
            }
            ++byType[static_cast<std::size_t>(side.candidate.type)];
            ++sides;
        }
    }
    EXPECT_GE(nodes, 20);
    EXPECT_GE(sides, 200);
    // The family meets every kind of candidate, and sides that the node's columns cannot satisfy.
    for (std::size_t type = 0; type < byType.size(); ++type)
        EXPECT_GT(byType[type], 0) << "no candidate of type " << type;
    EXPECT_GT(infeasible, 0);
}

TEST(CandidateEvaluation, ResultsDoNotDependOnTheWorkersOrOnWhatRanBefore)
{
    int nodes = 0;
    for (std::uint32_t seed = 100; seed < 130; ++seed)
    {
        SCOPED_TRACE(seed);
        std::vector<NodeResults> runs;
        for (unsigned const threads : {1u, 4u, 1u, 3u})
        {
            Harness h(threads);
            if (!drawNode(h, seed, 10, 8))
                break;
            Brancher brancher = makeBrancher(h);
            runs.push_back(evaluate(h, brancher));
        }
        if (runs.size() < 4 || runs[0].strong.empty())
            continue;
        ++nodes;
        for (std::size_t r = 1; r < runs.size(); ++r)
        {
            ASSERT_EQ(runs[r].strong.size(), runs[0].strong.size());
            for (std::size_t k = 0; k < runs[0].strong.size(); ++k)
            {
                EXPECT_EQ(runs[r].strong[k].candidate, runs[0].strong[k].candidate);
                EXPECT_EQ(runs[r].strong[k].score, runs[0].strong[k].score);
                EXPECT_EQ(runs[r].strong[k].numFractional, runs[0].strong[k].numFractional);
            }
            ASSERT_EQ(runs[r].dive.size(), runs[0].dive.size());
            for (std::size_t k = 0; k < runs[0].dive.size(); ++k)
            {
                EXPECT_EQ(runs[r].dive[k].candidate, runs[0].dive[k].candidate);
                EXPECT_EQ(runs[r].dive[k].objective, runs[0].dive[k].objective);
                EXPECT_EQ(runs[r].dive[k].numFractional, runs[0].dive[k].numFractional);
            }
        }
    }
    EXPECT_GE(nodes, 10);
}

TEST(CandidateEvaluation, AFanOutCopiesTheNodesLpOncePerWorker)
{
    for (unsigned const threads : {1u, 3u})
    {
        SCOPED_TRACE(threads);
        Harness h(threads);
        ASSERT_TRUE(solveRing(h));
        Brancher brancher = makeBrancher(h);
        CountingLp node(*h.lp);
        auto const candidates = brancher.getFractionalVariables(node, 128, false);
        ASSERT_GT(candidates.size(), 3u);
        (void)brancher.findBestCandidate(node, candidates);
        EXPECT_LE(node.copies.load(), static_cast<int>(threads));
        node.copies = 0;
        (void)brancher.findDiveCandidates(node, candidates, 1);
        EXPECT_LE(node.copies.load(), static_cast<int>(threads));
    }
}

TEST(CandidateEvaluation, AnEvaluationLpLeftUnsolvedScoresNothingInTheDiveAndAfterIt)
{
    // HiGHS may leave an evaluation LP unsolved (status "unknown" after its retries, as on a side
    // whose rows span 1e9). Such a side tells nothing about its candidate: the dive ranks it last,
    // strong branching scores the candidate by nothing, and the node still gets its children and
    // the dive its step. The root's strong branching does not take such an up side over from the
    // dive as an infeasible one (which would score the candidate best of all): it evaluates it.
    Harness h(2);
    ASSERT_TRUE(solveRing(h));
    Brancher plain = makeBrancher(h);
    auto const list = plain.getFractionalVariables(*h.lp, 128, false);
    ASSERT_FALSE(list.empty());
    auto const expected = plain.evaluateStrongBranchCandidates(*h.lp, list);

    Brancher brancher = makeBrancher(h);
    CountingLp node(*h.lp, true);
    auto const diveList = brancher.getFractionalVariables(node, 128, true);
    ASSERT_GT(diveList.size(), 3u);
    auto const dive = brancher.findDiveCandidates(node, diveList, diveList.size());
    ASSERT_EQ(dive.size(), diveList.size());
    for (auto const& side : dive)
    {
        EXPECT_EQ(side.objective, inf);
        EXPECT_FALSE(side.evaluated);
    }
    // The evaluations now solve: the up sides come from the LPs, not from the dive.
    node.failingTrials = false;
    auto const got = brancher.evaluateStrongBranchCandidates(node, list);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
    {
        EXPECT_EQ(got[k].candidate, expected[k].candidate);
        EXPECT_EQ(got[k].score, expected[k].score);
        EXPECT_EQ(got[k].numFractional, expected[k].numFractional);
    }
    node.failingTrials = true;
    for (auto const& result : brancher.evaluateStrongBranchCandidates(node, list))
        EXPECT_EQ(result.score, -inf);
    EXPECT_EQ(brancher.getBranchDecisions(node).size(), 2u);
    EXPECT_EQ(brancher.getDiveDecisions(node, 1).size(), 1u);
    // The node's LP is as it was.
    EXPECT_EQ(h.lp->getNumRows(), 12);
    ASSERT_TRUE(h.lp->solve());
}

TEST(CandidateEvaluation, StrongBranchingAfterTheRootDiveScoresAsWithoutIt)
{
    // The root's strong branching takes the up sides that the dive's first step evaluated on the
    // same LP; on any other LP (another basis, other costs) it evaluates them itself.
    int nodes = 0;
    for (std::uint32_t seed = 200; seed < 230; ++seed)
    {
        SCOPED_TRACE(seed);
        Harness h(2);
        if (!drawNode(h, seed))
            continue;
        Brancher plain = makeBrancher(h);
        auto const list = plain.getFractionalVariables(*h.lp, 128, false);
        if (list.size() < 2)
            continue;
        ++nodes;
        auto const expected = plain.evaluateStrongBranchCandidates(*h.lp, list);
        auto const same = [&](std::vector<Brancher::StrongBranchCandidate> const& got) {
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k)
            {
                EXPECT_EQ(got[k].candidate, expected[k].candidate);
                EXPECT_EQ(got[k].score, expected[k].score);
                EXPECT_EQ(got[k].numFractional, expected[k].numFractional);
            }
        };

        Brancher dived = makeBrancher(h);
        (void)dived.findDiveCandidates(*h.lp, dived.getFractionalVariables(*h.lp, 128, true), 1);
        // A Brancher copy (a child node's) shares what the dive kept.
        Brancher copy = dived;
        same(copy.evaluateStrongBranchCandidates(*h.lp, list));
        // Given up once taken: the next strong branching evaluates for itself.
        same(dived.evaluateStrongBranchCandidates(*h.lp, list));

        // After the dive the LP ends at another basis (solved again from scratch): no up side is
        // taken from the dive, and the scores are those of the LP as it is.
        Brancher moved = makeBrancher(h);
        (void)moved.findDiveCandidates(*h.lp, moved.getFractionalVariables(*h.lp, 128, true), 1);
        h.lp->clearSolver();
        ASSERT_TRUE(h.lp->solve());
        Brancher fresh = makeBrancher(h);
        auto const list2 = fresh.getFractionalVariables(*h.lp, 128, false);
        auto const expected2 = fresh.evaluateStrongBranchCandidates(*h.lp, list2);
        auto const got2 = moved.evaluateStrongBranchCandidates(*h.lp, list2);
        ASSERT_EQ(got2.size(), expected2.size());
        for (std::size_t k = 0; k < got2.size(); ++k)
        {
            EXPECT_EQ(got2[k].score, expected2[k].score);
            EXPECT_EQ(got2[k].numFractional, expected2[k].numFractional);
        }

        // The LP changed after the dive (a column's cost, as a dive step can leave an LP that is
        // not the one its sides were evaluated on): the up sides are evaluated on the LP as it is.
        Brancher changed = makeBrancher(h);
        (void)changed.findDiveCandidates(*h.lp, changed.getFractionalVariables(*h.lp, 128, true), 1);
        for (int column = 0; column < h.lp->getNumCols(); ++column)
        {
            double const cost = 1.0 + 0.5 * column;
            h.lp->setColObjs(column, column, &cost);
        }
        if (!h.lp->solve())
            continue;
        Brancher fresh3 = makeBrancher(h);
        auto const list3 = fresh3.getFractionalVariables(*h.lp, 128, false);
        auto const expected3 = fresh3.evaluateStrongBranchCandidates(*h.lp, list3);
        auto const got3 = changed.evaluateStrongBranchCandidates(*h.lp, list3);
        ASSERT_EQ(got3.size(), expected3.size());
        for (std::size_t k = 0; k < got3.size(); ++k)
        {
            EXPECT_EQ(got3[k].score, expected3[k].score);
            EXPECT_EQ(got3[k].numFractional, expected3[k].numFractional);
        }
    }
    EXPECT_GE(nodes, 10);
}
