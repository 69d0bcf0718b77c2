/*
 * Checks the bidirectional dynamic graph container and its atomic bit set. Graphs are built from
 * edge and vertex descriptors, and the tests cover which inputs are refused and what ends up in
 * the out- and in-adjacency lists and the edge index. They also cover existence bits that can only
 * be cleared, appending edges, rebuilding the index after edges are renumbered, and printing. The
 * bit set is compared with std::vector<bool> through fixed steps and through seeded random series,
 * and it is also read while another thread clears bits.
 */
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "model/ModelIds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zerbin;

namespace
{
using Edge1 = graph::EdgeDataWith<std::array<int, 1>>;
using G = graph::bidirect_dynamic_graph<Edge1, std::array<int, 2>>;
using GP = graph::bidirect_dynamic_graph<graph::EdgeDataPlain, void>;
using GV = graph::bidirect_dynamic_graph<graph::EdgeDataWith<std::vector<int>>, std::vector<int>>;

// Descriptors come out in id order 0..n-1 with value {i, 10*i}; vertices(4), for example, gives
// {0,0}, {1,10}, {2,20}, {3,30}, which RecordsAndQueries reads back for vertex 3.
std::vector<G::vertex_descriptor_type> vertices(unsigned n)
{
    std::vector<G::vertex_descriptor_type> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back({i, {static_cast<int>(i), static_cast<int>(10 * i)}});
    return out;
}

// The Edge1 value carries the edge id, the one-int payload {c}, a zero and 1.5 times the id as its
// last field.
G::edge_descriptor_type edge(unsigned u, unsigned v, unsigned id, int c = 1)
{
    return {u, v, Edge1{id, {c}, 0, 1.5 * id}};
}

// Returns what() of a thrown std::exception, or an empty string when f returns normally, so
// comparing with an exact text also checks that something was thrown.
std::string messageOf(auto&& f)
{
    try
    {
        f();
    }
    catch (std::exception const& e)
    {
        return e.what();
    }
    return "";
}
}  // namespace

// A plain graph built from no edges still reports one vertex, while G built from no edges and no
// vertices reports none; the GraphId passed in is kept as graphId.
TEST(GraphContainer, EmptyGraphs)
{
    GP p({}, model::GraphId{3}, false);
    EXPECT_EQ(p.num_vertices(), 1u);
    EXPECT_EQ(p.num_edges(), 0u);
    EXPECT_EQ(p.graphId, model::GraphId{3});
    G g({}, {}, model::GraphId{0}, false);
    EXPECT_EQ(g.num_vertices(), 0u);
    EXPECT_EQ(g.num_edges(), 0u);
    EXPECT_FALSE(g.isShared());
}

TEST(GraphContainer, RefusesMultigraphsOnly)
{
    // Two edges with the same ordered pair 3 -> 5 are refused with a message naming both
    // endpoints.
    auto const multi = [] { G g({edge(3, 5, 0), edge(3, 5, 1)}, vertices(6), model::GraphId{0}, false); };
    EXPECT_THROW(multi(), std::logic_error);
    EXPECT_EQ(messageOf(multi), "Multigraph not supported. Edge 3 -> 5 added twice.");
    // The reverse edge 5 -> 3 and the self-loop 4 -> 4 are accepted, so only a repeated ordered
    // pair counts as a multigraph.
    EXPECT_NO_THROW(G({edge(3, 5, 0), edge(5, 3, 1), edge(4, 4, 2)}, vertices(6), model::GraphId{0}, false));
    auto const multiP = [] {
        GP g({{1, 2, {0, 0, 0.0}}, {1, 2, {1, 0, 0.0}}}, model::GraphId{0}, false);
    };
    EXPECT_EQ(messageOf(multiP), "Multigraph not supported. Edge 1 -> 2 added twice.");
}

TEST(GraphContainer, LoaderRefusesEndPointsOutOfRange)
{
    // vertices(5) gives ids 0..4, so 7 and 9 are out of range.
    auto const target = [] { G g({edge(0, 7, 0)}, vertices(5), model::GraphId{0}, false); };
    auto const source = [] { G g({edge(9, 1, 0)}, vertices(5), model::GraphId{0}, false); };
    auto const both = [] { G g({edge(9, 9, 0)}, vertices(5), model::GraphId{0}, false); };
    EXPECT_THROW(target(), std::runtime_error);
    EXPECT_EQ(messageOf(target), "target id exceeds the number of vertices in load_edges");
    EXPECT_EQ(messageOf(source), "source id exceeds the number of vertices in load_edges");
    // With both endpoints out of range the source is reported, so the source is checked first.
    EXPECT_EQ(messageOf(both), "source id exceeds the number of vertices in load_edges");
}

