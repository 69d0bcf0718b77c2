/*
 * Keeps the two-way maps between model ids, pool indices and LP positions for columns and rows,
 * plus a hash index that finds a path column by its content. Each pool holds an id↔index pair of
 * maps and an LP-position↔index pair. The add, move and renumber methods keep the LP pair inverse
 * to each other, and every lookup throws std::out_of_range on a missing key. findPathColumn brings
 * its hash index up to date lazily before each search. The per-graph row-expression tables grow on
 * mutable access and read as a shared empty table on const access.
 */
#include "bnp/DataMapper.hpp"

#include <functional>
#include <stdexcept>

namespace zerbin
{
namespace
{
// Returns the mapped value by value. The message names which mapping lacked the key.
template <class Map, class Key> auto lookup(Map const& map, Key const& key, char const* what)
{
    auto const it = map.find(key);
    if (it == map.end())
        throw std::out_of_range(what);
    return it->second;
}

// Keeps the two maps inverse by first dropping stale reverse entries. Example: with 3↔7 and 5↔9
// recorded, binding 5 to 7 erases lpIndexToIndex[3] and indexToLpIndex[9], which leaves only 5↔7.
template <class P> void recordLpIndex(P& pool, int lpIndex, unsigned index)
{
    if (auto const it = pool.indexToLpIndex.find(index); it != pool.indexToLpIndex.end() && it->second != lpIndex)
        pool.lpIndexToIndex.erase(it->second);
    if (auto const it = pool.lpIndexToIndex.find(lpIndex); it != pool.lpIndexToIndex.end() && it->second != index)
        pool.indexToLpIndex.erase(it->second);
    pool.lpIndexToIndex[lpIndex] = index;
    pool.indexToLpIndex[index] = lpIndex;
}

// A negative target drops the record from both maps. An unrecorded source, or a move to the same
// position, does nothing.
template <class P> void moveLpIndex(P& pool, int from, int to)
{
    auto const it = pool.lpIndexToIndex.find(from);
    if (it == pool.lpIndexToIndex.end() || from == to)
        return;
    unsigned const index = it->second;
    pool.lpIndexToIndex.erase(it);
    if (to < 0)
        pool.indexToLpIndex.erase(index);
    else
        recordLpIndex(pool, to, index);
}

// Mixes the graph model id, the target and each edge in order, so equal hashes still need isPath
// to confirm a match.
std::size_t pathHash(model::GraphModelId graphModelId, std::uint64_t targetIndex, std::vector<unsigned> const& edges)
{
    // boost::hash_combine's mixing step.
    std::size_t seed = std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(graphModelId));
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::uint64_t>{}(targetIndex));
    for (unsigned const edge : edges)
        mix(std::hash<unsigned>{}(edge));
    return seed;
}

// Filters out hash collisions by comparing the type, the graph model, the target and the edge
// sequence element by element. An empty graphModelId or targetIndex never equals the given value.
bool isPath(Column const& column, model::GraphModelId graphModelId, std::uint64_t targetIndex,
            std::vector<unsigned> const& edges)
{
    if (column.type != Column::Type::Path || column.graphModelId != graphModelId || column.targetIndex != targetIndex
        || column.edges.size() != edges.size())
        return false;
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (static_cast<unsigned>(column.edges[k]) != edges[k])
            return false;
    return true;
}

// Any new tables are default-constructed. A reference returned earlier can dangle once a later
// call resizes the vector.
template <class Collection> Collection& grow(std::vector<Collection>& lists, std::size_t index)
{
    if (index >= lists.size())
        lists.resize(index + 1);
    return lists[index];
}

// An index past the end yields one static empty table shared by all callers, so a const read never
// grows the vector.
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

// These are plain overwrites in both directions. Unlike recordLpIndex, an earlier pairing of
// either key is not erased from the other map.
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
    recordLpIndex(columnPool, lpColumn, columnIndex);
}

void DataMapper::addLpRowRowIndices(int lpRow, unsigned rowIndex) { recordLpIndex(rowPool, lpRow, rowIndex); }

// Erases by both keys as given. It does not check that lpColumn actually maps to columnIndex.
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

void DataMapper::moveLpColumn(int from, int to) { moveLpIndex(columnPool, from, to); }

void DataMapper::moveLpRow(int from, int to) { moveLpIndex(rowPool, from, to); }

// mask[i] is the new position of LP column i, with a negative value for a deleted column. The
// ascending walk relies on every kept target being at or below its source, as after a compaction,
// so each target has already been vacated when a record moves onto it.
void DataMapper::renumberLpColumns(std::vector<int> const& mask)
{
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] != static_cast<int>(i))
            moveLpColumn(static_cast<int>(i), mask[i]);
}

void DataMapper::renumberLpRows(std::vector<int> const& mask)
{
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] != static_cast<int>(i))
            moveLpRow(static_cast<int>(i), mask[i]);
}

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

// A non-throwing form of lpColIndexToColIndex. columnIndex is written only when the position is
// found.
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

// Hashes the records added since the last call (indexedColumns counts those already hashed),
// skipping non-path records and paths without a model or a target, then searches the matching
// bucket.
std::optional<unsigned> DataMapper::findPathColumn(model::GraphModelId graphModelId, std::uint64_t targetIndex,
                                                   std::vector<unsigned> const& edges)
{
    auto const& records = columnPool.records;
    for (; indexedColumns < records.size(); ++indexedColumns)
    {
        Column const& column = records[indexedColumns];
        if (column.type != Column::Type::Path || !column.graphModelId || !column.targetIndex)
            continue;
        // Stored edge ids are converted to unsigned so the hash equals the one computed from a
        // pricer's edge list.
        std::vector<unsigned> columnEdges(column.edges.size());
        for (std::size_t k = 0; k < column.edges.size(); ++k)
            columnEdges[k] = static_cast<unsigned>(column.edges[k]);
        pathColumnsByHash.emplace(pathHash(*column.graphModelId, *column.targetIndex, columnEdges),
                                  static_cast<unsigned>(indexedColumns));
    }
    // The first copy in the LP, else the first copy (a pool may hold copies made before lookups).
    std::optional<unsigned> inLp;
    std::optional<unsigned> outOfLp;
    auto const [first, last] = pathColumnsByHash.equal_range(pathHash(graphModelId, targetIndex, edges));
    for (auto it = first; it != last; ++it)
    {
        unsigned const index = it->second;
        if (!isPath(records[index], graphModelId, targetIndex, edges))
            continue;
        // Keeps the lowest index among in-LP copies and among the other copies separately. An
        // in-LP copy wins whatever its index.
        auto& best = records[index].inLp ? inLp : outOfLp;
        if (!best || index < *best)
            best = index;
    }
    return inLp ? inLp : outOfLp;
}

// The mutable access grows the table vector so that graphId is a valid index.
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
