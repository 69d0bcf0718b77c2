#pragma once

#include "concurrency/ThreadPool.hpp"
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "instance/Instance.hpp"
#include "instance/PricingParts.hpp"
#include "model/GraphModel.hpp"
#include "model/IGraph.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"

#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

namespace zerbin::instance
{
/// Every resource mix without a fixed type: the resources are laid out in variable-length vertex
/// values and edge consumption vectors and checked by rule lists built at run time (one hard and
/// one update rule per resource, named "hardVE0", "updateVE0" and so on), priced by the
/// label-setting pricer over resource vectors.
///
/// Layout, walking the resources in order: the first resource (vertex or global bounds) and every
/// later one with edge consumption keep a window [lower, upper] in the vertex value and one
/// consumption on the edge (a vertex consumption of the first resource is charged on the tail's
/// out-edges); a later resource with vertex consumption keeps its consumption and its bound(s) in
/// the vertex value.
class General final : public Instance
{
public:
    using EdgeData = graph::EdgeDataWith<std::vector<int>>;
    using VertexValue = std::vector<int>;
    using Graph = graph::bidirect_dynamic_graph<EdgeData, VertexValue>;

    General(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading);

    using Instance::createGraph;
    std::unique_ptr<GraphInterface> createGraph(IGraph const& graph, Deadline const& deadline) override;
    model::GraphModel createGraphModel(GraphInterface& graph, model::GraphModelId id, model::Variable::Domain domain,
                                       model::VertexId source, std::vector<model::VertexId>&& targets,
                                       std::vector<double>&& obj, std::vector<double>&& lb,
                                       std::vector<double>&& ub) override;

    /// Appends the rules of every resource of `graph`, the dominance types and sets numResources.
    void createAdditionalResources(IGraph const& graph);

    HardRuleVector hardRuleList;
    UpdateRuleVector updateRuleList;
    std::tuple<HardRuleVector&> hardRules;
    std::tuple<UpdateRuleVector&> updateRules;
    std::vector<DominanceType> DominanceTypesForward;
    std::vector<DominanceType> DominanceTypesBackward;

private:
    /// Backward dominance mirrors forward: 0 becomes 2 and 2 becomes 0.
    void deriveBackwardDominance();

    Logger* logger;
    Settings* settings;
    concurrency::ThreadPool* pool;
    std::size_t numResources = 0;
    bool multithreading;
};
}  // namespace zerbin::instance
