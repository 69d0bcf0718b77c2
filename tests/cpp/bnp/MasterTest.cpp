#include "ColgenHarness.hpp"
#include "BranchNodeTestAccess.hpp"
#include "MasterTestAccess.hpp"
#include "PricerTestAccess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

struct NamedModel
{
    std::string name;
    TestModel desc;
};

std::vector<NamedModel> models()
{
    std::vector<NamedModel> out;

    // Two paths must leave the source, vertex 2 and 3 have limited throughput, and a costly master
    // variable can buy throughput at vertex 3.
    out.push_back({"VertexCapacities",
                   {sixVertices,
                    {{0, 5, 1.0, 2.0, 2.0, Domain::Integer}},
                    {{10.0, 0.0, 5.0, Domain::Continuous}},
                    {
                        {{{-1.0, 0}}, {{1.0, 3}}, {}, {}, -inf, 0.5},
                        {{}, {{1.0, 2}}, {}, {}, -inf, 1.0},
                    }}});

    // Two subproblems on the one graph (to 5 and to 4) compete for edge capacity; an integer
    // master variable pays for overload of edge 8 and a lower bound forces flow over edge 3.
    out.push_back({"TwoSubproblemsShareEdges",
                   {sixVertices,
                    {{0, 5, 0.0, 1.0, 1.0, Domain::Binary}, {0, 4, 2.0, 1.0, 2.0, Domain::Integer}},
                    {{3.0, 0.0, 4.0, Domain::Integer}},
                    {
                        {{{-1.0, 0}}, {}, {{1.0, 8}}, {}, -inf, 1.0},
                        {{}, {}, {{1.0, 3}, {1.0, 9}}, {}, 0.7, inf},
                        {{}, {{1.0, 1}}, {}, {{0.5, 1}}, -inf, 1.6},
                    }}});

    // An equality over edges and a ranged row with a subproblem term; negative path objective.
    out.push_back({"EqualityAndRange",
                   {sixVertices,
                    {{0, 5, -3.0, 0.0, 3.0, Domain::Continuous}},
                    {{1.0, 0.0, inf, Domain::Continuous}, {0.5, -2.0, 2.0, Domain::Continuous}},
                    {
                        {{{1.0, 0}}, {}, {{1.0, 0}, {1.0, 1}}, {}, 2.5, 2.5},
                        {{{1.0, 1}}, {{2.0, 3}}, {}, {{-1.0, 0}}, -1.0, 1.0},
                    }}});
    // A continuous value off the bound's grid of 1e-6: the optimum 9.3333333 lies 7e-7 below the
    // multiple of 1e-6 above it, which bounds no point of the LP.
    out.push_back({"OptimumOffTheBoundGrid",
                   {sixVertices,
                    {{0, 5, 0.0, 1.0, 1.0, Domain::Integer}},
                    {{1.0, 0.0, 5.0, Domain::Continuous}},
                    {{{{1.0, 0}}, {}, {}, {}, 0.3333333, inf}}}});

    // Vertex 1 is the target of the second subproblem and an inner vertex for the first: a path
    // counts a vertex term only when it leaves the vertex, so only the first subproblem's paths
    // through 1 (dearer than its best path) meet the row, lazy or not.
    out.push_back({"TermOnAnotherSubproblemsTarget",
                   {sixVertices,
                    {{0, 5, 0.0, 1.0, 1.0, Domain::Binary}, {0, 1, 0.0, 1.0, 1.0, Domain::Binary}},
                    {},
                    {{{}, {{1.0, 1}}, {}, {}, 1.0, inf}}}});
    return out;
}

// Settings variants that change the path the loop takes but not the optimum.
struct Variant
{
    std::string name;
    std::function<void(Settings&)> apply;
};

std::vector<Variant> variants()
{
    return {
        {"Defaults", [](Settings&) {}},
        {"RetireEveryNonBasicColumn", [](Settings& s) { s.Master_MinColInactity = 0; }},
        {"OnePathPerIteration", [](Settings& s) { s.Pricer_MaxNumVars = 1; }},
        {"SeparateOnlyAtConvergence", [](Settings& s) { s.Master_SepFreqency = 0; }},
        {"OnePathPerIterationRetiringEverything",
         [](Settings& s) {
             s.Pricer_MaxNumVars = 1;
             s.Master_MinColInactity = 0;
         }},
        {"OneModelPerBatch",
         [](Settings& s) {
             s.Pricer_MaxNumPricings = 1;
             s.Master_MinRowInactity = 0;
         }},
    };
}

class RootValue : public ::testing::TestWithParam<std::tuple<int, int, bool, PricerKind> >
{
};

