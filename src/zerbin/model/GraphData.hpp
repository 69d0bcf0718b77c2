#pragma once

#include "graph/GraphInterface.hpp"

#include <cstdint>
#include <memory>

namespace zerbin::model
{
/// One graph of the network model: it owns the graph container that the enabled graph models on
/// that graph share, and counts them.
struct GraphData
{
    GraphData();
    GraphData(std::unique_ptr<GraphInterface>&& graph, std::uint32_t numGraphModels);
    GraphData(GraphData&&) noexcept;
    GraphData& operator=(GraphData&&) noexcept;
    GraphData(GraphData const&) = delete;
    GraphData& operator=(GraphData const&) = delete;
    ~GraphData();

    std::unique_ptr<GraphInterface> graph;
    std::uint32_t numGraphModels = 0;
};
}  // namespace zerbin::model
