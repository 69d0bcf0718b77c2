// Worked examples of the graph mapper: lookups, chain contraction, renumbering and the compaction
// of the container, each reduced container checked with the one invariant helper.

#include "PreprocessingFixture.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zerbin::test
{
namespace
{
using Chain = GraphMapper<GraphOne>::Chain;
using model::EdgeId;
using model::VertexId;

// Vertex v gets window {v, 100 + v}, so a window read after renumbering names the outer vertex it
// came from, e.g. {3, 103} is outer vertex 3.
std::vector<Window2> windows(std::size_t n)
{
    std::vector<Window2> result;
    for (std::size_t v = 0; v < n; ++v)
        result.push_back({static_cast<int>(v), static_cast<int>(100 + v)});  // tells vertex values apart
    return result;
}

// Only the edge list is set; newEdgeId keeps its default until the mapper contracts the chain.
Chain chainOf(std::initializer_list<std::uint32_t> edges)
{
    Chain chain;
    chain.edges.assign(edges.begin(), edges.end());
    return chain;
}

/// Sizes the support's per-vertex arrays with recognisable values (10 * outer id).
template <class Graph> void sizeArrays(GraphModelParts<Graph>& parts)
{
    // Each array gets 10 * v plus a fixed offset from 0 to 7; vertex 3 thus has earliest 30 and
    // reservedIntB 37, which shows which entries survive compaction.
    std::size_t const n = parts.graph->num_vertices();
    auto& s = *parts.support;
    for (std::size_t v = 0; v < n; ++v)
    {
        int const i = static_cast<int>(10 * v);
        s.earliest.push_back(i);
        s.latest.push_back(i + 1);
        s.backwardCompletion.push_back(i + 2);
        s.forwardCompletion.push_back(i + 3);
        s.reservedCostA.push_back(i + 4);
        s.reservedCostB.push_back(i + 5);
        s.reservedIntA.push_back(i + 6);
        s.reservedIntB.push_back(i + 7);
    }
}

// edgeInnerToOuterId answers with a vector of outer ids, so expected values are built as one.
std::vector<EdgeId> ids(std::initializer_list<std::uint32_t> values)
{
    std::vector<EdgeId> result;
    for (auto const v : values)
        result.push_back(EdgeId{v});
    return result;
}
}  // namespace

// Before any reduction every lookup is the identity, even for ids past the graph's 5 vertices and
// 2 edges, and no vertex is absorbed into an edge.
TEST(MapperLookups, UnreducedMapperAnswersWithIdentities)
{
    // Each edge tuple is tail, head, consumption and cost, followed by source and target.
    GraphModelParts<GraphOne> parts(makeGraph(windows(5), {{0, 1, 1, 0}, {1, 4, 1, 0}}), 0, 4, false);
    auto const& mapper = *parts.mapper;
    EXPECT_EQ(mapper.vertexOuterToInnerId(VertexId{7}), VertexId{7});
    EXPECT_EQ(mapper.vertexInnerToOuterId(VertexId{3}), VertexId{3});
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{9}), EdgeId{9});
    EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{3}), ids({3}));
    EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(VertexId{1}), std::nullopt);
    EXPECT_TRUE(mapper.edgeInnerToVertexOuter(EdgeId{0}).empty());
    EXPECT_TRUE(mapper.isConnected());
    EXPECT_FALSE(mapper.isModified());
}

// Dropping either the source or the target vertex makes the mapper report the graph as
// unconnected.
TEST(MapperLookups, IsConnectedTestsSourceFirstThenTarget)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}}), 0, 1, false);
    parts.graph->update_is_existing_vertices({true, false, true});
    EXPECT_FALSE(parts.mapper->isConnected());
    GraphModelParts<GraphOne> other(makeGraph(windows(3), {{0, 1, 1, 0}}), 0, 1, false);
    other.graph->update_is_existing_vertices({false, true, true});
    EXPECT_FALSE(other.mapper->isConnected());
}

