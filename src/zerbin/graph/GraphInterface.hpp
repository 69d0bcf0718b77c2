#pragma once

#include "graph/ModelIds.hpp"

#include <cstddef>
#include <ostream>
#include <shared_mutex>

namespace zerbin
{
/// The graph container as seen by code that does not know the instance type: the graph's id, the
/// lock and flag that let graph models sharing one container write its reduced costs once per
/// pricing call, counts, edge end points and the factor by which costs become pricing integers.
class GraphInterface
{
public:
    /// Costs and duals are multiplied by this factor and rounded to 64-bit integers for pricing.
    static constexpr int scaleFactor = 1000000;

    GraphInterface(model::GraphId graphId, bool sharedGraph) : graphId(graphId), shared_graph(sharedGraph) {}
    GraphInterface(GraphInterface const&) = delete;
    GraphInterface& operator=(GraphInterface const&) = delete;

    virtual ~GraphInterface() = default;

    /// Number of vertex records, removed vertices included.
    [[nodiscard]] virtual std::size_t num_vertices() const = 0;
    /// Number of edge records, removed edges included until the graph is compacted.
    [[nodiscard]] virtual std::size_t num_edges() const = 0;
    /// Tail of an edge (no range check).
    [[nodiscard]] virtual model::VertexId getFromVertex(model::EdgeId edge) const = 0;
    /// Head of an edge (no range check).
    [[nodiscard]] virtual model::VertexId getToVertex(model::EdgeId edge) const = 0;
    /// Always scaleFactor (1000000).
    [[nodiscard]] virtual int getScaleFactor() const = 0;
    /// Debug print of the adjacency of existing vertices.
    virtual std::ostream& print(std::ostream& os) const = 0;

    /// Guards the once-per-pricing-call reduced-cost update of a shared graph.
    std::shared_mutex graph_mutex;
    /// Index of the graph's record in the network model.
    model::GraphId graphId;
    /// True when several graph models write the reduced costs of this container.
    bool shared_graph;
    /// Set once the reduced costs of the current pricing call have been written (shared graphs).
    bool costs_updated = false;
};
}  // namespace zerbin
