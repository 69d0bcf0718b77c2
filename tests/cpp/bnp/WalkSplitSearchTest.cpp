// Splitting an integral edge flow into walks that the resource rules accept, distinct ones where the
// subproblem is Binary. Flows are built as sums of walks that the brute-force enumeration lists, so a
// split is known to exist; the search must find one, where splicing cycles in often does not.
#include "bnp/WalkDecomposition.hpp"
#include "model/Deadline.hpp"
#include "support/BruteForce.hpp"
#include "support/SmallStack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
constexpr std::size_t budget = 200000;

std::vector<FlowEdge> flowOf(OracleProblem const& p, std::vector<std::vector<unsigned> > const& walks)
{
    std::map<unsigned, long> count;
    for (auto const& walk : walks)
        for (unsigned const e : walk)
            ++count[e];
    std::vector<FlowEdge> flow;
    for (auto const& [e, n] : count)
        flow.push_back(FlowEdge{e, p.edges[e].tail, p.edges[e].head, n});
    return flow;
}

WalkAcceptance rulesOf(OracleProblem const& p)
{
    return [&p](std::vector<unsigned> const& walk, std::size_t) { return feasible(p, walk); };
}

/// The split keeps the rules, uses every edge as often as the flow, and has distinct walks when asked.
void expectSplitOf(std::vector<std::vector<unsigned> > const& walks, OracleProblem const& p,
                   std::vector<FlowEdge> const& flow, long count, bool distinct, std::string const& where)
{
    ASSERT_EQ(static_cast<long>(walks.size()), count) << where;
    for (auto const& walk : walks)
        EXPECT_TRUE(feasible(p, walk)) << where;
    EXPECT_EQ(flowOf(p, walks).size(), flow.size()) << where;
    for (FlowEdge const& edge : flow)
    {
        long used = 0;
        for (auto const& walk : walks)
            used += std::count(walk.begin(), walk.end(), edge.id);
        EXPECT_EQ(used, edge.count) << where;
    }
    if (distinct)
    {
        EXPECT_EQ(std::set<std::vector<unsigned> >(walks.begin(), walks.end()).size(), walks.size()) << where;
    }
}

/// Two global resources on a graph whose loops at 2 and 2-3-2 fit into one walk each, not both into one.
OracleProblem twoLoops()
{
    OracleProblem p;
    p.numVertices = 5;
    p.source = 0;
    p.targets = {4};
    p.targetDuals = {0};
    p.closedEnds = true;
    std::vector<std::pair<unsigned, unsigned> > const ends = {{1, 2}, {2, 3}, {3, 4}, {0, 1}, {2, 2}, {3, 2}};
    for (unsigned e = 0; e < ends.size(); ++e)
        p.edges.push_back({ends[e].first, ends[e].second, e, 0});
    OracleResource byVertex;
    byVertex.kind = OracleResource::Kind::BoundVertex;
    byVertex.vertexConsumption = {1, 1, 1, 2, 3};
    byVertex.bound = 8;
    OracleResource byEdge;
    byEdge.kind = OracleResource::Kind::WindowEdge;
    byEdge.edgeConsumption = {1, 1, 2, 0, 1, 3};
    byEdge.lower.assign(5, 0);
    byEdge.upper.assign(5, 8);
    p.resources = {byVertex, byEdge};
    return p;
}
}  // namespace

TEST(WalkSplitSearch, LoopsThatFitOnlyInDifferentWalks)
{
    OracleProblem const p = twoLoops();
    // 0-1-2-2-3-4 and 0-1-2-3-2-3-4: splicing both loops into one walk breaks the resources.
    std::vector<std::vector<unsigned> > const walks = {{3, 0, 4, 1, 2}, {3, 0, 1, 5, 1, 2}};
    for (auto const& walk : walks)
        ASSERT_TRUE(feasible(p, walk));
    auto const flow = flowOf(p, walks);
    std::vector<FlowTarget> const ends = {{4, 2}};
    auto const accepted = [&p](std::optional<std::vector<std::vector<std::vector<unsigned> > > > const& split) {
        return split && std::all_of(split->front().begin(), split->front().end(),
                                    [&p](auto const& walk) { return feasible(p, walk); });
    };
    EXPECT_FALSE(accepted(decomposeIntoWalks(flow, 0, ends, SplicePosition::First)));
    EXPECT_FALSE(accepted(decomposeIntoWalks(flow, 0, ends, SplicePosition::Last)));
    auto const split = searchWalkSplit(flow, 0, ends, rulesOf(p), true, budget);
    ASSERT_TRUE(split.has_value());
    expectSplitOf(split->front(), p, flow, 2, true, "two loops");
}

