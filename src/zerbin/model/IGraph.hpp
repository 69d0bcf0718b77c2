#pragma once

#include "model/IEdge.hpp"
#include "model/IResource.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin
{
/// One user graph: a cost per edge, its vertices (every id up to the largest edge end point), its
/// edges and its resources.
struct IGraph
{
    /// Takes the vectors over; the vertices are derived from the edges' end points.
    IGraph(GraphId id, std::vector<double>&& costs, std::vector<IEdge>&& edges, std::vector<IResource>&& resources);

    std::vector<double> costs;
    std::vector<IVertex> vertices;
    std::vector<IEdge> edges;
    std::vector<IResource> resources;
    GraphId id;
};

/// A graph holds a record for every vertex id up to its largest one (about 12 bytes each, and more
/// once solved), used or not: ids far beyond what the edges can use hold memory for nothing (one
/// vertex numbered 1e8 would take over a gigabyte before any solve). A graph takes at most twice as
/// many vertices as edges plus this many (about 400 MB of records), which leaves room for sparse
/// numberings of every graph that fits in memory once solved.
inline constexpr std::uint64_t spareVertexIds = std::uint64_t{1} << 25;

/// The most vertices (largest id + 1) a graph of `numEdges` edges takes.
[[nodiscard]] constexpr std::uint64_t maxVertexCount(std::size_t numEdges) noexcept
{
    return spareVertexIds + 2 * static_cast<std::uint64_t>(numEdges);
}

/// Vertices 0 .. (largest source or target) of the edges, all carrying `graphId`; none without
/// edges. Throws std::invalid_argument for an end point of 4294967295, which leaves no room for
/// the vertex count in 32 bits, and for a largest id at or above maxVertexCount(edges.size()).
std::vector<IVertex> createVertices(GraphId graphId, std::vector<IEdge> const& edges);
}  // namespace zerbin
