// Worked examples of the single preprocessing steps: dead-end removal, chain detection, window
// propagation and edge elimination, and the whole pipeline on hand-made graphs.

#include "PreprocessingFixture.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <optional>

namespace zerbin::test
{
namespace
{
using Edges = std::vector<std::tuple<unsigned, unsigned, int, double>>;

std::vector<Window2> windows(std::size_t n, Window2 window = {0, 100})
{
    return std::vector<Window2>(n, window);
}

std::vector<bool> vertexBits(GraphOne const& graph)
{
    return graph.is_existing_vertices.toVector();
}

std::vector<bool> edgeBits(GraphOne const& graph)
{
    return graph.is_existing_edges.toVector();
}

std::vector<std::uint32_t> edgesOfChain(GraphMapper<GraphOne>::Chain const& chain)
{
    return {chain.edges.begin(), chain.edges.end()};
}

/// Least cost of a feasible walk (mapped back), or nothing.
std::optional<double> leastCost(WalkSet const& walks, std::vector<double> const& outerCosts)
{
    std::optional<double> best;
    for (Walk const& walk : walks)
    {
        double cost = 0;
        for (std::uint32_t const e : walk)
            cost += outerCosts[e];
        if (!best || cost < *best)
            best = cost;
    }
    return best;
}
}  // namespace

// Dead ends. Two hubs h1 = 2 and h2 = 3 always keep two in-edges; vertex k = 4 gets the in- and
// out-edges of each case. Source 0, target 1.
struct DeadEndCase
{
    std::string name;
    std::vector<unsigned> inFrom;
    std::vector<unsigned> outTo;
    int twoCycleMode;
    bool kept;
};

class DeadEndDecision : public ::testing::TestWithParam<DeadEndCase>
{
};

TEST_P(DeadEndDecision, DecidesLikeTheTable)
{
    DeadEndCase const& c = GetParam();
    Edges edges = {{0, 2, 1, 0}, {0, 3, 1, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    for (unsigned const u : c.inFrom)
        edges.push_back({u, 4, 1, 0});
    for (unsigned const v : c.outTo)
        if (!(v == 4 && std::find(c.inFrom.begin(), c.inFrom.end(), 4u) != c.inFrom.end()))
            edges.push_back({4, v, 1, 0});
    GraphModelParts<GraphOne> parts(makeGraph(windows(5), edges), 0, 1, false, c.twoCycleMode);
    parts.preprocessor->removeDeadends();
    auto const bits = vertexBits(*parts.graph);
    EXPECT_EQ(bits[4], c.kept);
    EXPECT_TRUE(bits[0] && bits[1] && bits[2] && bits[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeadEndDecision,
    ::testing::Values(DeadEndCase{"TwoInNoOut", {2, 3}, {}, 0, true},
                      DeadEndCase{"OneInTwoOut", {2}, {2, 3}, 0, true},
                      DeadEndCase{"OneInOneOutOtherNeighbour", {2}, {3}, 0, true},
                      DeadEndCase{"OneInOneOutOtherNeighbourNVEGV", {2}, {3}, 1, true},
                      // A two-cycle 2 -> 4 -> 2 is a walk like any other, so 4 stays in both modes.
                      DeadEndCase{"TwoCycle", {2}, {2}, 0, true},
                      DeadEndCase{"TwoCycleNVEGV", {2}, {2}, 1, true},
                      DeadEndCase{"OneInNoOut", {2}, {}, 0, false},
                      DeadEndCase{"NoInTwoOut", {}, {2, 3}, 0, true},
                      DeadEndCase{"NoInOneOut", {}, {2}, 0, false},
                      DeadEndCase{"Isolated", {}, {}, 0, false},
                      DeadEndCase{"OnlySelfLoop", {4}, {4}, 0, false},
                      DeadEndCase{"OnlySelfLoopNVEGV", {4}, {4}, 1, true}),
    [](auto const& info) { return info.param.name; });

TEST(DeadEnds, CutsEdgesIntoTheSourceAndOutOfTheTargetEvenAtRemovedEnds)
{
    // 0 source, 1 target, 2 a vertex between them; edges 2 -> 0 and 1 -> 2 must go.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(4), {{0, 2, 1, 0}, {2, 1, 1, 0}, {2, 0, 1, 0}, {1, 2, 1, 0}, {3, 0, 1, 0}, {1, 3, 1, 0}}), 0,
        1, false);
    parts.preprocessor->removeDeadends();
    EXPECT_EQ(edgeBits(*parts.graph), (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{true, true, true, false}));
}

TEST(DeadEnds, RemovesAHangingPathFromItsLooseEndInward)
{
    // 0 -> 2 -> 1 carries the walks; 2 -> 3 -> 4 -> 5 hangs off vertex 2.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(6), {{0, 2, 1, 0}, {2, 1, 1, 0}, {2, 3, 1, 0}, {3, 4, 1, 0}, {4, 5, 1, 0}}), 0, 1, false);
    parts.preprocessor->removeDeadends();
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{true, true, true, false, false, false}));
}

TEST(DeadEnds, KeepsSourceAndTargetWithoutEdges)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{2, 2, 1, 0}}), 0, 1, false);
    parts.preprocessor->removeDeadends();
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{true, true, false}));
}