TEST(WalkSplitSearch, TableOfFlowsWithoutASplit)
{
    OracleProblem p = twoLoops();
    p.resources.clear();
    struct Row
    {
        std::string name;
        std::vector<FlowEdge> flow;
        long count;
        bool distinct;
    };
    std::vector<Row> const rows = {
        // Twice 0-1-2-3-4 is one walk twice.
        {"one walk twice, distinct", {{3, 0, 1, 2}, {0, 1, 2, 2}, {1, 2, 3, 2}, {2, 3, 4, 2}}, 2, true},
        // A loop at the target cannot be walked: a walk ends at its first arrival.
        {"a loop past the target", {{3, 0, 1, 1}, {0, 1, 2, 1}, {1, 2, 3, 1}, {2, 3, 4, 1}, {6, 4, 4, 1}}, 1, false},
        // More walks than the flow leaves the source with.
        {"too few walks out of the source", {{3, 0, 1, 1}, {0, 1, 2, 1}, {1, 2, 3, 1}, {2, 3, 4, 1}}, 2, false},
    };
    p.edges.push_back({4, 4, 6, 0});
    for (Row const& row : rows)
    {
        std::vector<FlowTarget> const ends = {{4, row.count}};
        EXPECT_FALSE(searchWalkSplit(row.flow, 0, ends, rulesOf(p), row.distinct, budget).has_value()) << row.name;
    }
    // The same one walk twice splits where walks may repeat.
    std::vector<FlowTarget> const twice = {{4, 2}};
    auto const split = searchWalkSplit(rows[0].flow, 0, twice, rulesOf(p), false, budget);
    ASSERT_TRUE(split.has_value());
    expectSplitOf(split->front(), p, rows[0].flow, 2, false, "one walk twice");
}

