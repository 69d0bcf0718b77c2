// Branch-and-price end to end on resource-free graphs priced by Dijkstra: two commodities, each one
// path between its own source and target in a random acyclic graph, share the inner vertices (each
// used at most once). The LP often splits both commodities, so the tree branches on vertex, edge
// and target flows; at-least rows on an acyclic graph give Dijkstra negative edges but no negative
// cycle. The optimum is checked against enumeration of all path pairs, the root bound against the
// path LP solved by HiGHS.

#include "interfaces/highs_c_api.h"
#include "model/IModel.hpp"

#include "support/BruteForce.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace zerbin;

namespace
{
/// Each test solves in its own temporary working directory (the solve writes logs/zerbin.log).
class ResourceFreeTree : public test::InTempDir
{
};

struct Network
{
    // vertices: sources 0..k-1, inner k..k+m-1, targets k+m..2k+m-1
    unsigned k = 0;
    unsigned m = 0;
    std::vector<std::pair<unsigned, unsigned> > arcs;
    std::vector<double> costs;
    [[nodiscard]] unsigned target(unsigned c) const { return k + m + c; }
    [[nodiscard]] bool inner(unsigned v) const { return v >= k && v < k + m; }
};

Network makeNetwork(unsigned seed, unsigned k, unsigned m)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cost(1, 9);
    std::bernoulli_distribution keep(0.5);
    Network n;
    n.k = k;
    n.m = m;
    auto add = [&](unsigned u, unsigned v) {
        n.arcs.emplace_back(u, v);
        n.costs.push_back(cost(rng));
    };
    for (unsigned v = k; v < k + m; ++v)
        for (unsigned c = 0; c < k; ++c)
            if (keep(rng))
                add(c, v);
    for (unsigned v = k; v < k + m; ++v)
        for (unsigned w = v + 1; w < k + m; ++w)
            if (keep(rng))
                add(v, w);
    for (unsigned v = k; v < k + m; ++v)
        for (unsigned c = 0; c < k; ++c)
            if (keep(rng))
                add(v, n.target(c));
    return n;
}

/// Three commodities whose cheap paths overlap pairwise (c1 over X, Y; c2 over Y, Z; c3 over X, Z)
/// and whose dear paths use a private vertex each: the LP takes every cheap path at one half
/// (16.5), while at most one cheap path fits an integer solution (21). Random arcs (seeded) are
/// added on top.
Network makeTriangle(unsigned seed)
{
    Network n;
    n.k = 3;
    n.m = 6;  // inner: X 3, Y 4, Z 5, private 6, 7, 8
    auto add = [&](unsigned u, unsigned v, double c) {
        n.arcs.emplace_back(u, v);
        n.costs.push_back(c);
    };
    unsigned const X = 3, Y = 4, Z = 5;
    add(0, X, 0.5);
    add(X, Y, 0.0);
    add(Y, n.target(0), 0.5);
    add(1, Y, 0.5);
    add(Y, Z, 0.0);
    add(Z, n.target(1), 0.5);
    add(2, X, 0.5);
    add(X, Z, 0.0);
    add(Z, n.target(2), 0.5);
    for (unsigned c = 0; c < 3; ++c)
    {
        add(c, 6 + c, 5.0);
        add(6 + c, n.target(c), 5.0);
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cost(4, 12);
    std::bernoulli_distribution keep(0.25);
    for (unsigned v = n.k; v < n.k + n.m; ++v)
        for (unsigned w = v + 1; w < n.k + n.m; ++w)
            if (keep(rng) && !(v == X && (w == Y || w == Z)) && !(v == Y && w == Z))
                add(v, w, cost(rng));
    return n;
}

/// Every path from source to target (the graph is acyclic), as arc lists, from the brute-force
/// walk enumerator.
std::vector<std::vector<unsigned> > allPaths(Network const& n, unsigned source, unsigned target)
{
    test::OracleProblem p;
    p.numVertices = 2 * n.k + n.m;
    p.source = source;
    p.targets = {target};
    p.targetDuals = {0};
    for (unsigned a = 0; a < n.arcs.size(); ++a)
        p.edges.push_back({n.arcs[a].first, n.arcs[a].second, a, 0});
    return test::walksTo(p, p.numVertices);
}

double pathCost(Network const& n, std::vector<unsigned> const& path)
{
    double c = 0.0;
    for (auto a : path)
        c += n.costs[a];
    return c;
}

std::set<unsigned> innerTails(Network const& n, std::vector<unsigned> const& path)
{
    std::set<unsigned> tails;
    for (auto a : path)
        if (n.inner(n.arcs[a].first))
            tails.insert(n.arcs[a].first);
    return tails;
}

/// The cheapest choice of one path per commodity with no inner vertex left twice.
double bestChoice(Network const& n, std::vector<std::vector<std::vector<unsigned> > > const& paths)
{
    double best = std::numeric_limits<double>::infinity();
    std::set<unsigned> used;
    std::function<void(std::size_t, double)> choose = [&](std::size_t c, double cost) {
        if (cost >= best)
            return;
        if (c == paths.size())
        {
            best = cost;
            return;
        }
        for (auto const& p : paths[c])
        {
            auto const tails = innerTails(n, p);
            bool free = true;
            for (auto v : tails)
                free = free && used.count(v) == 0;
            if (!free)
                continue;
            used.insert(tails.begin(), tails.end());
            choose(c + 1, cost + pathCost(n, p));
            for (auto v : tails)
                used.erase(v);
        }
    };
    choose(0, 0.0);
    return best;
}

/// The path LP: one path per commodity (convexity rows), each inner vertex left at most once.
double pathLp(Network const& n, std::vector<std::vector<std::vector<unsigned> > > const& paths)
{
    std::vector<double> cost, lower, upper, values;
    std::vector<HighsInt> starts, index;
    for (unsigned c = 0; c < paths.size(); ++c)
        for (auto const& path : paths[c])
        {
            starts.push_back(static_cast<HighsInt>(index.size()));
            cost.push_back(pathCost(n, path));
            lower.push_back(0.0);
            upper.push_back(1.0);
            index.push_back(static_cast<HighsInt>(c));
            values.push_back(1.0);
            for (auto v : innerTails(n, path))
            {
                index.push_back(static_cast<HighsInt>(n.k + (v - n.k)));
                values.push_back(1.0);
            }
        }
    auto const numRows = static_cast<HighsInt>(n.k + n.m);
    std::vector<double> rowLower(numRows, -std::numeric_limits<double>::infinity());
    std::vector<double> rowUpper(numRows, 1.0);
    for (unsigned c = 0; c < n.k; ++c)
        rowLower[c] = 1.0;
    void* highs = Highs_create();
    Highs_setBoolOptionValue(highs, "output_flag", 0);
    Highs_passLp(highs, static_cast<HighsInt>(cost.size()), numRows, static_cast<HighsInt>(index.size()),
                 kHighsMatrixFormatColwise, kHighsObjSenseMinimize, 0.0, cost.data(), lower.data(), upper.data(),
                 rowLower.data(), rowUpper.data(), starts.data(), index.data(), values.data());
    Highs_run(highs);
    double const objective = Highs_getModelStatus(highs) == kHighsModelStatusOptimal
                                 ? Highs_getObjectiveValue(highs)
                                 : std::numeric_limits<double>::infinity();
    Highs_destroy(highs);
    return objective;
}
}  // namespace