// Contracting edges 0, 1 and 2 adds edge 3 from vertex 0 to 3 and removes vertices 1 and 2;
// compaction then leaves 2 vertices and 1 edge.
TEST(MapperReduction, ContractedPathKeepsItsEndsAndMapsEverythingBack)
{
    // Edges 0 (0 -> 1), 1 (1 -> 2), 2 (2 -> 3); the chain of all three is contracted.
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{0, 1, 2, 1.5}, {1, 2, 3, 2.25}, {2, 3, 4, 4.0}}), 0, 3,
                                    false);
    sizeArrays(parts);
    std::vector<Chain> chains = {chainOf({0, 1, 2})};
    parts.mapper->reduceGraph(chains);
    EXPECT_EQ(chains[0].newEdgeId, 3);

    auto const& mapper = *parts.mapper;
    ASSERT_TRUE(mapper.isModified());
    expectCompactContainer(*parts.graph);
    ASSERT_EQ(parts.graph->num_vertices(), 2u);
    ASSERT_EQ(parts.graph->num_edges(), 1u);
    EXPECT_EQ(mapper.vertexInnerToOuterId(VertexId{0}), VertexId{0});
    EXPECT_EQ(mapper.vertexInnerToOuterId(VertexId{1}), VertexId{3});
    // The single inner edge stands for all three outer edges, in chain order.
    EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{0}), ids({0, 1, 2}));
    // An interior edge of the chain maps to the inner edge that replaced it.
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{1}), EdgeId{0});
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{3}), std::nullopt) << "the chain edge's own id is no outer id";
    EXPECT_EQ(mapper.vertexOuterToInnerId(VertexId{1}), std::nullopt);
    // Absorbed vertex 1 has no inner vertex, but it can be found through the inner edge that
    // swallowed it; kept vertex 3 has no such edge.
    EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(VertexId{1}), EdgeId{0});
    EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(VertexId{3}), std::nullopt);
    EXPECT_EQ(mapper.edgeInnerToVertexOuter(EdgeId{0}), (std::vector<VertexId>{VertexId{1}, VertexId{2}}));
    EXPECT_TRUE(mapper.isConnected());
    EXPECT_EQ(parts.source(), 0u);
    EXPECT_EQ(parts.target(), 1u);

    auto const& edge = parts.graph->out_adjacency[0].edges.at(0);
    EXPECT_EQ(edge.target_id, 1u);
    // Consumptions 2 + 3 + 4 give 9 and costs 1.5 + 2.25 + 4.0 give 7.75.
    EXPECT_EQ(edge.value.consumption[0], 9);
    EXPECT_DOUBLE_EQ(edge.value.cost, 7.75);
    EXPECT_EQ(parts.graph->out_adjacency[1].value, (Window2{3, 103}));
    // Only the entries of outer vertices 0 and 3 remain: earliest 0 and 30, reservedIntB 7 and 37.
    EXPECT_EQ(parts.support->earliest, (std::vector<int>{0, 30}));
    EXPECT_EQ(parts.support->reservedIntB, (std::vector<int>{7, 37}));
}

// Removing one edge with no vertex change still counts as a modification and renumbers the edges.
TEST(MapperReduction, OnlyARemovedEdgeRenumbersEdgesInTailOrder)
{
    // Edges 0: 2 -> 0, 1: 0 -> 1, 2: 1 -> 2, 3: 0 -> 2, 4: 1 -> 0; edge 4 is removed.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(3), {{2, 0, 1, 0}, {0, 1, 1, 0}, {1, 2, 1, 0}, {0, 2, 1, 0}, {1, 0, 1, 0}}), 0, 2, false);
    sizeArrays(parts);
    parts.graph->update_is_existing_edges({true, true, true, true, false});
    std::vector<Chain> none;
    parts.mapper->reduceGraph(none);
    auto const& mapper = *parts.mapper;
    ASSERT_TRUE(mapper.isModified());
    expectCompactContainer(*parts.graph);
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{4}), std::nullopt);
    // Tail 0 first (edges 1, 3), then tail 1 (edge 2), then tail 2 (edge 0).
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{1}), EdgeId{0});
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{3}), EdgeId{1});
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{2}), EdgeId{2});
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{0}), EdgeId{3});
    for (std::uint32_t inner = 0; inner < 4; ++inner)
        EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{inner}).size(), 1u);
    for (std::uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(mapper.vertexOuterToInnerId(VertexId{v}), VertexId{v});
    EXPECT_EQ(parts.support->earliest.size(), 3u);
}

