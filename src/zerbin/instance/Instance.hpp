#pragma once

#include "model/Deadline.hpp"
#include "model/GraphModel.hpp"
#include "pricing/PricingLimits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zerbin
{
class GraphInterface;
struct IGraph;

/// Reserves against the label memory budget the out- and in-record that a container of type Graph
/// holds per vertex id, for ids 0 to n - 1, before any of them is made: throws the budget's
/// LabelMemoryExhausted instead of filling the machine for a graph with sparse vertex ids.
template <class Graph> [[nodiscard]] ReservedLabelMemory reserveVertexRecords(std::size_t n)
{
    ReservedLabelMemory reserved;
    reserved.add(static_cast<std::int64_t>(n * 2 * sizeof(typename Graph::vertex_type)));
    return reserved;
}

/// The per-graph strategy of one instance type: lays the user graph out in that type's graph
/// container and gives every subproblem on the graph its pricing machinery.
class Instance
{
public:
    virtual ~Instance() = default;

    /// Builds the graph container of `graph`; the caller owns it. A large graph takes long, so the
    /// build reads `deadline` every few thousand vertices and edges (DeadlineMeter) and throws
    /// DeadlineReached once it has passed or Ctrl-C came, with nothing built or kept.
    virtual std::unique_ptr<GraphInterface> createGraph(IGraph const& graph, Deadline const& deadline) = 0;
    /// The same without a deadline.
    std::unique_ptr<GraphInterface> createGraph(IGraph const& graph) { return createGraph(graph, Deadline()); }

    /// Builds the pricing model of one subproblem over the container createGraph built.
    virtual model::GraphModel createGraphModel(GraphInterface& graph, model::GraphModelId id,
                                               model::Variable::Domain domain, model::VertexId source,
                                               std::vector<model::VertexId>&& targets, std::vector<double>&& obj,
                                               std::vector<double>&& lb, std::vector<double>&& ub) = 0;
};
}  // namespace zerbin