TEST_P(RootValue, MatchesTheLpOverAllFeasiblePaths)
{
    auto const [modelIndex, variantIndex, lazy, kind] = GetParam();
    TestModel const desc = models()[static_cast<std::size_t>(modelIndex)].desc.withLazy(lazy);
    auto const expected = oracleOptimum(desc);
    ASSERT_TRUE(expected.has_value());

    ColgenHarness harness(desc, kind);
    variants()[static_cast<std::size_t>(variantIndex)].apply(harness.settings);
    Master& master = harness.master();
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);
    EXPECT_FALSE(MasterTestAccess{master}.phaseOne());
    EXPECT_NEAR(harness.lp->getObjectiveValue(), *expected, 1e-6);
    // The node bound is the objective, rounded up to the granularity only by the objective's own
    // rounding: a bound never lies above the optimum.
    EXPECT_NEAR(harness.root().getLocalLowerBound(), *expected, 1.1e-6);
    EXPECT_GE(harness.root().getLocalLowerBound(), *expected - 1e-9);
    EXPECT_LE(harness.root().getLocalLowerBound(), *expected + 1e-9);

    // Every LP column has a pool record again (no artificial column is left), and the LP's columns
    // are exactly the pool records marked as in the LP.
    int inLp = 0;
    for (auto const& column : harness.dataMapper->getColumnPool().records)
        inLp += column.inLp ? 1 : 0;
    EXPECT_EQ(harness.lp->getNumCols(), inLp);
    for (int i = 0; i < harness.lp->getNumCols(); ++i)
    {
        unsigned c = 0;
        ASSERT_TRUE(harness.dataMapper->findLpColIndex(i, c));
        EXPECT_EQ(harness.dataMapper->colIndexToLpColIndex(c), i);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RootValue,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(models().size())),
                                            ::testing::Range(0, static_cast<int>(variants().size())),
                                            ::testing::Bool(),
                                            ::testing::Values(PricerKind::Enumeration, PricerKind::LabelSetting)),
                         [](auto const& info) {
                             return models()[static_cast<std::size_t>(std::get<0>(info.param))].name + "_"
                                    + variants()[static_cast<std::size_t>(std::get<1>(info.param))].name
                                    + (std::get<2>(info.param) ? "_Lazy" : "_InLp")
                                    + (std::get<3>(info.param) == PricerKind::Enumeration ? "_Enumeration"
                                                                                           : "_LabelSetting");
                         });

TEST(MasterLoop, AnInfeasibleNodeEndsInPhaseOneAndLeavesThePhaseTwoLp)
{
    // Two paths required, but nothing may leave the source.
    TestModel desc{sixVertices,
                   {{0, 5, 1.0, 2.0, 2.0, Domain::Integer}},
                   {{1.0, 0.0, 1.0, Domain::Continuous}},
                   {{{}, {{1.0, 0}}, {}, {}, -inf, 0.0}}};
    ASSERT_FALSE(oracleOptimum(desc).has_value());

    ColgenHarness harness(desc);
    Master& master = harness.master();
    EXPECT_EQ(master.solve(), Master::Outcome::Infeasible);
    EXPECT_FALSE(MasterTestAccess{master}.phaseOne());
    int inLp = 0;
    for (auto const& column : harness.dataMapper->getColumnPool().records)
        inLp += column.inLp ? 1 : 0;
    EXPECT_EQ(harness.lp->getNumCols(), inLp);
    EXPECT_TRUE(harness.solutions.empty());
    EXPECT_EQ(harness.globalUpperBound.get(), inf);

    // Costs are back: with the vertex row relaxed the same LP solves to the real optimum.
}

// Phase I calls the LP feasible exactly when the LP solver would: no row violated by more than its
// primal feasibility tolerance (1e-7). A row missed by 5e-7 once passed phase I (objective at most
// 1e-6), and the phase-II LP that then was not optimal was taken for unbounded.
TEST(MasterLoop, PhaseOneJudgesFeasibilityAsTheLpDoes)
{
    struct Case
    {
        std::string name;
        TestModel desc;
        Master::Outcome result;
    };
    std::vector<Case> const cases{
        {"VariableMissesRowByMoreThanTheTolerance",
         {sixVertices, {}, {{1.0, 0.0, 0.0}}, {{{{1.0, 0}}, {}, {}, {}, 5e-7, inf}}},
         Master::Outcome::Infeasible},
        {"VariableMissesRowWithinTheTolerance",
         {sixVertices, {}, {{1.0, 0.0, 0.0}}, {{{{1.0, 0}}, {}, {}, {}, 5e-8, inf}}},
         Master::Outcome::Converged},
        {"NoPathMayRunARowWantsSome",
         {sixVertices, {{0, 5, 1.0, 0.0, 0.0, Domain::Integer}}, {}, {{{}, {}, {}, {{1.0, 0}}, 5e-7, inf}}},
         Master::Outcome::Infeasible},
        // Crossed column bounds leave phase I without an artificial column to judge by.
        {"CrossedColumnBounds", {sixVertices, {}, {{1.0, 1.0, 0.0}}, {}}, Master::Outcome::Infeasible},
    };
    for (auto const& c : cases)
    {
        ColgenHarness harness(c.desc);
        Master& master = harness.master();
        EXPECT_EQ(master.solve(), c.result) << c.name;
        EXPECT_FALSE(MasterTestAccess{master}.phaseOne()) << c.name;
        EXPECT_EQ(harness.solutions.empty(), c.result == Master::Outcome::Infeasible) << c.name;
        EXPECT_EQ(harness.takeLog().find("unbounded"), std::string::npos) << c.name;
    }
}

