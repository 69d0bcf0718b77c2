#pragma once

#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/LinearModel.hpp"

#include <vector>

namespace zerbin::model
{
/// What the solve driver hands to the network solver: the linear part, one graph model per
/// subproblem (index = GraphModelId as built) and one graph record per user graph (index = GraphId).
struct NetworkModel
{
    LinearModel linearModel;
    // The graph records before the graph models: a graph model refers to its graph container, so
    // the containers are destroyed after the graph models.
    std::vector<GraphData> graphs;
    std::vector<GraphModel> graphModels;
};
}  // namespace zerbin::model