// Vertex 3 is dropped even though its edges are still marked existing.
TEST(MapperReduction, RemovedVertexShiftsLaterVerticesAndTheirArrays)
{
    // Vertex 3 of 5 is removed with its edges still marked existing.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(5), {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 4, 1, 0}, {2, 4, 1, 0}}), 0, 4, false);
    sizeArrays(parts);
    parts.graph->update_is_existing_vertices({true, true, true, false, true});
    std::vector<Chain> none;
    parts.mapper->reduceGraph(none);
    auto const& mapper = *parts.mapper;
    expectCompactContainer(*parts.graph);
    EXPECT_EQ(mapper.vertexOuterToInnerId(VertexId{3}), std::nullopt);
    // Outer 4 moves down to inner 3, and the target moves with it.
    EXPECT_EQ(mapper.vertexOuterToInnerId(VertexId{4}), VertexId{3});
    EXPECT_EQ(mapper.vertexInnerToOuterId(VertexId{3}), VertexId{4});
    EXPECT_EQ(parts.target(), 3u);
    EXPECT_EQ(parts.graph->out_adjacency[3].value, (Window2{4, 104}));
    EXPECT_EQ(parts.graph->in_adjacency[3].value, (Window2{4, 104}));
    // Every per-vertex array loses the entry of outer vertex 3, e.g. earliest keeps 0, 10, 20 and
    // 40.
    EXPECT_EQ(parts.support->earliest, (std::vector<int>{0, 10, 20, 40}));
    EXPECT_EQ(parts.support->latest, (std::vector<int>{1, 11, 21, 41}));
    EXPECT_EQ(parts.support->backwardCompletion, (std::vector<std::int64_t>{2, 12, 22, 42}));
    EXPECT_EQ(parts.support->forwardCompletion, (std::vector<std::int64_t>{3, 13, 23, 43}));
    EXPECT_EQ(parts.support->reservedCostA, (std::vector<std::int64_t>{4, 14, 24, 44}));
    EXPECT_EQ(parts.support->reservedCostB, (std::vector<std::int64_t>{5, 15, 25, 45}));
    EXPECT_EQ(parts.support->reservedIntA, (std::vector<int>{6, 16, 26, 46}));
    EXPECT_EQ(parts.support->reservedIntB, (std::vector<int>{7, 17, 27, 47}));
    // Edges 2 -> 3 and 3 -> 4 vanish with their end vertex.
    EXPECT_EQ(parts.graph->num_edges(), 3u);
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{2}), std::nullopt);
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{3}), std::nullopt);
    // Edge 4 (2 -> 4) has tail 2, the last tail holding a surviving edge, so it becomes inner edge
    // 2.
    EXPECT_EQ(mapper.edgeOuterToInnerId(EdgeId{4}), EdgeId{2});
}

// With no chains and no removed part, reduceGraph leaves the mapper unmodified and its lookups the
// identity.
TEST(MapperReduction, NothingRemovedLeavesTheMapperUnreduced)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {1, 2, 1, 0}}), 0, 2, false);
    std::vector<Chain> none;
    parts.mapper->reduceGraph(none);
    EXPECT_FALSE(parts.mapper->isModified());
    EXPECT_TRUE(parts.mapper->isConnected());
    EXPECT_EQ(parts.mapper->edgeInnerToOuterId(EdgeId{1}), ids({1}));
}

// With the source removed the chain is still contracted (3 edges plus 1), but renumbering is
// skipped: the arrays keep 4 entries and the source stays 0.
TEST(MapperReduction, RemovedSourceStopsBeforeRenumbering)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}}), 0, 3, false);
    sizeArrays(parts);
    parts.graph->update_is_existing_vertices({false, true, true, true});
    std::vector<Chain> chains = {chainOf({1, 2})};
    parts.mapper->reduceGraph(chains);
    EXPECT_FALSE(parts.mapper->isModified());
    EXPECT_FALSE(parts.mapper->isConnected());
    EXPECT_EQ(parts.graph->num_edges(), 4u) << "the chain is contracted all the same";
    EXPECT_EQ(parts.support->earliest.size(), 4u);
    EXPECT_EQ(parts.source(), 0u);
}

