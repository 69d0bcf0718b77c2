// The resource-free pricer's search for the best walk outside a set of walks, on random small graphs
// with self-loops and two-cycles. The oracle lists the walks in order of reduced cost (uniform-cost
// search over walks, under the walk rules: leave the source, never re-enter it, end at the first
// arrival at the target), and takes the first one not in the set; walks that repeat vertices count
// like any other.

#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <queue>
#include <set>
#include <string>
#include <tuple>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Partial walks the oracle may expand before a case is drawn again.
constexpr std::size_t maxExpansions = 20000;

/// The least reduced cost of a walk to target 0 outside `excluded`, by uniform-cost search over
/// walks guided by each vertex's least cost to the target (edge reduced costs must be non-negative);
/// nothing when there is none, or when the search needs more than maxExpansions steps (the caller
/// then draws another case).
std::optional<std::optional<std::int64_t>> bestOutside(OracleProblem const& p,
                                                         std::set<std::vector<unsigned>> const& excluded)
{
    constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> toTarget(p.numVertices, unreached);
    toTarget[p.targets[0]] = 0;
    for (std::size_t round = 0; round < p.numVertices; ++round)
        for (auto const& e : p.edges)
            if (e.tail != p.targets[0] && toTarget[e.head] != unreached)
                toTarget[e.tail] = std::min(toTarget[e.tail], toTarget[e.head] + e.reducedCost);
    using Entry = std::tuple<std::int64_t, std::int64_t, std::vector<unsigned>, unsigned>;  // bound, cost
    auto const later = [](Entry const& a, Entry const& b) { return std::get<0>(a) > std::get<0>(b); };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
    if (toTarget[p.source] != unreached)
        open.emplace(toTarget[p.source], 0, std::vector<unsigned>{}, p.source);
    for (std::size_t step = 0; step < maxExpansions && !open.empty(); ++step)
    {
        auto [bound, cost, walk, v] = open.top();
        open.pop();
        if (!walk.empty() && v == p.targets[0])
        {
            if (excluded.count(walk) == 0)
                return std::optional<std::int64_t>(cost - p.targetDuals[0]);
            continue;  // a walk ends at its target
        }
        for (auto const& e : p.edges)
        {
            std::vector<std::int64_t> values;
            if (e.tail != v || toTarget[e.head] == unreached || !extend(p, values, e))
                continue;
            auto next = walk;
            next.push_back(e.id);
            open.emplace(cost + e.reducedCost + toTarget[e.head], cost + e.reducedCost, std::move(next), e.head);
        }
    }
    if (open.empty())
        return std::optional<std::int64_t>();
    return std::nullopt;
}

struct Case
{
    Instance inst;
    std::vector<std::vector<unsigned>> excluded;
    std::optional<std::int64_t> best;
};

/// A graph of 3 to 5 vertices from 0 to n-1 with non-negative edge costs and no vertex duals, and a
/// few of its cheapest walks (and perhaps one more) to exclude.
Case drawGraph(std::mt19937& rng)
{
    Case c;
    auto& p = c.inst.problem;
    std::size_t const n = 3 + rng() % 3;
    randomEdges(c.inst, rng, n, 0.3 + (rng() % 40) / 100.0, true);
    p.source = 0;
    p.targets = {static_cast<unsigned>(n - 1)};
    randomDuals(c.inst, rng, 0.0, 60.0);
    OracleProblem const op = oracleProblem(c.inst);
    auto walks = walksTo(op, n + 1);
    std::stable_sort(walks.begin(), walks.end(),
                     [&op](auto const& a, auto const& b) { return reducedCost(op, a) < reducedCost(op, b); });
    std::size_t const k = std::min<std::size_t>(walks.size(), rng() % 5);
    c.excluded.assign(walks.begin(), walks.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < walks.size() && rng() % 2 == 0)
        c.excluded.push_back(walks[k + rng() % (walks.size() - k)]);
    return c;
}

/// A drawn case with the oracle's answer.
Case drawCase(unsigned seed)
{
    for (unsigned attempt = 0;; ++attempt)
    {
        std::mt19937 rng(seed * 100 + attempt);
        Case c = drawGraph(rng);
        auto const best = bestOutside(oracleProblem(c.inst), {c.excluded.begin(), c.excluded.end()});
        if (!best)
            continue;
        c.best = *best;
        return c;
    }
}

