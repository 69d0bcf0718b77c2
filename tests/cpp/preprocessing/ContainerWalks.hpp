#pragma once

// The walks of a graph container, for the preprocessing tests: the container is read as an
// OracleProblem (the resources as the pricers apply them forward) and its walks from the source to
// the first target come from the one brute-force enumerator (support/BruteForce.hpp), as lists of
// the user's edge ids. Also the container invariants that reduction must keep.

#include "support/BruteForce.hpp"

#include "preprocessing/GraphAccess.hpp"
#include "preprocessing/GraphMapperInterface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace zerbin::test
{
/// One resource as the pricers apply it forward, read from a container. A window rule reads its
/// window from the vertex values at `lowerIndex` and `upperIndex` and its consumption from the edge
/// data at `consumptionIndex`. A bound rule starts at 0, adds the tail's vertex value at
/// `consumptionIndex` and must stay at or below the head's vertex value at `upperIndex`.
struct ResourceRule
{
    enum class Kind
    {
        Window,
        VertexBound
    };
    Kind kind = Kind::Window;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::size_t consumptionIndex = 0;
};

using Walk = std::vector<std::uint32_t>;
using WalkSet = std::set<Walk>;

/// The container's walks from `source` to `target` as the enumerator's problem: existing vertices
/// and edges, the resources of `rules`, closed ends; each edge counts as many outer edges as
/// `mapper` maps it to (one when null).
template <class Graph>
OracleProblem containerProblem(Graph const& graph, std::vector<ResourceRule> const& rules, std::uint32_t source,
                               std::uint32_t target, GraphMapperInterface const* mapper = nullptr)
{
    using preprocessing::dataOf;
    using preprocessing::edgeIdOf;
    using preprocessing::edgesOf;
    using preprocessing::neighbourOf;
    using preprocessing::valueOf;

    OracleProblem p;
    std::size_t const n = graph.out_adjacency.size();
    p.numVertices = n;
    p.source = source;
    p.targets = {target};
    p.targetDuals = {0};
    p.closedEnds = true;
    for (std::size_t v = 0; v < n; ++v)
        p.exists.push_back(static_cast<bool>(graph.is_existing_vertices[v]));
    std::size_t numEdges = graph.is_existing_edges.size();
    for (auto const& vertex : graph.out_adjacency)
        for (auto const& record : edgesOf(vertex))
            numEdges = std::max<std::size_t>(numEdges, edgeIdOf(record) + 1);
    // Ids without a record stay as edges that do not exist.
    p.edges.resize(numEdges);
    p.edgeExists.assign(numEdges, false);
    for (std::size_t e = 0; e < numEdges; ++e)
        p.edges[e].id = static_cast<unsigned>(e);
    p.resources.resize(rules.size());
    for (std::size_t r = 0; r < rules.size(); ++r)
    {
        auto& resource = p.resources[r];
        resource.kind = rules[r].kind == ResourceRule::Kind::Window ? OracleResource::Kind::WindowEdge
                                                                     : OracleResource::Kind::BoundVertex;
        for (std::size_t v = 0; v < n; ++v)
        {
            auto const& value = valueOf(graph.out_adjacency[v]);
            if (rules[r].kind == ResourceRule::Kind::Window)
                resource.lower.push_back(value[rules[r].lowerIndex]);
            else
                resource.vertexConsumption.push_back(value[rules[r].consumptionIndex]);
            resource.upper.push_back(value[rules[r].upperIndex]);
        }
        resource.edgeConsumption.assign(numEdges, 0);
    }
    for (std::size_t u = 0; u < n; ++u)
        for (auto const& record : edgesOf(graph.out_adjacency[u]))
        {
            std::uint32_t const e = edgeIdOf(record);
            auto& edge = p.edges[e];
            edge.tail = static_cast<unsigned>(u);
            edge.head = neighbourOf(record);
            edge.length = mapper ? mapper->edgeInnerToOuterId(model::EdgeId(e)).size() : 1;
            p.edgeExists[e] = e < graph.is_existing_edges.size() && graph.is_existing_edges[e];
            for (std::size_t r = 0; r < rules.size(); ++r)
                if (rules[r].kind == ResourceRule::Kind::Window)
                    p.resources[r].edgeConsumption[e] = dataOf(record).consumption[rules[r].consumptionIndex];
        }
    return p;
}

/// Feasible walks of `graph` between `source` and `target`, each mapped to outer edges through
/// `mapper` (identity when null), whose outer length is at most `maxLength`.
template <class Graph>
WalkSet feasibleWalks(Graph const& graph, std::vector<ResourceRule> const& rules, std::uint32_t source,
                      std::uint32_t target, std::size_t maxLength, GraphMapperInterface const* mapper = nullptr)
{
    WalkSet result;
    std::size_t const n = graph.out_adjacency.size();
    if (source >= n || target >= n || source == target)
        return result;
    OracleProblem const p = containerProblem(graph, rules, source, target, mapper);
    forEachWalk(p, maxLength, [&](std::vector<unsigned> const& walk, std::size_t) {
        Walk outer;
        for (unsigned const e : walk)
            if (mapper)
                for (auto const id : mapper->edgeInnerToOuterId(model::EdgeId(e)))
                    outer.push_back(static_cast<std::uint32_t>(id));
            else
                outer.push_back(e);
        result.insert(outer);
    });
    return result;
}

/// Checks the container invariants of a compacted graph: both adjacencies equally long, every
/// edge once in each with equal data and swapped end ids, edge ids dense, the edge index pointing
/// at the out-records, and every existence bit set.
template <class Graph> void expectCompactContainer(Graph const& graph)
{
    using preprocessing::edgeIdOf;
    using preprocessing::edgesOf;
    using preprocessing::neighbourOf;
    using preprocessing::ownerOf;

    std::size_t const n = graph.out_adjacency.size();
    ASSERT_EQ(graph.in_adjacency.size(), n);
    ASSERT_EQ(graph.is_existing_vertices.size(), n);
    EXPECT_EQ(graph.is_existing_vertices.count(), n);

    std::size_t m = 0;
    for (auto const& vertex : graph.out_adjacency)
        m += edgesOf(vertex).size();
    ASSERT_EQ(graph.edge_index.size(), m);
    ASSERT_EQ(graph.is_existing_edges.size(), m);
    EXPECT_EQ(graph.is_existing_edges.count(), m);

    for (std::size_t v = 0; v < n; ++v)
        EXPECT_EQ(graph.out_adjacency[v].value, graph.in_adjacency[v].value) << "vertex value of " << v;

    std::vector<int> outSeen(m, 0);
    std::vector<int> inSeen(m, 0);
    for (std::size_t u = 0; u < n; ++u)
    {
        for (auto const& record : edgesOf(graph.out_adjacency[u]))
        {
            std::uint32_t const e = edgeIdOf(record);
            ASSERT_LT(e, m);
            ++outSeen[e];
            EXPECT_EQ(ownerOf(record), u);
            ASSERT_LT(neighbourOf(record), n);
            EXPECT_EQ(graph.edge_index[e], &record) << "edge index of edge " << e;
        }
        for (auto const& record : edgesOf(graph.in_adjacency[u]))
        {
            std::uint32_t const e = edgeIdOf(record);
            ASSERT_LT(e, m);
            ++inSeen[e];
            EXPECT_EQ(ownerOf(record), u);
            auto const& outRecord = *graph.edge_index[e];
            EXPECT_EQ(ownerOf(outRecord), neighbourOf(record)) << "tail of edge " << e;
            EXPECT_EQ(neighbourOf(outRecord), u) << "head of edge " << e;
            EXPECT_EQ(outRecord.value.consumption, record.value.consumption);
            EXPECT_EQ(outRecord.value.cost, record.value.cost);
        }
    }
    for (std::size_t e = 0; e < m; ++e)
    {
        EXPECT_EQ(outSeen[e], 1) << "out-records of edge " << e;
        EXPECT_EQ(inSeen[e], 1) << "in-records of edge " << e;
    }
}
}  // namespace zerbin::test

namespace zerbin::test
{
/// Whether an outer walk (edge ids of `graph`) runs from `source` to `target` and respects every
/// rule in `graph`.
template <class Graph>
bool isFeasibleWalk(Graph const& graph, std::vector<ResourceRule> const& rules, std::uint32_t source,
                    std::uint32_t target, Walk const& walk)
{
    WalkSet const all = feasibleWalks(graph, rules, source, target, walk.size());
    return all.count(walk) != 0;
}
}  // namespace zerbin::test