// Once the graph is reduced, any further reduceGraph throws logic_error, whether it gets no chains
// or a chain.
TEST(MapperReduction, SecondReductionIsRefusedBeforeAnythingChanges)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {1, 2, 1, 0}}), 0, 2, false);
    std::vector<Chain> chains = {chainOf({0, 1})};
    parts.mapper->reduceGraph(chains);
    ASSERT_TRUE(parts.mapper->isModified());
    std::vector<Chain> none;
    EXPECT_THROW(parts.mapper->reduceGraph(none), std::logic_error);
    std::vector<Chain> again = {chainOf({0, 0})};
    try
    {
        parts.mapper->reduceGraph(again);
        FAIL();
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "graph cannot be modified");
    }
    // The refused calls leave the single contracted edge and a compact container.
    expectCompactContainer(*parts.graph);
    EXPECT_EQ(parts.graph->num_edges(), 1u);
}

// Edges 0: 0 -> 2, 1: 2 -> 1, 2: 0 -> 3, 3: 3 -> 1, 4: 0 -> 1; the chains get new edges 5 and 6.
TEST(MapperReduction, SeveralChainsEachListOnlyTheirOwnEdges)
{
    // Routes 0 -> 2 -> 1 and 0 -> 3 -> 1 both contracted, plus the direct edge 0 -> 1.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(4), {{0, 2, 1, 0}, {2, 1, 1, 0}, {0, 3, 1, 0}, {3, 1, 1, 0}, {0, 1, 1, 0}}), 0, 1, false);
    std::vector<Chain> chains = {chainOf({0, 1}), chainOf({2, 3})};
    parts.mapper->reduceGraph(chains);
    auto const& mapper = *parts.mapper;
    expectCompactContainer(*parts.graph);
    ASSERT_EQ(parts.graph->num_edges(), 3u);
    // Out-list of 0 after compaction: the direct edge, then the chain edges in contraction order.
    EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{0}), ids({4}));
    EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{1}), ids({0, 1}));
    EXPECT_EQ(mapper.edgeInnerToOuterId(EdgeId{2}), ids({2, 3}));
    EXPECT_EQ(mapper.edgeInnerToVertexOuter(EdgeId{1}), (std::vector<VertexId>{VertexId{2}}));
    EXPECT_EQ(mapper.edgeInnerToVertexOuter(EdgeId{2}), (std::vector<VertexId>{VertexId{3}}));
    // An edge that replaced no chain absorbed no vertex.
    EXPECT_TRUE(mapper.edgeInnerToVertexOuter(EdgeId{0}).empty());
    EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(VertexId{3}), EdgeId{2});
}

// Chain contraction on its own.

TEST(ChainContraction, EmptyListChangesNothing)
{
    // An empty chain list leaves all edges and vertices marked existing.
    GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {1, 2, 1, 0}}), 0, 2, false);
    std::vector<Chain> none;
    parts.mapper->removeChains(none);
    EXPECT_EQ(parts.graph->num_edges(), 2u);
    EXPECT_EQ(parts.graph->is_existing_edges.count(), 2u);
    EXPECT_EQ(parts.graph->is_existing_vertices.count(), 3u);
}

