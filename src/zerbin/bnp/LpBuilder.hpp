#pragma once

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"
#include "model/GraphModel.hpp"
#include "model/ModelIds.hpp"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin
{
/// Moves pool rows and path columns into and out of the shared master LP, keeping the DataMapper's
/// LP maps and the records' inLp and lastUsed in step with it, and decides every path column's
/// coefficient in every row (pathCoefficient): a vertex term counts once for each edge of the path
/// that leaves that vertex, an edge term once for each occurrence of the edge, plus the row's
/// coefficient on the path's graph model and target. The vertex rule is model::chargedVertex, by
/// which pricing also charges duals, so a path's LP reduced cost equals its pricing reduced cost.
///
/// Callers remove before they add (rows, then columns), so that new rows see the columns that stay
/// and new columns see every row.
class LpBuilder
{
public:
    /// A column bound change that the tree and the dive apply and undo with setColBounds.
    struct ColIdxBounds
    {
        int lpColumn;
        double lower;
        double upper;
    };

    LpBuilder(DataMapper& dataMapper, lp::LpInterface& lp);

    /// Adds branching or lazy pool rows as new last LP rows (std::domain_error "Unknown row type"
    /// for any other type, std::logic_error for a row already in the LP; both before anything
    /// changes). Sets inLp and lastUsed = iteration. Takes time linear in the rows' entries and
    /// in the LP's columns, once per call. Once the deadline (if set) is reached, the rows
    /// built so far enter and the others stay out: false then, true when every row entered.
    bool addRows(std::vector<unsigned> const& rowIndices, unsigned iteration);

    /// Adds path pool columns as new last LP columns, with cost 0 in phase I (std::domain_error
    /// "Unknown column type" for a non-path column, std::logic_error for a column already in the
    /// LP; both before anything changes). Sets inLp and lastUsed = iteration.
    void addCols(std::vector<unsigned> const& columnIndices, unsigned iteration, bool phaseOne);
    /// Appends the path column's entries in every current LP row that mentions it, in LP row order;
    /// like a row entering the LP it leaves out coefficients of magnitude at most tolerance::lpDropped.
    void addPathCol(Column const& column, std::vector<int>& indices, std::vector<double>& values, int& nonzeros);

    /// Take the listed pool records out of the LP and renumber the LP maps of the records that
    /// stay. Return the LP's rewritten mask (old LP index -> new index or -1), by which callers
    /// re-key any LP index they keep themselves (LP columns without a pool record, such as
    /// artificial columns, are passed over here); empty when nothing was listed.
    std::vector<int> removeRows(std::vector<unsigned> const& rowIndices);
    std::vector<int> removeCols(std::vector<unsigned> const& columnIndices);

    /// The coefficient of a path column in a row (before the cut at tolerance::lpDropped): the
    /// row's graph terms on the column's incidence (model::rowTermsValue) plus its coefficient on the column's
    /// graph model and target; false when the row has neither terms on the path's graph nor a
    /// coefficient on its graph model. Every place that needs a path's coefficient asks this.
    [[nodiscard]] static bool pathCoefficient(Row const& row, Column const& column, double& coefficient);

    DataMapper& dataMapper;
    lp::LpInterface& lp;
    /// Asked every thousand rows that addRows builds; unset, addRows adds every row.
    Deadline const* deadline = nullptr;

private:
    /// The LP's path columns per graph model and per graph (those with an incidence), in LP
    /// column order: the only columns besides the master variables that a row can have entries in.
    /// Empty when no row of the batch has terms on paths.
    struct PathColumns
    {
        std::unordered_map<model::GraphModelId, std::vector<int>> byGraphModel;
        std::unordered_map<model::GraphId, std::vector<int>> byGraph;
    };
    [[nodiscard]] PathColumns pathColumnsInLp(std::vector<unsigned> const& rowIndices) const;
    /// The row's entries (LP column, coefficient) in LP column order: its master variables in the
    /// LP and the path columns whose coefficient (pathCoefficient) is kept.
    void appendRow(Row const& row, PathColumns const& paths, std::vector<std::pair<int, double>>& entries);
};
}  // namespace zerbin
