// A node whose LP has integral flows may be closed by the integral solution those flows give only
// when its cost meets the node's bound; an LP that is a restricted master (columns retired, not
// priced again) must be priced again and branched instead.

#include "ColgenHarness.hpp"
#include "BranchNodeTestAccess.hpp"
#include "MasterTestAccess.hpp"
#include "support/SmallStack.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

// Two units of flow, at most 1.5 of them over edge 0 -> 2: the LP sends 1.5 over cost-9 paths and
// 0.5 over the cost-10 path (18.5); the integer optimum is 9 + 10 = 19.
TestModel const twoUnits{sixVertices,
                         {{0, 5, 0.0, 2.0, 2.0, Domain::Integer}},
                         {},
                         {{{}, {}, {{1.0, 1}}, {}, -inf, 1.5}}};

TEST(NodeSettlement, ARestrictedMasterWithIntegralFlowsIsPricedAgainNotClosed)
{
    ASSERT_NEAR(*oracleOptimum(twoUnits), 18.5, 1e-9);
    ColgenHarness harness(twoUnits);
    harness.settings.PrimalHeu_DiveMaxIterations = 0;
    BranchNode& root = harness.root();
    root.solve();
    ASSERT_NE(root.getStatus(), BranchNode::BranchNodeStatus::Done);
    ASSERT_TRUE(BranchNodeTestAccess{root}.solved());
    double const bound = root.getLocalLowerBound();
    EXPECT_NEAR(bound, 18.5, 1e-6);

    // Leave only a dear path in the LP, twice: 0-1-2-4-5 (cost 11, edges 0, 2, 5, 8) avoids the
    // capacitated edge, so the LP is feasible, its flows are integral and its value is 22.
    Master& master = BranchNodeTestAccess{root}.master();
    std::vector<unsigned> paths;
    auto& records = harness.dataMapper->getColumnPool().records;
    for (unsigned c = 0; c < records.size(); ++c)
        if (records[c].inLp && records[c].type == Column::Type::Path)
            paths.push_back(c);
    master.retireColumns(paths);
    records.emplace_back(Column::Type::Path, 11.0, 0.0, 3.0, model::GraphModelId(0), 0u,
                         std::vector<unsigned>{0, 2, 5, 8}, harness.graphModels[0].graph, false);
    MasterTestAccess{master}.lpBuilder().addCols({static_cast<unsigned>(records.size() - 1)}, 0, false);
    ASSERT_TRUE(harness.lp->solve());
    ASSERT_NEAR(harness.lp->getObjectiveValue(), 22.0, 1e-9);

    auto const children = root.createChildren();
    // The integral solution of the restricted master is feasible and may be kept, but it does not
    // meet the bound: the node is priced again, finds its fractional LP and branches.
    EXPECT_EQ(children.size(), 2u);
    EXPECT_NE(root.getStatus(), BranchNode::BranchNodeStatus::Done);
    EXPECT_NEAR(harness.lp->getObjectiveValue(), 18.5, 1e-6);
}

TEST(NodeSettlement, ManyCopiesOfOnePathSettleOnASmallStack)
{
    // An Integer subproblem that takes 50,000 paths 0 -> 5, and an LP that holds the one path
    // 0-2-4-5 (edges 1, 5, 8; cost 4 + 6 + 2) at 50,000: the integral solution repeats it 50,000
    // times, found by a search with one step per copy.
    constexpr double copies = 50000;
    TestModel const many{sixVertices, {{0, 5, 0.0, copies, copies, Domain::Integer}}, {}, {}};
    ColgenHarness harness(many);
    Master& master = BranchNodeTestAccess{harness.root()}.master();
    auto& records = harness.dataMapper->getColumnPool().records;
    records.emplace_back(Column::Type::Path, 12.0, 0.0, inf, model::GraphModelId(0), 0u,
                         std::vector<unsigned>{1, 5, 8}, harness.graphModels[0].graph, false);
    MasterTestAccess{master}.lpBuilder().addCols({static_cast<unsigned>(records.size() - 1)}, 0, false);
    ASSERT_TRUE(harness.lp->solve());
    std::optional<Solution> solution;
    runOnSmallStack(
        [&] { solution = BranchNodeTestAccess{harness.root()}.brancher().findIntegralSolution(*harness.lp); });
    ASSERT_TRUE(solution.has_value());
    EXPECT_NEAR(solution->cost, 12.0 * copies, 1e-6);
}
}  // namespace
}  // namespace zerbin::test
