// A node whose LP has integral flows may be closed by the integral solution those flows give only
// when its cost meets the node's bound; an LP that is a restricted master (columns retired, not
// priced again) must be priced again and branched instead.

#include "ColgenHarness.hpp"
#include "BranchNodeTestAccess.hpp"
#include "MasterTestAccess.hpp"
#include "support/SmallStack.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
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

// Two ways into vertex 3 and two out of it, every edge of cost 1 and consumption 1 (capacity 8): the
// paths 0-1-3-4-6 (A), 0-2-3-5-6 (B), 0-1-3-5-6 (C) and 0-2-3-4-6 (D), with A + B = C + D.
CapacityGraph const crossing{7,
                             {
                                 {0, 1, 1.0, 1},  // 0
                                 {1, 3, 1.0, 1},  // 1
                                 {0, 2, 1.0, 1},  // 2
                                 {2, 3, 1.0, 1},  // 3
                                 {3, 4, 1.0, 1},  // 4
                                 {4, 6, 1.0, 1},  // 5
                                 {3, 5, 1.0, 1},  // 6
                                 {5, 6, 1.0, 1},  // 7
                             },
                             8};

TEST(NodeSettlement, LargeIntegralFlowsSettleWithAsManyPathsAsTheLpHas)
{
    // The LP holds A and B at k + 1/2, C and D at 1/2: every edge carries k + 1 and the subproblem
    // 2k + 2, integral flows of fractional paths. No search with a step per path ends within its
    // budget, and a split with an entry per walk grows with k (to terabytes at the flows of 1e12
    // that rows of small coefficients ask for): the solution must come with no more paths than
    // the LP has, whatever k.
    constexpr double k = 150000;
    TestModel const model{crossing, {{0, 6, 0.0, 0.0, inf, Domain::Integer}}, {}, {}};
    ColgenHarness harness(model, PricerKind::LabelSetting);
    Master& master = BranchNodeTestAccess{harness.root()}.master();
    auto& records = harness.dataMapper->getColumnPool().records;
    std::vector<std::pair<std::vector<unsigned>, double> > const paths{
        {{0, 1, 4, 5}, k + 0.5}, {{2, 3, 6, 7}, k + 0.5}, {{0, 1, 6, 7}, 0.5}, {{2, 3, 4, 5}, 0.5}};
    std::vector<unsigned> indices;
    for (auto const& [edges, value] : paths)
    {
        records.emplace_back(Column::Type::Path, 4.0, 0.0, inf, model::GraphModelId(0), 0u, edges,
                             harness.graphModels[0].graph, false);
        indices.push_back(static_cast<unsigned>(records.size() - 1));
    }
    MasterTestAccess{master}.lpBuilder().addCols(indices, 0, false);
    for (std::size_t p = 0; p < paths.size(); ++p)
    {
        int const lpColumn = harness.dataMapper->colIndexToLpColIndex(indices[p]);
        harness.lp->setColBounds(lpColumn, paths[p].second, paths[p].second);
    }
    ASSERT_TRUE(harness.lp->solve());

    std::string whyNot;
    std::optional<Solution> const solution =
        BranchNodeTestAccess{harness.root()}.brancher().findIntegralSolution(*harness.lp, &whyNot);
    ASSERT_TRUE(solution.has_value()) << whyNot;
    EXPECT_LE(solution->paths.size(), paths.size());
    std::vector<double> edgeFlow(crossing.edges.size(), 0.0);
    for (auto const& path : solution->paths)
    {
        EXPECT_EQ(path.value, std::round(path.value));
        for (auto const edge : path.edges)
            edgeFlow[static_cast<std::size_t>(edge)] += path.value;
    }
    for (double const flow : edgeFlow)
        EXPECT_EQ(flow, k + 1);
    EXPECT_NEAR(solution->cost, 4 * (2 * k + 2), 1e-6);
}
}  // namespace
}  // namespace zerbin::test
