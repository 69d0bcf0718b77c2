// Random small instances of every layout the label-setting and Dijkstra pricers handle, checked
// against the brute-force walk enumeration: the least reduced cost found equals the oracle's, and
// every returned path is feasible and correctly costed.

#include "MarksHoldPaths.hpp"
#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
// One random instance, with the edge cap for the brute-force enumeration and a seed label for
// failure messages.
struct Case
{
    Instance inst;
    // Zero until a builder sets it; it is passed to enumerate as the edge cap.
    std::size_t maxEdges = 0;
    std::string label;
};

/// Checks one pricing call's paths against the oracle.
/// completeOracle false: the enumeration was cut short, so the pricer may beat it, never lose to it.
template <class Pricer>
void checkPaths(Pricer const& pricer, OracleProblem const& p, std::vector<OracleResult> const& oracle,
                std::vector<double> const& costs, bool sequential, std::string const& where,
                bool completeOracle = true)
{
    // Checks every path, then every target. Paths must be feasible, priced as the oracle prices
    // them and not repeated. Targets the oracle finds clearly negative must be reached.
    auto const& paths = pricer.getPaths();
    std::vector<std::optional<std::int64_t>> found(p.targets.size());
    std::set<std::pair<std::size_t, std::vector<unsigned>>> seen;
    std::int64_t previous = std::numeric_limits<std::int64_t>::max();
    for (auto const& path : paths)
    {
        ASSERT_LT(path.targetIndex, p.targets.size()) << where;
        ASSERT_TRUE(feasible(p, path.edges, path.targetIndex)) << where;
        std::int64_t const rc = reducedCost(p, path.edges, path.targetIndex);
        EXPECT_EQ(path.reducedCost, rc) << where;
        // Each path must lie below minus its edge count, e.g. a 3-edge path needs a reduced cost
        // of -4 or less.
        EXPECT_LT(path.reducedCost, -static_cast<std::int64_t>(path.edges.size())) << where;
        EXPECT_EQ(pricer.calculateReducedCost(path.edges, path.targetIndex), rc) << where;
        // The original cost is the sum of edge costs each rounded to millionths, e.g. 0.3333334
        // adds 333333. The pricer's sum is compared with it within 1e-6.
        std::int64_t scaledCost = 0;
        for (unsigned id : path.edges)
            scaledCost += std::llround(costs[id] * 1e6);
        EXPECT_NEAR(pricer.calculateOriginalCost(path.edges), static_cast<double>(scaledCost) * 1e-6, 1e-6) << where;
        // The same edge list for the same target may appear only once.
        EXPECT_TRUE(seen.insert({path.targetIndex, path.edges}).second) << "path stored twice " << where;
        // Keeps the least reduced cost returned per target for the coverage checks below.
        auto& f = found[path.targetIndex];
        if (!f || rc < *f)
            f = rc;
        // With one target and no threads, each path must improve strictly on the last, e.g. -5
        // then -7 passes but -7 then -7 fails.
        if (sequential && p.targets.size() == 1)
        {
            EXPECT_LT(rc, previous) << "sequential list not strictly decreasing " << where;
            previous = rc;
        }
        // Only a complete enumeration bounds the pricer from below; a cut-short one may miss
        // cheaper walks that the pricer finds.
        if (completeOracle)
        {
            ASSERT_TRUE(oracle[path.targetIndex].best.has_value()) << where;
            EXPECT_GE(rc, *oracle[path.targetIndex].best) << where;
        }
    }
    for (std::size_t ti = 0; ti < p.targets.size(); ++ti)
    {
        auto const& best = oracle[ti].best;
        // Targets whose oracle best lies within exactMargin of zero are not required. An
        // incomplete oracle only demands that the pricer match or beat it.
        if (best && *best < -exactMargin)
        {
            ASSERT_TRUE(found[ti].has_value()) << "missed a path of reduced cost " << *best << " " << where;
            if (completeOracle)
                EXPECT_EQ(*found[ti], *best) << where;
            else
                EXPECT_LE(*found[ti], *best) << where;
        }
        // When the oracle sees no walk, or none negative, the pricer must return nothing for that
        // target; a best in (-exactMargin, 0) allows either outcome.
        if (completeOracle && (!best || *best >= 0))
        {
            EXPECT_FALSE(found[ti].has_value()) << where;
        }
    }
}