// Edge 2 (3 -> 0) lies outside the chain; chain contraction leaves vertex 3 alone.
TEST(ChainContraction, NewEdgeSumsTheChainAndTakesItsPlace)
{
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{0, 1, 2, 1.0}, {1, 2, 5, 2.0}, {3, 0, 1, 0}}), 0, 2,
                                    false);
    std::vector<Chain> chains = {chainOf({0, 1})};
    parts.mapper->removeChains(chains);
    // New ids continue after the 3 existing edges.
    EXPECT_EQ(chains[0].newEdgeId, 3);
    auto const& graph = *parts.graph;
    ASSERT_EQ(graph.num_edges(), 4u);
    auto const& added = graph.out_adjacency[0].edges.back();
    EXPECT_EQ(added.target_id, 2u);
    EXPECT_EQ(added.value.id, 3u);
    // 2 + 5 gives consumption 7 and 1.0 + 2.0 gives cost 3.0.
    EXPECT_EQ(added.value.consumption[0], 7);
    EXPECT_DOUBLE_EQ(added.value.cost, 3.0);
    EXPECT_EQ(graph.in_adjacency[2].edges.back().target_id, 0u);
    // The chain's edges and its inner vertex 1 are unmarked, while the new edge 3 is marked
    // existing.
    EXPECT_EQ(graph.is_existing_edges.toVector(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(graph.is_existing_vertices.toVector(), (std::vector<bool>{true, false, true, true}));
    // removeChains only marks and adds; the mapper counts as modified only after reduceGraph
    // compacts.
    EXPECT_FALSE(parts.mapper->isModified());
}

// The 8 existing edges give new ids 8, 9 and 10 following the list order, not the order of the
// chains' edge ids.
TEST(ChainContraction, ChainsGetConsecutiveIdsInListOrder)
{
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(7), {{0, 1, 1, 0}, {1, 2, 1, 0}, {0, 3, 1, 0}, {3, 2, 1, 0}, {0, 4, 1, 0}, {4, 5, 1, 0},
                               {5, 2, 1, 0}, {6, 6, 1, 0}}),
        0, 2, false);
    std::vector<Chain> chains = {chainOf({4, 5, 6}), chainOf({0, 1}), chainOf({2, 3})};
    parts.mapper->removeChains(chains);
    EXPECT_EQ(chains[0].newEdgeId, 8);
    EXPECT_EQ(chains[1].newEdgeId, 9);
    EXPECT_EQ(chains[2].newEdgeId, 10);
    // Inner vertices 4, 5, 1 and 3 of the three chains are unmarked; the self-loop vertex 6 is
    // untouched.
    EXPECT_EQ(parts.graph->is_existing_vertices.toVector(),
              (std::vector<bool>{true, false, true, false, false, false, true}));
}

// The chain (0, 1, 0) closes the cycle at vertex 1 and yields a self-loop on 1; the repeated edge
// 0 is summed once, so 1 + 2 gives 3.
TEST(ChainContraction, RepeatedFirstEdgeIsAddedOnceAndLoneSelfLoopIsLeftAlone)
{
    // Cycle 1 -> 2 -> 1 listed as (0, 1, 0); the self-loop chain (2, 2) has no last head.
    GraphModelParts<GraphOne> parts(makeGraph(windows(4), {{1, 2, 1, 0}, {2, 1, 2, 0}, {3, 3, 4, 0}}), 0, 3, false);
    std::vector<Chain> chains = {chainOf({0, 1, 0}), chainOf({2, 2})};
    parts.mapper->removeChains(chains);
    EXPECT_EQ(chains[0].newEdgeId, 3);
    // The chain (2, 2) gets no new edge, so its newEdgeId stays -1 and its edge stays marked.
    EXPECT_EQ(chains[1].newEdgeId, -1);
    auto const& added = parts.graph->out_adjacency[1].edges.back();
    EXPECT_EQ(added.target_id, 1u);
    EXPECT_EQ(added.value.consumption[0], 3);
    EXPECT_EQ(parts.graph->num_edges(), 4u);
    EXPECT_EQ(parts.graph->is_existing_edges.toVector(), (std::vector<bool>{false, false, true, true}));
}

// Chains of 0 or 1 edges throw logic_error naming the size, and the graph keeps its 2 edges.
TEST(ChainContraction, TooShortChainsAreRefused)
{
    for (std::size_t size : {0u, 1u})
    {
        GraphModelParts<GraphOne> parts(makeGraph(windows(3), {{0, 1, 1, 0}, {1, 2, 1, 0}}), 0, 2, false);
        Chain chain;
        if (size == 1)
            chain.edges.push_back(0);
        std::vector<Chain> chains = {chain};
        try
        {
            parts.mapper->removeChains(chains);
            FAIL();
        }
        catch (std::logic_error const& error)
        {
            EXPECT_EQ(std::string(error.what()), "Chain too short. size=" + std::to_string(size));
        }
        EXPECT_EQ(parts.graph->num_edges(), 2u);
    }
}