TEST(WalkSplitSearch, SumsOfDistinctWalksSplitAgain)
{
    // Random graphs with self-loops and two-cycles and one resource that grows on every edge; the flow
    // of 2 to 4 distinct feasible walks always splits into as many distinct feasible walks.
    int spliceFails = 0;
    for (unsigned seed = 0; seed < 300; ++seed)
    {
        std::mt19937 rng(seed);
        OracleProblem p;
        std::size_t const n = 3 + rng() % 3;
        p.numVertices = n;
        p.source = 0;
        p.targets = {static_cast<unsigned>(n - 1)};
        p.targetDuals = {0};
        p.closedEnds = true;
        for (unsigned u = 0; u < n; ++u)
            for (unsigned v = 0; v < n; ++v)
                if (rng() % 100 < 40)
                    p.edges.push_back({u, v, static_cast<unsigned>(p.edges.size()), 0});
        OracleResource r;
        r.kind = OracleResource::Kind::BoundVertex;
        for (std::size_t v = 0; v < n; ++v)
            r.vertexConsumption.push_back(1 + static_cast<int>(rng() % 3));
        r.bound = 6 + static_cast<int>(rng() % 6);
        p.resources = {r};
        auto const all = walksTo(p, unboundedLength);
        if (all.size() < 2)
            continue;
        std::vector<std::vector<unsigned> > walks;
        std::size_t const k = std::min<std::size_t>(all.size(), 2 + rng() % 3);
        std::sample(all.begin(), all.end(), std::back_inserter(walks), static_cast<std::ptrdiff_t>(k), rng);
        auto const flow = flowOf(p, walks);
        std::vector<FlowTarget> const ends = {{p.targets[0], static_cast<long>(k)}};
        std::string const where = "seed " + std::to_string(seed);
        auto const split = searchWalkSplit(flow, 0, ends, rulesOf(p), true, budget);
        ASSERT_TRUE(split.has_value()) << where;
        expectSplitOf(split->front(), p, flow, static_cast<long>(k), true, where);
        bool spliced = false;
        for (SplicePosition const position : {SplicePosition::First, SplicePosition::Last})
            if (auto const plain = decomposeIntoWalks(flow, 0, ends, position))
            {
                auto sorted = plain->front();
                std::sort(sorted.begin(), sorted.end());
                spliced = spliced || (std::all_of(sorted.begin(), sorted.end(),
                                                  [&p](auto const& walk) { return feasible(p, walk); })
                                      && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
            }
        spliceFails += spliced ? 0 : 1;
    }
    EXPECT_GT(spliceFails, 10);  // the cases the search is for
}

TEST(WalkSplitSearch, WalksAsLongAsTheGraphOnASmallStack)
{
    // A chain 0 -> 1 -> ... -> n, each edge used twice, with a self-loop at its middle used once:
    // of two distinct walks to n, one goes round the loop and the other does not (the only split).
    constexpr unsigned n = 20000;
    constexpr unsigned loop = n;  // the id of the self-loop edge
    std::vector<FlowEdge> flow;
    for (unsigned v = 0; v < n; ++v)
        flow.push_back(FlowEdge{v, v, v + 1, 2});
    std::vector<unsigned> straight(n);
    for (unsigned v = 0; v < n; ++v)
        straight[v] = v;
    std::vector<unsigned> looped = straight;
    looped.insert(looped.begin() + n / 2, loop);
    struct Case
    {
        char const* name;
        bool withLoop;
        long walks;
        std::vector<std::vector<unsigned> > expected;
    };
    std::vector<Case> const cases = {
        {"one walk along the chain", false, 1, {straight}},
        {"two walks that differ by the loop", true, 2, {straight, looped}},
    };
    WalkAcceptance const any = [](std::vector<unsigned> const&, std::size_t) { return true; };
    for (Case const& c : cases)
    {
        std::vector<FlowEdge> edges = flow;
        for (FlowEdge& edge : edges)
            edge.count = c.walks;
        if (c.withLoop)
            edges.push_back(FlowEdge{loop, n / 2, n / 2, 1});
        std::vector<FlowTarget> const ends = {{n, c.walks}};
        std::optional<std::vector<std::vector<std::vector<unsigned> > > > split;
        runOnSmallStack([&] { split = searchWalkSplit(edges, 0, ends, any, true, budget); });
        ASSERT_TRUE(split.has_value()) << c.name;
        auto walks = split->front();
        std::sort(walks.begin(), walks.end());
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(walks, expected) << c.name;
    }
}

TEST(WalkSplitSearch, GivesUpAtItsBudgetAndItsDeadline)
{
    // One walk of 2,000 edges: found within a budget of that many steps, not within half of it,
    // nor once the deadline has passed (which the search asks before it ends).
    constexpr unsigned n = 2000;
    std::vector<FlowEdge> flow;
    for (unsigned v = 0; v < n; ++v)
        flow.push_back(FlowEdge{v, v, v + 1, 1});
    std::vector<FlowTarget> const ends = {{n, 1}};
    WalkAcceptance const any = [](std::vector<unsigned> const&, std::size_t) { return true; };
    Deadline const passed(Deadline::Clock::now() - std::chrono::seconds(10), 1);
    Deadline const notYet(Deadline::Clock::now(), 3600);
    struct Case
    {
        char const* name;
        std::size_t budget;
        Deadline const* deadline;
        bool found;
    };
    std::vector<Case> const cases = {
        {"enough steps", 2 * n, &notYet, true},
        {"no deadline", 2 * n, nullptr, true},
        {"half the steps", n / 2, &notYet, false},
        {"deadline passed", 2 * n, &passed, false},
    };
    for (Case const& c : cases)
    {
        auto const split = searchWalkSplit(flow, 0, ends, any, true, c.budget, c.deadline);
        EXPECT_EQ(split.has_value(), c.found) << c.name;
    }
    EXPECT_GT(passed.reads(), 0u);
    EXPECT_GT(notYet.reads(), 0u);
}
