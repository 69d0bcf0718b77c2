#include "ColgenHarness.hpp"
#include "ForwardingLp.hpp"

#include "pricing/GraphSetupData.hpp"
#include "MasterTestAccess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

// A graph with one path 0 -> 1 -> 2 and a detour 1 -> 3 -> 1 is not acyclic, so these helpers
// use a tiny acyclic graph; the loop itself is not run by most tests here.
CapacityGraph const line{4, {{0, 1, 1.0, 1}, {1, 2, 1.0, 1}, {2, 3, 1.0, 1}, {0, 2, 5.0, 1}}, 10};

TestModel variablesOnly(std::vector<TestVariable> variables)
{
    return TestModel{line, {}, std::move(variables), {}};
}

std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

/// Puts a WatchedLp around the harness's LP, before the root node takes it.
WatchedLp& watch(ColgenHarness& harness)
{
    auto watched = std::make_unique<WatchedLp>(std::move(harness.lp));
    WatchedLp& lp = *watched;
    harness.lp = std::move(watched);
    return lp;
}

// ------------------------------------------------------------------------------------------
// Phase I's renewal of its duals

struct SpreadCase
{
    char const* name;
    std::vector<TestConstraint> rows;
    bool spreadWide;
};

// Phase I renews its duals (a dual simplex from scratch) only where some row of the pool, lazy rows
// included, has coefficients more than PhaseOne::renewDualsSpread apart: elsewhere a renewal only
// prices columns that leave the node infeasible. Every kind of term counts.
TEST(PhaseOneRenewal, OnlyRowsWhoseCoefficientsSpreadWideAskForIt)
{
    TestModel base{line, {{0, 3, 0.0, 0.0, 2.0}}, {{1.0, 0.0, 10.0}}, {}};
    std::vector<SpreadCase> const cases{
        {"no row", {}, false},
        {"close together", {{{{1.0, 0}}, {{2.0, 1}}, {{-3.0, 0}}, {{0.5, 0}}, 0.0, 4.0}}, false},
        {"at the spread", {{{{1.0, 0}}, {{-1e3, 1}}, {}, {}, -inf, 4.0}}, false},
        {"a variable beside a vertex", {{{{1e-4, 0}}, {{1.0, 1}}, {}, {}, -inf, 4.0}}, true},
        {"an edge beside a subproblem", {{{}, {}, {{5e3, 2}}, {{2.0, 0}}, 1.0, inf}}, true},
        {"one wide row among close ones",
         {{{{1.0, 0}}, {}, {}, {}, 0.0, 4.0}, {{}, {{1.0, 1}, {2e4, 2}}, {}, {}, -inf, 9.0}}, true},
        {"a lazy row", {{{{1.0, 0}}, {{3e3, 1}}, {}, {}, -inf, 4.0, true}}, true},
    };
    for (auto const& c : cases)
    {
        TestModel desc = base;
        desc.constraints = c.rows;
        ColgenHarness harness(desc);
        EXPECT_EQ(MasterTestAccess{harness.master()}.rowsSpreadWide(), c.spreadWide) << c.name;
    }
}

// The master's own loop asks for the renewal by the same rule. On a node that no column makes
// feasible, phase I runs out of rescues; the renewal is the only one that drops the LP's solver
// state, and it comes only where a row spreads its coefficients wide.
TEST(PhaseOneRenewal, TheMastersLoopRenewsOnlyWhereRowsSpreadWide)
{
    TestModel base{line, {{0, 3, 0.0, 0.0, 2.0}}, {{1.0, 0.0, 10.0}}, {}};
    // x <= 10 and at most two paths through vertex 1: neither row can reach 100.
    std::vector<SpreadCase> const cases{
        {"close together", {{{{1.0, 0}}, {{2.0, 1}}, {}, {}, 100.0, inf}}, false},
        {"spread wide", {{{{1e-4, 0}}, {{1.0, 1}}, {}, {}, 100.0, inf}}, true},
    };
    for (auto const& c : cases)
    {
        TestModel desc = base;
        desc.constraints = c.rows;
        ColgenHarness harness(desc);
        WatchedLp const& lp = watch(harness);
        EXPECT_EQ(harness.master().solve(), Master::Outcome::Infeasible) << c.name;
        EXPECT_EQ(lp.solverClears > 0, c.spreadWide) << c.name;
    }
}

// ------------------------------------------------------------------------------------------
// Phase II's re-solves

