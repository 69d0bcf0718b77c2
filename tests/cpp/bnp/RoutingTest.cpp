// Small routing models solved by the whole tree and checked against independent optima: every
// customer is visited exactly once by routes from a depot, each route within a vehicle capacity.
// The feasible routes are enumerated explicitly (they are what a resource-constrained pricer may
// return); the integer optimum is a set-partitioning DP over customer subsets, and the root LP
// bound is the set-partitioning LP over all feasible routes, solved with HiGHS directly.

#include "TreeTestSupport.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/Column.hpp"

#include "interfaces/highs_c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>

using namespace zerbin;
using namespace zerbin::test;
using Domain = model::Variable::Domain;

namespace
{
struct VehicleType
{
    double fixedCost;
    int capacity;
    Domain domain;
    double maxVehicles;
};

struct Instance
{
    int n = 0;  // customers 1..n, source 0, sink n + 1
    std::vector<FakeGraph::Edge> edges;
    std::map<std::pair<int, int>, unsigned> edgeIndex;
    std::vector<int> demand;
    std::vector<VehicleType> types;
    // per vehicle type: the feasible routes as customer sequences
    std::vector<std::vector<std::vector<int> > > routes;

    [[nodiscard]] std::vector<unsigned> edgesOf(std::vector<int> const& route) const
    {
        std::vector<unsigned> result;
        int previous = 0;
        for (int c : route)
        {
            result.push_back(edgeIndex.at({previous, c}));
            previous = c;
        }
        result.push_back(edgeIndex.at({previous, n + 1}));
        return result;
    }
    [[nodiscard]] double routeCost(std::vector<int> const& route) const
    {
        double cost = 0.0;
        for (auto e : edgesOf(route))
            cost += edges[e].cost;
        return cost;
    }
};

Instance makeInstance(unsigned seed, int n, std::vector<VehicleType> types)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(0, 100);
    std::uniform_int_distribution<int> demandOf(1, 4);
    Instance inst;
    inst.n = n;
    inst.types = std::move(types);
    std::vector<std::pair<int, int> > points{{50, 50}};
    inst.demand.assign(static_cast<std::size_t>(n + 2), 0);
    for (int i = 1; i <= n; ++i)
    {
        points.emplace_back(coordinate(rng), coordinate(rng));
        inst.demand[i] = demandOf(rng);
    }
    auto distance = [&](int a, int b) {
        auto const pa = points[a == n + 1 ? 0 : a];
        auto const pb = points[b == n + 1 ? 0 : b];
        return std::round(std::hypot(pa.first - pb.first, pa.second - pb.second));
    };
    auto addEdge = [&](int u, int v) {
        inst.edgeIndex[{u, v}] = static_cast<unsigned>(inst.edges.size());
        inst.edges.push_back({static_cast<unsigned>(u), static_cast<unsigned>(v), distance(u, v)});
    };
    for (int i = 1; i <= n; ++i)
        addEdge(0, i);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (i != j)
                addEdge(i, j);
    for (int i = 1; i <= n; ++i)
        addEdge(i, n + 1);

    for (auto const& type : inst.types)
    {
        std::vector<std::vector<int> > routes;
        std::vector<int> route;
        std::vector<bool> used(static_cast<std::size_t>(n + 1), false);
        std::function<void(int)> extend = [&](int load) {
            if (!route.empty())
                routes.push_back(route);
            for (int c = 1; c <= n; ++c)
                if (!used[c] && load + inst.demand[c] <= type.capacity)
                {
                    used[c] = true;
                    route.push_back(c);
                    extend(load + inst.demand[c]);
                    route.pop_back();
                    used[c] = false;
                }
        };
        extend(0);
        inst.routes.push_back(std::move(routes));
    }
    return inst;
}