Case randomOneResourceCase(unsigned seed, bool allowNegative)
{
    std::mt19937 rng(seed);
    Case c;
    auto& p = c.inst.problem;
    // Two to seven vertices, with edge density from 0.25 to 0.74.
    std::size_t const n = 2 + rng() % 6;
    randomEdges(c.inst, rng, n, 0.25 + (rng() % 50) / 100.0, rng() % 4 == 0);
    p.source = 0;
    // One seed in eight makes the target the source itself, vertex 0.
    p.targets = {rng() % 8 == 0 ? 0u : static_cast<unsigned>(1 + rng() % (n - 1))};
    auto const kind = rng() % 2 ? OracleResource::Kind::WindowEdge : OracleResource::Kind::WindowVertex;
    // The resource is a window on edges or on vertices, global one time in three, with a horizon
    // of 30..59 and minimum consumption 3, or -3 when negatives are allowed.
    bool const global = rng() % 3 == 0;
    int const horizon = 30 + static_cast<int>(rng() % 30);
    int const minC = allowNegative ? -3 : 3;
    p.resources.push_back(randomResource(rng, kind, n, p.edges.size(), horizon, minC, 12, global));
    if (allowNegative)
    {
        // Keep every cycle growing: edges that go "backwards" in vertex order consume a lot.
        for (auto const& e : p.edges)
            if (e.head <= e.tail)
            {
                p.resources[0].edgeConsumption[e.id] = 20;
                // For vertex windows the consumption sits on the tail, so that vertex is raised to
                // at least 20 as well.
                p.resources[0].vertexConsumption[e.tail] = std::max(p.resources[0].vertexConsumption[e.tail], 20);
            }
    }
    // Now and then an empty window, which makes a vertex unusable.
    if (n > 2 && rng() % 5 == 0)
    {
        unsigned const v = static_cast<unsigned>(1 + rng() % (n - 1));
        // A lower bound above the upper leaves no value that fits the window.
        p.resources[0].lower[v] = p.resources[0].upper[v] + 1;
    }
    randomDuals(c.inst, rng, 12.0, 25.0);
    // Without negatives each edge consumes at least 3, so a walk within the horizon has at most
    // horizon / 3 edges. Horizon 45 gives a cap of 17 with the slack; with negatives the cap is
    // fixed at 12.
    c.maxEdges = allowNegative ? 12 : static_cast<std::size_t>(horizon / minC) + 2;
    c.label = "seed " + std::to_string(seed);
    return c;
}

/// Edges between usable vertices on which no resource grows.
std::vector<OracleEdge> nonGrowingEdges(OracleProblem const& p)
{
    std::vector<OracleEdge> out;
    for (auto const& e : p.edges)
    {
        // Edges touching an unusable vertex can lie on no walk, so they are left out.
        if (!usable(p, e.tail) || !usable(p, e.head))
            continue;
        bool grows = false;
        for (auto const& r : p.resources)
        {
            // Edge windows charge the edge; every other kind charges the tail vertex.
            int const c = r.kind == OracleResource::Kind::WindowEdge ? r.edgeConsumption[e.id] : r.vertexConsumption[e.tail];
            grows |= c > 0;
        }
        if (!grows)
            out.push_back(e);
    }
    return out;
}

/// Whether the edges hold a cycle (negativeOnly: a cycle of negative reduced cost), by Bellman-Ford.
bool hasCycle(std::size_t n, std::vector<OracleEdge> const& edges, bool negativeOnly)
{
    // All distances start at 0, as if from a virtual source joined to every vertex, so a cycle
    // anywhere is found.
    std::vector<std::int64_t> dist(n, 0);
    for (std::size_t pass = 0; pass <= n; ++pass)
    {
        bool changed = false;
        for (auto const& e : edges)
        {
            // With negativeOnly false, every edge weighs -1, which makes any cycle at all
            // negative.
            std::int64_t const w = negativeOnly ? e.reducedCost : -1;
            if (dist[e.tail] + w < dist[e.head])
            {
                dist[e.head] = dist[e.tail] + w;
                changed = true;
            }
        }
        // Without a cycle the distances settle within n - 1 passes; still changing after n + 1
        // passes means a cycle.
        if (!changed)
            return false;
    }
    return true;
}
}  // namespace

class OneResourceOracle : public ::testing::TestWithParam<bool>
{
};

