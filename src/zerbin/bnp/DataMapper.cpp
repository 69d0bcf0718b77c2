#include "bnp/DataMapper.hpp"

#include <stdexcept>

namespace zerbin
{
namespace
{
template <class Map, class Key> auto lookup(Map const& map, Key const& key, char const* what)
{
    auto const it = map.find(key);
    if (it == map.end())
        throw std::out_of_range(what);
    return it->second;
}

template <class Collection> Collection& grow(std::vector<Collection>& lists, std::size_t index)
{
    if (index >= lists.size())
        lists.resize(index + 1);
    return lists[index];
}

template <class Collection> Collection const& orEmpty(std::vector<Collection> const& lists, std::size_t index)
{
    static Collection const empty;
    return index < lists.size() ? lists[index] : empty;
}
}  // namespace

DataMapper::DataMapper(Logger& logger, concurrency::ThreadPool& pool)
    : columnPool(logger, pool), rowPool(logger, pool)
{
}

void DataMapper::addVarIdColIndex(model::VariableId variableId, unsigned columnIndex)
{
    columnPool.idToIndex[variableId] = columnIndex;
    columnPool.indexToId[columnIndex] = variableId;
}

void DataMapper::addConIdRowIndex(model::ConstraintId constraintId, unsigned rowIndex)
{
    rowPool.idToIndex[constraintId] = rowIndex;
    rowPool.indexToId[rowIndex] = constraintId;
}

void DataMapper::addLpColColIndices(int lpColumn, unsigned columnIndex)
{
    columnPool.lpIndexToIndex[lpColumn] = columnIndex;
    columnPool.indexToLpIndex[columnIndex] = lpColumn;
}

void DataMapper::addLpRowRowIndices(int lpRow, unsigned rowIndex)
{
    rowPool.lpIndexToIndex[lpRow] = rowIndex;
    rowPool.indexToLpIndex[rowIndex] = lpRow;
}

void DataMapper::removeLpColumn(int lpColumn, unsigned columnIndex)
{
    columnPool.lpIndexToIndex.erase(lpColumn);
    columnPool.indexToLpIndex.erase(columnIndex);
}

void DataMapper::removeLpRow(int lpRow, unsigned rowIndex)
{
    rowPool.lpIndexToIndex.erase(lpRow);
    rowPool.indexToLpIndex.erase(rowIndex);
}

void DataMapper::removeLpColumnOnly(int lpColumn) { columnPool.lpIndexToIndex.erase(lpColumn); }

void DataMapper::removeLpRowOnly(int lpRow) { rowPool.lpIndexToIndex.erase(lpRow); }

unsigned DataMapper::varIdToColIndex(model::VariableId variableId) const
{
    return lookup(columnPool.idToIndex, variableId, "Unknown master variable");
}

model::VariableId DataMapper::colIndexToVarId(unsigned columnIndex) const
{
    return lookup(columnPool.indexToId, columnIndex, "Column is not a master variable");
}

int DataMapper::colIndexToLpColIndex(unsigned columnIndex) const
{
    return lookup(columnPool.indexToLpIndex, columnIndex, "Column is not in the LP");
}

unsigned DataMapper::lpColIndexToColIndex(int lpColumn) const
{
    return lookup(columnPool.lpIndexToIndex, lpColumn, "LP column has no pool record");
}

int DataMapper::rowIndexToLpRowIndex(unsigned rowIndex) const
{
    return lookup(rowPool.indexToLpIndex, rowIndex, "Row is not in the LP");
}

unsigned DataMapper::lpRowIndexToRowIndex(int lpRow) const
{
    return lookup(rowPool.lpIndexToIndex, lpRow, "LP row has no pool record");
}

bool DataMapper::rowIndexToLpRowIndexExists(unsigned rowIndex) const
{
    return rowPool.indexToLpIndex.contains(rowIndex);
}

bool DataMapper::colIndexToLpColIndexExists(unsigned columnIndex) const
{
    return columnPool.indexToLpIndex.contains(columnIndex);
}

bool DataMapper::findLpColIndex(int lpColumn, unsigned& columnIndex) const
{
    auto const it = columnPool.lpIndexToIndex.find(lpColumn);
    if (it == columnPool.lpIndexToIndex.end())
        return false;
    columnIndex = it->second;
    return true;
}

bool DataMapper::findLpRowIndex(int lpRow, unsigned& rowIndex) const
{
    auto const it = rowPool.lpIndexToIndex.find(lpRow);
    if (it == rowPool.lpIndexToIndex.end())
        return false;
    rowIndex = it->second;
    return true;
}

DataMapper::EdgeRowExprs& DataMapper::getEdgeIdToRowExpr(model::GraphId graphId)
{
    return grow(edgeIdToRowExprs, static_cast<std::size_t>(graphId));
}

DataMapper::EdgeRowExprs const& DataMapper::getEdgeIdToRowExpr(model::GraphId graphId) const
{
    return orEmpty(edgeIdToRowExprs, static_cast<std::size_t>(graphId));
}

DataMapper::VertexRowExprs& DataMapper::getVertexIdToRowExpr(model::GraphId graphId)
{
    return grow(vertexIdToRowExprs, static_cast<std::size_t>(graphId));
}

DataMapper::VertexRowExprs const& DataMapper::getVertexIdToRowExpr(model::GraphId graphId) const
{
    return orEmpty(vertexIdToRowExprs, static_cast<std::size_t>(graphId));
}

DataMapper::TargetRowExprs& DataMapper::getSubproblemTargetIdIndexToRowExpr(model::GraphModelId graphModelId)
{
    return grow(subproblemIdToRowExprs, static_cast<std::size_t>(graphModelId));
}

DataMapper::TargetRowExprs const& DataMapper::getSubproblemTargetIdIndexToRowExpr(
    model::GraphModelId graphModelId) const
{
    return orEmpty(subproblemIdToRowExprs, static_cast<std::size_t>(graphModelId));
}
}  // namespace zerbin