// An LP that differs from the one before only by its columns keeps a primal feasible basis: phase II
// solves it by the primal simplex from there (the dual simplex would first undo the new columns'
// dual infeasibility). The models start feasible (y covers the row), so phase I never runs, and
// every primal run is such a re-solve.
TEST(PhaseTwo, AnLpChangedOnlyByColumnsIsSolvedAgainByThePrimalSimplex)
{
    for (auto const domain : {Domain::Continuous, Domain::Integer})
    {
        SCOPED_TRACE(static_cast<int>(domain));
        TestModel const desc{sixVertices,
                             {{0, 5, 0.0, 0.0, 3.0, domain}},
                             {{100.0, 0.0, 10.0}},
                             {{{{1.0, 0}}, {}, {}, {{1.0, 0}}, 2.0, inf}, {{}, {{1.0, 3}}, {}, {}, -inf, 1.0}}};
        auto const optimum = oracleOptimum(desc);
        ASSERT_TRUE(optimum);
        ColgenHarness harness(desc);
        WatchedLp const& lp = watch(harness);
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_NEAR(lp.getObjectiveValue(), *optimum, 1e-6);
        EXPECT_FALSE(MasterTestAccess{harness.master()}.phaseOne());
        EXPECT_GE(lp.primalSolves, 1);
    }
}

// ------------------------------------------------------------------------------------------
// Lazy-row predicates

struct UnusedCase
{
    double lower;
    double upper;
    double threshold;
    double activity;
    bool unused;
};

TEST(LazyRows, RetirementFollowsTheThresholdRules)
{
    std::vector<UnusedCase> const cases{
        {10, inf, 0.9, 11.2, true},     // 0.9 * 11.2 = 10.08 > 10
        {10, inf, 0.9, 11.1, false},    // 9.99
        {-inf, 10, 0.9, 8.9, true},     // 9 > 8.9
        {-inf, 10, 0.9, 9.5, false},
        {-10, inf, 0.9, -8.0, true},    // -8 > -9
        {-10, inf, 0.9, -9.5, false},
        {-inf, -10, 0.9, -12.0, true},  // -10 > -10.8
        {-inf, -10, 0.9, -10.5, false},
        {0, inf, 0.9, 50.0, false},     // a bound of 0 is never far enough away
        {0, 10, 0.9, 5.0, true},        // ranged: between 1 and 9
        {0, 10, 0.9, 0.5, false},
        {0, 10, 0.9, 9.5, false},
        {0, 10, 0.4, 5.0, false},       // a threshold below one half never retires a ranged row
        {3, 3, 0.9, 0.0, false},        // equality
        {10, inf, 0.9, 10.0000005, false},  // binding within 1e-6
        {-inf, inf, 0.9, 123.0, true},  // free row
    };
    ColgenHarness harness(variablesOnly({{1.0, 0.0, 1.0}}));
    Master& master = harness.master();
    for (auto const& c : cases)
    {
        harness.settings.Master_UnusedThreshold = c.threshold;
        Row const row(Row::Type::Lazy, c.lower, c.upper, model::LinearExpr<model::VariableId>{}, false);
        EXPECT_EQ(master.isUnused(row, c.activity), c.unused)
            << "[" << c.lower << ", " << c.upper << "] t=" << c.threshold << " x=" << c.activity;
    }
}

TEST(LazyRows, ViolationNeedsAMarginOfOneMillionth)
{
    Row const upper(Row::Type::Lazy, -inf, 5.0, model::LinearExpr<model::VariableId>{}, false);
    EXPECT_FALSE(upper.isViolatedBy(5.0000009));
    EXPECT_TRUE(upper.isViolatedBy(5.000001));
    Row const lower(Row::Type::Lazy, 5.0, inf, model::LinearExpr<model::VariableId>{}, false);
    EXPECT_FALSE(lower.isViolatedBy(4.9999991));
    EXPECT_TRUE(lower.isViolatedBy(4.999998));
}

// ------------------------------------------------------------------------------------------
// Neighbourhood machinery

std::vector<model::VertexId> vertices(std::vector<unsigned> ids)
{
    std::vector<model::VertexId> out;
    for (auto id : ids)
        out.push_back(model::VertexId(id));
    return out;
}

