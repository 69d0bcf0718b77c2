#pragma once

#include "bnp/Column.hpp"
#include "bnp/Pool.hpp"
#include "bnp/Row.hpp"
#include "model/LinearExpr.hpp"
#include "model/ModelIds.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zerbin
{
/// The row and column pools of one solve, the maps between model ids, pool indices and LP indices,
/// and the reverse lists from graph vertices, graph edges and graph-model targets to the
/// (coefficient, row-pool index) terms of the rows that mention them, from which new path columns
/// take their coefficients.
///
/// Lookups of a key that was never recorded (or was removed) throw std::out_of_range. Nothing here
/// locks: the pools change only on the caller's thread while no pool task reads them.
class DataMapper
{
public:
    using ColumnPool = Pool<Column, model::VariableId>;
    using RowPool = Pool<Row, model::ConstraintId>;
    using EdgeRowExprs = std::unordered_map<model::EdgeId, model::LinearExpr<unsigned>>;
    using VertexRowExprs = std::unordered_map<model::VertexId, model::LinearExpr<unsigned>>;
    using TargetRowExprs = std::vector<model::LinearExpr<unsigned>>;

    DataMapper(Logger& logger, concurrency::ThreadPool& pool);

    DataMapper(DataMapper const&) = delete;
    DataMapper& operator=(DataMapper const&) = delete;

    // Recorders: both directions, replacing earlier entries of the same keys.
    void addVarIdColIndex(model::VariableId variableId, unsigned columnIndex);
    void addConIdRowIndex(model::ConstraintId constraintId, unsigned rowIndex);
    /// The LP maps stay one-to-one: an earlier LP index of the record and an earlier record of the
    /// LP index are dropped, so no stale entry can name a slot that another column takes later.
    void addLpColColIndices(int lpColumn, unsigned columnIndex);
    void addLpRowRowIndices(int lpRow, unsigned rowIndex);

    // Removers: an absent key is ignored.
    void removeLpColumn(int lpColumn, unsigned columnIndex);
    void removeLpRow(int lpRow, unsigned rowIndex);

    /// The one way LP columns are re-keyed: the pool record at LP column `from` moves to LP column
    /// `to` (both maps, both directions), or leaves the LP when `to` is negative. An LP column
    /// without a pool record (a phase-I artificial) is passed over. The slot `to` must be free of
    /// other records, as it is when moves run in ascending order of `from` after a deletion.
    void moveLpColumn(int from, int to);
    void moveLpRow(int from, int to);
    /// Applies an LP deletion mask (old LP index -> new index or -1, as the LP rewrites it) to the
    /// LP maps, moving every record in ascending order.
    void renumberLpColumns(std::vector<int> const& mask);
    void renumberLpRows(std::vector<int> const& mask);

    [[nodiscard]] unsigned varIdToColIndex(model::VariableId variableId) const;
    [[nodiscard]] model::VariableId colIndexToVarId(unsigned columnIndex) const;
    [[nodiscard]] int colIndexToLpColIndex(unsigned columnIndex) const;
    [[nodiscard]] unsigned lpColIndexToColIndex(int lpColumn) const;
    [[nodiscard]] int rowIndexToLpRowIndex(unsigned rowIndex) const;
    [[nodiscard]] unsigned lpRowIndexToRowIndex(int lpRow) const;
    [[nodiscard]] bool rowIndexToLpRowIndexExists(unsigned rowIndex) const;
    /// True when the column has an LP index.
    [[nodiscard]] bool colIndexToLpColIndexExists(unsigned columnIndex) const;
    /// The pool index of an LP column, or false for an LP column without a pool record (the
    /// artificial columns of phase I).
    [[nodiscard]] bool findLpColIndex(int lpColumn, unsigned& columnIndex) const;
    /// The same for LP rows.
    [[nodiscard]] bool findLpRowIndex(int lpRow, unsigned& rowIndex) const;

    [[nodiscard]] Column& getColumn(unsigned columnIndex) { return columnPool.records[columnIndex]; }
    [[nodiscard]] Column const& getColumn(unsigned columnIndex) const { return columnPool.records[columnIndex]; }
    [[nodiscard]] Row& getRow(unsigned rowIndex) { return rowPool.records[rowIndex]; }
    [[nodiscard]] Row const& getRow(unsigned rowIndex) const { return rowPool.records[rowIndex]; }
    [[nodiscard]] unsigned rowPoolSize() const { return static_cast<unsigned>(rowPool.records.size()); }
    [[nodiscard]] unsigned columnPoolSize() const { return static_cast<unsigned>(columnPool.records.size()); }

    /// The path column of the graph model to the target over exactly these edges (inner ids from
    /// the source), preferring one in the LP; none when the pool holds no such path. Records
    /// appended to the pool by any caller are found: they are indexed on the first lookup after
    /// they arrive.
    [[nodiscard]] std::optional<unsigned> findPathColumn(model::GraphModelId graphModelId, std::uint64_t targetIndex,
                                                         std::vector<unsigned> const& edges);

    [[nodiscard]] ColumnPool& getColumnPool() { return columnPool; }
    [[nodiscard]] ColumnPool const& getColumnPool() const { return columnPool; }
    [[nodiscard]] RowPool& getRowPool() { return rowPool; }
    [[nodiscard]] RowPool const& getRowPool() const { return rowPool; }

    [[nodiscard]] std::vector<EdgeRowExprs>& getEdgeIdToRowExprs() { return edgeIdToRowExprs; }
    [[nodiscard]] std::vector<VertexRowExprs>& getVertexIdToRowExprs() { return vertexIdToRowExprs; }
    [[nodiscard]] std::vector<TargetRowExprs>& getSubproblemIdToRowExprs() { return subproblemIdToRowExprs; }

    /// The list map of one graph. The non-const form grows the collection to cover the graph; the
    /// const form answers an empty map for a graph it does not cover.
    [[nodiscard]] EdgeRowExprs& getEdgeIdToRowExpr(model::GraphId graphId);
    [[nodiscard]] EdgeRowExprs const& getEdgeIdToRowExpr(model::GraphId graphId) const;
    [[nodiscard]] VertexRowExprs& getVertexIdToRowExpr(model::GraphId graphId);
    [[nodiscard]] VertexRowExprs const& getVertexIdToRowExpr(model::GraphId graphId) const;
    /// The per-target lists of one graph model; may be shorter than its target list (a target no
    /// row mentions has no list). Growth and emptiness as for the graph maps.
    [[nodiscard]] TargetRowExprs& getSubproblemTargetIdIndexToRowExpr(model::GraphModelId graphModelId);
    [[nodiscard]] TargetRowExprs const& getSubproblemTargetIdIndexToRowExpr(model::GraphModelId graphModelId) const;

private:
    ColumnPool columnPool;
    RowPool rowPool;
    std::vector<EdgeRowExprs> edgeIdToRowExprs;
    std::vector<VertexRowExprs> vertexIdToRowExprs;
    std::vector<TargetRowExprs> subproblemIdToRowExprs;
    // Path columns by a hash of (graph model, target, edges), for the records below
    // indexedColumns; collisions are told apart by comparing the records.
    std::unordered_multimap<std::size_t, unsigned> pathColumnsByHash;
    std::size_t indexedColumns = 0;
};
}  // namespace zerbin