TEST(MasterLoop, AnIntegralRootSolutionIsStoredAndLowersTheUpperBound)
{
    // One path to 5 of least cost; its LP solution is integral.
    TestModel desc{sixVertices, {{0, 5, 0.5, 1.0, 1.0, Domain::Binary}}, {}, {}};
    auto const expected = oracleOptimum(desc);
    ASSERT_TRUE(expected.has_value());
    ColgenHarness harness(desc);
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    EXPECT_NEAR(harness.globalUpperBound.get(), *expected, 1e-6);
    ASSERT_FALSE(harness.solutions.empty());
    harness.solutions.sort();
    Solution const& best = harness.solutions[0];
    EXPECT_NEAR(best.cost, *expected, 1e-6);
    ASSERT_EQ(best.paths.size(), 1u);
    double pathCost = 0.5;
    for (auto const e : best.paths[0].edges)
        pathCost += sixVertices.edges[static_cast<std::size_t>(e)].cost;
    EXPECT_NEAR(pathCost, *expected, 1e-6);
}

TEST(MasterLoop, TimeLimitZeroStopsBeforePricingAndLeavesPhaseTwo)
{
    TestModel const desc = models()[0].desc;
    ColgenHarness harness(desc);
    harness.settings.TimeLimit = 0;
    harness.settings.Master_PrintTimingDetails = true;
    Master& master = harness.master();
    EXPECT_EQ(master.solve(), Master::Outcome::TimeLimitReached);
    EXPECT_FALSE(MasterTestAccess{master}.phaseOne());
    EXPECT_EQ(MasterTestAccess{master}.iteration(), 0u);
    // Nothing was priced, the artificial columns are gone and no bound came from the stopped LP.
    EXPECT_EQ(harness.lp->getNumCols(), static_cast<int>(desc.variables.size()));
    EXPECT_EQ(harness.dataMapper->getColumnPool().records.size(), desc.variables.size());
    EXPECT_EQ(harness.root().getLocalLowerBound(), -inf);
    std::string const log = harness.takeLog();
    EXPECT_NE(log.find("critical|Master: TimeLimit reached\n"), std::string::npos);
    EXPECT_NE(log.find("info|Totals: "), std::string::npos);
    EXPECT_EQ(log.find("  It|"), std::string::npos);
}

TEST(MasterLoop, ARepeatedSolveContinuesTheIterationCount)
{
    ColgenHarness harness(models()[0].desc);
    Master& master = harness.master();
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);
    std::uint32_t const first = MasterTestAccess{master}.iteration();
    double const value = harness.lp->getObjectiveValue();
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);
    EXPECT_GE(MasterTestAccess{master}.iteration(), first);
    EXPECT_NEAR(harness.lp->getObjectiveValue(), value, 1e-9);
}
}  // namespace
}  // namespace zerbin::test

namespace zerbin::test
{
namespace
{
TEST(MasterLoop, RetiringColumnsNeverMovesAColumnWhoseBoundsWereChanged)
{
    // A model whose LP stays feasible without its last path column (the pool holds one column per
    // path, so a forbidden path stays forbidden), priced one path at a time so that the loop has
    // columns to retire in front of it.
    ColgenHarness harness(models()[1].desc);
    harness.settings.Pricer_MaxNumVars = 1;
    Master& master = harness.master();
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);
    double const before = harness.lp->getObjectiveValue();

    // Forbid the last path column in the LP, as a branch decision on it would, then let the loop
    // retire every column that is not basic.
    int const fixed = harness.lp->getNumCols() - 1;
    unsigned const record = harness.dataMapper->lpColIndexToColIndex(fixed);
    ASSERT_EQ(harness.dataMapper->getColumn(record).type, Column::Type::Path);
    harness.lp->setColBounds(fixed, 0.0, 0.0);
    harness.settings.Master_MinColInactity = 0;
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);