TEST(Neighbourhoods, CyclesAreRepeatsWithinTheWindow)
{
    auto const sequence = vertices({4, 7, 9, 7, 2, 4});
    EXPECT_EQ(Master::getCycles(sequence, 5), (Master::CycleSet{vertices({7, 9}), vertices({2, 4, 7, 9})}));
    EXPECT_EQ(Master::getCycles(sequence, 4), (Master::CycleSet{vertices({7, 9})}));
    EXPECT_TRUE(Master::getCycles(vertices({1, 2, 3}), 5).empty());

    EXPECT_TRUE(Master::containForbiddenCycle(vertices({1, 2, 3, 1}), Master::CycleSet{vertices({1, 2, 3})}));
    EXPECT_FALSE(Master::containForbiddenCycle(vertices({1, 2, 3, 1}), Master::CycleSet{vertices({1, 2})}));
}

TEST(Neighbourhoods, ACycleMakesItsVerticesNeighbours)
{
    std::vector<std::vector<unsigned> > neighbourhoods(10);
    neighbourhoods[5] = {8, 1};
    Master::createNeighbourhood(neighbourhoods, vertices({2, 5, 8}));
    EXPECT_EQ(neighbourhoods[2], (std::vector<unsigned>{5, 8}));
    EXPECT_EQ(neighbourhoods[5], (std::vector<unsigned>{1, 2, 8}));
    EXPECT_EQ(neighbourhoods[8], (std::vector<unsigned>{2, 5}));
}

TEST(Neighbourhoods, IdleWithoutSetupDataAndPathVerticesSkipTheEnds)
{
    TestModel desc{line, {{0, 3, 0.0, 1.0, 1.0, Domain::Binary}}, {}, {}};
    ColgenHarness harness(desc);
    Master& master = harness.master();
    std::vector<unsigned> removed{7};
    EXPECT_FALSE(master.updateNeighbours(removed));
    EXPECT_EQ(removed, std::vector<unsigned>{7});

    auto const& graphModel = harness.graphModels[0];
    EXPECT_EQ(Master::getVertices(graphModel, std::vector<unsigned>{0, 1, 2}), vertices({1, 2}));
    EXPECT_TRUE(Master::getVertices(graphModel, std::vector<unsigned>{3}).empty());
    EXPECT_THROW(Master::getVertices(graphModel, std::vector<unsigned>{}), std::length_error);
}

// ------------------------------------------------------------------------------------------
// Lower bound and solutions

TEST(LowerBound, TheObjectiveIsSnappedToTheGranularityOnlyWithinItsRoundoff)
{
    // A bound rounded up past the LP's objective would lie above the optimum of a model whose costs
    // have digits below the granularity (3.0000005 read as 3.000001).
    struct Case
    {
        double objective;
        double bound;
    };
    for (auto const c : {Case{12.0000000000004, 12.0}, Case{12.0000000001, 12.0000000001}, Case{3.0000005, 3.0000005},
                         Case{-3.5, -3.5}})
    {
        ColgenHarness harness(variablesOnly({{c.objective, 1.0, 1.0}}));
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_NEAR(harness.root().getLocalLowerBound(), c.bound, 1e-12) << c.objective;
        EXPECT_NEAR(harness.globalLowerBound.get(), c.bound, 1e-12);
    }
}

TEST(Solutions, IntegralityIsJudgedPerDomainWithinOneTenThousandth)
{
    struct Case
    {
        double value;
        Domain domain;
        bool stored;
    };
    for (auto const c : {Case{0.99995, Domain::Integer, true}, Case{2.00009, Domain::Binary, true},
                         Case{0.9998, Domain::Integer, false}, Case{0.5, Domain::Continuous, true}})
    {
        ColgenHarness harness(variablesOnly({{1.0, c.value, c.value, c.domain}}));
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_EQ(!harness.solutions.empty(), c.stored) << c.value;
    }
}

TEST(Solutions, ASolutionCountsWithItsIntegerValuesAtTheirIntegralValues)
{
    // y Binary of cost 1 and x fixed at `flow`, with the row y - coefficient * x >= 0 (a big-M
    // row divided by its M): the LP sets y = coefficient * flow. Rounded to 0, y breaks the row by
    // that much; only a break within the LP's feasibility tolerance (1e-7) leaves the solution
    // one of the model.
    struct Case
    {
        double coefficient;
        double flow;
        bool stored;
    };
    for (auto const c : {Case{1e-5, 2.0, false}, Case{1e-6, 2.0, false}, Case{1e-5, 0.0, true},
                         Case{1e-8, 2.0, true}})
    {
        TestModel model = variablesOnly({{1.0, 0.0, 1.0, Domain::Binary}, {0.0, c.flow, c.flow, Domain::Continuous}});
        model.constraints.push_back(TestConstraint{{{1.0, 0}, {-c.coefficient, 1}}, {}, {}, {}, 0.0, inf});
        ColgenHarness harness(model);
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_EQ(!harness.solutions.empty(), c.stored) << c.coefficient << " " << c.flow;
    }
}

