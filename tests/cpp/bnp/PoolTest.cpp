/*
 * Checks the bookkeeping pieces of the master one at a time: Row records answering lookups of
 * their per-subproblem and per-graph expressions, DataMapper keeping its pool-index and LP-index
 * maps paired through records, removals, moves and renumbering, and the ageing test that decides
 * when a record is idle. Each test builds its objects afresh from LpServices, so no state passes
 * between tests. Within a mapper test the calls build on one another, and each check reads the
 * maps as the calls before it left them.
 */
#include "support/LpTestSupport.hpp"

#include "bnp/Ageing.hpp"
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using zerbin::Column;
using zerbin::DataMapper;
using zerbin::Row;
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

// Builds a graph expression with one vertex term and nothing else, enough to tell graph entries
// apart by their vertex.
model::LinearGraphExpr graphExpr(double vertexCoefficient, unsigned vertex)
{
    model::LinearGraphExpr expr;
    expr.vertexTerms.emplace_back(vertexCoefficient, VertexId{vertex});
    return expr;
}
}  // namespace

TEST(Row, FreshRecordsAndLookups)
{
    // Bounds 1 and inf, one variable term, a coefficient list for subproblem 1 and an expression
    // for graph 2; the final true is what inLp reads back below.
    Row sparse(Row::Type::Model, 1, inf, model::LinearExpr<VariableId>{{2.0, VariableId{0}}},
               Row::SubproblemExprs{{GraphModelId{1}, {3.0, 4.0}}}, Row::GraphExprs{{GraphId{2}, graphExpr(5, 7)}},
               true);
    // A fresh record's lastUsed is all ones, the value that the ageing cases below treat as never
    // used, so a fresh record never turns idle.
    EXPECT_EQ(sparse.lastUsed, 0xFFFFFFFFu);
    EXPECT_TRUE(sparse.inLp);
    ASSERT_NE(sparse.getSubproblemExpr(GraphModelId{1}), nullptr);
    EXPECT_EQ(*sparse.getSubproblemExpr(GraphModelId{1}), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(sparse.getSubproblemExpr(GraphModelId{0}), nullptr);
    ASSERT_NE(sparse.getGraphExpr(GraphId{2}), nullptr);
    EXPECT_EQ(sparse.getGraphExpr(GraphId{2})->vertexTerms.size(), 1u);
    EXPECT_EQ(sparse.getGraphExpr(GraphId{0}), nullptr);  // a graph the constraint does not mention

    // The same constraint built dense answers with the (empty) entry of every graph it covers.
    Row::DenseGraphExprs dense(3);
    // Entries 0 and 1 stay default-built, so lookups there return empty expressions rather than
    // null.
    dense[2] = graphExpr(5, 7);
    Row denseRow(Row::Type::Lazy, 1, inf, model::LinearExpr<VariableId>{}, Row::SubproblemExprs{}, std::move(dense),
                 false);
    ASSERT_NE(denseRow.getGraphExpr(GraphId{0}), nullptr);
    EXPECT_TRUE(denseRow.getGraphExpr(GraphId{0})->vertexTerms.empty());
    ASSERT_NE(denseRow.getGraphExpr(GraphId{2}), nullptr);
    EXPECT_EQ(denseRow.getGraphExpr(GraphId{2})->vertexTerms.front().second, VertexId{7});
    EXPECT_EQ(denseRow.getGraphExpr(GraphId{3}), nullptr);  // past the vector

    // A branching row on an edge has no subproblem entry.
    model::LinearGraphExpr edgeExpr;
    edgeExpr.edgeTerms.emplace_back(1.0, EdgeId{4});
    // This constructor takes no variable or subproblem terms, so every subproblem lookup on it
    // returns null.
    Row branching(Row::Type::Branching, -inf, 0, Row::GraphExprs{{GraphId{0}, edgeExpr}}, false);
    EXPECT_EQ(branching.getSubproblemExpr(GraphModelId{0}), nullptr);
    // With no graph entries at all, even graph 0 returns null.
    Row empty(Row::Type::Branching, 0, 0, Row::GraphExprs{}, false);
    EXPECT_EQ(empty.getGraphExpr(GraphId{0}), nullptr);
}

TEST(DataMapper, RecordersRemoversAndLookups)
{
    test::LpServices services;
    DataMapper mapper(services.logger, services.pool);

    mapper.addVarIdColIndex(VariableId{4}, 0);
    EXPECT_EQ(mapper.varIdToColIndex(VariableId{4}), 0u);
    EXPECT_EQ(mapper.colIndexToVarId(0), VariableId{4});
    mapper.addConIdRowIndex(model::ConstraintId{9}, 2);
    EXPECT_EQ(mapper.getRowPool().idToIndex.at(model::ConstraintId{9}), 2u);
    EXPECT_EQ(mapper.getRowPool().indexToId.at(2), model::ConstraintId{9});

    // A later recording of the same pool index wins, and the old LP index no longer names it.
    mapper.addLpRowRowIndices(5, 12);
    // Recording pool index 12 at LP row 3 erases LP row 5's entry, which is why looking up row 5
    // throws below.
    mapper.addLpRowRowIndices(3, 12);
    EXPECT_EQ(mapper.rowIndexToLpRowIndex(12), 3);
    EXPECT_EQ(mapper.lpRowIndexToRowIndex(3), 12u);
    EXPECT_THROW(static_cast<void>(mapper.lpRowIndexToRowIndex(5)), std::out_of_range);
    // A later record of the same LP index drops the earlier record's entry.
    mapper.addLpRowRowIndices(3, 13);
    EXPECT_FALSE(mapper.rowIndexToLpRowIndexExists(12));
    EXPECT_EQ(mapper.lpRowIndexToRowIndex(3), 13u);

    // Removing an LP row that is not recorded still erases the pool entry.
    mapper.addLpRowRowIndices(8, 20);
    mapper.removeLpRow(7, 20);
    EXPECT_FALSE(mapper.rowIndexToLpRowIndexExists(20));
    // The LP side keeps 8 mapped to 20 even though the pool side lost index 20.
    EXPECT_EQ(mapper.lpRowIndexToRowIndex(8), 20u);
    // Moving to -1 drops LP row 8's entry altogether, after which its lookup throws.
    mapper.moveLpRow(8, -1);
    EXPECT_THROW(static_cast<void>(mapper.lpRowIndexToRowIndex(8)), std::out_of_range);
    mapper.removeLpRow(100, 100);  // absent keys are ignored

    mapper.addLpColColIndices(0, 6);
    EXPECT_EQ(mapper.colIndexToLpColIndex(6), 0);
    EXPECT_EQ(mapper.lpColIndexToColIndex(0), 6u);
    unsigned found = 0;
    // Unlike the lookups that throw, findLpColIndex reports a miss through its return value and
    // fills the out-parameter only on a hit.
    EXPECT_TRUE(mapper.findLpColIndex(0, found));
    EXPECT_EQ(found, 6u);
    EXPECT_FALSE(mapper.findLpColIndex(1, found));
    mapper.removeLpColumn(0, 6);
    EXPECT_FALSE(mapper.colIndexToLpColIndexExists(6));
    EXPECT_FALSE(mapper.findLpColIndex(0, found));

    EXPECT_THROW(static_cast<void>(mapper.varIdToColIndex(VariableId{5})), std::out_of_range);
    EXPECT_THROW(static_cast<void>(mapper.colIndexToVarId(1)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(mapper.rowIndexToLpRowIndex(99)), std::out_of_range);
}

TEST(DataMapper, MovesAndRenumberingKeepBothMapsOneToOne)
{
    test::LpServices services;
    DataMapper mapper(services.logger, services.pool);
    // LP columns 0..5; columns 2 and 3 have no pool record (as phase-I artificial columns).
    mapper.addLpColColIndices(0, 10);
    mapper.addLpColColIndices(1, 11);
    mapper.addLpColColIndices(4, 14);
    mapper.addLpColColIndices(5, 15);

    mapper.moveLpColumn(3, 1);  // no record at 3: nothing moves, and 1 keeps its record
    EXPECT_EQ(mapper.lpColIndexToColIndex(1), 11u);
    // A move onto its own index keeps the record in place.
    mapper.moveLpColumn(1, 1);
    EXPECT_EQ(mapper.colIndexToLpColIndex(11), 1);

    // Delete LP columns 0 and 2: 1 -> 0, 3 -> 1, 4 -> 2, 5 -> 3.
    mapper.renumberLpColumns({-1, 0, -1, 1, 2, 3});
    EXPECT_FALSE(mapper.colIndexToLpColIndexExists(10));
    EXPECT_EQ(mapper.colIndexToLpColIndex(11), 0);
    EXPECT_EQ(mapper.colIndexToLpColIndex(14), 2);
    EXPECT_EQ(mapper.colIndexToLpColIndex(15), 3);
    unsigned found = 0;
    EXPECT_FALSE(mapper.findLpColIndex(1, found));  // the artificial column now at 1
    EXPECT_FALSE(mapper.findLpColIndex(4, found));  // past the end: no stale entry
    EXPECT_FALSE(mapper.findLpColIndex(5, found));
    // Both maps shrink to the three surviving records: nothing is left for deleted column 0 or for
    // the old indices 4 and 5.
    EXPECT_EQ(mapper.getColumnPool().lpIndexToIndex.size(), 3u);
    EXPECT_EQ(mapper.getColumnPool().indexToLpIndex.size(), 3u);

    mapper.addLpRowRowIndices(0, 7);
    mapper.addLpRowRowIndices(2, 9);
    // Row 0 is deleted and row 2 becomes 1; LP row 1 had no record, so only pool index 9 survives.
    mapper.renumberLpRows({-1, 0, 1});
    EXPECT_FALSE(mapper.rowIndexToLpRowIndexExists(7));
    EXPECT_EQ(mapper.rowIndexToLpRowIndex(9), 1);
    EXPECT_EQ(mapper.getRowPool().lpIndexToIndex.size(), 1u);
}

TEST(DataMapper, LazyRowGetsAnLpIndexOnlyWhenAdded)
{
    test::LpServices services;
    DataMapper mapper(services.logger, services.pool);
    // Appending a record grows the pool but touches neither index map, so the row has no LP index
    // until it is added.
    mapper.getRowPool().records.emplace_back(Row::Type::Lazy, 1, inf, model::LinearExpr<VariableId>{}, false);
    EXPECT_EQ(mapper.rowPoolSize(), 1u);
    EXPECT_FALSE(mapper.rowIndexToLpRowIndexExists(0));
    mapper.addLpRowRowIndices(0, 0);
    EXPECT_TRUE(mapper.rowIndexToLpRowIndexExists(0));
}

TEST(DataMapper, ReverseListsCoverWhatIsAsked)
{
    test::LpServices services;
    DataMapper mapper(services.logger, services.pool);
    DataMapper const& view = mapper;
    // The const view answers empty for graphs and subproblems it has never seen, and grows
    // nothing.
    EXPECT_TRUE(view.getVertexIdToRowExpr(GraphId{3}).empty());
    EXPECT_TRUE(view.getEdgeIdToRowExpr(GraphId{0}).empty());
    EXPECT_TRUE(view.getSubproblemTargetIdIndexToRowExpr(GraphModelId{2}).empty());

    // The non-const accessor grows the per-graph list to cover GraphId 3, hence the four entries.
    mapper.getVertexIdToRowExpr(GraphId{3})[VertexId{1}].emplace_back(2.0, 0u);
    EXPECT_EQ(mapper.getVertexIdToRowExprs().size(), 4u);
    EXPECT_EQ(view.getVertexIdToRowExpr(GraphId{3}).at(VertexId{1}).front().first, 2.0);
    mapper.getSubproblemTargetIdIndexToRowExpr(GraphModelId{1}).resize(2);
    EXPECT_EQ(view.getSubproblemTargetIdIndexToRowExpr(GraphModelId{1}).size(), 2u);
    EXPECT_TRUE(view.getSubproblemTargetIdIndexToRowExpr(GraphModelId{0}).empty());
}

TEST(Ageing, SumsSaturateInsteadOfWrapping)
{
    struct Case
    {
        std::uint32_t lastUsed, inactivity, iteration;
        bool idle;
    };
    // A record is idle when lastUsed plus inactivity, saturated at 0xFFFFFFFF, falls below the
    // iteration: 10+5=15 is below 16 but not below 15, and 57+5=62 is below 63. All ones
    // saturates, so no iteration lies above it.
    std::vector<Case> const cases{
        {10, 5, 16, true},
        {10, 5, 15, false},
        {0, 0, 1, true},
        {0xFFFFFFFFu, 5, 3, false},           // a row never used does not age
        {3, 2147483647u, 4000000000u, true},  // the default column limit still counts
        {2147483649u, 2147483647u, 10, false},  // the sum would wrap to 0
        {57, 5, 63, true},
    };
    // On failure the message prints the sum being compared, to show which case broke.
    for (auto const& c : cases)
        EXPECT_EQ(zerbin::isIdle(c.lastUsed, c.inactivity, c.iteration), c.idle)
            << c.lastUsed << " + " << c.inactivity << " < " << c.iteration;
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10; the saturating sum stops at the maximum instead.
    EXPECT_EQ(zerbin::saturatingAdd(0xFFFFFFF0u, 0x20u), 0xFFFFFFFFu);
}
