/*
 * Runs the branch-and-bound search on small integer programs built in a Harness and checks what it
 * produces. The checks cover the optimum and bounds it reaches, the Node and Dive lines it logs
 * under their print frequencies, its behaviour under a time limit, and the dive's restoring of
 * column bounds and rows. Some tests run the search through h.solve(); others build a root
 * BranchNode and call solve() on it. Each then reads the LP, the solution pool and the log
 * returned by finishLog(). TreeMovesLp drives TreeManager's prepareLp and unprepareLp by hand
 * across a small tree of branching decisions.
 */
#include "TreeTestSupport.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/Brancher.hpp"
#include "BranchNodeTestAccess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <cmath>
#include <string>

using namespace zerbin;
using namespace zerbin::test;
using Domain = model::Variable::Domain;

namespace
{
/// min x1 + x2 + x3 with x_i + x_j >= 1 for every pair, binaries: LP 1.5 (all halves), optimum 2.
void coveringTriangle(Harness& h)
{
    std::vector<model::VariableId> x;
    for (int i = 0; i < 3; ++i)
        x.push_back(h.addVariable(1.0, 0.0, 1.0, Domain::Binary));
    // j starts above i, so each of the pairs (0,1), (0,2) and (1,2) gets one row. That makes the 3
    // rows the root line reports as #row=3.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            h.addRow(1.0, inf, {{1.0, x[i]}, {1.0, x[j]}});
}

double bestCost(Harness& h)
{
    // Sorting first puts the cheapest solution at index 0. On an empty pool the EXPECT_GT records
    // a failure, and inf is returned instead of reading index 0.
    h.solutions.sort();
    EXPECT_GT(h.solutions.size(), 0u);
    return h.solutions.size() > 0 ? h.solutions[0].cost : inf;
}
}  // namespace

TEST(TreeSearch, CoveringTriangleReachesTheIntegerOptimum)
{
    Harness h;
    coveringTriangle(h);
    h.solve();
    EXPECT_NEAR(h.upper.get(), 2.0, 1e-9);
    EXPECT_NEAR(bestCost(h), 2.0, 1e-9);
    // The global lower bound must lie between the LP value 1.5 and the optimum 2.
    EXPECT_LE(h.lower.get(), 2.0 + 1e-6);
    EXPECT_GE(h.lower.get(), 1.5 - 1e-6);
    // The solution pool holds integral solutions of value 2 only.
    for (std::size_t i = 0; i < h.solutions.size(); ++i)
        for (auto const& v : h.solutions[i].variables)
            EXPECT_NEAR(v.value, std::round(v.value), 1e-6);

    std::string const log = h.finishLog();
    auto const nodes = linesStartingWith(log, "info|Node ");
    ASSERT_FALSE(nodes.empty());
    // rfind(prefix, 0) == 0 is a prefix test. The root prints before any bound exists, hence
    // GUB=inf and GLB=-inf. The time after TotalTime= varies, so only its final unit 's' is
    // checked below.
    EXPECT_EQ(nodes[0].rfind("info|Node 0(0), Tree=1/1, GUB=inf, GLB=-inf, GGap=inf%, LLB=-inf, LGap=inf%, #col=3, "
                             "#row=3, TotalTime=",
                             0),
              0u)
        << nodes[0];
    EXPECT_EQ(nodes[0].back(), 's');
    // The dive is announced exactly once in the whole search, and no critical line appears.
    EXPECT_EQ(linesStartingWith(log, "info|Diving ...").size(), 1u);
    EXPECT_EQ(linesStartingWith(log, "critical|").size(), 0u);
    // Every later node line names a child of depth 1 with the two-node tree in its count.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        EXPECT_NE(nodes[i].find("(1), Tree="), std::string::npos) << nodes[i];
}