/// Integer optimum by DP over customer subsets and the number of routes of the first vehicle type
/// (the only type whose vehicle count may bind; the others allow one route per customer).
double integerOptimum(Instance const& inst)
{
    int const full = (1 << inst.n) - 1;
    auto const limit = static_cast<int>(inst.types[0].maxVehicles);
    for (std::size_t t = 1; t < inst.types.size(); ++t)
        EXPECT_GE(inst.types[t].maxVehicles, inst.n);
    // best[t][mask]: cheapest route of type t over exactly the customers of mask
    std::vector<std::vector<double> > best(inst.types.size(), std::vector<double>(static_cast<std::size_t>(full + 1), inf));
    for (std::size_t t = 0; t < inst.types.size(); ++t)
        for (auto const& route : inst.routes[t])
        {
            int mask = 0;
            for (int c : route)
                mask |= 1 << (c - 1);
            best[t][mask] = std::min(best[t][mask], inst.routeCost(route) + inst.types[t].fixedCost);
        }
    std::vector<double> other(static_cast<std::size_t>(full + 1), inf);
    for (std::size_t t = 1; t < inst.types.size(); ++t)
        for (int mask = 0; mask <= full; ++mask)
            other[mask] = std::min(other[mask], best[t][mask]);
    // f[k][mask]: cover mask with at most k routes of the first type
    std::vector<std::vector<double> > f(static_cast<std::size_t>(limit + 1),
                                        std::vector<double>(static_cast<std::size_t>(full + 1), inf));
    for (int k = 0; k <= limit; ++k)
    {
        f[k][0] = 0.0;
        for (int mask = 1; mask <= full; ++mask)
        {
            int const low = mask & -mask;
            double value = inf;
            for (int s = mask; s > 0; s = (s - 1) & mask)
            {
                if (!(s & low))
                    continue;
                if (other[s] < inf && f[k][mask ^ s] < inf)
                    value = std::min(value, other[s] + f[k][mask ^ s]);
                if (k > 0 && best[0][s] < inf && f[k - 1][mask ^ s] < inf)
                    value = std::min(value, best[0][s] + f[k - 1][mask ^ s]);
            }
            f[k][mask] = value;
        }
    }
    return f[limit][full];
}

/// The set-partitioning LP over every feasible route, solved by HiGHS.
double lpBound(Instance const& inst)
{
    std::vector<double> cost, lower, upper, values;
    std::vector<HighsInt> starts, index;
    for (std::size_t t = 0; t < inst.types.size(); ++t)
        for (auto const& route : inst.routes[t])
        {
            starts.push_back(static_cast<HighsInt>(index.size()));
            cost.push_back(inst.routeCost(route) + inst.types[t].fixedCost);
            lower.push_back(0.0);
            upper.push_back(inf);
            std::vector<int> sorted = route;
            std::sort(sorted.begin(), sorted.end());
            for (int c : sorted)
            {
                index.push_back(c - 1);
                values.push_back(1.0);
            }
            index.push_back(static_cast<HighsInt>(inst.n + t));
            values.push_back(1.0);
        }
    // customers exactly once, then vehicles per type at most their number
    std::vector<double> rowLower(static_cast<std::size_t>(inst.n), 1.0);
    std::vector<double> rowUpper(static_cast<std::size_t>(inst.n), 1.0);
    for (auto const& type : inst.types)
    {
        rowLower.push_back(0.0);
        rowUpper.push_back(type.maxVehicles);
    }
    auto const numRows = static_cast<HighsInt>(rowLower.size());
    void* highs = Highs_create();
    Highs_setBoolOptionValue(highs, "output_flag", 0);
    Highs_passLp(highs, static_cast<HighsInt>(cost.size()), numRows, static_cast<HighsInt>(index.size()),
                 kHighsMatrixFormatColwise, kHighsObjSenseMinimize, 0.0, cost.data(), lower.data(), upper.data(),
                 rowLower.data(), rowUpper.data(), starts.data(), index.data(), values.data());
    Highs_run(highs);
    EXPECT_EQ(Highs_getModelStatus(highs), kHighsModelStatusOptimal);
    double const objective = Highs_getObjectiveValue(highs);
    Highs_destroy(highs);
    return objective;
}

