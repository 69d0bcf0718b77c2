#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

// Vector-of-vectors graph records: the storage under the bidirectional graph container. Every
// vertex owns the list of its edge records; an edge record names the neighbour across the edge
// first and the vertex owning the list second, and carries a full copy of the edge value.
namespace zerbin::graph
{
/// Input record of an edge: end points and edge value.
template <class VId, class EV> struct edge_descriptor
{
    VId source_id;
    VId target_id;
    EV value;
};

/// Input record of a vertex: its id and vertex value.
template <class VId, class VV> struct vertex_descriptor
{
    VId id;
    VV value;
};

/// Edge record of an adjacency list: in an out-list target_id is the head and source_id the tail;
/// in an in-list target_id is the tail and source_id the head (the owner of the list).
template <class EV, class VId> struct dynamic_edge
{
    VId target_id;
    VId source_id;
    EV value;
};

/// Vertex record: its edge list and its vertex value.
template <class EV, class VV, class VId> struct dynamic_vertex
{
    std::vector<dynamic_edge<EV, VId>> edges;
    VV value{};
};

/// Vertex record of a graph without vertex values.
template <class EV, class VId> struct dynamic_vertex<EV, void, VId>
{
    std::vector<dynamic_edge<EV, VId>> edges;
};

/// The record types of one vector-of-vectors graph.
template <class EV, class VV, class VId> struct vov_graph_traits
{
    using edge_value_type = EV;
    using vertex_value_type = VV;
    using vertex_id_type = VId;
    using edge_type = dynamic_edge<EV, VId>;
    using vertex_type = dynamic_vertex<EV, VV, VId>;
    using vertices_type = std::vector<vertex_type>;
    using edge_descriptor_type = edge_descriptor<VId, EV>;
    using vertex_descriptor_type = vertex_descriptor<VId, VV>;
};

/// Appends one record per descriptor-like entry {source, target, value} to the list of its source
/// vertex, in the order given, calling `visit()` before each. Ids at or past the vertex count fail
/// with the loader's texts.
template <class Vertices, class Entries, class Visit>
void load_edges(Vertices& vertices, Entries const& entries, Visit&& visit)
{
    std::size_t const n = vertices.size();
    for (auto const& entry : entries)
    {
        visit();
        if (static_cast<std::size_t>(entry.source_id) >= n)
            throw std::runtime_error("source id exceeds the number of vertices in load_edges");
        if (static_cast<std::size_t>(entry.target_id) >= n)
            throw std::runtime_error("target id exceeds the number of vertices in load_edges");
        vertices[entry.source_id].edges.push_back({entry.target_id, entry.source_id, entry.value});
    }
}

/// The same without a visitor.
template <class Vertices, class Entries> void load_edges(Vertices& vertices, Entries const& entries)
{
    load_edges(vertices, entries, [] {});
}
}  // namespace zerbin::graph