    EXPECT_EQ(harness.dataMapper->colIndexToLpColIndex(record), fixed);
    EXPECT_EQ(harness.lp->getColUpper(fixed), 0.0);
    EXPECT_GE(harness.lp->getObjectiveValue(), before - 1e-9);
}
}  // namespace
}  // namespace zerbin::test

namespace zerbin::test
{
namespace
{
TEST(MasterLoop, AChildMasterCountsAfreshAndPrintsOnlyWhenAsked)
{
    ColgenHarness harness(models()[1].desc, PricerKind::LabelSetting);
    Master& root = harness.master();
    ASSERT_EQ(root.solve(), Master::Outcome::Converged);
    double const value = harness.lp->getObjectiveValue();
    ASSERT_GT(MasterTestAccess{root}.iteration(), 0u);

    // A child on the same LP (no decision applied) converges to the same value; its table is
    // printed only once Master_PrintOnlyRoot is cleared, and then starts with a header.
    auto quiet = std::make_unique<BranchNode>(harness.root(), BranchDecision{});
    MasterTestAccess quietMaster{BranchNodeTestAccess{*quiet}.master()};
    EXPECT_EQ(quietMaster.iteration(), 0u);
    EXPECT_EQ(PricerTestAccess{quietMaster.pricer()}.nextStart(), 0u);
    ASSERT_EQ(quietMaster.master.solve(), Master::Outcome::Converged);
    EXPECT_NEAR(harness.lp->getObjectiveValue(), value, 1e-9);

    harness.settings.Master_PrintOnlyRoot = false;
    auto loud = std::make_unique<BranchNode>(harness.root(), BranchDecision{});
    MasterTestAccess loudMaster{BranchNodeTestAccess{*loud}.master()};
    ASSERT_EQ(loudMaster.master.solve(), Master::Outcome::Converged);
    std::uint32_t const rows = loudMaster.iteration() + 1;
    loud.reset();
    quiet.reset();
    std::size_t const rootLines = MasterTestAccess{root}.iteration() + 2;  // header and rows

    auto const log = harness.takeLog();
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The root's table, then the loud child's header and rows.
    ASSERT_EQ(lines.size(), rootLines + 1 + rows);
    EXPECT_EQ(lines[rootLines].substr(0, 9), "info|  It");
    EXPECT_EQ(lines[rootLines + 1].substr(0, 9), "info|   0");
}
}  // namespace
}  // namespace zerbin::test

namespace zerbin::test
{
namespace
{
TEST(MasterPhases, RetiringAColumnInFrontOfTheArtificialColumnsKeepsTheirRange)
{
    ColgenHarness harness(models()[0].desc);
    Master& master = harness.master();
    auto& records = harness.dataMapper->getColumnPool().records;
    // Two path columns enter in phase II, then phase I puts its artificial columns behind them.
    auto const paths = feasiblePaths(sixVertices, 0, 5);
    ASSERT_GE(paths.size(), 2u);
    std::vector<unsigned> added;
    for (int k = 0; k < 2; ++k)
    {
        records.emplace_back(Column::Type::Path, 1.0, 0.0, 3.0, model::GraphModelId(0), 0u,
                             paths[static_cast<std::size_t>(k)], harness.graphModels[0].graph, false);
        added.push_back(static_cast<unsigned>(records.size() - 1));
    }
    MasterTestAccess{master}.lpBuilder().addCols(added, 0, false);
    int const before = harness.lp->getNumCols();
    master.changeToPhaseI();
    int const first = MasterTestAccess{master}.artificialFirst();
    int const last = MasterTestAccess{master}.artificialLast();
    ASSERT_EQ(first, before);
    ASSERT_GE(last, first);

    std::vector<unsigned> retire{added[0], added[0]};
    master.retireColumns(retire);
    EXPECT_EQ(retire, std::vector<unsigned>{added[0]});
    EXPECT_EQ(MasterTestAccess{master}.artificialFirst(), first - 1);
    EXPECT_EQ(MasterTestAccess{master}.artificialLast(), last - 1);
    EXPECT_TRUE(master.isArtificial(first - 1));
    EXPECT_FALSE(master.isArtificial(first - 2));

    // Back in phase II every LP column has its record and its own cost again.
    master.changeToPhaseII();
    EXPECT_EQ(harness.lp->getNumCols(), before - 1);
    for (int i = 0; i < harness.lp->getNumCols(); ++i)
    {
        unsigned c = 0;
        ASSERT_TRUE(harness.dataMapper->findLpColIndex(i, c));
        EXPECT_EQ(harness.dataMapper->colIndexToLpColIndex(c), i);
    }
    EXPECT_FALSE(records[added[0]].inLp);
    EXPECT_EQ(harness.dataMapper->colIndexToLpColIndex(added[1]), before - 2);
}
}  // namespace
}  // namespace zerbin::test