/// The instance as a master problem: one graph, one graph model per vehicle type, a visit row per
/// customer (vertex term: the route leaves the customer once).
void build(Harness& h, Instance const& inst)
{
    std::vector<Harness::GraphModelDef> defs;
    for (std::size_t t = 0; t < inst.types.size(); ++t)
    {
        Harness::GraphModelDef def{0, static_cast<unsigned>(inst.n + 1), inst.types[t].domain, inst.types[t].fixedCost,
                                0.0, inst.types[t].maxVehicles, {}};
        for (auto const& route : inst.routes[t])
            def.paths.push_back(inst.edgesOf(route));
        defs.push_back(std::move(def));
    }
    auto const graph = h.addGraph(static_cast<std::size_t>(inst.n + 2), inst.edges, defs);
    for (int c = 1; c <= inst.n; ++c)
    {
        model::LinearGraphExpr expr;
        expr.vertexTerms.emplace_back(1.0, static_cast<model::VertexId>(c));
        h.addRow(1.0, 1.0, {}, {{graph, expr}});
    }
}

/// Checks a stored solution against the instance: integral paths, every customer once, cost.
void checkSolution(Instance const& inst, Solution const& solution)
{
    std::vector<double> visits(static_cast<std::size_t>(inst.n + 2), 0.0);
    double cost = 0.0;
    for (auto const& path : solution.paths)
    {
        EXPECT_NEAR(path.value, std::round(path.value), 1e-6);
        double pathCost = inst.types[static_cast<std::size_t>(path.graphModelId)].fixedCost;
        for (auto e : path.edges)
        {
            auto const& edge = inst.edges[static_cast<std::size_t>(e)];
            visits[edge.tail] += path.value;
            pathCost += edge.cost;
        }
        EXPECT_NEAR(pathCost, path.cost, 1e-6);
        cost += path.value * pathCost;
    }
    for (int c = 1; c <= inst.n; ++c)
        EXPECT_NEAR(visits[c], 1.0, 1e-6) << c;
    EXPECT_NEAR(cost, solution.cost, 1e-6);
}

struct RoutingCase
{
    unsigned seed;
    int customers;
    std::vector<VehicleType> types;
};
}  // namespace

TEST(RoutingTree, ProvesTheIntegerOptimum)
{
    std::vector<RoutingCase> const cases{
        {1, 6, {{0.0, 7, Domain::Integer, 6.0}}},
        {2, 6, {{0.0, 8, Domain::Integer, 6.0}}},
        {3, 7, {{10.0, 7, Domain::Integer, 7.0}}},
        {4, 6, {{0.0, 6, Domain::Integer, 6.0}, {15.0, 10, Domain::Integer, 6.0}}},
        {5, 6, {{0.0, 9, Domain::Binary, 1.0}, {5.0, 6, Domain::Integer, 6.0}}},
        {6, 7, {{0.0, 8, Domain::Integer, 7.0}}},
    };
    int fractionalRoots = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Instance const inst = makeInstance(c.seed, c.customers, c.types);
        double const optimum = integerOptimum(inst);
        double const bound = lpBound(inst);
        ASSERT_LT(optimum, inf);
        if (bound < optimum - 1e-6)
            ++fractionalRoots;

        Harness h;
        build(h, inst);
        h.settings.MIPGap = 0.0;
        h.settings.MIPGapAbs = 0.0;
        h.solve();
        EXPECT_NEAR(h.upper.get(), optimum, 1e-6);
        ASSERT_GT(h.solutions.size(), 0u);
        h.solutions.sort();
        EXPECT_NEAR(h.solutions[0].cost, optimum, 1e-6);
        for (std::size_t i = 0; i < h.solutions.size(); ++i)
        {
            EXPECT_GE(h.solutions[i].cost, optimum - 1e-6);
            checkSolution(inst, h.solutions[i]);
        }
        EXPECT_LE(h.lower.get(), optimum + 1e-6);
        EXPECT_GE(h.lower.get(), bound - 1e-6);
        std::string const log = h.finishLog();
        EXPECT_TRUE(linesStartingWith(log, "critical|").empty());
    }
    EXPECT_GE(fractionalRoots, 2);
}

