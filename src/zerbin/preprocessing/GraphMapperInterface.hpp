#pragma once

#include "model/ModelIds.hpp"

#include <optional>
#include <vector>

namespace zerbin
{
/// Lookups between the outer ids (the user's graph) and the inner ids (the reduced graph) of one
/// graph model, and whether its source and first target survived preprocessing. Owned by the graph
/// model; its destructor touches neither the graph nor the graph support, which may be gone.
class GraphMapperInterface
{
public:
    virtual ~GraphMapperInterface() = default;

    /// The inner vertex of an outer one; empty when it did not survive.
    [[nodiscard]] virtual std::optional<model::VertexId> vertexOuterToInnerId(model::VertexId outer) const = 0;
    [[nodiscard]] virtual model::VertexId vertexInnerToOuterId(model::VertexId inner) const = 0;
    /// The inner edge carrying an outer one (a chain edge for a contracted edge); empty when removed.
    [[nodiscard]] virtual std::optional<model::EdgeId> edgeOuterToInnerId(model::EdgeId outer) const = 0;
    /// The outer edges an inner edge stands for, in path order.
    [[nodiscard]] virtual std::vector<model::EdgeId> edgeInnerToOuterId(model::EdgeId inner) const = 0;
    /// The chain edge that absorbed an outer vertex; empty for any other vertex.
    [[nodiscard]] virtual std::optional<model::EdgeId> vertexOuterToEdgeInnerId(model::VertexId outer) const = 0;
    /// The outer vertices a chain edge absorbed, in path order.
    [[nodiscard]] virtual std::vector<model::VertexId> edgeInnerToVertexOuter(model::EdgeId inner) const = 0;
    /// False when preprocessing removed the source or the first target.
    [[nodiscard]] virtual bool isConnected() const = 0;

protected:
    GraphMapperInterface() = default;
    GraphMapperInterface(GraphMapperInterface const&) = default;
    GraphMapperInterface& operator=(GraphMapperInterface const&) = default;
};
}  // namespace zerbin
