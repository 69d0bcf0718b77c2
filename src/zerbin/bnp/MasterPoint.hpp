#pragma once

#include "bnp/PathFlows.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/ModelIds.hpp"

#include <cstddef>
#include <vector>

namespace zerbin
{
class Column;
class Row;

/// Values of the master's columns as every reader of a row takes them: master variables by id and
/// path columns summed into their subproblem, vertex and edge flows (PathFlows). A row's activity
/// is measured here and nowhere else, so lazy-row separation, the check of a solution and the
/// choice of branching rows agree on what a row reads at a point.
class MasterPoint
{
public:
    MasterPoint() = default;
    /// No value, over `numVariables` master variables and these graph models and graphs.
    MasterPoint(std::size_t numVariables, std::vector<model::GraphModel> const& graphModels,
                std::vector<model::GraphData> const& graphData);

    /// Adds value to master variable `id` (ids past the count are ignored: no row names them).
    void addVariable(model::VariableId id, double value);
    /// Adds a path column taken at value; a path of no graph model carries no flow.
    void addPath(Column const& path, double value);

    /// The row's activity: its master terms, its subproblem terms on the paths per target and its
    /// vertex and edge terms on the graphs' flows. Linear in the row's terms.
    [[nodiscard]] double activity(Row const& row) const;
    [[nodiscard]] double variable(model::VariableId id) const;
    [[nodiscard]] PathFlows const& flows() const noexcept { return flows_; }
    /// How many path columns were added.
    [[nodiscard]] std::size_t numPaths() const noexcept { return numPaths_; }
    /// Whether each summed value lies within a rounding of each added path's count times its value
    /// per added path of its magnitude: no path was added at a negative value, and no variable
    /// received two values (a variable's value is then exact). The exact reading of a row bounds the
    /// sums' rounding so.
    [[nodiscard]] bool boundedSums() const noexcept { return boundedSums_; }

private:
    std::vector<double> variables_;
    PathFlows flows_;
    std::size_t numPaths_ = 0;
    bool boundedSums_ = true;
};
}  // namespace zerbin