TEST(TreeSearch, PrintFrequenciesSilenceTheLines)
{
    Harness h;
    coveringTriangle(h);
    h.settings.TreeManager_PrintFreqency = 0;
    h.settings.PrimalHeu_DivePrintFreqency = 0;
    h.solve();
    EXPECT_NEAR(h.upper.get(), 2.0, 1e-9);
    std::string const log = h.finishLog();
    // Frequency 0 for both settings silences every line. The "info|Div" prefix covers both "Diving
    // ..." and the "Dive ..." step lines.
    EXPECT_TRUE(linesStartingWith(log, "info|Node ").empty());
    EXPECT_TRUE(linesStartingWith(log, "info|Div").empty());
}

TEST(TreeSearch, NodeLinesEveryFthPop)
{
    // The covering triangle pops the root and its two children (each surviving the pop): frequency
    // 1 prints all three, 2 the root and the third pop, 3 only the root.
    struct Case
    {
        unsigned frequency;
        std::vector<std::string> prefixes;
    };
    for (auto const& [frequency, prefixes] :
         {Case{1, {"info|Node 0(0)", "info|Node 1(1), Tree=2/3", "info|Node 2(1), Tree=1/3"}},
          Case{2, {"info|Node 0(0)", "info|Node 2(1), Tree=1/3"}}, Case{3, {"info|Node 0(0)"}}})
    {
        Harness h;
        coveringTriangle(h);
        h.settings.TreeManager_PrintFreqency = frequency;
        h.solve();
        std::string const log = h.finishLog();
        auto const lines = linesStartingWith(log, "info|Node ");
        // The whole log is streamed on a count mismatch, to show which pops printed.
        ASSERT_EQ(lines.size(), prefixes.size()) << frequency << log;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
    }
}

TEST(TreeSearch, DiveWithoutStepsStillLogsAndBranches)
{
    Harness h;
    coveringTriangle(h);
    // With no dive steps allowed, the optimum 2 still comes from branching.
    h.settings.PrimalHeu_DiveMaxIterations = 0;
    h.solve();
    EXPECT_NEAR(h.upper.get(), 2.0, 1e-9);
    std::string const log = h.finishLog();
    auto const dive = linesStartingWith(log, "info|Div");
    // Three lines: the announcement, one step-0 line holding the root LP bound 1.5 as both GLB and
    // LLB with no incumbent, and the iteration-limit closing line.
    ASSERT_EQ(dive.size(), 3u) << log;
    EXPECT_EQ(dive[0], "info|Diving ...");
    EXPECT_EQ(dive[1].rfind("info|Dive 0(0), GUB=inf, GLB=1.5, GGap=inf%, LLB=1.5, LGap=inf%, #col=3, #row=3, TotalTime=", 0), 0u)
        << dive[1];
    EXPECT_EQ(dive[2], "info|Dive aborting due to iteration limit.");
}

TEST(TreeSearch, DiveEndsByGapOrInfeasibilityAndRestoresTheRoot)
{
    // The covering triangle dives to an integral solution within two steps.
    Harness h;
    coveringTriangle(h);
    // Taken before the search, so it can be checked afterwards that the LP ends with exactly the
    // rows it started with.
    int const rows = h.lp->getNumRows();
    auto tree = h.makeTree();
    BranchNode root(*h.logger, h.settings, h.startDeadline().start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                    h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
    root.solve();
    EXPECT_TRUE(BranchNodeTestAccess{root}.solved());
    EXPECT_NEAR(h.upper.get(), 2.0, 1e-9);
    EXPECT_EQ(h.lp->getNumRows(), rows);
    // Every column is back at its binary bounds [0, 1] after the dive.
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(h.lp->getColLower(c), 0.0);
        EXPECT_EQ(h.lp->getColUpper(c), 1.0);
    }
    // The LP holds the root's own solution again.
    EXPECT_NEAR(h.lp->getObjectiveValue(), 1.5, 1e-9);
    // The node keeps its LP bound 1.5 even though the dive found the optimum 2.
    EXPECT_NEAR(root.getLocalLowerBound(), 1.5, 1e-6);
    std::string const log = h.finishLog();
    EXPECT_EQ(linesStartingWith(log, "info|Dive finishing due to gap settings.").size(), 1u) << log;
}

