#include "bnp/MasterPoint.hpp"

#include "bnp/Column.hpp"
#include "bnp/Row.hpp"
#include "model/PathIncidence.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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
    if (i >= variables_.size())
        return;
    if (variables_[i] != 0.0)
        boundedSums_ = false;
    variables_[i] += value;
}

void MasterPoint::addPath(Column const& path, double value)
{
    if (!path.graphModelId || !path.targetIndex)
        return;
    ++numPaths_;
    if (value < 0.0)
        boundedSums_ = false;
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
    // Only the graphs the row holds terms on, summed in order of graph id whatever order the row
    // keeps them in, so the activity does not depend on how the row stores its terms.
    std::vector<std::pair<std::size_t, double>> onGraphs;
    row.forEachGraphExpr([&](model::GraphId graphId, model::LinearGraphExpr const& terms) {
        auto const g = static_cast<std::size_t>(graphId);
        if (g < flows_.numGraphs())
            onGraphs.emplace_back(
                g, model::rowTermsValue(terms, row.integralPathsOnly ? flows_.integralGraph(g) : flows_.graph(g)));
    });
    std::sort(onGraphs.begin(), onGraphs.end(),
              [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto const& entry : onGraphs)
        activity += entry.second;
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