TEST(GraphContainer, RefusesBrokenPreconditions)
{
    // A vertex descriptor id beyond the descriptor count, and edge ids that are not 0..m-1.
    EXPECT_THROW(G({}, {{4, {0, 0}}}, model::GraphId{0}, false), std::out_of_range);
    EXPECT_THROW(G({edge(0, 1, 1)}, vertices(2), model::GraphId{0}, false), std::logic_error);
    EXPECT_THROW(G({edge(0, 1, 0), edge(1, 0, 0)}, vertices(2), model::GraphId{0}, false), std::logic_error);
}

// Edges by id: 0->6, 1->6, 0->1, 6->0, 2->6, 0->3, on seven vertices.
TEST(GraphContainer, RecordsAndQueries)
{
    std::vector<G::edge_descriptor_type> edges{edge(0, 6, 0), edge(1, 6, 1), edge(0, 1, 2), edge(6, 0, 3),
                                               edge(2, 6, 4), edge(0, 3, 5)};
    G g(edges, vertices(7), model::GraphId{1}, false);
    EXPECT_EQ(g.num_vertices(), 7u);
    EXPECT_EQ(g.num_edges(), 6u);
    EXPECT_EQ(g.getFromVertex(model::EdgeId{4}), model::VertexId{2});
    EXPECT_EQ(g.getToVertex(model::EdgeId{4}), model::VertexId{6});
    EXPECT_EQ(g.getScaleFactor(), 1000000);
    // Valid edge ids are 0..5, so 6 is the first id past the end.
    EXPECT_THROW((void)g.getFromVertex(model::EdgeId{6}), std::out_of_range);
    // In-list of 6: records name the tail first and 6 second, in descriptor order.
    auto const& in6 = g.in_adjacency[6].edges;
    ASSERT_EQ(in6.size(), 3u);
    EXPECT_EQ(in6[0].target_id, 0u);
    EXPECT_EQ(in6[1].target_id, 1u);
    EXPECT_EQ(in6[2].target_id, 2u);
    EXPECT_EQ(in6[2].source_id, 6u);
    // The third in-record of 6 is edge 4 (2 -> 6), listed after edges 0 and 1.
    EXPECT_EQ(in6[2].value.id, 4u);
    // Out-list order of 0 follows the descriptors; values copied into both adjacencies.
    auto const& out0 = g.out_adjacency[0].edges;
    // Vertex 0 is the tail of edges 0, 2 and 5, whose heads are 6, 1 and 3.
    ASSERT_EQ(out0.size(), 3u);
    EXPECT_EQ(out0[0].target_id, 6u);
    EXPECT_EQ(out0[1].target_id, 1u);
    EXPECT_EQ(out0[2].target_id, 3u);
    EXPECT_EQ(out0[1].source_id, 0u);
    EXPECT_EQ(g.in_adjacency[3].value, (std::array<int, 2>{3, 30}));
    // The edge index maps each edge id to a record carrying that id.
    for (unsigned e = 0; e < 6; ++e)
        EXPECT_EQ(g.edge_index[e]->value.id, e);
    // Right after construction every vertex and every edge is marked existing.
    EXPECT_EQ(g.is_existing_vertices.count(), 7u);
    EXPECT_EQ(g.is_existing_edges.count(), 6u);
}

