#include "bnp/LpBuilder.hpp"

#include "graph/GraphInterface.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace zerbin
{
namespace
{
/// A path's coefficient of at most this magnitude is left out of the LP, whether the row or the
/// column enters last, so the LP does not depend on the order of additions (and HiGHS is never
/// handed the explicit zeros that it would drop with a warning).
constexpr double zeroEntry = tolerance::matrixEntry;
}  // namespace

LpBuilder::LpBuilder(DataMapper& dataMapper_, lp::LpInterface& lp_) : dataMapper(dataMapper_), lp(lp_)
{
}

bool LpBuilder::pathCoefficient(Row const& row, Column const& column, double& coefficient)
{
    coefficient = 0.0;
    if (!column.graphModelId)
        return false;
    bool found = false;
    if (auto const graphId = column.incidence.graphId(); graphId && !column.incidence.empty())
        if (model::LinearGraphExpr const* graphExpr = row.getGraphExpr(*graphId); graphExpr != nullptr)
        {
            found = true;
            coefficient += model::rowTermsValue(*graphExpr, column.incidence);
        }
    if (auto const* subproblem = row.getSubproblemExpr(*column.graphModelId); subproblem != nullptr)
    {
        found = true;
        auto const target = column.targetIndex.value_or(0);
        if (target < subproblem->size())
            coefficient += (*subproblem)[static_cast<std::size_t>(target)];
    }
    return found;
}

void LpBuilder::addPathRow(Row const& row, int& nonzeros, std::vector<int>& indices, std::vector<double>& values,
                           int lpColumn, Column const& column)
{
    double coefficient = 0.0;
    if (!pathCoefficient(row, column, coefficient) || std::fabs(coefficient) <= zeroEntry)
        return;
    indices.push_back(lpColumn);
    values.push_back(coefficient);
    ++nonzeros;
}

void LpBuilder::addMasterRow(Row const& row, int& nonzeros, std::vector<int>& indices, std::vector<double>& values,
                             int lpColumn, unsigned columnIndex)
{
    model::VariableId const variable = dataMapper.colIndexToVarId(columnIndex);
    for (auto const& [value, id] : row.masterExpr)
        if (id == variable)
        {
            // The variable's only term (the model's conversion sums like terms); a zero
            // coefficient is entered too.
            indices.push_back(lpColumn);
            values.push_back(value);
            ++nonzeros;
            return;
        }
}

void LpBuilder::addRow(Row const& row, int& nonzeros, std::vector<int>& indices, std::vector<double>& values)
{
    int const columns = lp.getNumCols();
    for (int lpColumn = 0; lpColumn < columns; ++lpColumn)
    {
        unsigned columnIndex = 0;
        // LP columns without a pool record (phase-I artificials) have no entry in a pool row.
        if (!dataMapper.findLpColIndex(lpColumn, columnIndex))
            continue;
        Column const& column = dataMapper.getColumn(columnIndex);
        if (!column.inLp)
            continue;
        if (column.type == Column::Type::Variable)
            addMasterRow(row, nonzeros, indices, values, lpColumn, columnIndex);
        else if (column.type == Column::Type::Path)
            addPathRow(row, nonzeros, indices, values, lpColumn, column);
        else
            throw std::domain_error("Unknown column type");
    }
}

void LpBuilder::addRows(std::vector<unsigned> const& rowIndices, unsigned iteration)
{
    if (rowIndices.empty())
        return;
    // Everything is checked first, so a refused batch leaves the LP and the maps untouched.
    std::unordered_set<unsigned> seen;
    for (unsigned rowIndex : rowIndices)
    {
        if (rowIndex >= dataMapper.rowPoolSize())
            throw std::out_of_range("Row-pool index out of range");
        Row const& row = dataMapper.getRow(rowIndex);
        if (row.type != Row::Type::Branching && row.type != Row::Type::Lazy)
            throw std::domain_error("Unknown row type");
        if (row.inLp || dataMapper.rowIndexToLpRowIndexExists(rowIndex) || !seen.insert(rowIndex).second)
            throw std::logic_error("Row is already in the LP");
    }

    int const base = lp.getNumRows();
    auto const count = rowIndices.size();
    std::vector<double> lower(count);
    std::vector<double> upper(count);
    std::vector<int> starts(count);
    std::vector<int> indices;
    std::vector<double> values;
    int nonzeros = 0;
    for (std::size_t k = 0; k < count; ++k)
    {
        Row const& row = dataMapper.getRow(rowIndices[k]);
        lower[k] = row.lower;
        upper[k] = row.upper;
        starts[k] = nonzeros;
        addRow(row, nonzeros, indices, values);
    }
    lp.addRows(static_cast<int>(count), lower.data(), upper.data(), nonzeros, starts.data(), indices.data(),
               values.data());
    for (std::size_t k = 0; k < count; ++k)
    {
        dataMapper.addLpRowRowIndices(base + static_cast<int>(k), rowIndices[k]);
        Row& row = dataMapper.getRow(rowIndices[k]);
        row.inLp = true;
        row.lastUsed = iteration;
    }
}

void LpBuilder::addPathCol(Column const& column, std::vector<int>& indices, std::vector<double>& values,
                           int& nonzeros)
{
    if (!column.graphModelId)
        return;
    DataMapper const& mapper = dataMapper;
    // The reverse lists name the LP rows that mention the path; its coefficient in each is taken
    // from the row itself, as for a row entering the LP.
    std::vector<unsigned> rows;
    auto collect = [&](model::LinearExpr<unsigned> const& terms) {
        for (auto const& [value, rowIndex] : terms)
            if (mapper.rowIndexToLpRowIndexExists(rowIndex))
                rows.push_back(rowIndex);
    };

    if (auto const graphId = column.incidence.graphId())
    {
        auto const& vertexLists = mapper.getVertexIdToRowExpr(*graphId);
        auto const& edgeLists = mapper.getEdgeIdToRowExpr(*graphId);
        if (!vertexLists.empty())
            for (auto const& [vertex, count] : column.incidence.departureCounts())
                if (auto const it = vertexLists.find(vertex); it != vertexLists.end())
                    collect(it->second);
        for (auto const& [edge, count] : column.incidence.traversalCounts())
            if (auto const it = edgeLists.find(edge); it != edgeLists.end())
                collect(it->second);
    }
    auto const& targetLists = mapper.getSubproblemTargetIdIndexToRowExpr(*column.graphModelId);
    auto const target = column.targetIndex.value_or(0);
    if (target < targetLists.size())
        collect(targetLists[static_cast<std::size_t>(target)]);

    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::pair<int, double>> entries;
    entries.reserve(rows.size());
    for (unsigned const rowIndex : rows)
    {
        double coefficient = 0.0;
        if (pathCoefficient(mapper.getRow(rowIndex), column, coefficient) && std::fabs(coefficient) > zeroEntry)
            entries.emplace_back(mapper.rowIndexToLpRowIndex(rowIndex), coefficient);
    }
    std::sort(entries.begin(), entries.end());
    for (auto const& [lpRow, coefficient] : entries)
    {
        indices.push_back(lpRow);
        values.push_back(coefficient);
        ++nonzeros;
    }
}

void LpBuilder::addCols(std::vector<unsigned> const& columnIndices, unsigned iteration, bool phaseOne)
{
    std::unordered_set<unsigned> seen;
    for (unsigned columnIndex : columnIndices)
    {
        if (columnIndex >= dataMapper.columnPoolSize())
            throw std::out_of_range("Column-pool index out of range");
        Column const& column = dataMapper.getColumn(columnIndex);
        if (column.type != Column::Type::Path || !column.graphModelId)
            throw std::domain_error("Unknown column type");
        if (column.inLp || dataMapper.colIndexToLpColIndexExists(columnIndex) || !seen.insert(columnIndex).second)
            throw std::logic_error("Column is already in the LP");
    }

    int const base = lp.getNumCols();
    auto const count = columnIndices.size();
    std::vector<double> costs(count);
    std::vector<double> lower(count);
    std::vector<double> upper(count);
    std::vector<int> starts(count);
    std::vector<int> indices;
    std::vector<double> values;
    int nonzeros = 0;
    for (std::size_t k = 0; k < count; ++k)
    {
        Column const& column = dataMapper.getColumn(columnIndices[k]);
        costs[k] = phaseOne ? 0.0 : column.cost;
        lower[k] = column.lower;
        upper[k] = column.upper;
        starts[k] = nonzeros;
        addPathCol(column, indices, values, nonzeros);
    }
    lp.addCols(static_cast<int>(count), costs.data(), lower.data(), upper.data(), nonzeros, starts.data(),
               indices.data(), values.data());
    for (std::size_t k = 0; k < count; ++k)
    {
        dataMapper.addLpColColIndices(base + static_cast<int>(k), columnIndices[k]);
        Column& column = dataMapper.getColumn(columnIndices[k]);
        column.lastUsed = iteration;
        column.inLp = true;
    }
}

std::vector<int> LpBuilder::removeRows(std::vector<unsigned> const& rowIndices)
{
    if (rowIndices.empty())
        return {};
    int const count = lp.getNumRows();
    std::vector<int> mask(static_cast<std::size_t>(count), 0);
    for (unsigned rowIndex : rowIndices)
    {
        int const lpRow = dataMapper.rowIndexToLpRowIndex(rowIndex);
        if (lpRow < 0 || lpRow >= count)
            throw std::logic_error("Row map does not match the LP");
        mask[static_cast<std::size_t>(lpRow)] = 1;
    }
    for (unsigned rowIndex : rowIndices)
        dataMapper.getRow(rowIndex).inLp = false;
    lp.deleteRows(mask);
    dataMapper.renumberLpRows(mask);
    return mask;
}

std::vector<int> LpBuilder::removeCols(std::vector<unsigned> const& columnIndices)
{
    if (columnIndices.empty())
        return {};
    int const count = lp.getNumCols();
    std::vector<int> mask(static_cast<std::size_t>(count), 0);
    for (unsigned columnIndex : columnIndices)
    {
        int const lpColumn = dataMapper.colIndexToLpColIndex(columnIndex);
        if (lpColumn < 0 || lpColumn >= count)
            throw std::logic_error("Column map does not match the LP");
        mask[static_cast<std::size_t>(lpColumn)] = 1;
    }
    for (unsigned columnIndex : columnIndices)
        dataMapper.getColumn(columnIndex).inLp = false;
    lp.deleteCols(mask);
    dataMapper.renumberLpColumns(mask);
    return mask;
}
}  // namespace zerbin