TEST_P(OneResourceOracle, LeastReducedCostMatchesBruteForce)
{
    // The parameter selects multi-threaded pricing; the instantiation below names the runs
    // Sequential and Parallel.
    bool const multiThreading = GetParam();
    for (unsigned seed = 0; seed < 400; ++seed)
    {
        Case c = randomOneResourceCase(seed, false);
        auto g = buildOne(c.inst);
        auto st = sourceTargetsOf(c.inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        // One pricer, initialized once, serves all three calls below.
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        pricer.initialize();
        // Several calls on one pricer with fresh duals: nothing may leak from one call to the next.
        std::mt19937 rng(seed * 7 + 1);
        for (int call = 0; call < 3; ++call)
        {
            randomDuals(c.inst, rng, 12.0, 25.0);
            // The oracle is rebuilt per call because the duals, and so every reduced cost, change.
            OracleProblem const p = oracleProblem(c.inst);
            auto const oracle = enumerate(p, c.maxEdges);
            priceOnce(pricer, support, c.inst);
            // The strictly decreasing order is checked only without threads.
            checkPaths(pricer, p, oracle, c.inst.costs, !multiThreading, c.label + " call " + std::to_string(call));
        }
    }
}

TEST_P(OneResourceOracle, NegativeConsumptionsStayExact)
{
    bool const multiThreading = GetParam();
    for (unsigned seed = 1000; seed < 1200; ++seed)
    {
        Case c = randomOneResourceCase(seed, true);
        OracleProblem const p = oracleProblem(c.inst);
        auto g = buildOne(c.inst);
        auto st = sourceTargetsOf(p);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        // The same cap of 12 edges as maxEdges for cases with negative consumptions.
        auto const oracle = enumerate(p, 12);
        priceOnce(pricer, support, c.inst);
        checkPaths(pricer, p, oracle, c.inst.costs, !multiThreading, c.label);
    }
}

TEST_P(OneResourceOracle, RemovedVerticesAreNeverEntered)
{
    bool const multiThreading = GetParam();
    for (unsigned seed = 2000; seed < 2150; ++seed)
    {
        Case c = randomOneResourceCase(seed, false);
        auto& p0 = c.inst.problem;
        // Too few vertices to remove any besides the source and the target.
        if (p0.numVertices < 3)
            continue;
        std::mt19937 rng(seed);
        p0.exists.assign(p0.numVertices, true);
        std::vector<bool> keep(p0.numVertices, true);
        // About one vertex in three, other than the source and the first target, is removed from
        // both the oracle problem and the graph.
        for (unsigned v = 0; v < p0.numVertices; ++v)
            if (v != p0.source && v != p0.targets[0] && rng() % 3 == 0)
                keep[v] = p0.exists[v] = false;
        OracleProblem const p = oracleProblem(c.inst);
        auto g = buildOne(c.inst);
        // The graph learns of the removals apart from the oracle's exists flags; both must agree
        // for the comparison to hold.
        g->update_is_existing_vertices(keep);
        auto st = sourceTargetsOf(p);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        pricer.initialize();
        auto const oracle = enumerate(p, c.maxEdges);
        priceOnce(pricer, support, c.inst);
        checkPaths(pricer, p, oracle, c.inst.costs, !multiThreading, c.label);
    }
}

INSTANTIATE_TEST_SUITE_P(MultiThreading, OneResourceOracle, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Parallel" : "Sequential"; });

class GeneralOracle : public ::testing::TestWithParam<bool>
{
};

TEST_P(GeneralOracle, SeveralResourcesMatchBruteForce)
{
    bool const multiThreading = GetParam();
    int checked = 0;
    int refused = 0;
    for (unsigned seed = 0; seed < 400; ++seed)
    {
        std::mt19937 rng(seed + 5000);
        Case c;
        auto& p = c.inst.problem;
        // Two to six vertices, one to three resources and a horizon of 25..49.
        std::size_t const n = 2 + rng() % 5;
        randomEdges(c.inst, rng, n, 0.3 + (rng() % 40) / 100.0, rng() % 5 == 0);
        p.source = 0;
        p.targets = {static_cast<unsigned>(1 + rng() % (n - 1))};
        std::size_t const k = 1 + rng() % 3;
        int const horizon = 25 + static_cast<int>(rng() % 25);
        for (std::size_t r = 0; r < k; ++r)
        {
            // Resource 0 is a window on edges or vertices; later ones may be any of the first
            // three kinds.
            OracleResource::Kind kind;
            if (r == 0)
                kind = rng() % 2 ? OracleResource::Kind::WindowEdge : OracleResource::Kind::WindowVertex;
            else
                kind = static_cast<OracleResource::Kind>(rng() % 3);
            // Later resources may consume 0 on some edges: the first one always grows.
            p.resources.push_back(randomResource(rng, kind, n, p.edges.size(), horizon, r == 0 ? 2 : 0, 10, rng() % 3 == 0));
        }
        // Sometimes resource 0 does not grow on some edges, but another resource does.
        if (k > 1 && rng() % 2)
            for (auto const& e : p.edges)
                if (rng() % 3 == 0)
                {
                    // Half the time when another resource exists, resource 0 is zeroed on about a
                    // third of the edges, so walks can stall on it while others still grow.
                    p.resources[0].edgeConsumption[e.id] = 0;
                    if (p.resources[0].kind == OracleResource::Kind::WindowVertex)
                        p.resources[0].vertexConsumption[e.tail] = 0;
                }
        randomDuals(c.inst, rng, 12.0, 25.0);
        OracleProblem const op = oracleProblem(c.inst);
        GeneralRules rules;
        // buildGeneral fills rules, and the pricer below takes its hard and update rules and its
        // forward and backward settings.
        auto g = buildGeneral(c.inst, rules);
        auto st = sourceTargetsOf(op);
        GraphSupport<GraphGeneral> support(quietLogger(), *g, st);
        PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard}, GeneralUpdate{rules.update},
                             rules.forward, rules.backward, k, multiThreading);
        std::string const where = "seed " + std::to_string(seed);
        // Edges on which no resource grows: cycles over them are what can make a walk unbounded.
        auto const stalling = nonGrowingEdges(op);
        ASSERT_NO_THROW(pricer.initialize()) << where;
        // Pricing may throw domain_error on such a cycle; that run is counted and skipped. A run
        // that does not throw is checked like any other.
        if (hasCycle(n, stalling, true))
        {
            // A negative cycle that consumes nothing (if a search reaches it): unbounded, refused.
            try
            {
                priceOnce(pricer, support, c.inst);
            }
            catch (std::domain_error const&)
            {
                ++refused;
                continue;
            }
        }
        // With no non-growing cycle at all, the enumeration up to horizon + 2 edges is treated as
        // complete. Otherwise it stops at 10 edges and the pricer may beat it.
        bool const complete = !hasCycle(n, stalling, false);
        auto const oracle = enumerate(op, complete ? static_cast<std::size_t>(horizon) + 2 : 10);
        priceOnce(pricer, support, c.inst);
        checkPaths(pricer, op, oracle, c.inst.costs, !multiThreading, where, complete);
        ++checked;
    }
    // At least 300 of the 400 seeds must be checked, so refusals stay rare.
    EXPECT_GT(checked, 300);
    // The refusal count goes to the test report as a property.
    RecordProperty("refusedUnbounded", refused);
}