TEST(GraphContainer, VertexDescriptorsStoredById)
{
    // Descriptors are placed by their id, not by their position: the later one for id 2 wins, id 1
    // gets a value-initialised {0,0}, and the count is the highest id plus one.
    std::vector<G::vertex_descriptor_type> vs{{2, {5, 6}}, {0, {1, 2}}, {2, {7, 8}}};
    G g({}, vs, model::GraphId{0}, false);
    ASSERT_EQ(g.num_vertices(), 3u);
    EXPECT_EQ(g.out_adjacency[0].value, (std::array<int, 2>{1, 2}));
    EXPECT_EQ(g.out_adjacency[1].value, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(g.out_adjacency[2].value, (std::array<int, 2>{7, 8}));
    EXPECT_EQ(g.in_adjacency[2].value, (std::array<int, 2>{7, 8}));
    // Here too the last descriptor for id 1 wins, and the absent vertex 0 gets an empty vector.
    GV gv({}, {{1, {4, 5, 6}}, {1, {9}}}, model::GraphId{0}, false);
    EXPECT_TRUE(gv.out_adjacency[0].value.empty());
    EXPECT_EQ(gv.out_adjacency[1].value, (std::vector<int>{9}));
}

TEST(GraphContainer, ExistenceUpdatesOnlyClear)
{
    G g({edge(0, 1, 0), edge(1, 2, 1), edge(2, 0, 2)}, vertices(3), model::GraphId{0}, false);
    // A keep vector of all true leaves every bit as it was.
    g.update_is_existing_edges({true, true, true});
    EXPECT_EQ(g.is_existing_edges.count(), 3u);
    g.update_is_existing_edges({true, false});
    EXPECT_FALSE(g.is_existing_edges[1]);
    EXPECT_TRUE(g.is_existing_edges[2]);  // past the keep vector: unchanged
    g.update_is_existing_edges({true, true, true});
    EXPECT_FALSE(g.is_existing_edges[1]);  // never set again
    g.update_is_existing_vertices({false, true, true});
    EXPECT_FALSE(g.is_existing_vertices[0]);
    // The counts include items marked as not existing.
    EXPECT_EQ(g.num_vertices(), 3u);
    EXPECT_EQ(g.num_edges(), 3u);
    // A keep vector longer than the vertex count throws invalid_argument.
    EXPECT_THROW(g.update_is_existing_vertices({true, true, true, true}), std::invalid_argument);
}

TEST(GraphContainer, AddEdgeKeepsTheIndex)
{
    G g({edge(0, 1, 0), edge(1, 2, 1)}, vertices(3), model::GraphId{0}, false);
    // The next id here is 2, the current edge count; both 5 and 1 are refused, and the failed
    // calls change neither the count nor the index.
    EXPECT_THROW(g.add_edge(0, 2, Edge1{5, {1}, 0, 0.0}), std::domain_error);
    EXPECT_EQ(messageOf([&] { g.add_edge(0, 2, Edge1{1, {1}, 0, 0.0}); }), "Must be next id");
    EXPECT_EQ(g.num_edges(), 2u);
    EXPECT_EQ(g.edge_index.size(), 2u);
    g.update_is_existing_vertices({true, false, true});
    // Many appends from vertex 0 force its list to move; every entry must follow.
    for (unsigned k = 2; k < 40; ++k)
    {
        // The appends alternate between 0 -> 2 and the self-loop 0 -> 0; checking the whole index
        // after each one catches pointers left dangling when the out-list of vertex 0 grows.
        g.add_edge(0, k % 2 == 0 ? 2u : 0u, Edge1{k, {static_cast<int>(k)}, 0, 0.0});
        EXPECT_EQ(g.num_edges(), k + 1);
        EXPECT_EQ(g.getFromVertex(model::EdgeId{k}), model::VertexId{0});
        EXPECT_TRUE(g.is_existing_edges[k]);
        for (unsigned e = 0; e <= k; ++e)
            ASSERT_EQ(g.edge_index[e]->value.id, e);
    }
    // Edge 2 was added at k = 2, an even step, so its head is 2.
    EXPECT_EQ(g.getToVertex(model::EdgeId{2}), model::VertexId{2});
    // The last in-record of 2 comes from k = 38; as in every in-record, target_id holds the tail
    // and source_id holds the vertex itself.
    auto const& last = g.in_adjacency[2].edges.back();
    EXPECT_EQ(last.target_id, 0u);
    EXPECT_EQ(last.source_id, 2u);
    EXPECT_FALSE(g.is_existing_vertices[1]);  // vertex bits untouched
}

TEST(GraphContainer, ResizeEdgesRebuildsIndex)
{
    G g({edge(0, 1, 0), edge(1, 2, 1), edge(2, 0, 2)}, vertices(3), model::GraphId{0}, false);
    // Two edges are marked as not existing before the renumbering; the count check below shows
    // that resize_edges sets every existence bit again.
    g.update_is_existing_edges({false, false, true});
    // Renumber: 0->1 becomes 2, 1->2 becomes 0, 2->0 becomes 1 (both adjacencies).
    unsigned const map[3] = {2, 0, 1};
    for (auto* adj : {&g.out_adjacency, &g.in_adjacency})
        for (auto& v : *adj)
            for (auto& e : v.edges)
                e.value.id = map[e.value.id];
    g.resize_edges();
    ASSERT_EQ(g.edge_index.size(), 3u);
    for (unsigned e = 0; e < 3; ++e)
        EXPECT_EQ(g.edge_index[e]->value.id, e);
    // The new edge 2 is the former edge 0, that is 0 -> 1, so its tail is 0.
    EXPECT_EQ(g.getFromVertex(model::EdgeId{2}), model::VertexId{0});
    EXPECT_EQ(g.is_existing_edges.count(), 3u);
}

TEST(GraphContainer, PrintListsExistingHeads)
{
    G g({edge(0, 1, 0), edge(0, 2, 1), edge(1, 2, 2)}, vertices(3), model::GraphId{0}, false);
    // Vertex 2 is marked as not existing.
    g.update_is_existing_vertices({true, true, false});
    std::ostringstream os;
    EXPECT_EQ(&g.print(os), &os);
    // Heads that do not exist are left out, so 0 lists only 1 and 1 lists nothing; vertex 2 itself
    // is still printed, and each listed head is followed by ", ".
    EXPECT_EQ(os.str(), "Hej graph! \n0 -> {1, }\n1 -> {}\n2 -> {}\n");
}

TEST(AtomicBitSet, BehavesLikeVectorBool)
{
    // From 130 set bits, clearing bit 64 leaves 129; growing to 200 with false keeps that count;
    // after shrinking to 70 and pushing one true bit the size is 71.
    graph::AtomicBitSet bits(130, true);
    EXPECT_EQ(bits.count(), 130u);
    bits.reset(64);
    bits.resize(200, false);
    EXPECT_EQ(bits.count(), 129u);
    bits.resize(70);
    bits.push_back(true);
    EXPECT_EQ(bits.size(), 71u);
    EXPECT_TRUE(bits[70]);
    EXPECT_FALSE(bits[64]);
    std::vector<bool> v(5, false);
    v[3] = true;
    bits = v;
    EXPECT_EQ(bits.toVector(), v);
    graph::AtomicBitSet copy = bits;
    EXPECT_EQ(copy, bits);
    // Readers see each bit either set or cleared while a writer clears others.
    graph::AtomicBitSet shared(4096, true);
    std::thread writer([&] {
        for (std::size_t i = 0; i < 4096; i += 2)
            shared.reset(i);
    });
    std::size_t seenOdd = 0;
    for (int round = 0; round < 20; ++round)
        for (std::size_t i = 1; i < 4096; i += 2)
            seenOdd += shared[i];
    writer.join();
    // The writer clears only even bits and the reader reads only odd ones, so every one of the 20
    // rounds must see all 2048 odd bits set: 40960 in total.
    EXPECT_EQ(seenOdd, 20u * 2048u);
    // After the join, the 2048 even bits are cleared and the 2048 odd ones stay set.
    EXPECT_EQ(shared.count(), 2048u);
}

TEST(AtomicBitSet, DrawnSeriesOfResizesMatchVectorBool)
{
    // Shrinking, growing, long runs of push_back (which keep the bits past the size zero without
    // clearing the whole capacity each time) and clear(), against std::vector<bool>.
    std::mt19937 rng(11);
    for (int series = 0; series < 40; ++series)
    {
        graph::AtomicBitSet bits;
        std::vector<bool> oracle;
        for (int step = 0; step < 60; ++step)
        {
            // Cases 0 to 2 resize, push a run of bits or, one time in four, clear; the default
            // branch covers draws 3 and 4, so set and reset happen on about two steps in five.
            switch (rng() % 5)
            {
            case 0:
            {
                std::size_t const n = rng() % 400;
                bool const value = rng() % 2 == 0;
                bits.resize(n, value);
                oracle.resize(n, value);
                break;
            }
            case 1:
                for (std::size_t k = rng() % 200; k > 0; --k)
                {
                    bool const value = rng() % 3 == 0;
                    bits.push_back(value);
                    oracle.push_back(value);
                }
                break;
            case 2:
                if (rng() % 4 == 0)
                {
                    bits.clear();
                    oracle.clear();
                }
                break;
            default:
                if (!oracle.empty())
                {
                    std::size_t const i = rng() % oracle.size();
                    bool const value = rng() % 2 == 0;
                    value ? bits.set(i) : bits.reset(i);
                    oracle[i] = value;
                }
            }
            // Content and count are compared after every step, so a mismatch is reported at the
            // step that caused it.
            ASSERT_EQ(bits.toVector(), oracle) << "series " << series << " step " << step;
            ASSERT_EQ(bits.count(), static_cast<std::size_t>(std::count(oracle.begin(), oracle.end(), true)));
        }
    }
}
