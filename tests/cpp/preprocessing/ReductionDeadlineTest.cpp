// The steps of one graph's reduction read the deadline every few thousand vertices, edges or chain
// edges: the search for chains along a chain of any length, the test of each chain, the contraction,
// and the renumbering after it (the maps, the new place of every record, the chain edges' own ids,
// the rewrite of the per-vertex arrays and of the container), which once ran whole between two reads
// and took most of a second on a graph of 1.5M edges. A cut stops the reduction at the very read
// that found the deadline passed and leaves the mapper unmodified.

#include "PreprocessingFixture.hpp"

#include "model/Deadline.hpp"
#include "model/DeadlineMeter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

namespace zerbin::test
{
namespace
{
using Chain = GraphMapper<GraphOne>::Chain;
using model::EdgeId;
using model::VertexId;

constexpr std::uint64_t interval = DeadlineMeter::defaultInterval;
/// The most units one step of a meter counts in these passes (a vertex with its few records): the
/// reads come at least once per interval plus that.
constexpr std::uint64_t largestStep = 8;

/// The fewest reads that `units` of work counted in steps of at most largestStep give.
std::uint64_t fewestReads(std::uint64_t units)
{
    return units / (interval + largestStep);
}

/// The path 0 -> 1 -> ... -> n (edge v is v -> v+1), with the edges i -> i+2 for even i after them
/// when `skips`. Every vertex has the window [0, 10n] and every edge consumes 1.
std::unique_ptr<GraphOne> chainGraph(unsigned n, bool skips)
{
    std::vector<Window2> windows(n + 1, Window2{0, static_cast<int>(10 * n)});
    std::vector<std::tuple<unsigned, unsigned, int, double>> edges;
    for (unsigned v = 0; v < n; ++v)
        edges.emplace_back(v, v + 1, 1, 1.0);
    for (unsigned i = 0; skips && i + 2 <= n; i += 2)
        edges.emplace_back(i, i + 2, 1, 2.0);
    return makeGraph(windows, edges);
}

/// The chains through the odd vertices of chainGraph(n, true): edges v - 1 and v for odd v.
std::vector<Chain> oddChains(unsigned n)
{
    std::vector<Chain> chains;
    for (unsigned v = 1; v < n; v += 2)
    {
        Chain chain;
        chain.edges = {v - 1, v};
        chains.push_back(chain);
    }
    return chains;
}

/// 2^17 vertices with skips: the renumbering's every pass spans dozens of reading intervals.
constexpr unsigned skipVertices = 1U << 17U;

/// The support's eight per-vertex arrays sized for every vertex, as preprocessing sizes them.
constexpr std::uint64_t perVertexArrays = 8;
void sizeArrays(GraphModelParts<GraphOne>& parts)
{
    std::size_t const n = parts.graph->out_adjacency.size();
    auto& s = *parts.support;
    s.earliest.resize(n);
    s.latest.resize(n);
    s.backwardCompletion.resize(n);
    s.forwardCompletion.resize(n);
    s.reservedCostA.resize(n);
    s.reservedCostB.resize(n);
    s.reservedIntA.resize(n);
    s.reservedIntB.resize(n);
}
}  // namespace

TEST(ReductionDeadline, TheSearchForChainsReadsAlongOneLongChain)
{
    // One chain through every vertex of a path: the walk along it reads as it goes, not only the loop
    // over the vertices that starts it; so does the test of the chain before its contraction.
    constexpr unsigned n = 1U << 16U;
    GraphModelParts<GraphOne> parts(chainGraph(n, false), 0, n, false);
    Deadline const search;
    DeadlineMeter searchMeter(search);
    std::vector<Chain> chains = parts.preprocessor->findChains(searchMeter);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].edges.size(), n);
    EXPECT_EQ(chains[0].edges.front(), 0u);
    EXPECT_EQ(chains[0].edges.back(), n - 1);
    EXPECT_GE(search.reads(), fewestReads(std::uint64_t{n} + 1 + n)) << "a vertex loop of " << n + 1
                                                                       << " and a chain of " << n << " edges";

    Deadline const test;
    DeadlineMeter testMeter(test);
    parts.preprocessor->keepExactChains(chains, testMeter);
    EXPECT_EQ(chains.size(), 1u);
    EXPECT_GE(test.reads(), fewestReads(n));
}