namespace
{
/// The dead-end rule applied by whole sweeps until a sweep changes nothing: every decision of a
/// sweep reads the state at its start. The rule: with `in` and `out` the live in- and out-edges of
/// a vertex other than source and target, it goes when in + out <= 1 with out <= 1, and with one
/// of each when twoCycleMode is 2, or when it is 0 and both are one self-loop.
std::vector<bool> sweepDeadEnds(unsigned n, Edges const& edges, unsigned source, unsigned target, int twoCycleMode)
{
    std::vector<bool> alive(n, true);
    std::vector<bool> edgeAlive(edges.size(), true);
    for (std::size_t e = 0; e < edges.size(); ++e)
        if (std::get<1>(edges[e]) == source || std::get<0>(edges[e]) == target)
            edgeAlive[e] = false;
    for (bool changed = true; changed;)
    {
        changed = false;
        std::vector<bool> next = alive;
        for (unsigned k = 0; k < n; ++k)
        {
            if (!alive[k] || k == source || k == target)
                continue;
            std::size_t in = 0;
            std::size_t out = 0;
            bool selfLoopOnly = true;
            for (std::size_t e = 0; e < edges.size(); ++e)
            {
                auto const [u, v, c, cost] = edges[e];
                if (!edgeAlive[e] || !alive[u] || !alive[v])
                    continue;
                if (v == k)
                    ++in, selfLoopOnly = selfLoopOnly && u == k;
                if (u == k)
                    ++out, selfLoopOnly = selfLoopOnly && v == k;
            }
            bool remove = out <= 1 && in + out <= 1;
            if (in == 1 && out == 1)
                remove = twoCycleMode == 2 || (twoCycleMode == 0 && selfLoopOnly);
            if (remove)
                next[k] = false, changed = true;
        }
        alive = next;
    }
    return alive;
}
}  // namespace

TEST(DeadEnds, AgreesWithWholeSweepsOnRandomGraphs)
{
    std::mt19937 random(20261213);
    for (int round = 0; round < 400; ++round)
    {
        unsigned const n = 3 + random() % 10;
        int const twoCycleMode = static_cast<int>(random() % 3);
        std::uniform_int_distribution<unsigned> vertex(0, n - 1);
        std::set<std::pair<unsigned, unsigned>> seen;  // the container refuses parallel edges
        Edges edges;
        std::size_t const m = random() % (2 * n + 1);
        for (std::size_t e = 0; e < m; ++e)
        {
            unsigned const u = vertex(random);
            unsigned const v = random() % 8 == 0 ? u : vertex(random);
            if (seen.insert({u, v}).second)
                edges.push_back({u, v, 1, 0});
        }
        unsigned const source = vertex(random);
        unsigned target = vertex(random);
        if (target == source)
            target = (source + 1) % n;
        GraphModelParts<GraphOne> parts(makeGraph(windows(n), edges), source, target, false, twoCycleMode);
        parts.preprocessor->removeDeadends();
        EXPECT_EQ(vertexBits(*parts.graph), sweepDeadEnds(n, edges, source, target, twoCycleMode))
            << "round " << round << ", mode " << twoCycleMode;
    }
}

TEST(Chains, NoChainVertexGivesNoChain)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {0, 2, 1, 0}, {2, 1, 1, 0}, {1, 2, 1, 0}}), 0,
                                    1, false);
    // Vertex 2 has two in-edges (0 and 1).
    EXPECT_TRUE(parts.preprocessor->findChains().empty());
}

