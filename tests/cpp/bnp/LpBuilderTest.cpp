#include "support/FakeGraph.hpp"
#include "support/LpTestSupport.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "graph/GraphInterface.hpp"
#include "model/GraphModel.hpp"
#include "model/GraphSourceTargets.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

using zerbin::Column;
using zerbin::DataMapper;
using zerbin::Row;
using zerbin::GraphInterface;
using zerbin::LpBuilder;
namespace lp = zerbin::lp;
namespace model = zerbin::model;
namespace test = zerbin::test;
using model::EdgeId;
using model::GraphId;
using model::GraphModelId;
using model::VariableId;
using model::VertexId;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/// The deadline of the recording LPs, which never solve.
zerbin::Deadline const noLimit{};

/// An LP that only records its dense matrix, costs and the calls made to it.
class RecordingLp final : public lp::LpInterface
{
public:
    RecordingLp() : lp::LpInterface(noLimit) {}

    std::vector<std::vector<double>> matrix;  // [row][column]; absent entries are 0
    std::vector<std::vector<bool>> entered;   // [row][column]: an entry was passed
    std::vector<double> costs, colLower, colUpper, rowLower, rowUpper, none;
    int deleteCalls = 0;
    int addRowsCalls = 0;
    int addColsCalls = 0;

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
    void deleteRows(std::vector<int>& mask) override
    {
        ++deleteCalls;
        int next = 0;
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = mask[i] != 0 ? -1 : next++;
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
    void deleteCols(int from, int to) override
    {
        std::vector<int> mask(costs.size(), 0);
        for (int i = from; i <= to; ++i)
            mask[static_cast<std::size_t>(i)] = 1;
        deleteCols(mask);
    }
    void setColObjs(int, int, const double*) override {}
    void setColBounds(int, double, double) override {}
    double getColLower(int column) const override { return colLower[static_cast<std::size_t>(column)]; }
    double getColUpper(int column) const override { return colUpper[static_cast<std::size_t>(column)]; }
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

model::GraphModel makeGraphModel(unsigned id, GraphInterface& graph, unsigned targets)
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
    test::FakeGraph graph{GraphId{0}, 8, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {0, 3}, {1, 4}}};
    std::vector<model::GraphModel> graphModels;
    DataMapper mapper{services.logger, services.pool};

    Master()
    {
        graphModels.push_back(makeGraphModel(0, graph, 1));
        graphModels.push_back(makeGraphModel(1, graph, 2));
    }

    /// Appends a row record and files its terms in the reverse lists, as the master's builders do.
    unsigned addRowRecord(Row&& row)
    {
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
        mapper.getColumnPool().records.emplace_back(Column::Type::Path, cost, 0.0, inf, GraphModelId{graphModel},
                                                    target, edges, &graph, false);
        return index;
    }

    /// A master-variable column already in the LP at the next LP index.
    unsigned addVariable(lp::LpInterface& lp, unsigned variable, double cost)
    {
        unsigned const index = mapper.columnPoolSize();
        mapper.getColumnPool().records.emplace_back(Column::Type::Variable, cost, 0.0, 1.0, true);
        mapper.addVarIdColIndex(VariableId{variable}, index);
        mapper.addLpColColIndices(lp.getNumCols(), index);
        double const lower = 0;
        double const upper = 1;
        int const start = 0;
        lp.addCols(1, &cost, &lower, &upper, 0, &start, nullptr, nullptr);
        return index;
    }
};

Row vertexRow(std::vector<std::pair<double, unsigned>> vertexTerms, std::vector<std::pair<double, unsigned>> edgeTerms,
              Row::Type type = Row::Type::Branching, double lower = 1, double upper = inf)
{
    model::LinearGraphExpr expr;
    for (auto [value, vertex] : vertexTerms)
        expr.vertexTerms.emplace_back(value, VertexId{vertex});
    for (auto [value, edge] : edgeTerms)
        expr.edgeTerms.emplace_back(value, EdgeId{edge});
    return Row(type, lower, upper, Row::GraphExprs{{GraphId{0}, std::move(expr)}}, false);
}