TEST(Solutions, VariableValuesAwayFromZeroAreKeptNegativeOnesIncluded)
{
    ColgenHarness harness(variablesOnly({{1.0, 0.000002, 0.000002, Domain::Continuous},
                                         {1.0, -3.0, -3.0, Domain::Integer},
                                         {1.0, 0.0000005, 0.0000005, Domain::Continuous},
                                         {1.0, -0.0000005, -0.0000005, Domain::Continuous},
                                         {1.0, -0.000002, -0.000002, Domain::Continuous},
                                         {2.0, 1.0, 1.0, Domain::Integer}}));
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    ASSERT_EQ(harness.solutions.size(), 1u);
    Solution const& solution = harness.solutions[0];
    EXPECT_NEAR(solution.cost, -1.0, 1e-9);
    std::vector<std::pair<unsigned, double> > values;
    for (auto const& v : solution.variables)
        values.emplace_back(static_cast<unsigned>(v.variableId), v.value);
    // Values of 1e-6 or more in magnitude are kept; those of 5e-7 that no row needs are left out,
    // with their costs (which cancel here).
    std::vector<std::pair<unsigned, double> > const expected{{0, 0.000002}, {1, -3.0}, {4, -0.000002}, {5, 1.0}};
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(values[i].first, expected[i].first);
        EXPECT_NEAR(values[i].second, expected[i].second, 1e-12);
    }
    EXPECT_NEAR(harness.globalUpperBound.get(), -1.0, 1e-9);
}

TEST(Solutions, SmallValuesAreKeptWhereARowNeedsThem)
{
    // x0 in [0, 1] of cost 1 and z fixed at 1 with the row 1e6 * x0 - z >= -0.5: x0 = 5e-7, below
    // the listing's threshold, but the row breaks by 0.5 without it. x1 fixed at 5e-7 is needed by
    // no row. The cost is that of the values kept.
    TestModel model = variablesOnly({{1.0, 0.0, 1.0, Domain::Continuous},
                                     {0.0, 1.0, 1.0, Domain::Integer},
                                     {1.0, 0.0000005, 0.0000005, Domain::Continuous}});
    model.constraints.push_back(TestConstraint{{{1e6, 0}, {-1.0, 1}}, {}, {}, {}, -0.5, inf});
    ColgenHarness harness(model);
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    ASSERT_EQ(harness.solutions.size(), 1u);
    Solution const& solution = harness.solutions[0];
    std::vector<std::pair<unsigned, double> > values;
    for (auto const& v : solution.variables)
        values.emplace_back(static_cast<unsigned>(v.variableId), v.value);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].first, 0u);
    EXPECT_NEAR(values[0].second, 0.0000005, 1e-12);
    EXPECT_EQ(values[1].first, 1u);
    EXPECT_EQ(values[1].second, 1.0);
    EXPECT_NEAR(solution.cost, 0.0000005, 1e-15);
}

// ------------------------------------------------------------------------------------------
// Iteration table

std::string const header = "info|  It|         GUB|         GLB|         LLB|         LLP|        LGap|  #col|  #row| "
                           "#bind| #var+| #var-| #cut+| #cut-|    LPtime|  PricTime|  SepaTime|  NodeTime| TotalTime";

TEST(IterationTable, HeaderEveryTwentyRowsWithAnEmptyLineBefore)
{
    ColgenHarness harness(variablesOnly({{1.0, 0.0, 1.0}}));
    Master& master = harness.master();
    Timer timer;
    for (std::uint32_t it = 0; it <= 41; ++it)
    {
        MasterTestAccess{master}.setIteration(it);
        master.printStatus(timer, 1, 2, 3, 4);
    }
    auto const out = lines(harness.takeLog());
    // Rows 0..41, headers before 0, 20 and 40, empty lines before the last two headers.
    ASSERT_EQ(out.size(), 42u + 3u + 2u);
    EXPECT_EQ(out[0], header);
    EXPECT_EQ(out[0].size(), 173u + 5u);
    EXPECT_EQ(out[21], "info|");
    EXPECT_EQ(out[22], header);
    EXPECT_EQ(out[43], "info|");
    EXPECT_EQ(out[44], header);
    EXPECT_EQ(out[1].substr(0, 9), "info|   0");
    EXPECT_EQ(out[23].substr(0, 9), "info|  20");
    EXPECT_EQ(out[46].substr(0, 9), "info|  41");
}

