#pragma once

#include "bnp/Column.hpp"
#include "graph/GraphInterface.hpp"
#include "model/GraphData.hpp"
#include "model/GraphFlow.hpp"
#include "model/GraphModel.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace zerbin
{
/// Path columns of an LP solution summed, the one way every part of the solver measures the
/// flows of a solution: per graph model and target the value of the paths to that target (the
/// subproblem flow), per graph its vertex and edge flows (GraphFlow, which measures a row's
/// terms as a path's LP coefficient does). Which paths count is the caller's choice. On a graph that
/// a Continuous graph model prices on, the flows of the other paths are kept apart as well: a row on
/// integral paths only (Row::integralPathsOnly) reads those.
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
        integral_.resize(graphData.size());
        for (auto const& graphModel : graphModels)
        {
            if (graphModel.domain != model::Variable::Domain::Continuous || graphModel.graph == nullptr)
                continue;
            auto const g = static_cast<std::size_t>(graphModel.graph->graphId);
            if (g < integral_.size() && !integral_[g])
            {
                integral_[g].emplace();
                if (auto const* graph = graphData[g].graph.get(); graph != nullptr)
                    integral_[g]->reset(graph->num_vertices(), graph->num_edges());
            }
        }
    }

    /// Adds a path column taken at value. A path without edges (source equal to target) touches
    /// no vertex or edge.
    void add(Column const& path, double value)
    {
        targets_[static_cast<std::size_t>(*path.graphModelId)][static_cast<std::size_t>(*path.targetIndex)] += value;
        if (auto const g = path.incidence.graphId(); g && !path.incidence.empty())
        {
            auto const i = static_cast<std::size_t>(*g);
            graphs_[i].add(path.incidence, value);
            if (!path.continuous && i < integral_.size() && integral_[i])
                integral_[i]->add(path.incidence, value);
        }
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
    /// The flows on the graph of the paths of Integer and Binary graph models.
    [[nodiscard]] model::GraphFlow const& integralGraph(std::size_t g) const
    {
        return g < integral_.size() && integral_[g] ? *integral_[g] : graphs_[g];
    }

private:
    std::vector<std::vector<double> > targets_;
    std::vector<model::GraphFlow> graphs_;
    /// Per graph that a Continuous graph model prices on: the flows of the other graph models' paths.
    std::vector<std::optional<model::GraphFlow> > integral_;
};
}  // namespace zerbin
