/*
 * Derives a graph's vertex records from its edges and builds the graph. createVertices scans every
 * end point for the largest id and rejects 4294967295 or a count beyond maxVertexCount. It then
 * makes one record per id from 0. The IGraph constructor relies on member order: vertices is
 * initialized from the edges parameter before the edges member moves it away.
 */
#include "model/IGraph.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace zerbin
{
std::vector<IVertex> createVertices(GraphId graphId, std::vector<IEdge> const& edges)
{
    // The count is one more than the largest end point; computed in 64 bits so that it cannot wrap.
    std::uint64_t count = 0;
    for (auto const& edge : edges)
    {
        for (VertexId v : {edge.source, edge.target})
        {
            if (toUnderlying(v) == std::numeric_limits<std::uint32_t>::max())
                throw std::invalid_argument("Vertex id 4294967295 of edge " + std::to_string(toUnderlying(edge.id))
                                            + " is too large: vertex ids must be below 4294967295");
            count = std::max<std::uint64_t>(count, std::uint64_t{toUnderlying(v)} + 1);
        }
    }
    // Example: 3 edges allow a count of 2^25 + 6, that is, ids up to 2^25 + 5; an edge reaching
    // 2^25 + 6 gives a count of 2^25 + 7 and throws.
    if (count > maxVertexCount(edges.size()))
        throw std::invalid_argument(
            "addGraph's edges: the largest vertex id is " + std::to_string(count - 1) + ", and a graph of " +
            std::to_string(edges.size()) + " edges takes vertex ids below " +
            std::to_string(maxVertexCount(edges.size())) + " (" + std::to_string(spareVertexIds) +
            " + 2 per edge): it holds a record for every id up to its largest, so number the vertices from 0 "
            "without wide gaps");
    std::vector<IVertex> vertices;
    vertices.reserve(count);
    // With no edges the count stays 0, so the graph has no vertices.
    for (std::uint64_t i = 0; i < count; ++i)
        vertices.push_back(IVertex{VertexId{static_cast<std::uint32_t>(i)}, graphId});
    return vertices;
}

// The vertices are built before the edges are taken over.
IGraph::IGraph(GraphId id, std::vector<double>&& costs, std::vector<IEdge>&& edges,
               std::vector<IResource>&& resources)
    : costs(std::move(costs)), vertices(createVertices(id, edges)), edges(std::move(edges)),
      resources(std::move(resources)), id(id)
{
}
}  // namespace zerbin