TEST(Chains, PathThroughTwoChainVerticesIsOneChainInPathOrder)
{
    // s = 0 -> a = 2 -> b = 3 -> t = 1, given in scrambled edge order.
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{3, 1, 1, 0}, {0, 2, 1, 0}, {2, 3, 1, 0}}), 0, 1, false);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].newEdgeId, -1);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(Chains, EdgesThatAreNotUsableDoNotCount)
{
    // Vertex 2 has further edges: 2 -> 3 whose bit is cleared, 4 -> 2 from a removed vertex.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(5), {{0, 2, 1, 0}, {2, 1, 1, 0}, {2, 3, 1, 0}, {4, 2, 1, 0}, {0, 1, 1, 0}}), 0, 1, false);
    parts.graph->update_is_existing_edges({true, true, false, true, true});
    parts.graph->update_is_existing_vertices({true, true, true, true, false});
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Chains, LoopFromABranchingVertexBackToItIsOneChain)
{
    // x = 2 branches (in from 0 and from 4, out to 1 and to 3); 3 and 4 are chain vertices.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(5), {{0, 2, 1, 0}, {2, 1, 1, 0}, {2, 3, 1, 0}, {3, 4, 1, 0}, {4, 2, 1, 0}}), 0, 1, false);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST(Chains, SeparateChainsComeInOrderOfTheirSmallestInnerVertex)
{
    // Two routes 0 -> 4 -> 1 and 0 -> 2 -> 3 -> 1: chains found from vertex 2 first, then 4.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(5), {{0, 4, 1, 0}, {4, 1, 1, 0}, {0, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 1, 0}}), 0, 1, false);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(edgesOfChain(chains[1]), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Chains, ClosedCycleListsItsSmallestVertexInEdgeFirstAndLast)
{
    // 2 -> 3 -> 4 -> 2 with no way in or out.
    GraphModelParts<GraphOne> parts(makeGraph(windows(5), {{0, 1, 1, 0}, {2, 3, 1, 0}, {3, 4, 1, 0}, {4, 2, 1, 0}}), 0,
                                    1, false);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{3, 1, 2, 3}));
}

TEST(Chains, SelfLoopVertexListsItsLoopTwice)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {2, 2, 1, 0}}), 0, 1, false);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{1, 1}));
}

TEST(Chains, ClosedCyclesAndSelfLoopsAreNotContracted)
{
    // Global window everywhere, so chains could be contracted; the negative consumption on 0 -> 1
    // keeps window propagation from removing the unreachable parts. The cycle 2 -> 3 -> 2 has no
    // entry and the self-loop vertex 4 (kept in two-cycle mode 1) has no last head: neither is
    // contracted, so nothing changes.
    GraphModelParts<GraphOne> parts(makeGraph(windows(5), {{0, 1, -1, 0}, {2, 3, 1, 0}, {3, 2, 1, 0}, {4, 4, 1, 0}}),
                                    0, 1, false, 1);
    auto const chains = parts.preprocessor->findChains();
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(edgesOfChain(chains[0]), (std::vector<std::uint32_t>{2, 1, 2}));
    EXPECT_EQ(edgesOfChain(chains[1]), (std::vector<std::uint32_t>{3, 3}));
    parts.preprocessor->preprocess();
    ASSERT_TRUE(parts.mapper->isConnected());
    EXPECT_FALSE(parts.mapper->isModified());
    EXPECT_EQ(parts.graph->num_edges(), 4u);
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>(5, true)));
    EXPECT_EQ(edgeBits(*parts.graph), (std::vector<bool>(4, true)));
}

// Window propagation.