/// The coefficient by counting: each vertex term times the number of path edges leaving that
/// vertex, each edge term times the edge's occurrences, plus the target's coefficient.
double countedCoefficient(Row const& row, Column const& column, GraphInterface const& graph)
{
    std::map<VertexId, int> leaving;
    std::map<EdgeId, int> used;
    for (EdgeId e : column.edges)
    {
        ++leaving[graph.getFromVertex(e)];
        ++used[e];
    }
    double sum = 0;
    if (auto const* expr = row.getGraphExpr(GraphId{0}))
    {
        for (auto const& [value, vertex] : expr->vertexTerms)
            sum += value * leaving[vertex];
        for (auto const& [value, edge] : expr->edgeTerms)
            sum += value * used[edge];
    }
    if (auto const* sub = row.getSubproblemExpr(*column.graphModelId); sub && *column.targetIndex < sub->size())
        sum += (*sub)[*column.targetIndex];
    return sum;
}
}  // namespace

TEST(LpBuilder, PathCoefficientsCountVerticesByLeavingEdges)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, unsigned>> vertexTerms, edgeTerms;
        std::vector<unsigned> path;
        bool hasEntry;
        double coefficient;
    };
    std::vector<Case> const cases{
        {"SourceVertexTarget", {{1, 1}}, {}, {0, 3}, true, 1},
        {"TargetDoesNotCount", {{1, 3}}, {}, {0, 3}, false, 0},
        {"VertexPassedTwice", {{1, 1}}, {}, {0, 1, 2, 3}, true, 2},
        {"SourceCounts", {{2.5, 0}}, {}, {4}, true, 2.5},
        {"EdgeTerm", {}, {{-3, 3}}, {0, 1, 2, 3}, true, -3},
        {"TermsCancel", {{1, 1}}, {{-1, 3}}, {0, 3}, false, 0},
        {"TermsCancelOnceOfTwice", {{1, 1}}, {{-1, 3}}, {0, 1, 2, 3}, true, 1},
        {"RepeatedTermsAdd", {{1, 1}, {0.5, 1}}, {{2, 0}, {1, 0}}, {0, 3}, true, 4.5},
        // Rows reach the builder scaled to a largest coefficient of 1: what the LP itself would drop
        // (1e-9 and less) is left out, anything larger kept.
        {"BelowCutIgnored", {{1e-10, 1}}, {}, {0, 3}, false, 0},
        {"SmallAboveCutKept", {{1e-7, 1}}, {}, {0, 3}, true, 1e-7},
    };
    for (auto const& c : cases)
    {
        // Row added after the column, and column added after the row: same matrix.
        for (bool rowFirst : {false, true})
        {
            Master master;
            RecordingLp lp;
            LpBuilder builder(master.mapper, lp);
            unsigned const path = master.addPath(0, 0, c.path, 1);
            unsigned const row = master.addRowRecord(vertexRow(c.vertexTerms, c.edgeTerms));
            if (rowFirst)
            {
                builder.addRows({row}, 0);
                builder.addCols({path}, 0, false);
            }
            else
            {
                builder.addCols({path}, 0, false);
                builder.addRows({row}, 0);
            }
            ASSERT_EQ(lp.getNumRows(), 1) << c.name;
            ASSERT_EQ(lp.getNumCols(), 1) << c.name;
            EXPECT_EQ(lp.entered[0][0], c.hasEntry) << c.name << (rowFirst ? " row first" : " column first");
            EXPECT_DOUBLE_EQ(lp.matrix[0][0], c.coefficient) << c.name;
            EXPECT_NEAR(countedCoefficient(master.mapper.getRow(row), master.mapper.getColumn(path), master.graph),
                        c.coefficient, 1e-6)
                << c.name;
        }
    }
}