// In the NGVVE layout the consumption holds two entries, each summed over the chain.
TEST(ChainContraction, TwoConsumptionsAreSummedElementByElement)
{
    UserGraph user;
    user.numVertices = 3;
    user.window0 = {{{0, 50}}, {{0, 50}}, {{0, 50}}};
    user.window1 = user.window0;
    user.demand = {{{3, 0}}, {{4, 0}}, {{5, 0}}};
    user.edges = {{0, 1, 1.0, {0, 6}}, {1, 2, 2.0, {0, 7}}};
    GraphModelParts<GraphNGVVE> parts(buildGraph<GraphNGVVE>(user, Layout::NGVVE), 0, 2, false);
    std::vector<GraphMapper<GraphNGVVE>::Chain> chains(1);
    chains[0].edges = {0, 1};
    parts.mapper->removeChains(chains);
    auto const& added = parts.graph->out_adjacency[0].edges.back();
    // Tail demands 3 (vertex 0) and 4 (vertex 1); times 6 and 7.
    EXPECT_EQ(added.value.consumption, (std::array<int, 2>{7, 13}));
}

// For the general container the consumption vectors are added per entry: {1, 2} + {3, 4} gives {4,
// 6}; after compaction the new edge is vertex 0's only out-edge.
TEST(ChainContraction, GeneralVectorsAreSummedElementByElement)
{
    std::vector<GraphGeneral::edge_descriptor_type> edges;
    std::vector<GraphGeneral::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < 3; ++v)
        vertices.push_back({v, {0, 10}});
    graph::EdgeDataWith<std::vector<int>> first{};
    first.id = 0;
    first.consumption = {1, 2};
    graph::EdgeDataWith<std::vector<int>> second{};
    second.id = 1;
    second.consumption = {3, 4};
    edges.push_back({0, 1, first});
    edges.push_back({1, 2, second});
    GraphModelParts<GraphGeneral> parts(std::make_unique<GraphGeneral>(edges, vertices, model::GraphId{0}, false), 0,
                                        2, false);
    std::vector<GraphMapper<GraphGeneral>::Chain> chains(1);
    chains[0].edges = {0, 1};
    parts.mapper->reduceGraph(chains);
    ASSERT_TRUE(parts.mapper->isModified());
    expectCompactContainer(*parts.graph);
    EXPECT_EQ(parts.graph->out_adjacency[0].edges.at(0).value.consumption, (std::vector<int>{4, 6}));
}

// In the NVV layout the new edge sums the demands of the first tail (3) and the absorbed vertex 1
// (4), giving 7; demand 5 of the final head is not added.
TEST(ChainContraction, TailVertexConsumptionsAddUpToThoseOfTheFirstTailAndTheAbsorbedVertices)
{
    UserGraph user;
    user.numVertices = 3;
    user.window0 = {{{0, 50}}, {{0, 50}}, {{0, 50}}};
    user.window1 = user.window0;
    user.demand = {{{3, 0}}, {{4, 0}}, {{5, 0}}};
    user.edges = {{0, 1, 1.0, {0, 0}}, {1, 2, 2.0, {0, 0}}};
    GraphModelParts<GraphOne> parts(buildGraph<GraphOne>(user, Layout::NVV), 0, 2, false);
    std::vector<Chain> chains = {chainOf({0, 1})};
    parts.mapper->removeChains(chains);
    EXPECT_EQ(parts.graph->out_adjacency[0].edges.back().value.consumption[0], 7);
}

// Compaction of the container.

