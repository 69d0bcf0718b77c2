/*
 * Gives GraphData its constructors, move operations and destructor, all defaulted except the one
 * that takes over a graph container and its graph-model count.
 */
#include "model/GraphData.hpp"

#include "graph/GraphInterface.hpp"

namespace zerbin::model
{
GraphData::GraphData() = default;
GraphData::GraphData(std::unique_ptr<GraphInterface>&& graph, std::uint32_t numGraphModels)
    : graph(std::move(graph)), numGraphModels(numGraphModels)
{
}
GraphData::GraphData(GraphData&&) noexcept = default;
GraphData& GraphData::operator=(GraphData&&) noexcept = default;
GraphData::~GraphData() = default;
}  // namespace zerbin::model