TEST(IterationTable, RowTextAndWidths)
{
    ColgenHarness harness(variablesOnly({{1.0, 0.0, 1.0}}));
    Master& master = harness.master();
    Timer timer;
    timer.add(Timer::Type::LP, 1.5);
    master.printStatus(timer, 5, 0, 12, 1);
    harness.globalUpperBound.update(10.0);
    harness.root().setLocalLowerBound(-2.5);
    MasterTestAccess{master}.setIteration(12345);
    master.printStatus(timer, 0, 0, 0, 0);
    auto const out = lines(harness.takeLog());
    ASSERT_EQ(out.size(), 3u);
    // No solution yet: upper bound and gap read "inf"; the LP was never solved.
    std::regex const first(R"(info\|   0\|         inf\|        -inf\|        -inf\|           0\|        inf%\|     1\|     0\|     0\|     5\|     0\|    12\|     1\|    1\.500s\|    0\.000s\|    0\.000s\| *\d+\.\d{3}s\| *\d+\.\d{3}s)");
    EXPECT_TRUE(std::regex_match(out[1], first)) << out[1];
    // Bounds of opposite signs give a gap of 100 %; a fifth digit widens the first column.
    std::regex const second(R"(info\|12345\|          10\|        -2\.5\|        -2\.5\|           0\|        100%\|.*)");
    EXPECT_TRUE(std::regex_match(out[2], second)) << out[2];
}

TEST(IterationTable, FrequencyThinsRowsAndHeaders)
{
    ColgenHarness harness(variablesOnly({{1.0, 0.0, 1.0}}));
    harness.settings.Master_PrintFreqency = 3;
    Master& master = harness.master();
    Timer timer;
    for (std::uint32_t it = 0; it <= 61; ++it)
    {
        MasterTestAccess{master}.setIteration(it);
        master.printStatus(timer, 0, 0, 0, 0);
    }
    auto const out = lines(harness.takeLog());
    // 21 rows (0, 3, ..., 60), headers before 0 and 60, one empty line.
    ASSERT_EQ(out.size(), 21u + 2u + 1u);
    EXPECT_EQ(out[0], header);
    EXPECT_EQ(out[1].substr(0, 9), "info|   0");
    EXPECT_EQ(out[2].substr(0, 9), "info|   3");
    EXPECT_EQ(out[21], "info|");
    EXPECT_EQ(out[22], header);
    EXPECT_EQ(out[23].substr(0, 9), "info|  60");
}

TEST(IterationTable, FrequencyZeroAndDivingPrintNothingButTotalsStay)
{
    TestModel desc{line, {{0, 3, 0.0, 1.0, 1.0, Domain::Binary}}, {{1.0, 0.0, 1.0}}, {}};
    ColgenHarness harness(desc);
    harness.settings.Master_PrintFreqency = 0;
    harness.settings.Master_PrintTimingDetails = true;
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    harness.settings.Master_PrintFreqency = 1;
    harness.master().setDiving(true);
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    auto const log = harness.takeLog();
    EXPECT_EQ(log.find("  It|"), std::string::npos);
    auto const out = lines(log);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].substr(0, 12), "info|Totals:");
    EXPECT_NE(out[0].find("LP="), std::string::npos);
    EXPECT_NE(out[0].find("PR="), std::string::npos);
    EXPECT_EQ(out[1].substr(0, 12), "info|Totals:");
}

TEST(IterationTable, TheLoopPrintsOneRowPerIterationAndTheConvergedOneLast)
{
    TestModel desc{line, {{0, 3, 0.0, 1.0, 1.0, Domain::Binary}}, {{1.0, 0.0, 1.0}}, {}};
    ColgenHarness harness(desc);
    Master& master = harness.master();
    ASSERT_EQ(master.solve(), Master::Outcome::Converged);
    std::uint32_t const last = MasterTestAccess{master}.iteration();
    auto const out = lines(harness.takeLog());
    ASSERT_EQ(out.size(), last + 2u);
    EXPECT_EQ(out[0], header);
    // The converging iteration prints its row without counting up.
    auto const expectedLast = fmt::format("info|{:4d}|", last);
    EXPECT_EQ(out.back().substr(0, expectedLast.size()), expectedLast);
}
}  // namespace
}  // namespace zerbin::test