TEST(LpBuilder, RandomRowsAndPathsMatchCountedCoefficientsInBothOrders)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<unsigned> vertex(0, 4), edge(0, 5), count(0, 3), coefficient(-3, 3);
    for (int round = 0; round < 20; ++round)
    {
        Master rowsFirst;
        Master colsFirst;
        std::vector<unsigned> rows, cols;
        for (int r = 0; r < 6; ++r)
        {
            std::vector<std::pair<double, unsigned>> vertexTerms, edgeTerms;
            for (unsigned k = count(random); k > 0; --k)
                vertexTerms.emplace_back(static_cast<double>(coefficient(random)), vertex(random));
            for (unsigned k = count(random); k > 0; --k)
                edgeTerms.emplace_back(static_cast<double>(coefficient(random)), edge(random));
            Row row = vertexRow(vertexTerms, edgeTerms, r % 2 ? Row::Type::Lazy : Row::Type::Branching);
            if (r % 3 == 0)
                row.subproblemExprs[GraphModelId{1}] = {static_cast<double>(coefficient(random)), 0.5};
            Row copy = row;
            rows.push_back(rowsFirst.addRowRecord(std::move(row)));
            colsFirst.addRowRecord(std::move(copy));
        }
        for (int p = 0; p < 6; ++p)
        {
            std::vector<unsigned> path;
            for (unsigned k = count(random) + 1; k > 0; --k)
                path.push_back(edge(random));  // edge sequences need not be walks for the counting rule
            unsigned const graphModel = p % 2;
            unsigned const target = graphModel == 1 ? static_cast<unsigned>(p % 4 == 1) : 0u;
            cols.push_back(rowsFirst.addPath(graphModel, target, path, 1));
            colsFirst.addPath(graphModel, target, path, 1);
        }
        RecordingLp lpA, lpB;
        LpBuilder builderA(rowsFirst.mapper, lpA);
        LpBuilder builderB(colsFirst.mapper, lpB);
        builderA.addRows(rows, 1);
        builderA.addCols(cols, 1, false);
        builderB.addCols(cols, 1, false);
        builderB.addRows(rows, 1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < cols.size(); ++c)
            {
                double const expected = countedCoefficient(rowsFirst.mapper.getRow(rows[r]),
                                                           rowsFirst.mapper.getColumn(cols[c]), rowsFirst.graph);
                double const expectedEntry = std::fabs(expected) > 1e-6 ? expected : 0.0;
                EXPECT_NEAR(lpA.matrix[r][c], expectedEntry, 1e-9) << "round " << round << " row " << r << " col " << c;
                EXPECT_NEAR(lpB.matrix[r][c], expectedEntry, 1e-9) << "round " << round << " row " << r << " col " << c;
            }
    }
}

TEST(LpBuilder, MasterVariableEntriesFollowTheTerms)
{
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    master.addVariable(lp, 0, 1);
    master.addVariable(lp, 1, 1);
    master.addVariable(lp, 2, 1);
    Row row(Row::Type::Lazy, 1, inf,
            model::LinearExpr<VariableId>{{3.0, VariableId{0}}, {0.0, VariableId{1}}}, false);
    unsigned const index = master.addRowRecord(std::move(row));
    builder.addRows({index}, 5);
    EXPECT_EQ(lp.matrix[0], (std::vector<double>{3, 0, 0}));
    EXPECT_EQ(lp.entered[0], (std::vector<bool>{true, true, false}));  // a zero term is still entered
    EXPECT_TRUE(master.mapper.getRow(index).inLp);
    EXPECT_EQ(master.mapper.getRow(index).lastUsed, 5u);
    EXPECT_EQ(master.mapper.rowIndexToLpRowIndex(index), 0);
}

