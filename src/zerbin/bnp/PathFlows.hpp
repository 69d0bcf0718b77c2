#pragma once

#include "bnp/Column.hpp"
#include "graph/GraphInterface.hpp"
#include "model/GraphData.hpp"
#include "model/GraphFlow.hpp"
#include "model/GraphModel.hpp"

#include <cstddef>
#include <vector>

namespace zerbin
{
/// Path columns of an LP solution summed, the one way every part of the solver measures the
/// flows of a solution: per graph model and target the value of the paths to that target (the
/// subproblem flow), per graph its vertex and edge flows (GraphFlow, which measures a row's
/// terms as a path's LP coefficient does). Which paths count is the caller's choice.
class PathFlows
{
public:
    PathFlows() = default;
    /// No flow, over these graph models and graphs (a released graph keeps an empty store).
    PathFlows(std::vector<model::GraphModel> const& graphModels, std::vector<model::GraphData> const& graphData)
        : targets_(graphModels.size()), graphs_(graphData.size())
    {
        for (std::size_t m = 0; m < graphModels.size(); ++m)
            targets_[m].assign(graphModels[m].obj.size(), 0.0);
        for (std::size_t g = 0; g < graphData.size(); ++g)
            if (auto const* graph = graphData[g].graph.get(); graph != nullptr)
                graphs_[g].reset(graph->num_vertices(), graph->num_edges());
    }

    /// Adds a path column taken at value. A path without edges (source equal to target) touches
    /// no vertex or edge.
    void add(Column const& path, double value)
    {
        targets_[static_cast<std::size_t>(*path.graphModelId)][static_cast<std::size_t>(*path.targetIndex)] += value;
        if (auto const g = path.incidence.graphId(); g && !path.incidence.empty())
            graphs_[static_cast<std::size_t>(*g)].add(path.incidence, value);
    }

    /// The subproblem flow per target of the graph model, empty past the graph models.
    [[nodiscard]] std::vector<double> const& targets(std::size_t graphModel) const
    {
        static std::vector<double> const none;
        return graphModel < targets_.size() ? targets_[graphModel] : none;
    }
    /// The flows on the graph.
    [[nodiscard]] model::GraphFlow const& graph(std::size_t g) const { return graphs_[g]; }
    [[nodiscard]] std::size_t numGraphs() const noexcept { return graphs_.size(); }

private:
    std::vector<std::vector<double> > targets_;
    std::vector<model::GraphFlow> graphs_;
};
}  // namespace zerbin
