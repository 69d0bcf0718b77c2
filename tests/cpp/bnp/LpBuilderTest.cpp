#include "LpBuilderTestSupport.hpp"

#include "bnp/LpBuilder.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Deadline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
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