INSTANTIATE_TEST_SUITE_P(MultiThreading, GeneralOracle, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(DijkstraOracle, MergedTargetsMatchBruteForce)
{
    for (unsigned seed = 0; seed < 400; ++seed)
    {
        std::mt19937 rng(seed + 9000);
        Case c;
        auto& p = c.inst.problem;
        std::size_t const n = 2 + rng() % 6;
        // Every fourth seed keeps only edges to higher-numbered vertices, so the graph is acyclic.
        bool const negative = seed % 4 == 3;  // acyclic graphs with negative reduced costs
        randomEdges(c.inst, rng, n, 0.3 + (rng() % 50) / 100.0, false);
        if (negative)
        {
            std::vector<OracleEdge> kept;
            std::vector<double> costs;
            for (auto const& e : p.edges)
                if (e.tail < e.head)
                {
                    // Kept edges are renumbered by their index, with their costs copied alongside,
                    // so ids and costs stay aligned.
                    kept.push_back({e.tail, e.head, static_cast<unsigned>(kept.size()), 0});
                    costs.push_back(c.inst.costs[e.id]);
                }
            p.edges = kept;
            c.inst.costs = costs;
        }
        // Source and targets are drawn at random, so targets may repeat or equal the source.
        p.source = static_cast<unsigned>(rng() % n);
        std::size_t const numTargets = 1 + rng() % n;
        for (std::size_t i = 0; i < numTargets; ++i)
            p.targets.push_back(static_cast<unsigned>(rng() % n));
        randomDuals(c.inst, rng, negative ? 12.0 : 0.0, 30.0);
        OracleProblem const op = oracleProblem(c.inst);
        auto g = buildPlain(c.inst);
        auto st = sourceTargetsOf(op);
        GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
        Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
        pricer.initialize();
        // GraphP carries no resources, so the Dijkstra pricer must report none.
        EXPECT_FALSE(pricer.haveResources());
        // Edge cap n: in the acyclic runs no path has more than n - 1 edges.
        auto const oracle = enumerate(op, n);
        priceOnce(pricer, support, c.inst);
        std::string const where = "seed " + std::to_string(seed);
        // Paths of different targets come in no required order, so the sequential check is off.
        checkPaths(pricer, op, oracle, c.inst.costs, false, where);
        // The walks of several targets close each at its own target, as the exact marks have them.
        expectMarksHoldPaths(support, pricer.getPaths(), where);
        // Each target yields at most one path.
        std::vector<int> perTarget(op.targets.size(), 0);
        // Repeated targets have distinct indices, so each index may appear once.
        for (auto const& path : pricer.getPaths())
            EXPECT_EQ(++perTarget[path.targetIndex], 1) << where;
    }
}
