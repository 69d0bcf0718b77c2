#pragma once

#include "model/GraphModel.hpp"

#include <memory>
#include <vector>

namespace zerbin
{
class GraphInterface;
struct IGraph;

/// The per-graph strategy of one instance type: lays the user graph out in that type's graph
/// container and gives every subproblem on the graph its pricing machinery.
class Instance
{
public:
    virtual ~Instance() = default;

    /// Builds the graph container of `graph`; the caller owns it.
    virtual std::unique_ptr<GraphInterface> createGraph(IGraph const& graph) = 0;

    /// Builds the pricing model of one subproblem over the container createGraph built.
    virtual model::GraphModel createGraphModel(GraphInterface& graph, model::GraphModelId id,
                                               model::Variable::Domain domain, model::VertexId source,
                                               std::vector<model::VertexId>&& targets, std::vector<double>&& obj,
                                               std::vector<double>&& lb, std::vector<double>&& ub) = 0;
};
}  // namespace zerbin
