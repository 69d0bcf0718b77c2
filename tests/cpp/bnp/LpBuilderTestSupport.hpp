/*
 * Shared fixtures for the LP builder tests. RecordingLp stands in for the solver: it keeps a dense
 * row-by-column matrix, the bounds, the costs and call counts, and never solves. Master owns a
 * fake graph, two graph models over it and a DataMapper. It appends row and column records to the
 * mapper's pools and files row terms in the reverse lists the builder reads. A test creates a
 * Master, an LP and an LpBuilder over the mapper and LP, adds records through Master, then hands
 * their pool indices to the builder. Columns from addVariable are already in the LP when created.
 */
#pragma once

#include "support/FakeGraph.hpp"
#include "support/LpTestSupport.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"
#include "model/GraphModel.hpp"
#include "model/GraphSourceTargets.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// What the LP builder's tests share: an LP that records what it is given, and a small master of
/// two graph models on one graph whose rows, paths and variables they build into it.
namespace zerbin::test::lpbuilder
{
using model::EdgeId;
using model::GraphId;
using model::GraphModelId;
using model::VariableId;
using model::VertexId;

inline constexpr double inf = std::numeric_limits<double>::infinity();

/// The deadline of the recording LPs, which never solve.
inline zerbin::Deadline const noLimit{};

/// An LP that only records its dense matrix, costs and the calls made to it.
class RecordingLp final : public lp::LpInterface
{
public:
    // The base interface is given the shared noLimit deadline.
    RecordingLp() : lp::LpInterface(noLimit) {}

    std::vector<std::vector<double>> matrix;  // [row][column]; absent entries are 0
    std::vector<std::vector<bool>> entered;   // [row][column]: an entry was passed
    std::vector<double> costs, colLower, colUpper, rowLower, rowUpper, none;
    int deleteCalls = 0;
    int addRowsCalls = 0;
    int addColsCalls = 0;