TEST(WindowPropagation, ForwardAndBackwardValues)
{
    // NVE layout: s = 0 [0, 5], a = 1 [4, 8], b = 2 [1, 4], t = 3 [1, 4].
    GraphModelParts<GraphOne> parts(
        makeGraph({{0, 5}, {4, 8}, {1, 4}, {1, 4}}, {{0, 1, 0, 0}, {1, 2, 0, 0}, {0, 2, 0, 0}, {2, 3, 1, 0}}), 0, 3,
        false);
    parts.support->earliest.assign(4, GraphSupport<GraphOne>::maxValue);
    parts.support->latest.assign(4, 0);
    parts.preprocessor->propagateWindowBounds(Direction::Forward, parts.support->earliest);
    EXPECT_EQ(parts.support->earliest, (std::vector<int>{0, 4, 1, 2}));
    parts.preprocessor->propagateWindowBounds(Direction::Backward, parts.support->latest);
    EXPECT_EQ(parts.support->latest, (std::vector<int>{3, 0, 3, 4}));
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{true, false, true, true}))
        << "vertex 1 cannot leave by 3 and reach the target";
}

TEST(WindowPropagation, MissingStartRemovesEverything)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 2, 1, 0}, {2, 1, 1, 0}}), 0, 1, false);
    parts.support->earliest.assign(3, GraphSupport<GraphOne>::maxValue);
    parts.graph->update_is_existing_vertices({false, true, true});
    parts.preprocessor->propagateWindowBounds(Direction::Forward, parts.support->earliest);
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{false, false, false}));
}

TEST(WindowPropagation, BackwardVisitsAPredecessorWithLatestZeroAndSkipsTooLargeConsumption)
{
    // Target 1 [0, 4]; 2 -> 1 consumes 4 (latest of 2 is exactly 0); 3 -> 1 consumes 5.
    GraphModelParts<GraphOne> parts(makeGraph({{0, 9}, {0, 4}, {0, 9}, {0, 9}},
                                              {{0, 2, 0, 0}, {2, 1, 4, 0}, {0, 3, 0, 0}, {3, 1, 5, 0}}),
                                    0, 1, false);
    parts.support->latest.assign(4, 0);
    parts.preprocessor->propagateWindowBounds(Direction::Backward, parts.support->latest);
    EXPECT_EQ(vertexBits(*parts.graph), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(parts.support->latest[2], 0);
    EXPECT_EQ(parts.support->latest[0], 0);
}

class EdgeElimination : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P(EdgeElimination, KeepsAnEdgeExactlyAtTheBoundAndDropsItOneBelow)
{
    // s = 0 [0, 0], u = 1, v = 2 [0, upper(v)], t = 3; earliest(u) = 5, latest(v) = upper(v).
    auto const [upperV, kept] = GetParam();
    GraphModelParts<GraphOne> parts(makeGraph({{0, 0}, {0, 10}, {0, upperV}, {0, 100}},
                                              {{0, 1, 5, 0}, {1, 2, 2, 0}, {0, 2, 0, 0}, {2, 3, 0, 0}, {1, 3, 0, 0}}),
                                    0, 3, false);
    parts.preprocessor->preprocess();
    ASSERT_TRUE(parts.mapper->isConnected());
    EXPECT_EQ(parts.mapper->edgeOuterToInnerId(model::EdgeId{1}).has_value(), kept);
    EXPECT_EQ(parts.mapper->isModified(), !kept);
}

INSTANTIATE_TEST_SUITE_P(Bound, EdgeElimination, ::testing::Values(std::tuple{7, true}, std::tuple{6, false}));

TEST(WindowPropagation, TightenedWindowsAreWrittenIntoBothAdjacencies)
{
    // NGVVE layout: the second resource's windows (entries 2 and 3) are left alone.
    UserGraph user;
    user.numVertices = 3;
    user.window0 = {{{0, 20}}, {{0, 20}}, {{0, 20}}};
    user.window1 = {{{1, 2}}, {{3, 4}}, {{5, 6}}};
    user.demand = {{{3, 0}}, {{4, 0}}, {{0, 0}}};
    user.edges = {{0, 1, 1.0, {0, 1}}, {1, 2, 1.0, {0, 1}}, {0, 2, 1.0, {0, 1}}};
    GraphModelParts<GraphNGVVE> parts(buildGraph<GraphNGVVE>(user, Layout::NGVVE), 0, 2, true);
    parts.preprocessor->preprocess();
    ASSERT_FALSE(parts.mapper->isModified());
    std::vector<Window4> const expected = {{0, 17, 1, 2}, {3, 16, 3, 4}, {3, 20, 5, 6}};
    for (std::size_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(parts.graph->out_adjacency[v].value, expected[v]) << v;
        EXPECT_EQ(parts.graph->in_adjacency[v].value, expected[v]) << v;
    }
}

TEST(WindowPropagation, UnboundedWindowsAreNotPropagated)
{
    // An upper bound at the value that stands for unreachable would make the strict test drop a
    // reachable vertex; such a graph keeps its windows.
    int const huge = GraphSupport<GraphOne>::maxValue;
    GraphModelParts<GraphOne> parts(makeGraph({{0, huge}, {0, huge}, {0, huge}}, {{0, 2, huge, 0}, {2, 1, 0, 0}}), 0,
                                    1, false);
    parts.preprocessor->preprocess();
    EXPECT_TRUE(parts.mapper->isConnected());
    EXPECT_EQ(parts.graph->out_adjacency[2].value, (Window2{0, huge}));
}

// The whole pipeline on the fixtures of the fault decisions.

TEST(Pipeline, VertexWindowChainsAreNotContractedAndTheOptimumStaysTen)
{
    // NVE: s = 0 [0, 5], a = 1 [4, 8], b = 2 [1, 4], c = 3 [0, 2], t = 4 [1, 4]. Contracting
    // s -> a -> b would forget a's window and open the route s -> a -> b -> c -> t of cost 0.
    Edges const edges = {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 1, 0}, {3, 4, 0, 0}, {0, 2, 0, 10}, {2, 4, 0, 10}};
    std::vector<double> const costs = {0, 0, 0, 0, 10, 10};
    auto const rules = rulesOf(Layout::NVE);
    for (bool const multithreading : {false, true})
    {
        GraphModelParts<GraphOne> parts(makeGraph({{0, 5}, {4, 8}, {1, 4}, {0, 2}, {1, 4}}, edges), 0, 4,
                                        multithreading);
        WalkSet const before = feasibleWalks(*parts.graph, rules, 0, 4, 10);
        parts.preprocessor->preprocess();
        ASSERT_TRUE(parts.mapper->isConnected());
        WalkSet const after =
            feasibleWalks(*parts.graph, rules, parts.source(), parts.target(), 10, parts.mapper.get());
        EXPECT_EQ(before, after);
        EXPECT_EQ(leastCost(after, costs), 10.0);
        EXPECT_EQ(before, (WalkSet{{0, 1, 5}, {4, 2, 3}, {4, 5}}));
    }
}