TEST(ReductionDeadline, TheRenumberingReadsAsItGoes)
{
    // The reduction's reads beyond those of the contraction alone (counted on a twin graph): one per
    // interval of each pass of the renumbering, over every vertex id and every edge record.
    constexpr unsigned n = skipVertices;
    GraphModelParts<GraphOne> alone(chainGraph(n, true), 0, n, false);
    std::vector<Chain> aloneChains = oddChains(n);
    Deadline const contraction;
    DeadlineMeter contractionMeter(contraction);
    alone.mapper->removeChains(aloneChains, contractionMeter);

    GraphModelParts<GraphOne> parts(chainGraph(n, true), 0, n, false);
    sizeArrays(parts);
    std::vector<Chain> chains = oddChains(n);
    Deadline const whole;
    parts.mapper->reduceGraph(chains, whole);
    ASSERT_TRUE(parts.mapper->isModified());
    EXPECT_EQ(parts.graph->num_vertices(), n / 2 + 1);
    EXPECT_EQ(parts.support->earliest.size(), n / 2 + 1);

    std::uint64_t const vertexIds = n + 1;
    std::uint64_t records = 0;  // out-records after the contraction, the chain edges included
    for (auto const& vertex : alone.graph->out_adjacency)
        records += vertex.edges.size();
    std::uint64_t const chainCount = chains.size();
    std::uint64_t const chainEdges = 2 * chainCount;
    // Vertex maps: each id; edge maps: each id and out-record; chain maps: each chain and its edges;
    // the new places: each id and both records of every edge; the chain edges' own ids: each chain;
    // then the rewrite: each entry of the per-vertex arrays, each id and record again, and the new
    // edge index over the vertices and edges left.
    std::uint64_t const left = parts.graph->num_vertices() + parts.graph->num_edges();
    std::uint64_t const units = vertexIds + (vertexIds + records) + (chainCount + chainEdges)
                                + (vertexIds + 2 * records) + chainCount + perVertexArrays * vertexIds
                                + (vertexIds + 2 * records) + left;
    ASSERT_LT(contraction.reads(), whole.reads());
    EXPECT_GE(whole.reads() - contraction.reads() + 2, fewestReads(units))
        << "the reduction read " << whole.reads() << " times, its contraction alone " << contraction.reads();
}

TEST(ReductionDeadline, ACutStopsTheReductionAtItsReadAndLeavesTheMapperUnmodified)
{
    constexpr unsigned n = skipVertices;
    std::uint64_t reads = 0;
    {
        GraphModelParts<GraphOne> parts(chainGraph(n, true), 0, n, false);
        sizeArrays(parts);
        std::vector<Chain> chains = oddChains(n);
        Deadline const whole;
        parts.mapper->reduceGraph(chains, whole);
        reads = whole.reads();
    }
    ASSERT_GT(reads, 64u);
    // Cuts in the contraction, in each pass of the renumbering and at its last read.
    std::vector<std::uint64_t> cuts;
    for (std::uint64_t at = 0; at + 1 < reads; at += reads / 16)
        cuts.push_back(at);
    cuts.push_back(reads - 1);
    for (std::uint64_t const at : cuts)
    {
        GraphModelParts<GraphOne> parts(chainGraph(n, true), 0, n, false);
        sizeArrays(parts);
        std::vector<Chain> chains = oddChains(n);
        Deadline const cut = Deadline::afterReads(at);
        EXPECT_THROW(parts.mapper->reduceGraph(chains, cut), DeadlineReached) << "cut at read " << at;
        EXPECT_EQ(cut.reads(), at + 1) << "cut at read " << at;
        EXPECT_FALSE(parts.mapper->isModified()) << "cut at read " << at;
        EXPECT_EQ(parts.mapper->vertexOuterToInnerId(VertexId{n}), VertexId{n}) << "cut at read " << at;
        EXPECT_EQ(parts.mapper->edgeInnerToOuterId(EdgeId{5}), std::vector<EdgeId>{EdgeId{5}}) << "cut at " << at;
        EXPECT_EQ(parts.sourceTargets.targets[0], VertexId{n}) << "cut at read " << at;
    }
}
}  // namespace zerbin::test