    // Rows arrive in compressed form: row r spans starts[r] up to starts[r + 1], or up to nonzeros
    // for the last row. Each new row is as wide as the current column count, so indices must be
    // below it.
    void addRows(int count, const double* lower, const double* upper, int nonzeros, const int* starts,
                 const int* indices, const double* values) override
    {
        ++addRowsCalls;
        for (int r = 0; r < count; ++r)
        {
            matrix.emplace_back(costs.size(), 0.0);
            entered.emplace_back(costs.size(), false);
            rowLower.push_back(lower[r]);
            rowUpper.push_back(upper[r]);
            int const end = r + 1 < count ? starts[r + 1] : nonzeros;
            for (int k = starts[r]; k < end; ++k)
            {
                // A column index repeated within one row fails the test instead of silently
                // overwriting.
                EXPECT_FALSE(entered.back()[static_cast<std::size_t>(indices[k])]) << "duplicate entry";
                matrix.back()[static_cast<std::size_t>(indices[k])] = values[k];
                entered.back()[static_cast<std::size_t>(indices[k])] = true;
            }
        }
    }
    void addRow(double lower, double upper, int nonzeros, const int* indices, const double* values) override
    {
        int const start = 0;
        addRows(1, &lower, &upper, nonzeros, &start, indices, values);
    }
    // Each new column appends a 0 and false to every existing row. The column's entries then use
    // indices as row numbers, with the same start layout as addRows. Passing nonzeros 0 and starts
    // {0} adds an empty column.
    void addCols(int count, const double* cost, const double* lower, const double* upper, int nonzeros,
                 const int* starts, const int* indices, const double* values) override
    {
        ++addColsCalls;
        for (int c = 0; c < count; ++c)
        {
            costs.push_back(cost[c]);
            colLower.push_back(lower[c]);
            colUpper.push_back(upper[c]);
            for (std::size_t r = 0; r < matrix.size(); ++r)
            {
                matrix[r].push_back(0.0);
                entered[r].push_back(false);
            }
            int const end = c + 1 < count ? starts[c + 1] : nonzeros;
            for (int k = starts[c]; k < end; ++k)
            {
                auto const row = static_cast<std::size_t>(indices[k]);
                EXPECT_FALSE(entered[row].back()) << "duplicate entry";
                matrix[row].back() = values[k];
                entered[row].back() = true;
            }
        }
    }
    int getNumRows() const override { return static_cast<int>(rowLower.size()); }
    int getNumCols() const override { return static_cast<int>(costs.size()); }
    // On entry a nonzero mask entry marks a row to delete; on return each entry holds the row's
    // new index or -1. For example, {0, 1, 0, 1, 0} becomes {0, -1, 1, -1, 2}, and 3 rows remain.
    void deleteRows(std::vector<int>& mask) override
    {
        ++deleteCalls;
        int next = 0;
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = mask[i] != 0 ? -1 : next++;
        // A kept row's new index is never above its old one, so copying in ascending order never
        // overwrites a kept row not yet moved.
        auto keep = [&mask](auto& v) {
            for (std::size_t i = 0; i < mask.size(); ++i)
                if (mask[i] >= 0)
                    v[static_cast<std::size_t>(mask[i])] = v[i];
        };
        keep(matrix);
        keep(entered);
        keep(rowLower);
        keep(rowUpper);
        for (auto* v : {&rowLower, &rowUpper})
            v->resize(static_cast<std::size_t>(next));
        matrix.resize(static_cast<std::size_t>(next));
        entered.resize(static_cast<std::size_t>(next));
    }
    void deleteCols(std::vector<int>& mask) override
    {
        ++deleteCalls;
        int next = 0;
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = mask[i] != 0 ? -1 : next++;
        // next is captured after renumbering and is the count of kept columns, which each vector
        // is cut to.
        auto keep = [&mask, next](auto& v) {
            for (std::size_t i = 0; i < mask.size(); ++i)
                if (mask[i] >= 0)
                    v[static_cast<std::size_t>(mask[i])] = v[i];
            v.resize(static_cast<std::size_t>(next));
        };
        keep(costs);
        keep(colLower);
        keep(colUpper);
        for (auto& row : matrix)
            keep(row);
        for (auto& row : entered)
        {
            std::vector<bool> copy(row);
            for (std::size_t i = 0; i < mask.size(); ++i)
                if (mask[i] >= 0)
                    copy[static_cast<std::size_t>(mask[i])] = row[i];
            copy.resize(static_cast<std::size_t>(next));
            row = copy;
        }
    }
    // The range is inclusive; it becomes a mask over all current columns.
    void deleteCols(int from, int to) override
    {
        std::vector<int> mask(costs.size(), 0);
        for (int i = from; i <= to; ++i)
            mask[static_cast<std::size_t>(i)] = 1;
        deleteCols(mask);
    }
    // Cost and column-bound changes are ignored, so costs and colLower keep the values given when
    // columns were added.
    void setColObjs(int, int, const double*) override {}
    void setColBounds(int, double, double) override {}
    void setRowBounds(int row, double lower, double upper) override
    {
        rowLower[static_cast<std::size_t>(row)] = lower;
        rowUpper[static_cast<std::size_t>(row)] = upper;
    }
    double getColLower(int column) const override { return colLower[static_cast<std::size_t>(column)]; }
    double getColUpper(int column) const override { return colUpper[static_cast<std::size_t>(column)]; }
    // Solution queries return the empty vector none; nothing is ever solved.
    const std::vector<double>& getColSol() const override { return none; }
    std::vector<int> getBasicVariables() const override { return {}; }
    const std::vector<double>& getReducedSol() const override { return none; }
    const std::vector<double>& getDualSol() const override { return none; }
    const std::vector<double>& getRowLower() const override { return rowLower; }
    const std::vector<double>& getRowUpper() const override { return rowUpper; }
    bool solve() override { return false; }
    [[nodiscard]] Status getStatus() const override { return Status::Infeasible; }
    std::unique_ptr<LpInterface> clone(StartBasis) const override { return nullptr; }
    void writeModel(const std::string&) const override {}
    double getInfinity() const override { return inf; }
    double getObjectiveValue() const override { return 0; }
    const void* getBasis() const override { return nullptr; }
    void setBasis(const void*) override {}
    void clearSolver() override {}
};

// The source is vertex 0 and the targets are vertices 3, 4, … in order, one per target; the three
// per-target vectors have one entry per target.
inline model::GraphModel makeGraphModel(unsigned id, GraphInterface& graph, unsigned targets)
{
    auto sourceTargets = std::make_unique<model::GraphSourceTargets>();
    sourceTargets->source = VertexId{0};
    for (unsigned t = 0; t < targets; ++t)
        sourceTargets->targets.push_back(VertexId{3 + t});
    return model::GraphModel(GraphModelId{id}, graph, nullptr, nullptr, nullptr, nullptr, std::move(sourceTargets),
                             nullptr, model::Variable::Domain::Binary,
                             std::vector<double>(targets, 0.0), std::vector<double>(targets, 0.0),
                             std::vector<double>(targets, 1.0));
}

/// The master of the tests: graph 0 with vertices s = 0, v = 1, w = 2, t = 3, u = 4 and edges
/// e0 s->v, e1 v->w, e2 w->v, e3 v->t, e4 s->t, e5 v->u; graph model 0 with target t, graph model
/// 1 on the same graph with targets t and u.
struct Master
{
    test::LpServices services;
    // Listing order fixes the edge ids: the pair at position k is edge k, matching e0 to e5 above.
    test::FakeGraph graph{GraphId{0}, 8, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {0, 3}, {1, 4}}};
    std::vector<model::GraphModel> graphModels;
    // Declared after services, so the logger and pool exist when the mapper is built.
    DataMapper mapper{services.logger, services.pool};

