/*
 * Builds the master LP's sparse rows and columns from pool records and keeps the DataMapper's LP
 * maps in step with the LP. addRows and addCols check the whole batch first, assemble compressed
 * entries, hand them to the LP in one call, and only then record the new LP indices and set inLp
 * and lastUsed. A row's path entries come from the LP's path columns, which pathColumnsInLp
 * indexes once per batch; a column's entries come from the DataMapper's reverse lists of the rows
 * that mention its vertices, edges and target. Both directions take each coefficient from
 * pathCoefficient and drop it under the same threshold. removeRows and removeCols delete through a
 * mask and then renumber the maps with the mask the LP rewrote.
 */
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
constexpr double zeroEntry = tolerance::lpDropped;
/// Rows built between two looks at the deadline.
constexpr std::size_t deadlineInterval = 1024;
}  // namespace

LpBuilder::LpBuilder(DataMapper& dataMapper_, lp::LpInterface& lp_) : dataMapper(dataMapper_), lp(lp_)
{
}

// Sums two parts: the row's graph terms evaluated on the column's incidence, and the row's
// coefficient on the column's graph model and target. The graph part is skipped when the row
// admits only integral paths and the column is continuous. For example, graph terms worth 2.0 and
// a target coefficient of -1.0 give 1.0 and true. found turns true as soon as either expression
// exists, even when its value is zero.
bool LpBuilder::pathCoefficient(Row const& row, Column const& column, double& coefficient)
{
    // A false return leaves the coefficient at 0.
    coefficient = 0.0;
    if (!column.graphModelId)
        return false;
    bool found = false;
    if (auto const graphId = column.incidence.graphId();
        graphId && !column.incidence.empty() && !(row.integralPathsOnly && column.continuous))
        if (model::LinearGraphExpr const* graphExpr = row.getGraphExpr(*graphId); graphExpr != nullptr)
        {
            found = true;
            coefficient += model::rowTermsValue(*graphExpr, column.incidence);
        }
    if (auto const* subproblem = row.getSubproblemExpr(*column.graphModelId); subproblem != nullptr)
    {
        found = true;
        // A column without a target index is read as target 0. A target past the end of the list
        // adds nothing, but the row still counts as mentioning the path.
        auto const target = column.targetIndex.value_or(0);
        if (target < subproblem->size())
            coefficient += (*subproblem)[static_cast<std::size_t>(target)];
    }
    return found;
}

// When no row in the batch has subproblem, graph or dense graph expressions, the scan over every
// LP column is skipped and the result is empty. Otherwise one ascending pass over the LP columns
// fills the lists in LP column order.
LpBuilder::PathColumns LpBuilder::pathColumnsInLp(std::vector<unsigned> const& rowIndices) const
{
    PathColumns columns;
    bool const mentionsPaths = std::any_of(rowIndices.begin(), rowIndices.end(), [this](unsigned rowIndex) {
        Row const& row = dataMapper.getRow(rowIndex);
        return !row.subproblemExprs.empty() || !row.graphExprs.empty() || !row.denseGraphExprs.empty();
    });
    if (!mentionsPaths)
        return columns;
    int const count = lp.getNumCols();
    for (int lpColumn = 0; lpColumn < count; ++lpColumn)
    {
        unsigned columnIndex = 0;
        // LP columns without a pool record (phase-I artificials) have no entry in a pool row.
        if (!dataMapper.findLpColIndex(lpColumn, columnIndex))
            continue;
        Column const& column = dataMapper.getColumn(columnIndex);
        // Variable columns get their entries from the row's masterExpr, so only path columns are
        // indexed here; any other type throws.
        if (!column.inLp || column.type == Column::Type::Variable)
            continue;
        if (column.type != Column::Type::Path)
            throw std::domain_error("Unknown column type");
        if (!column.graphModelId)
            continue;
        columns.byGraphModel[*column.graphModelId].push_back(lpColumn);
        // Only a column with a graph and a non-empty incidence can be reached by graph terms; any
        // other column is listed only under its graph model.
        if (auto const graphId = column.incidence.graphId(); graphId && !column.incidence.empty())
            columns.byGraph[*graphId].push_back(lpColumn);
    }
    return columns;
}

// Master entries come first and keep their masterExpr order. Then every path column named by the
// row's expressions is offered with a placeholder 0.0, and each is deduplicated, evaluated and
// filtered.
void LpBuilder::appendRow(Row const& row, PathColumns const& paths, std::vector<std::pair<int, double>>& entries)
{
    entries.clear();
    // Master variables: each term names its variable's column (the model's conversion sums like
    // terms); a zero coefficient is entered too.
    for (auto const& [value, variable] : row.masterExpr)
    {
        auto const& ids = dataMapper.getColumnPool().idToIndex;
        auto const it = ids.find(variable);
        // Variables that have no pool record, no LP index, or are not in the LP contribute
        // nothing.
        if (it == ids.end() || !dataMapper.colIndexToLpColIndexExists(it->second)
            || !dataMapper.getColumn(it->second).inLp)
            continue;
        entries.emplace_back(dataMapper.colIndexToLpColIndex(it->second), value);
    }
    // Path columns: those of the graph models and graphs the row mentions, each once.
    std::size_t const firstPath = entries.size();
    auto const offer = [&](std::vector<int> const* lpColumns) {
        if (lpColumns != nullptr)
            for (int const lpColumn : *lpColumns)
                entries.emplace_back(lpColumn, 0.0);
    };
    auto const listed = [](auto const& map, auto key) -> std::vector<int> const* {
        auto const it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    };
    for (auto const& [graphModelId, coefficients] : row.subproblemExprs)
        offer(listed(paths.byGraphModel, graphModelId));
    for (auto const& [graphId, terms] : row.graphExprs)
        offer(listed(paths.byGraph, graphId));
    for (std::size_t g = 0; g < row.denseGraphExprs.size(); ++g)
        if (!row.denseGraphExprs[g].vertexTerms.empty() || !row.denseGraphExprs[g].edgeTerms.empty())
            offer(listed(paths.byGraph, static_cast<model::GraphId>(g)));
    // Only the path part is sorted and deduplicated, so a column listed under both its graph model
    // and its graph is evaluated once.
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(firstPath), entries.end());
    entries.erase(std::unique(entries.begin() + static_cast<std::ptrdiff_t>(firstPath), entries.end(),
                              [](auto const& a, auto const& b) { return a.first == b.first; }),
                  entries.end());
    // Compacts in place. For candidates 4, 7 and 9 with coefficients 0.5, 0 and -2, the part
    // becomes (4, 0.5), (9, -2), and kept ends at firstPath + 2.
    std::size_t kept = firstPath;
    for (std::size_t k = firstPath; k < entries.size(); ++k)
    {
        Column const& column = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(entries[k].first));
        double coefficient = 0.0;
        if (pathCoefficient(row, column, coefficient) && std::fabs(coefficient) > zeroEntry)
            entries[kept++] = {entries[k].first, coefficient};
    }
    entries.resize(kept);
    // In LP column order, as HiGHS stores them.
    std::sort(entries.begin(), entries.end());
}