/// Random instances with one or two vehicle types, seeds first..last-1 drawn from rng, each solved
/// with gap 0 after configure adjusts its settings: the tree's optimum equals the DP's every time.
void expectRandomInstancesMatchTheDp(unsigned first, unsigned last, std::mt19937& rng,
                                     std::function<void(Settings&, unsigned)> const& configure)
{
    for (unsigned seed = first; seed < last; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<VehicleType> types{{0.0, 5 + static_cast<int>(rng() % 5), Domain::Integer, 6.0}};
        if (seed % 2 == 0)
            types.push_back({static_cast<double>(rng() % 20), 4 + static_cast<int>(rng() % 6), Domain::Integer, 6.0});
        Instance const inst = makeInstance(seed, 6, types);
        double const optimum = integerOptimum(inst);
        Harness h;
        build(h, inst);
        h.settings.MIPGap = 0.0;
        h.settings.MIPGapAbs = 0.0;
        configure(h.settings, seed);
        h.solve();
        EXPECT_NEAR(h.upper.get(), optimum, 1e-6);
    }
}

TEST(RoutingTree, ManyRandomInstances)
{
    // Also runs clean under the sanitizers, moving the LP between many nodes.
    std::mt19937 rng(12345);
    expectRandomInstancesMatchTheDp(10, 30, rng, [](Settings& settings, unsigned seed) {
        settings.PrimalHeu_DiveMaxIterations = seed % 3;  // also trees that start without a solution
    });
}

TEST(RoutingTree, RandomInstancesUnderColumnAgeing)
{
    // Column ageing retires columns in phase I (children start infeasible with their branching
    // rows) and during the dive; drawn ageing and batch settings never change the optimum.
    std::mt19937 rng(777);
    std::mt19937 draw(778);
    expectRandomInstancesMatchTheDp(40, 70, rng, [&draw](Settings& settings, unsigned) {
        settings.Master_MinColInactity = static_cast<unsigned>(draw() % 3);
        settings.Master_MinRowInactity = static_cast<unsigned>(draw() % 2);
        settings.Pricer_MaxNumVars = draw() % 2 == 0 ? 1u : settings.Pricer_MaxNumVars;
        settings.PrimalHeu_DiveMaxIterations = static_cast<unsigned>(draw() % 4);
    });
}

TEST(RoutingTree, MipGapStopsWithinTheGap)
{
    Instance const inst = makeInstance(2, 6, {{0.0, 8, Domain::Integer, 6.0}});
    double const optimum = integerOptimum(inst);
    Harness h;
    build(h, inst);
    h.settings.MIPGap = 0.05;
    h.solve();
    ASSERT_GT(h.solutions.size(), 0u);
    EXPECT_GE(h.upper.get(), optimum - 1e-6);
    EXPECT_LE((h.upper.get() - optimum) / h.upper.get(), 0.05 + 1e-6);
}

TEST(RoutingTree, DiveWithColumnAgeingRestoresTheRoot)
{
    // Every non-basic path column is retired at once, so the dive's fixed path columns leave the
    // LP on the way and LP indices shift; the root's rows and bounds must still come back.
    Instance const inst = makeInstance(3, 6, {{0.0, 7, Domain::Integer, 6.0}});
    Harness h;
    build(h, inst);
    h.settings.Master_MinColInactity = 0;
    int const rows = h.lp->getNumRows();
    BranchNode root(*h.logger, h.settings, h.startDeadline().start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                    h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
    root.solve();
    EXPECT_EQ(h.lp->getNumRows(), rows);
    for (int i = 0; i < h.lp->getNumCols(); ++i)
    {
        Column const& column = h.dataMapper->getColumn(h.dataMapper->lpColIndexToColIndex(i));
        EXPECT_EQ(h.lp->getColLower(i), column.lower) << i;
        EXPECT_EQ(h.lp->getColUpper(i), column.upper) << i;
    }
}
