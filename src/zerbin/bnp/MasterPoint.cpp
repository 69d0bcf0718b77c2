#include "bnp/MasterPoint.hpp"

#include "bnp/Column.hpp"
#include "bnp/Row.hpp"
#include "model/PathIncidence.hpp"

#include <algorithm>

namespace zerbin
{
MasterPoint::MasterPoint(std::size_t numVariables, std::vector<model::GraphModel> const& graphModels,
                         std::vector<model::GraphData> const& graphData)
    : variables_(numVariables, 0.0), flows_(graphModels, graphData)
{
}

void MasterPoint::addVariable(model::VariableId id, double value)
{
    auto const i = static_cast<std::size_t>(id);
    if (i < variables_.size())
        variables_[i] += value;
}

void MasterPoint::addPath(Column const& path, double value)
{
    if (path.graphModelId && path.targetIndex)
        flows_.add(path, value);
}

double MasterPoint::variable(model::VariableId id) const
{
    auto const i = static_cast<std::size_t>(id);
    return i < variables_.size() ? variables_[i] : 0.0;
}

double MasterPoint::activity(Row const& row) const
{
    double activity = row.masterTermsValue([this](model::VariableId id) { return variable(id); });
    for (std::size_t g = 0; g < flows_.numGraphs(); ++g)
        if (auto const* terms = row.getGraphExpr(static_cast<model::GraphId>(g)))
            activity += model::rowTermsValue(*terms, flows_.graph(g));
    // Only the graph models the row mentions can contribute.
    for (auto const& [modelId, coefficients] : row.subproblemExprs)
    {
        auto const& targets = flows_.targets(static_cast<std::size_t>(modelId));
        std::size_t const count = std::min(coefficients.size(), targets.size());
        for (std::size_t t = 0; t < count; ++t)
            activity += coefficients[t] * targets[t];
    }
    return activity;
}
}  // namespace zerbin
