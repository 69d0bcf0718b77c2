/*
 * Checks that LpBuilder gives each path column, in each row, the coefficient found by counting.
 * Each vertex term is weighted by the path edges leaving that vertex, each edge term by how often
 * the path uses the edge, and the row's subproblem coefficient for the column's target is added.
 * Fixed cases and seeded random rows and paths are built both rows-first and columns-first. Each
 * result is compared with countedCoefficient, which works from the row and column records alone.
 * Two more tests check rows over master variables and targets that have no subproblem list.
 */
#include "LpBuilderTestSupport.hpp"

#include "bnp/LpBuilder.hpp"
#include "graph/GraphInterface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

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
using namespace zerbin::test::lpbuilder;

namespace
{
/// The coefficient by counting: each vertex term times the number of path edges leaving that
/// vertex, each edge term times the edge's occurrences, plus the target's coefficient.
double countedCoefficient(Row const& row, Column const& column, GraphInterface const& graph)
{
    // Per vertex, the number of path edges whose from-vertex it is: a target is reached but never
    // left and counts 0. For path {0, 1, 2, 3} the from-vertices are s, v, w, v, so v counts 2.
    std::map<VertexId, int> leaving;
    std::map<EdgeId, int> used;
    for (EdgeId e : column.edges)
    {
        ++leaving[graph.getFromVertex(e)];
        ++used[e];
    }
    double sum = 0;
    // Only terms over graph 0 are counted, the one graph the test Master builds.
    if (auto const* expr = row.getGraphExpr(GraphId{0}))
    {
        for (auto const& [value, vertex] : expr->vertexTerms)
            sum += value * leaving[vertex];
        for (auto const& [value, edge] : expr->edgeTerms)
            sum += value * used[edge];
    }
    // The subproblem coefficient counts only if the row has a list for the column's graph model
    // that reaches the column's target index; a shorter list adds nothing.
    if (auto const* sub = row.getSubproblemExpr(*column.graphModelId); sub && *column.targetIndex < sub->size())
        sum += (*sub)[*column.targetIndex];
    return sum;
}
}  // namespace

// Example "TermsCancelOnceOfTwice": path {0, 1, 2, 3} leaves v twice (e1, e3) and uses e3 once, so
// 1·2 − 1·1 = 1. On {0, 3} the same terms give 1 − 1 = 0, and no entry is expected.
TEST(LpBuilder, PathCoefficientsCountVerticesByLeavingEdges)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<double, unsigned>> vertexTerms, edgeTerms;
        std::vector<unsigned> path;
        // Whether the builder passed an entry for the cell at all; a zero sum is expected to pass
        // none.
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
            // entered tells an explicit entry from an absent one, which the matrix's 0 cannot.
            EXPECT_EQ(lp.entered[0][0], c.hasEntry) << c.name << (rowFirst ? " row first" : " column first");
            EXPECT_DOUBLE_EQ(lp.matrix[0][0], c.coefficient) << c.name;
            // The 1e-6 tolerance lets the counted 1e-10 of "BelowCutIgnored" match the expected 0.
            EXPECT_NEAR(countedCoefficient(master.mapper.getRow(row), master.mapper.getColumn(path), master.graph),
                        c.coefficient, 1e-6)
                << c.name;
        }
    }
}

TEST(LpBuilder, RandomRowsAndPathsMatchCountedCoefficientsInBothOrders)
{
    // A fixed seed keeps every round repeatable.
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
            // Alternating types send both Lazy and Branching rows through the builder.
            Row row = vertexRow(vertexTerms, edgeTerms, r % 2 ? Row::Type::Lazy : Row::Type::Branching);
            if (r % 3 == 0)
                row.subproblemExprs[GraphModelId{1}] = {static_cast<double>(coefficient(random)), 0.5};
            // Each master gets its own identical record, since addRowRecord consumes its argument.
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
            // Graph model 0 paths always go to target 0. Model 1 paths go to target 1 for p = 1
            // and 5, and to target 0 for p = 3.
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
                // Counted sums within 1e-6 of zero are expected to read 0 in the recorded matrix.
                double const expectedEntry = std::fabs(expected) > 1e-6 ? expected : 0.0;
                EXPECT_NEAR(lpA.matrix[r][c], expectedEntry, 1e-9) << "round " << round << " row " << r << " col " << c;
                EXPECT_NEAR(lpB.matrix[r][c], expectedEntry, 1e-9) << "round " << round << " row " << r << " col " << c;
            }
    }
}

// Variables 0 to 2 enter the LP as columns before the row. The row's terms on variables 0 and 1
// become entries (even the zero one) and variable 2 gets none. Adding the row marks it in the LP,
// with lastUsed 5, at LP row 0.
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

TEST(LpBuilder, TargetsWithoutRowListsGetNoEntries)
{
    // Graph model 1 has two targets, but only target 0 has a list: a path to target 1 must not
    // read past it.
    Master master;
    RecordingLp lp;
    LpBuilder builder(master.mapper, lp);
    // The list for graph model 1 holds one coefficient, so only target 0 has a list.
    Row row(Row::Type::Branching, 1, inf, Row::SubproblemExprs{{GraphModelId{1}, {2.0}}}, false);
    unsigned const index = master.addRowRecord(std::move(row));
    builder.addRows({index}, 0);
    // toT runs s->v->t (target 0), toU runs s->v->u (target 1).
    unsigned const toT = master.addPath(1, 0, {0, 3}, 1);
    unsigned const toU = master.addPath(1, 1, {0, 5}, 1);
    builder.addCols({toT, toU}, 0, false);
    EXPECT_EQ(lp.matrix[0], (std::vector<double>{2, 0}));
    EXPECT_EQ(lp.entered[0], (std::vector<bool>{true, false}));
}