TEST(Pipeline, NegativeConsumptionSkipsPropagationAndKeepsTheWalk)
{
    // s = 0 -> x = 1 (3), s -> y = 2 (5), y -> x (-4), x -> z = 3 (1), z -> t = 4; z's window
    // [0, 2] is reached only through y (value 2). Label setting would settle x at 3 and drop z.
    Edges const edges = {{0, 1, 3, 0}, {0, 2, 5, 0}, {2, 1, -4, 0}, {1, 3, 1, 0}, {3, 4, 0, 0}};
    auto const rules = rulesOf(Layout::NVE);
    for (bool const multithreading : {false, true})
    {
        GraphModelParts<GraphOne> parts(makeGraph({{0, 10}, {0, 10}, {0, 10}, {0, 2}, {0, 10}}, edges), 0, 4,
                                        multithreading);
        WalkSet const before = feasibleWalks(*parts.graph, rules, 0, 4, 10);
        ASSERT_EQ(before, (WalkSet{{1, 2, 3, 4}}));
        parts.preprocessor->preprocess();
        ASSERT_TRUE(parts.mapper->isConnected());
        EXPECT_EQ(feasibleWalks(*parts.graph, rules, parts.source(), parts.target(), 10, parts.mapper.get()), before);
        auto const z = static_cast<std::size_t>(parts.mapper->vertexOuterToInnerId(model::VertexId{3}).value());
        EXPECT_EQ(parts.graph->out_adjacency[z].value, (Window2{0, 2}));
    }
}

TEST(Pipeline, RefusesSourceOrTargetOutsideTheGraphAndSourceEqualToTarget)
{
    for (auto const& [source, target] : {std::pair{0u, 7u}, std::pair{9u, 1u}})
    {
        GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 2, 1, 0}, {2, 1, 1, 0}}), source, target, false);
        EXPECT_THROW(parts.preprocessor->preprocess(), std::invalid_argument);
        EXPECT_FALSE(parts.mapper->isConnected());
    }
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 2, 1, 0}, {2, 0, 1, 0}}), 0, 0, false);
    EXPECT_THROW(parts.preprocessor->preprocess(), std::invalid_argument);
}