namespace zerbin::test
{
namespace
{
TEST(Neighbourhoods, WithSetupDataACycleInTheLpSolutionGrowsNeighbourhoodsAndRetiresItsColumn)
{
    // 0 -> 1 -> 2 -> 1 -> 3: the loop through 2 is cheap, so the LP uses the cyclic path.
    CapacityGraph const cyclic{4, {{0, 1, 1.0, 1}, {1, 2, -1.0, 1}, {2, 1, -1.0, 1}, {1, 3, 1.0, 1}}, 10};
    ColgenHarness harness(TestModel{cyclic, {{0, 3, 0.0, 1.0, 1.0, Domain::Binary}}, {}, {}});
    GraphSetupData setupData;
    harness.graphModels[0].setupData = &setupData;
    Master& master = harness.master();

    auto& records = harness.dataMapper->getColumnPool().records;
    records.emplace_back(Column::Type::Path, 0.0, 0.0, 2.0, model::GraphModelId(0), 0u,
                         std::vector<unsigned>{0, 1, 2, 3}, harness.graphModels[0].graph, false);
    records.emplace_back(Column::Type::Path, 2.0, 0.0, 2.0, model::GraphModelId(0), 0u, std::vector<unsigned>{0, 3},
                         harness.graphModels[0].graph, false);
    MasterTestAccess{master}.lpBuilder().addCols({0, 1}, 0, false);
    ASSERT_TRUE(harness.lp->solve());
    ASSERT_NEAR(harness.lp->getColSol()[0], 1.0, 1e-9);

    std::vector<unsigned> removed;
    EXPECT_TRUE(master.updateNeighbours(removed));
    EXPECT_EQ(removed, std::vector<unsigned>{0});
    ASSERT_EQ(setupData.neighbours.size(), 4u);
    EXPECT_EQ(setupData.neighbours[1], std::vector<unsigned>{2});
    EXPECT_EQ(setupData.neighbours[2], std::vector<unsigned>{1});
    EXPECT_TRUE(setupData.neighbours[0].empty());
    harness.graphModels[0].setupData = nullptr;
}

// ------------------------------------------------------------------------------------------
// Unbounded relaxations

TEST(UnboundedRelaxation, TheSearchForAnIntegralPointStopsAtTheDeadline)
{
    // An Integer variable of cost -1 without upper bound beside a binary in a row x >= 0.5: the LP
    // is unbounded and x = 1, y = 0 is an integral point. Before the deadline the search finds it;
    // past the deadline it gives up without a verdict.
    double const inf = std::numeric_limits<double>::infinity();
    TestModel const model{line, {}, {{-1.0, 0.0, inf, Domain::Integer}, {0.0, 0.0, 1.0, Domain::Binary}},
                          {TestConstraint{{{1.0, 1}}, {}, {}, {}, 0.5, inf}}};
    ColgenHarness harness(model);
    harness.settings.TimeLimit = 3600;
    EXPECT_EQ(harness.master().solve(), Master::Outcome::Unbounded);
    MasterTestAccess access{harness.master()};
    EXPECT_TRUE(access.hasIntegralPoint());
    // The master reads the harness's deadline: past it, the search answers nothing.
    harness.deadline = Deadline(Timer::now() - std::chrono::seconds(10), 1);
    EXPECT_FALSE(access.hasIntegralPoint());
    EXPECT_GT(harness.deadline.reads(), 0u);
    EXPECT_NE(harness.takeLog().find("critical|Master: the model is unbounded"), std::string::npos);

    // With no time left from the start, not even the LP is solved: no verdict, the time-limit line.
    ColgenHarness late(model);
    late.settings.TimeLimit = 0;
    EXPECT_EQ(late.master().solve(), Master::Outcome::TimeLimitReached);
    std::string const log = late.takeLog();
    EXPECT_NE(log.find("critical|Master: TimeLimit reached"), std::string::npos);
    EXPECT_EQ(log.find("unbounded"), std::string::npos);
}
}  // namespace
}  // namespace zerbin::test