TEST_F(ResourceFreeTree, CommoditiesSharingVerticesReachTheOptimum)
{
    int solved = 0;
    int fractional = 0;
    for (unsigned seed = 1; seed <= 200 && solved < 15; ++seed)
    {
        Network const n = seed % 2 == 0 ? makeTriangle(seed) : makeNetwork(seed, 3, 7);
        std::vector<std::vector<std::vector<unsigned> > > paths;
        for (unsigned c = 0; c < n.k; ++c)
            paths.push_back(allPaths(n, c, n.target(c)));
        double const optimum = bestChoice(n, paths);
        if (!(optimum < std::numeric_limits<double>::infinity()))
            continue;
        double const bound = pathLp(n, paths);
        // Keep mostly instances whose root LP is fractional.
        if (!(bound < optimum - 1e-6) && seed % 4 != 0)
            continue;
        SCOPED_TRACE("seed " + std::to_string(seed));
        ++solved;
        if (bound < optimum - 1e-6)
            ++fractional;

        IModel model;
        std::vector<IEdge> edges;
        for (unsigned a = 0; a < n.arcs.size(); ++a)
            edges.push_back(IEdge{EdgeId{a}, VertexId{n.arcs[a].first}, VertexId{n.arcs[a].second}, GraphId{0}});
        auto costs = n.costs;
        auto& g = model.addGraph(std::move(costs), std::move(edges), {});
        for (unsigned c = 0; c < n.k; ++c)
            model.addSubproblem(g, VertexId{c}, VertexId{n.target(c)}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
        for (unsigned v = n.k; v < n.k + n.m; ++v)
        {
            LinearGraphExpr expr;
            expr.vertexTerms.push_back({1.0, g.vertices[v]});
            std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
            graphExprs.emplace(g.id, std::move(expr));
            model.addConstraint({}, {}, std::move(graphExprs), IConstraint::Sense::LessEqual, 1.0, false);
        }
        model.setParam("MIPGap", 0.0);
        model.setParam("MIPGapAbs", 0.0);
        model.setParam("NumThreads", 2u);
        ASSERT_TRUE(model.solve());
        ASSERT_GT(model.getNumSolutions(), 0u);
        ISolution const& best = *model.getSolution(0);
        EXPECT_NEAR(best.cost, optimum, 1e-6);
        std::vector<double> leaves(2 * n.k + n.m, 0.0);
        for (auto const& path : best.paths)
        {
            EXPECT_NEAR(path.x, 1.0, 1e-6);
            for (auto const* e : path.edges)
                leaves[toUnderlying(e->source)] += path.x;
        }
        for (unsigned v = n.k; v < n.k + n.m; ++v)
            EXPECT_LE(leaves[v], 1.0 + 1e-6);
    }
    EXPECT_GE(solved, 8);
    EXPECT_GE(fractional, 3);
}