TEST(LpBuilder, RefusedBatchesLeaveLpAndMapsAlone)
{
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    unsigned const variable = master.addVariable(lp, 0, 1);
    unsigned const good = master.addRowRecord(vertexRow({{1, 1}}, {}));
    unsigned const modelRow = master.addRowRecord(Row(Row::Type::Model, 1, inf, model::LinearExpr<VariableId>{}, false));
    try
    {
        builder.addRows({good, modelRow}, 1);
        FAIL() << "expected Unknown row type";
    }
    catch (std::domain_error const& error)
    {
        EXPECT_STREQ(error.what(), "Unknown row type");
    }
    EXPECT_EQ(lp.addRowsCalls, 0);
    EXPECT_FALSE(master.mapper.getRow(good).inLp);
    EXPECT_FALSE(master.mapper.rowIndexToLpRowIndexExists(good));

    builder.addRows({good}, 1);
    EXPECT_THROW(builder.addRows({good}, 2), std::logic_error);  // already in the LP
    EXPECT_EQ(lp.getNumRows(), 1);

    unsigned const path = master.addPath(0, 0, {0, 3}, 1);
    try
    {
        builder.addCols({path, variable}, 1, false);
        FAIL() << "expected Unknown column type";
    }
    catch (std::domain_error const& error)
    {
        EXPECT_STREQ(error.what(), "Unknown column type");
    }
    EXPECT_EQ(lp.getNumCols(), 1);
    EXPECT_FALSE(master.mapper.getColumn(path).inLp);
    EXPECT_THROW(builder.addCols({path, path}, 1, false), std::logic_error);
}