    Master()
    {
        // Model 0 has the single target t = 3; model 1 has t = 3 and u = 4.
        graphModels.push_back(makeGraphModel(0, graph, 1));
        graphModels.push_back(makeGraphModel(1, graph, 2));
    }

    /// Appends a row record and files its terms in the reverse lists, as the master's builders do.
    unsigned addRowRecord(Row&& row)
    {
        // The pool size before the append is the new record's index, which every reverse-list
        // entry carries.
        unsigned const index = mapper.rowPoolSize();
        for (auto const& [graphId, expr] : row.graphExprs)
        {
            for (auto const& [value, vertex] : expr.vertexTerms)
                mapper.getVertexIdToRowExpr(graphId)[vertex].emplace_back(value, index);
            for (auto const& [value, edge] : expr.edgeTerms)
                mapper.getEdgeIdToRowExpr(graphId)[edge].emplace_back(value, index);
        }
        for (auto const& [graphModelId, coefficients] : row.subproblemExprs)
        {
            // There is one list per target index, grown to the longest coefficient vector filed so
            // far. A target that no row's vector reaches has no list, as in
            // TargetsWithoutRowListsGetNoEntries.
            auto& lists = mapper.getSubproblemTargetIdIndexToRowExpr(graphModelId);
            if (lists.size() < coefficients.size())
                lists.resize(coefficients.size());
            for (std::size_t t = 0; t < coefficients.size(); ++t)
                lists[t].emplace_back(coefficients[t], index);
        }
        mapper.getRowPool().records.push_back(std::move(row));
        return index;
    }

    unsigned addPath(unsigned graphModel, unsigned target, std::vector<unsigned> edges, double cost)
    {
        unsigned const index = mapper.columnPoolSize();
        // The path's cost is its objective coefficient; its bounds are 0 to inf, and its edges are
        // ids on this graph. The builder puts it into the LP later.
        mapper.getColumnPool().records.emplace_back(Column::Type::Path, cost, 0.0, inf, GraphModelId{graphModel},
                                                    target, edges, &graph, false);
        return index;
    }

    /// A master-variable column already in the LP at the next LP index.
    unsigned addVariable(lp::LpInterface& lp, unsigned variable, double cost)
    {
        unsigned const index = mapper.columnPoolSize();
        mapper.getColumnPool().records.emplace_back(Column::Type::Variable, cost, 0.0, 1.0, true);
        // The variable id and the LP index are mapped to the pool index before the column is
        // added. getNumCols() therefore still equals the index the new LP column takes.
        mapper.addVarIdColIndex(VariableId{variable}, index);
        mapper.addLpColColIndices(lp.getNumCols(), index);
        double const lower = 0;
        double const upper = 1;
        int const start = 0;
        // An empty column with the given cost and bounds 0 to 1; rows added later carry its
        // entries.
        lp.addCols(1, &cost, &lower, &upper, 0, &start, nullptr, nullptr);
        return index;
    }
};

// Every row built here lies over graph 0 only; terms are given as (coefficient, vertex or edge id)
// pairs, and the default bounds are 1 and inf.
inline Row vertexRow(std::vector<std::pair<double, unsigned>> vertexTerms, std::vector<std::pair<double, unsigned>> edgeTerms,
              Row::Type type = Row::Type::Branching, double lower = 1, double upper = inf)
{
    model::LinearGraphExpr expr;
    for (auto [value, vertex] : vertexTerms)
        expr.vertexTerms.emplace_back(value, VertexId{vertex});
    for (auto [value, edge] : edgeTerms)
        expr.edgeTerms.emplace_back(value, EdgeId{edge});
    return Row(type, lower, upper, Row::GraphExprs{{GraphId{0}, std::move(expr)}}, false);
}
}  // namespace zerbin::test::lpbuilder
