#pragma once

#include "lp/LpInterface.hpp"

#include <vector>

namespace zerbin::lp
{
/// Columns gathered one at a time, in the compressed sparse form that LpInterface::addCols takes.
struct ColumnBatch
{
    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;

    /// Starts the next column; its entries follow by entry().
    void column(double cost, double lowerBound, double upperBound)
    {
        starts.push_back(static_cast<int>(indices.size()));
        costs.push_back(cost);
        lower.push_back(lowerBound);
        upper.push_back(upperBound);
    }
    /// An entry of the column started last.
    void entry(int row, double value)
    {
        indices.push_back(row);
        values.push_back(value);
    }
    [[nodiscard]] int size() const { return static_cast<int>(costs.size()); }
    /// Adds the columns behind the LP's columns.
    void addTo(LpInterface& lp) const
    {
        lp.addCols(size(), costs.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
                   indices.data(), values.data());
    }
};
}  // namespace zerbin::lp