TEST(TreeSearch, DiveRestoresBoundsChangedAtSeveralSteps)
{
    // An integer variable in [0, 10] fixed upward twice ends the dive with [0, 10] again.
    // min y + 3 z, 2 y + 2 z >= 7 (y, z integer, y <= 2): LP y = 2, z = 1.5.
    Harness h;
    auto const y = h.addVariable(1.0, 0.0, 2.0, Domain::Integer);
    auto const z = h.addVariable(3.0, 0.0, 10.0, Domain::Integer);
    auto const w = h.addVariable(0.1, 0.0, 10.0, Domain::Integer);
    h.addRow(7.0, inf, {{2.0, y}, {2.0, z}});
    // This row ties w to z: at the LP point z = 1.5, w must be at least 0.5 + 0.75 = 1.25. The 0.1
    // cost holds w there, so w is fractional as well.
    h.addRow(0.5, inf, {{1.0, w}, {-0.5, z}});
    BranchNode root(*h.logger, h.settings, h.startDeadline().start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                    h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
    root.solve();
    // All three columns and the row count must match their values before the solve.
    EXPECT_EQ(h.lp->getColLower(0), 0.0);
    EXPECT_EQ(h.lp->getColUpper(0), 2.0);
    EXPECT_EQ(h.lp->getColLower(1), 0.0);
    EXPECT_EQ(h.lp->getColUpper(1), 10.0);
    EXPECT_EQ(h.lp->getColLower(2), 0.0);
    EXPECT_EQ(h.lp->getColUpper(2), 10.0);
    EXPECT_EQ(h.lp->getNumRows(), 2);
}

TEST(TreeSearch, InfeasibleRootPrintsOneLine)
{
    Harness h;
    auto const x = h.addVariable(1.0, 0.0, 1.0, Domain::Binary);
    // x is at most 1 but the row needs x >= 2, so the root LP is infeasible. One node line is
    // printed, no dive runs, no solution is stored and the upper bound stays inf.
    h.addRow(2.0, inf, {{1.0, x}});
    h.solve();
    EXPECT_EQ(h.solutions.size(), 0u);
    EXPECT_EQ(h.upper.get(), inf);
    std::string const log = h.finishLog();
    EXPECT_EQ(linesStartingWith(log, "info|Node ").size(), 1u);
    EXPECT_TRUE(linesStartingWith(log, "critical|").empty());
    EXPECT_TRUE(linesStartingWith(log, "info|Diving").empty());
}

TEST(TreeSearch, TimeLimitZeroStopsBeforeTheRoot)
{
    Harness h;
    coveringTriangle(h);
    // With a zero limit the single time-limit line is the only outcome: no node line is printed
    // and no solution is stored.
    h.settings.TimeLimit = 0;
    h.solve();
    EXPECT_EQ(h.solutions.size(), 0u);
    std::string const log = h.finishLog();
    EXPECT_TRUE(linesStartingWith(log, "info|Node ").empty());
    EXPECT_EQ(linesStartingWith(log, "critical|TreeManager: TimeLimit reached").size(), 1u);
}

TEST(TreeSearch, TimeLimitReturnsPromptlyWithTheBestSolutionSoFar)
{
    // min sum x over 40 binaries with sum 2 x >= 41: the LP bound 20.5 holds at every node that
    // fixes few variables, so proving the optimum 21 takes an exponential tree. The dive finds 21.
    Harness h;
    model::LinearExpr<model::VariableId> terms;
    for (int i = 0; i < 40; ++i)
        terms.emplace_back(2.0, h.addVariable(1.0, 0.0, 1.0, Domain::Binary));
    h.addRow(41.0, inf, std::move(terms));
    h.settings.TimeLimit = 1;
    // Printing every 50th node keeps the log short while the tree grows.
    h.settings.TreeManager_PrintFreqency = 50;
    auto const begin = std::chrono::steady_clock::now();
    h.solve();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A generous wall-clock ceiling: the search must stop on its own limit rather than explore the
    // exponential tree.
    EXPECT_LT(seconds, 60.0);
    // The incumbent at the limit is the 21 found by the dive.
    EXPECT_NEAR(h.upper.get(), 21.0, 1e-9);
    EXPECT_NEAR(bestCost(h), 21.0, 1e-9);
    EXPECT_LE(h.lower.get(), 21.0);
    std::string const log = h.finishLog();
    auto const critical = linesStartingWith(log, "critical|TreeManager: TimeLimit reached");
    EXPECT_EQ(critical.size(), 1u);
    // Nothing of the tree follows the time-limit line.
    auto const pos = log.find("critical|TreeManager: TimeLimit reached");
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(log.find("info|Node ", pos), std::string::npos);
}

TEST(TreeLp, MovingBetweenNodesSwapsOnlyTheDifferingDecisions)
{
    Harness h;
    auto const x = h.addVariable(1.0, 0.0, 5.0, Domain::Integer);
    auto const y = h.addVariable(1.0, 0.0, 5.0, Domain::Integer);
    h.addRow(1.0, inf, {{1.0, x}, {1.0, y}});
    auto tree = h.makeTree();
    BranchNode root(*h.logger, h.settings, h.startDeadline().start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                    h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
    Brancher& brancher = BranchNodeTestAccess{root}.brancher();
    // node 1: x <= 3; node 2: x >= 4; node 3 (below 1): x >= 2; node 4 (below 3): y <= 1.
    BranchNode node1(root, brancher.createMasterChild(*h.lp, x, 3.0, true));
    BranchNode node2(root, brancher.createMasterChild(*h.lp, x, 4.0, false));
    // Entering node 1 from nothing applies its one decision, giving x in [0, 3].
    tree->prepareLp(node1, nullptr);
    BranchNode node3(node1, brancher.createMasterChild(*h.lp, x, 2.0, false));
    EXPECT_EQ(node1.getId(), 1u);
    EXPECT_EQ(node2.getId(), 2u);
    EXPECT_EQ(node3.getId(), 3u);
    EXPECT_EQ(node3.getDepth(), 2u);

    auto bounds = [&](int column) { return std::make_pair(h.lp->getColLower(column), h.lp->getColUpper(column)); };
    EXPECT_EQ(bounds(0), std::make_pair(0.0, 3.0));
    tree->prepareLp(node3, &node1);  // only the child's decision enters
    EXPECT_EQ(bounds(0), std::make_pair(2.0, 3.0));
    BranchNode node4(node3, brancher.createMasterChild(*h.lp, y, 1.0, true));
    tree->prepareLp(node4, &node3);
    EXPECT_EQ(bounds(1), std::make_pair(0.0, 1.0));

    std::vector<unsigned> remove, add;
    std::vector<LpBuilder::ColIdxBounds> restore, apply;
    // From node 4 to node 2 the common ancestor is the root. The decisions of nodes 4, 3 and 1 are
    // undone (three restores), and node 2's one decision is applied.
    tree->calculateBranchNodeChanges(&node2, &node4, remove, add, restore, apply);
    EXPECT_EQ(restore.size(), 3u);
    EXPECT_EQ(apply.size(), 1u);

    tree->prepareLp(node2, &node4);  // decisions 4, 3 and 1 leave, 2 enters
    EXPECT_EQ(bounds(0), std::make_pair(4.0, 5.0));
    EXPECT_EQ(bounds(1), std::make_pair(0.0, 5.0));
    // unprepareLp returns the node it climbed to, here the root. It undoes node 2's decision, so x
    // is [0, 5] again.
    EXPECT_EQ(tree->unprepareLp(node2), &root);
    EXPECT_EQ(bounds(0), std::make_pair(0.0, 5.0));

    // From nothing to a deep node: the whole path enters, the deepest decision holds.
    tree->prepareLp(node4, nullptr);
    // x gets [2, 3] from node 1's x <= 3 together with node 3's x >= 2. y gets [0, 1] from node 4.
    EXPECT_EQ(bounds(0), std::make_pair(2.0, 3.0));
    EXPECT_EQ(bounds(1), std::make_pair(0.0, 1.0));

    // Unpreparing a done node climbs through done ancestors only.
    node4.setStatus(BranchNode::BranchNodeStatus::Done);
    EXPECT_EQ(node3.getStatus(), BranchNode::BranchNodeStatus::Done);  // its only child is done
    EXPECT_EQ(node1.getStatus(), BranchNode::BranchNodeStatus::Done);
    EXPECT_EQ(root.getStatus(), BranchNode::BranchNodeStatus::Open);    // node 2 is open
    // The climb from node 4 passes through the done nodes 3 and 1 and stops at the open root,
    // undoing all four bounds on the way.
    EXPECT_EQ(tree->unprepareLp(node4), &root);
    EXPECT_EQ(bounds(0), std::make_pair(0.0, 5.0));
    EXPECT_EQ(bounds(1), std::make_pair(0.0, 5.0));

    std::vector<unsigned> rows;
    std::vector<LpBuilder::ColIdxBounds> none;
    // A default-constructed BranchDecision is rejected with std::logic_error.
    EXPECT_THROW(tree->handleDecision(BranchDecision{}, rows, none, false), std::logic_error);
}

TEST(TreeSearch, RandomSmallIntegerProgramsMatchEnumeration)
{
    // Random integer programs over 7 binaries and 2 integers in [0, 3] (so one variable is bounded
    // at several depths of a path); the optimum is found by enumerating all 2^7 * 4^2 points.
    std::mt19937 rng(2024);
    // Coefficients in [-2, 5] and costs in [-3, 9]. Negative costs make the minimum fall away from
    // the all-zero point.
    std::uniform_int_distribution<int> coefficient(-2, 5);
    std::uniform_int_distribution<int> cost(-3, 9);
    int feasibleCount = 0;
    for (int instance = 0; instance < 40; ++instance)
    {
        SCOPED_TRACE("instance " + std::to_string(instance));
        int const numBinary = 7;
        int const numVars = numBinary + 2;
        std::vector<double> obj(numVars);
        for (auto& c : obj)
            c = cost(rng);
        struct Constraint
        {
            std::vector<double> a;
            double lower;
            double upper;
        };
        std::vector<Constraint> rows;
        for (int r = 0; r < 5; ++r)
        {
            Constraint c;
            double sum = 0;
            for (int j = 0; j < numVars; ++j)
            {
                c.a.push_back(coefficient(rng));
                // sum is the row's largest possible activity: each positive coefficient taken at
                // its variable's upper bound, 1 for binaries and 3 for integers.
                sum += std::max(0.0, c.a.back()) * (j < numBinary ? 1 : 3);
            }
            if (r % 2 == 0)
            {
                // Even rows are covering rows. With integer data the activity is integral, so the
                // added 0.5 on odd instances acts like a bound one higher. For example, sum 10
                // gives lower 3, or 3.5, which needs an activity of 4.
                c.lower = std::floor(sum / 3) + 0.5 * (instance % 2);
                c.upper = inf;
            }
            else
            {
                c.lower = -inf;
                // Odd rows are packing rows capped at half the largest activity. For example, sum
                // 9 gives 4.
                c.upper = std::floor(sum / 2);
            }
            rows.push_back(c);
        }
        double optimum = inf;
        // 2^7 * 4 * 4 = 2048 points, each checked against every row with a 1e-9 slack.
        for (int mask = 0; mask < (1 << numBinary); ++mask)
            for (int y1 = 0; y1 <= 3; ++y1)
                for (int y2 = 0; y2 <= 3; ++y2)
                {
                    std::vector<double> x(numVars);
                    for (int j = 0; j < numBinary; ++j)
                        x[j] = (mask >> j) & 1;
                    x[numBinary] = y1;
                    x[numBinary + 1] = y2;
                    bool ok = true;
                    for (auto const& c : rows)
                    {
                        double activity = 0;
                        for (int j = 0; j < numVars; ++j)
                            activity += c.a[j] * x[j];
                        ok = ok && activity >= c.lower - 1e-9 && activity <= c.upper + 1e-9;
                    }
                    if (!ok)
                        continue;
                    double value = 0;
                    for (int j = 0; j < numVars; ++j)
                        value += obj[j] * x[j];
                    optimum = std::min(optimum, value);
                }

        Harness h;
        std::vector<model::VariableId> vars;
        for (int j = 0; j < numVars; ++j)
            vars.push_back(j < numBinary ? h.addVariable(obj[j], 0.0, 1.0, Domain::Binary)
                                         : h.addVariable(obj[j], 0.0, 3.0, Domain::Integer));
        for (auto const& c : rows)
        {
            model::LinearExpr<model::VariableId> terms;
            for (int j = 0; j < numVars; ++j)
                if (c.a[j] != 0)
                    terms.emplace_back(c.a[j], vars[j]);
            h.addRow(c.lower, c.upper, std::move(terms));
        }
        // A zero gap, relative and absolute, makes the tree prove the exact optimum rather than
        // stop near it.
        h.settings.MIPGap = 0.0;
        h.settings.MIPGapAbs = 0.0;
        // Instances cycle through 0 to 2 dive steps and 1 to 4 strong-branching candidates, so
        // different paths through the search are exercised.
        h.settings.PrimalHeu_DiveMaxIterations = static_cast<unsigned>(instance % 3);
        h.settings.Branch_NumStrongBranchCandidates = 1 + static_cast<unsigned>(instance % 4);
        h.solve();
        // When no point is feasible, the search must store no solution.
        if (optimum == inf)
        {
            EXPECT_EQ(h.solutions.size(), 0u);
            continue;
        }
        ++feasibleCount;
        EXPECT_NEAR(h.upper.get(), optimum, 1e-6);
        // The bounds of every column are the original ones again after the search.
        for (int j = 0; j < numVars; ++j)
        {
            EXPECT_EQ(h.lp->getColLower(j), 0.0);
            EXPECT_EQ(h.lp->getColUpper(j), j < numBinary ? 1.0 : 3.0);
        }
    }
    // At least half the instances must be feasible, so the optimum comparison is not carried by a
    // few cases.
    EXPECT_GE(feasibleCount, 20);
}

TEST(TreeSearch, DiveLinesFollowThePrintFrequency)
{
    // min sum x over 40 binaries with sum 2 x >= 41: every dive step fixes one more variable to 1
    // and the LP stays at 20.5 until 21 are fixed, so the dive takes steps 0 to 20 and closes the
    // gap at step 20. With frequency 10 the lines are those of steps 0, 10 and 20.
    Harness h;
    model::LinearExpr<model::VariableId> terms;
    for (int i = 0; i < 40; ++i)
        terms.emplace_back(2.0, h.addVariable(1.0, 0.0, 1.0, Domain::Binary));
    h.addRow(41.0, inf, std::move(terms));
    h.settings.PrimalHeu_DivePrintFreqency = 10;
    BranchNode root(*h.logger, h.settings, h.startDeadline().start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                    h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
    root.solve();
    EXPECT_NEAR(h.upper.get(), 21.0, 1e-9);
    // After the dive the LP keeps its single row, and no column's lower bound is left at a fixing.
    EXPECT_EQ(h.lp->getNumRows(), 1);
    for (int c = 0; c < 40; ++c)
        EXPECT_EQ(h.lp->getColLower(c), 0.0);
    std::string const log = h.finishLog();
    auto const lines = linesStartingWith(log, "info|Dive 0(");
    ASSERT_EQ(lines.size(), 3u) << log;
    EXPECT_EQ(lines[0].rfind("info|Dive 0(0), ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("info|Dive 0(10), ", 0), 0u);
    // GGap = (21 - 20.5) / 21 = 2.38095%. LGap is 0% because the dive's own LP bound, LLB, has
    // reached the incumbent 21.
    EXPECT_EQ(lines[2].rfind("info|Dive 0(20), GUB=21, GLB=20.5, GGap=2.38095%, LLB=21, LGap=0%, #col=40, #row=1, ", 0), 0u)
        << lines[2];
    EXPECT_EQ(linesStartingWith(log, "info|Dive finishing due to gap settings.").size(), 1u);
}