TEST(Compaction, RemovedEdgeVanishesFromBothListsAndOthersKeepTheirPlaces)
{
    // Edge 2 -> 5 (id 3) is removed; nothing else.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(6), {{0, 2, 1, 0}, {2, 1, 1, 0}, {2, 3, 1, 0}, {2, 5, 1, 0}, {2, 4, 1, 0}, {5, 1, 1, 0},
                               {3, 1, 1, 0}, {4, 5, 1, 0}}),
        0, 1, false);
    // Edge 3 (2 -> 5) is the only one unmarked.
    parts.graph->update_is_existing_edges({true, true, true, false, true, true, true, true});
    std::vector<Chain> none;
    parts.mapper->reduceGraph(none);
    auto const& graph = *parts.graph;
    expectCompactContainer(graph);
    // Vertex 2 keeps its other out-edges in their old order: targets 1, 3, 4.
    ASSERT_EQ(graph.out_adjacency[2].edges.size(), 3u);
    EXPECT_EQ(graph.out_adjacency[2].edges[0].target_id, 1u);
    EXPECT_EQ(graph.out_adjacency[2].edges[1].target_id, 3u);
    EXPECT_EQ(graph.out_adjacency[2].edges[2].target_id, 4u);
    ASSERT_EQ(graph.in_adjacency[5].edges.size(), 1u);
    EXPECT_EQ(graph.in_adjacency[5].edges[0].target_id, 4u);
    // Each surviving edge maps out to one outer id that maps back to the same inner id.
    for (auto const& edge : graph.out_adjacency[2].edges)
        EXPECT_EQ(parts.mapper->edgeOuterToInnerId(EdgeId{parts.mapper->edgeInnerToOuterId(EdgeId{edge.value.id})[0]}),
                  EdgeId{edge.value.id});
}

TEST(Compaction, RemovedVerticesMoveLaterRecordsForward)
{
    // Vertices 1 and 3 of 0..4 removed: 2 becomes 1 and 4 becomes 2, each with its lists.
    GraphModelParts<GraphOne> parts(
        makeGraph(windows(5), {{0, 1, 1, 0}, {0, 2, 1, 0}, {2, 3, 1, 0}, {2, 4, 1, 0}, {4, 0, 1, 0}, {3, 4, 1, 0}}), 0,
        4, false);
    // Unmarking vertices 1 and 3 drops edges 0 -> 1, 2 -> 3 and 3 -> 4; edges 0 -> 2, 2 -> 4 and 4
    // -> 0 remain.
    parts.graph->update_is_existing_vertices({true, false, true, false, true});
    std::vector<Chain> none;
    parts.mapper->reduceGraph(none);
    auto const& graph = *parts.graph;
    expectCompactContainer(graph);
    ASSERT_EQ(graph.num_vertices(), 3u);
    // Windows {2, 102} and {4, 104} show outer vertices 2 and 4 now at inner 1 and 2.
    EXPECT_EQ(graph.out_adjacency[1].value, (Window2{2, 102}));
    EXPECT_EQ(graph.out_adjacency[2].value, (Window2{4, 104}));
    ASSERT_EQ(graph.out_adjacency[1].edges.size(), 1u);
    EXPECT_EQ(graph.out_adjacency[1].edges[0].target_id, 2u);
    ASSERT_EQ(graph.in_adjacency[2].edges.size(), 1u);
    EXPECT_EQ(graph.in_adjacency[2].edges[0].target_id, 1u);
    ASSERT_EQ(graph.out_adjacency[2].edges.size(), 1u);
    EXPECT_EQ(graph.out_adjacency[2].edges[0].target_id, 0u);
    EXPECT_EQ(parts.target(), 2u);
}

// Source 0 and target 1 lie past this empty container; only the compaction step is run.
TEST(Compaction, EmptyContainerEndsEmptyAndReduced)
{
    std::vector<GraphOne::edge_descriptor_type> edges;
    std::vector<GraphOne::vertex_descriptor_type> vertices;
    GraphModelParts<GraphOne> parts(std::make_unique<GraphOne>(edges, vertices, model::GraphId{0}, false), 0, 1,
                                    false);
    // Compacting with empty maps still marks the mapper modified and leaves every list and bitset
    // empty.
    parts.mapper->moveGraphComponents({}, {});
    EXPECT_TRUE(parts.mapper->isModified());
    EXPECT_TRUE(parts.graph->out_adjacency.empty());
    EXPECT_TRUE(parts.graph->in_adjacency.empty());
    EXPECT_TRUE(parts.graph->edge_index.empty());
    EXPECT_EQ(parts.graph->is_existing_vertices.size(), 0u);
    EXPECT_EQ(parts.graph->is_existing_edges.size(), 0u);
}
}  // namespace zerbin::test
