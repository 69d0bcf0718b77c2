#pragma once

#include "model/IEdge.hpp"
#include "model/IResource.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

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

/// Vertices 0 .. (largest source or target) of the edges, all carrying `graphId`; none without
/// edges. Throws std::invalid_argument for an end point of 4294967295, which leaves no room for
/// the vertex count in 32 bits.
std::vector<IVertex> createVertices(GraphId graphId, std::vector<IEdge> const& edges);
}  // namespace zerbin
