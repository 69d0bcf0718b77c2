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
    std::vector<GraphModel> graphModels;
    std::vector<GraphData> graphs;
};
}  // namespace zerbin::model