bool LpBuilder::addRows(std::vector<unsigned> const& rowIndices, unsigned iteration)
{
    if (rowIndices.empty())
        return true;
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

    // Computed once and shared by every row of the batch.
    PathColumns const paths = pathColumnsInLp(rowIndices);
    // The k-th built row becomes LP row base + k.
    int const base = lp.getNumRows();
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    std::vector<std::pair<int, double>> entries;
    // Rows built before the deadline enter; the rest wait for a later call.
    std::size_t count = 0;
    for (; count < rowIndices.size(); ++count)
    {
        // The deadline is consulted only when count is 1023, 2047 and so on. A batch of 3000 rows
        // that finds it reached at the first check adds rows 0 to 1022, so at least 1023 rows
        // always enter before a stop.
        if (count % deadlineInterval == deadlineInterval - 1 && deadline != nullptr && deadline->reached())
            break;
        Row const& row = dataMapper.getRow(rowIndices[count]);
        lower.push_back(row.lower);
        upper.push_back(row.upper);
        starts.push_back(static_cast<int>(indices.size()));
        appendRow(row, paths, entries);
        for (auto const& [lpColumn, value] : entries)
        {
            indices.push_back(lpColumn);
            values.push_back(value);
        }
    }
    // starts holds one offset per built row into the shared indices and values arrays.
    lp.addRows(static_cast<int>(count), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
               indices.data(), values.data());
    // The maps and flags change only after the LP has taken the rows, in the same order, so LP row
    // base + k belongs to rowIndices[k].
    for (std::size_t k = 0; k < count; ++k)
    {
        dataMapper.addLpRowRowIndices(base + static_cast<int>(k), rowIndices[k]);
        Row& row = dataMapper.getRow(rowIndices[k]);
        row.inLp = true;
        row.lastUsed = iteration;
    }
    // False when the deadline left part of the batch out; the caller must add the remainder in a
    // later call.
    return count == rowIndices.size();
}

// The same row can turn up under several vertices, edges and the target, so the row list is sorted
// and deduplicated. Rows not currently in the LP are dropped while collecting.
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
        // Departure counts are walked only when the graph has vertex lists at all.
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
    // The reverse lists' stored values are not used: each coefficient is recomputed from the row,
    // so it matches what appendRow would produce.
    for (unsigned const rowIndex : rows)
    {
        double coefficient = 0.0;
        if (pathCoefficient(mapper.getRow(rowIndex), column, coefficient) && std::fabs(coefficient) > zeroEntry)
            entries.emplace_back(mapper.rowIndexToLpRowIndex(rowIndex), coefficient);
    }
    // Pool order and LP row order can differ, so the entries are sorted by LP row before they are
    // appended.
    std::sort(entries.begin(), entries.end());
    for (auto const& [lpRow, coefficient] : entries)
    {
        indices.push_back(lpRow);
        values.push_back(coefficient);
        // nonzeros is a running total across the whole batch, which is why addCols sets starts[k]
        // from it before each column.
        ++nonzeros;
    }
}

// Every column is validated before anything is built, so a throw leaves the LP and the maps
// unchanged. A repeated index in the batch counts as already in the LP.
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
    // As in addRows, the k-th column becomes LP column base + k only after the LP has accepted the
    // batch.
    for (std::size_t k = 0; k < count; ++k)
    {
        dataMapper.addLpColColIndices(base + static_cast<int>(k), columnIndices[k]);
        Column& column = dataMapper.getColumn(columnIndices[k]);
        column.lastUsed = iteration;
        column.inLp = true;
    }
}

// Marks the LP index of each listed row with 1. An unmapped row throws from the lookup, and an
// index outside the LP throws, both before any flag or the LP changes. With 4 LP rows and LP row 1
// removed, the mask {0,1,0,0} comes back from deleteRows as {0,-1,1,2}, and renumberLpRows moves
// the survivors accordingly.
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

// Mirrors removeRows for columns. LP columns without a pool record, such as artificials, are only
// renumbered by the caller through the returned mask.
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
    // The LP rewrites the mask, and renumberLpColumns reads the rewritten form.
    lp.deleteCols(mask);
    dataMapper.renumberLpColumns(mask);
    return mask;
}
}  // namespace zerbin