TEST(LpBuilder, PhaseOneColumnsEnterWithCostZero)
{
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    unsigned const a = master.addPath(0, 0, {0, 3}, 7);
    unsigned const b = master.addPath(0, 0, {4}, 2);
    unsigned const c = master.addPath(1, 1, {0, 5}, 3);
    builder.addCols({a, b}, 4, true);
    builder.addCols({c}, 5, false);
    builder.addCols({}, 6, false);  // an empty batch still reaches the LP, with nothing in it
    EXPECT_EQ(lp.costs, (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(lp.addColsCalls, 3);
    EXPECT_EQ(master.mapper.getColumn(a).lastUsed, 4u);
    EXPECT_EQ(master.mapper.getColumn(c).lastUsed, 5u);
    EXPECT_TRUE(master.mapper.getColumn(b).inLp);
    EXPECT_EQ(master.mapper.colIndexToLpColIndex(c), 2);
    EXPECT_EQ(master.mapper.lpColIndexToColIndex(1), b);
}

TEST(LpBuilder, TargetsWithoutRowListsGetNoEntries)
{
    // Graph model 1 has two targets, but only target 0 has a list: a path to target 1 must not
    // read past it.
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    Row row(Row::Type::Branching, 1, inf, Row::SubproblemExprs{{GraphModelId{1}, {2.0}}}, false);
    unsigned const index = master.addRowRecord(std::move(row));
    builder.addRows({index}, 0);
    unsigned const toT = master.addPath(1, 0, {0, 3}, 1);
    unsigned const toU = master.addPath(1, 1, {0, 5}, 1);
    builder.addCols({toT, toU}, 0, false);
    EXPECT_EQ(lp.matrix[0], (std::vector<double>{2, 0}));
    EXPECT_EQ(lp.entered[0], (std::vector<bool>{true, false}));
}

TEST(LpBuilder, RemovalsRenumberTheMaps)
{
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    std::vector<unsigned> rows;
    for (unsigned k = 0; k < 5; ++k)
        rows.push_back(master.addRowRecord(vertexRow({{1.0 + k, 1}}, {})));
    builder.addRows(rows, 3);

    EXPECT_TRUE(builder.removeRows({}).empty());
    EXPECT_EQ(lp.deleteCalls, 0);

    auto const mask = builder.removeRows({rows[1], rows[3]});
    EXPECT_EQ(mask, (std::vector<int>{0, -1, 1, -1, 2}));
    EXPECT_EQ(lp.getNumRows(), 3);
    for (unsigned k : {0u, 2u, 4u})
    {
        EXPECT_EQ(master.mapper.rowIndexToLpRowIndex(rows[k]), static_cast<int>(k / 2));
        EXPECT_EQ(master.mapper.lpRowIndexToRowIndex(static_cast<int>(k / 2)), rows[k]);
        EXPECT_TRUE(master.mapper.getRow(rows[k]).inLp);
    }
    for (unsigned k : {1u, 3u})
    {
        EXPECT_FALSE(master.mapper.rowIndexToLpRowIndexExists(rows[k]));
        EXPECT_FALSE(master.mapper.getRow(rows[k]).inLp);
        EXPECT_EQ(master.mapper.getRow(rows[k]).lastUsed, 3u);  // removal keeps lastUsed
    }
    unsigned stale = 0;
    EXPECT_FALSE(master.mapper.findLpRowIndex(3, stale));
    EXPECT_FALSE(master.mapper.findLpRowIndex(4, stale));
    EXPECT_EQ(lp.rowLower, (std::vector<double>{1, 1, 1}));

    // A removed row can come back, at the end.
    builder.addRows({rows[3]}, 9);
    EXPECT_EQ(master.mapper.rowIndexToLpRowIndex(rows[3]), 3);
    EXPECT_THROW(builder.removeRows({rows[1]}), std::out_of_range);  // not in the LP
}

TEST(LpBuilder, ColumnRemovalPassesOverColumnsWithoutRecords)
{
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    unsigned const variable = master.addVariable(lp, 0, 1);
    unsigned const a = master.addPath(0, 0, {0, 3}, 1);
    builder.addCols({a}, 0, false);
    // An artificial column without a pool record sits between the paths.
    double const cost = 1, lower = 0, upper = inf;
    int const start = 0;
    lp.addCols(1, &cost, &lower, &upper, 0, &start, nullptr, nullptr);
    unsigned const b = master.addPath(0, 0, {4}, 1);
    unsigned const c = master.addPath(0, 0, {0, 1, 2, 3}, 1);
    builder.addCols({b, c}, 0, false);

    auto const mask = builder.removeCols({a, c});
    EXPECT_EQ(mask, (std::vector<int>{0, -1, 1, 2, -1}));
    EXPECT_EQ(lp.getNumCols(), 3);
    EXPECT_EQ(master.mapper.colIndexToLpColIndex(variable), 0);
    EXPECT_EQ(master.mapper.colIndexToLpColIndex(b), 2);
    EXPECT_EQ(master.mapper.lpColIndexToColIndex(2), b);
    unsigned none = 0;
    EXPECT_FALSE(master.mapper.findLpColIndex(1, none));  // the artificial column, now at 1
    EXPECT_FALSE(master.mapper.findLpColIndex(3, none));
    EXPECT_FALSE(master.mapper.findLpColIndex(4, none));
    EXPECT_FALSE(master.mapper.getColumn(a).inLp);
    EXPECT_FALSE(master.mapper.colIndexToLpColIndexExists(c));
}

TEST(LpBuilder, SolvedMasterPricesPathsLikePricing)
{
    // Cover vertex v at least once with paths s->v->t (cost 3), s->v->w->v->t (cost 5, leaves v
    // twice) and s->t (cost 1): the LP takes half of the second path, objective 2.5, dual 2.5. A
    // path's reduced cost is its cost minus the dual of v for every edge leaving v.
    Master master;
    lp::LpHighs lp(master.services.logger, master.services.pool, noLimit);
    LpBuilder builder(master.mapper, lp);
    unsigned const p1 = master.addPath(0, 0, {0, 3}, 3);
    unsigned const p2 = master.addPath(0, 0, {0, 1, 2, 3}, 5);
    unsigned const p3 = master.addPath(0, 0, {4}, 1);
    builder.addCols({p1, p2, p3}, 0, false);
    unsigned const cover = master.addRowRecord(vertexRow({{1, 1}}, {}, Row::Type::Lazy));
    builder.addRows({cover}, 0);
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 2.5, 1e-7);
    double const dual = lp.getDualSol()[0];
    EXPECT_NEAR(dual, 2.5, 1e-7);
    EXPECT_NEAR(lp.getReducedSol()[0], 3 - dual, 1e-7);
    EXPECT_NEAR(lp.getReducedSol()[1], 5 - 2 * dual, 1e-7);
    EXPECT_NEAR(lp.getReducedSol()[2], 1, 1e-7);

    // After the row leaves, the cheapest path alone is not needed at all.
    builder.removeRows({cover});
    builder.removeCols({p2});
    ASSERT_TRUE(lp.solve());
    EXPECT_NEAR(lp.getObjectiveValue(), 0, 1e-7);
    EXPECT_EQ(master.mapper.colIndexToLpColIndex(p3), 1);
}

TEST(LpBuilder, RowsBuiltBeforeTheDeadlineEnterAndTheRestLater)
{
    // Three thousand lazy rows x_k + x_{k+1} >= 1 over a path of graph model 0 and variables in the LP:
    // with a deadline that passes at its first look, some rows enter and addRows says not all did;
    // the rest enter on the next call, and the LP is the one a single call without deadline builds.
    constexpr unsigned count = 3000;
    auto build = [](Master& master, lp::LpInterface& lp, std::vector<unsigned>& rows) {
        for (unsigned k = 0; k <= count; ++k)
            master.addVariable(lp, k, 1);
        for (unsigned k = 0; k < count; ++k)
        {
            Row row(Row::Type::Lazy, 1, inf,
                    model::LinearExpr<VariableId>{{1.0, VariableId{k}}, {2.0, VariableId{k + 1}}},
                    Row::SubproblemExprs{{GraphModelId{0}, {0.5}}}, Row::GraphExprs{}, false);
            rows.push_back(master.addRowRecord(std::move(row)));
        }
    };
    Master whole;
    RecordingLp wholeLp;
    std::vector<unsigned> wholeRows;
    build(whole, wholeLp, wholeRows);
    LpBuilder wholeBuilder(whole.mapper, wholeLp);
    wholeBuilder.addCols({whole.addPath(0, 0, {0, 3}, 1)}, 0, false);
    EXPECT_TRUE(wholeBuilder.addRows(wholeRows, 1));

    Master parts;
    RecordingLp partsLp;
    std::vector<unsigned> partsRows;
    build(parts, partsLp, partsRows);
    LpBuilder builder(parts.mapper, partsLp);
    builder.addCols({parts.addPath(0, 0, {0, 3}, 1)}, 0, false);
    zerbin::Deadline const passed(zerbin::Deadline::Clock::now() - std::chrono::seconds(10), 1);
    builder.deadline = &passed;
    EXPECT_FALSE(builder.addRows(partsRows, 1));
    EXPECT_EQ(passed.reads(), 1u);
    int const entered = partsLp.getNumRows();
    EXPECT_GT(entered, 0);
    EXPECT_LT(entered, static_cast<int>(count));
    std::vector<unsigned> rest;
    for (unsigned const row : partsRows)
    {
        EXPECT_EQ(parts.mapper.getRow(row).inLp, parts.mapper.rowIndexToLpRowIndexExists(row));
        if (!parts.mapper.getRow(row).inLp)
            rest.push_back(row);
    }
    EXPECT_EQ(rest.size(), count - static_cast<unsigned>(entered));
    builder.deadline = nullptr;
    EXPECT_TRUE(builder.addRows(rest, 2));
    EXPECT_EQ(partsLp.matrix, wholeLp.matrix);
    EXPECT_EQ(partsLp.entered, wholeLp.entered);
    EXPECT_EQ(partsLp.rowLower, wholeLp.rowLower);
    // Row k: 1 on x_k, 2 on x_{k+1}, 0.5 on the path (the last column).
    EXPECT_EQ(wholeLp.matrix[7][7], 1.0);
    EXPECT_EQ(wholeLp.matrix[7][8], 2.0);
    EXPECT_EQ(wholeLp.matrix[7][count + 1], 0.5);
}