/// Sets up the resource-free pricer of the case, prices excluding the case's walks and checks the
/// returned walks against the walk rules and the set.
template <class Check>
void priceExcluding(Case const& c, std::string const& where, Check const& check)
{
    OracleProblem const p = oracleProblem(c.inst);
    auto g = buildPlain(c.inst);
    auto st = sourceTargetsOf(p);
    GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
    Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
    prepareCall(pricer, support, c.inst);
    ASSERT_TRUE(pricer.solveExcluding(c.excluded, 0)) << where;
    std::set<std::vector<unsigned>> const out(c.excluded.begin(), c.excluded.end());
    ASSERT_LE(pricer.getPaths().size(), 1u) << where;
    for (auto const& path : pricer.getPaths())
    {
        EXPECT_TRUE(feasible(p, path.edges)) << where;
        EXPECT_TRUE(pricer.acceptsWalk(path.edges, 0)) << where;
        EXPECT_EQ(out.count(path.edges), 0u) << "an excluded walk came back " << where;
        EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << where;
    }
    check(pricer.getPaths(), p);
}
}  // namespace

TEST(ResourceFreeExclusion, BestWalkOutsideTheSetAgainstUniformCostSearch)
{
    int repeating = 0;  // cases whose answer repeats a vertex
    for (unsigned seed = 0; seed < 300; ++seed)
    {
        Case const c = drawCase(seed);
        std::string const where = "seed " + std::to_string(seed);
        priceExcluding(c, where, [&](std::vector<PricingPath> const& paths, OracleProblem const& p) {
            if (!c.best || *c.best >= -exactMargin)
            {
                if (!c.best || *c.best >= 0)
                {
                    EXPECT_TRUE(paths.empty()) << where;
                }
                return;
            }
            ASSERT_EQ(paths.size(), 1u) << where;
            EXPECT_EQ(paths[0].reducedCost, *c.best) << where;
            std::set<unsigned> tails;
            for (unsigned const e : paths[0].edges)
                tails.insert(p.edges[e].tail);
            repeating += tails.size() < paths[0].edges.size() ? 1 : 0;
        });
    }
    EXPECT_GT(repeating, 20);
}

TEST(ResourceFreeExclusion, NegativeReducedCostsGiveWalksUnderTheRules)
{
    // Vertex duals make some edges negative, as branching rows do: whatever walk comes back keeps
    // the rules, is not excluded and is priced right.
    int found = 0;
    for (unsigned seed = 0; seed < 200; ++seed)
    {
        std::mt19937 rng(seed);
        Case c = drawGraph(rng);
        randomDuals(c.inst, rng, 15.0, 30.0);
        priceExcluding(c, "seed " + std::to_string(seed),
                       [&found](std::vector<PricingPath> const& paths, auto const&) { found += !paths.empty(); });
    }
    EXPECT_GT(found, 50);
}

TEST(ResourceFreeExclusion, TableOfSmallGraphs)
{
    struct Row
    {
        std::string name;
        std::vector<std::pair<unsigned, unsigned>> edges;
        unsigned source;
        unsigned target;
        std::vector<std::vector<unsigned>> excluded;
        std::vector<unsigned> expected;  // empty: no walk outside the set
    };
    std::vector<Row> const rows = {
        // 0-1-2 excluded: the next walk goes round 1-3-1 (a vertex repeats).
        {"round a cycle", {{0, 1}, {1, 2}, {1, 3}, {3, 1}}, 0, 2, {{0, 1}}, {0, 2, 3, 1}},
        // The second next walk goes round twice.
        {"round a cycle twice", {{0, 1}, {1, 2}, {1, 3}, {3, 1}}, 0, 2, {{0, 1}, {0, 2, 3, 1}}, {0, 2, 3, 2, 3, 1}},
        // The edge out of the target 1 is never taken: only two walks exist.
        {"never out of the target", {{4, 0}, {2, 0}, {1, 0}, {4, 2}, {0, 1}}, 4, 1, {{0, 4}, {3, 1, 4}}, {}},
        // Nor back into the source.
        {"never back into the source", {{0, 1}, {1, 0}, {1, 2}}, 0, 2, {{0, 2}}, {}},
        // A target at the source: closed walks, which end at their first return.
        {"closed walks", {{0, 1}, {1, 0}, {1, 1}}, 0, 0, {{0, 1}}, {0, 2, 1}},
    };
    for (Row const& row : rows)
    {
        Case c;
        auto& p = c.inst.problem;
        unsigned n = 0;
        for (auto const& [u, v] : row.edges)
        {
            p.edges.push_back({u, v, static_cast<unsigned>(p.edges.size()), 0});
            c.inst.costs.push_back(1.0);
            n = std::max({n, u + 1, v + 1});
        }
        p.numVertices = n;
        p.source = row.source;
        p.targets = {row.target};
        c.inst.vertexDuals.assign(n, 0.0);
        c.inst.targetDuals = {100.0};
        c.excluded = row.excluded;
        priceExcluding(c, row.name, [&](std::vector<PricingPath> const& paths, OracleProblem const&) {
            if (row.expected.empty())
            {
                EXPECT_TRUE(paths.empty()) << row.name;
                return;
            }
            ASSERT_EQ(paths.size(), 1u) << row.name;
            EXPECT_EQ(paths[0].edges, row.expected) << row.name;
        });
    }
}