TEST(Pipeline, SecondRunAfterARenumberingIsRefusedBeforeAnythingChanges)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{0, 2, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}), 0, 1, false);
    parts.preprocessor->preprocess();
    ASSERT_TRUE(parts.mapper->isModified());
    std::size_t const vertices = parts.graph->num_vertices();
    std::size_t const edges = parts.graph->num_edges();
    try
    {
        parts.preprocessor->preprocess();
        FAIL() << "a second reduction must be refused";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "graph cannot be modified");
    }
    EXPECT_EQ(parts.graph->num_vertices(), vertices);
    EXPECT_EQ(parts.graph->num_edges(), edges);
    expectCompactContainer(*parts.graph);
}

TEST(Pipeline, SecondRunOnAnUnchangedGraphDoesNotResizeTheArrays)
{
    // Vertex windows differ, so the chain 0 -> 2 -> 1 stays and nothing is removed.
    GraphModelParts<GraphOne> parts(makeGraph({{0, 100}, {0, 100}, {0, 50}}, {{0, 2, 1, 0}, {2, 1, 1, 0}, {0, 1, 1, 0}}),
                                    0, 1, false);
    parts.preprocessor->preprocess();
    ASSERT_TRUE(parts.mapper->isConnected());
    ASSERT_FALSE(parts.mapper->isModified());
    parts.support->reservedIntA.push_back(42);
    parts.preprocessor->preprocess();
    EXPECT_EQ(parts.support->reservedIntA.size(), 4u);
}

TEST(Pipeline, TheLabelBudgetCoversWhatPreprocessingSizesPerVertexId)
{
    // 100,000 vertex ids, two edges: preprocessing sizes the support's eight per-vertex arrays to
    // every vertex id before it drops the unused ones, so its peak grows with the vertex ids
    // whatever the edges. That peak stays charged for as long as the graph lives, and a budget
    // without room for those arrays refuses the preprocessing, naming it.
    constexpr std::int64_t n = 100000;
    Edges const edges = {{0, 2, 1, 0}, {2, 1, 1, 0}};
    auto const bytes = [](auto const& values) { return static_cast<std::int64_t>(sizeof(values[0])); };
    std::int64_t const before = label_memory::inUse();
    std::int64_t arrays = 0;
    {
        GraphModelParts<GraphOne> parts(makeGraph(windows(n), edges), 0, 1, false);
        auto const& support = *parts.support;
        arrays = n
                 * (bytes(support.earliest) + bytes(support.latest) + bytes(support.backwardCompletion)
                    + bytes(support.forwardCompletion) + bytes(support.reservedCostA) + bytes(support.reservedCostB)
                    + bytes(support.reservedIntA) + bytes(support.reservedIntB));
        parts.preprocessor->preprocess();
        EXPECT_GE(label_memory::inUse() - before, arrays);
    }
    EXPECT_EQ(label_memory::inUse(), before);
    label_memory::setLimit(before + arrays);
    GraphModelParts<GraphOne> parts(makeGraph(windows(n), edges), 0, 1, false);
    std::string refusal;
    try
    {
        parts.preprocessor->preprocess();
    }
    catch (LabelMemoryExhausted const& error)
    {
        refusal = error.what();
    }
    label_memory::setLimit(0);
    EXPECT_EQ(refusal.rfind("The preprocessing of the graphs needs more memory", 0), 0u) << refusal;
}

TEST(Pipeline, UnreachableTargetDisconnectsWithoutRenumbering)
{
    // Every route to the target 1 exceeds its window.
    GraphModelParts<GraphOne> parts(makeGraph({{0, 10}, {0, 3}, {0, 10}}, {{0, 2, 2, 0}, {2, 1, 2, 0}}), 0, 1, true);
    parts.preprocessor->preprocess();
    EXPECT_FALSE(parts.mapper->isConnected());
    EXPECT_FALSE(parts.mapper->isModified());
    EXPECT_EQ(parts.source(), 0u);
    EXPECT_EQ(parts.target(), 1u);
    EXPECT_EQ(parts.mapper->vertexOuterToInnerId(model::VertexId{2}), model::VertexId{2});
}
}  // namespace zerbin::test
