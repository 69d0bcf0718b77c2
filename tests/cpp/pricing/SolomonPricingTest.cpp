// The label-setting pricer on Solomon VRPTW graphs (25 customers, times scaled by 10) against an
// exact time-indexed dynamic programme over (vertex, service start), with reproducible random duals
// that make many routes negative.

#include "PricingFixtures.hpp"
#include "support/TestData.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Source 0 (the depot), customers 1..n-1, sink n (a copy of the depot); time resource on the edges:
/// service of the tail plus the truncated distance, all times ten times the file's.
Instance solomonInstance(std::filesystem::path const& file, unsigned seed)
{
    std::ifstream in(file);
    std::string line;
    std::vector<std::array<double, 6>> nodes;
    while (std::getline(in, line))
    {
        std::istringstream ss(line);
        double a[7];
        if (ss >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5] >> a[6])
            nodes.push_back({a[1], a[2], a[3], a[4], a[5], a[6]});
    }
    unsigned const n = static_cast<unsigned>(nodes.size());
    auto dist = [&](unsigned i, unsigned j) {
        auto const& a = nodes[i % n];
        auto const& b = nodes[j % n];
        return std::floor(10 * std::hypot(a[0] - b[0], a[1] - b[1]));
    };
    Instance inst;
    auto& p = inst.problem;
    p.numVertices = n + 1;
    p.source = 0;
    p.targets = {n};
    OracleResource time;
    time.kind = OracleResource::Kind::WindowEdge;
    for (unsigned v = 0; v <= n; ++v)
    {
        time.lower.push_back(static_cast<int>(nodes[v % n][3] * 10));
        time.upper.push_back(static_cast<int>(nodes[v % n][4] * 10));
    }
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 1; j <= n; ++j)
        {
            if (i == j || (i == 0 && j == n))
                continue;
            int const travel = static_cast<int>(nodes[i][5] * 10 + dist(i, j));
            if (time.lower[i] + travel > time.upper[j])
                continue;
            unsigned const id = static_cast<unsigned>(p.edges.size());
            p.edges.push_back({i, j, id, 0});
            time.edgeConsumption.push_back(travel);
            inst.costs.push_back(dist(i, j) / 10);
        }
    p.resources.push_back(time);
    std::mt19937 rng(seed);
    inst.vertexDuals.assign(n + 1, 0.0);
    for (unsigned i = 1; i < n; ++i)
        inst.vertexDuals[i] = std::round(dist(0, i) / 10 * 2 * std::uniform_real_distribution<double>(0.5, 1.2)(rng) * 1000) / 1000;
    inst.targetDuals = {std::uniform_int_distribution<int>(0, 20)(rng) * 1.0};
    return inst;
}

/// Least reduced cost of a walk from the source to the sink: dynamic programme over service starts
/// (every edge takes positive time, so increasing start times order the states), each step taken
/// by the brute-force walk rules.
std::int64_t timeIndexedBest(OracleProblem const& p)
{
    auto const& r = p.resources[0];
    int const horizon = *std::max_element(r.upper.begin(), r.upper.end());
    constexpr std::int64_t inf = std::numeric_limits<std::int64_t>::max();
    std::vector<std::vector<std::int64_t>> best(p.numVertices, std::vector<std::int64_t>(horizon + 1, inf));
    std::vector<std::vector<unsigned>> out(p.numVertices);
    for (auto const& e : p.edges)
        out[e.tail].push_back(e.id);
    best[p.source][r.lower[p.source]] = 0;
    std::int64_t answer = inf;
    for (int t = 0; t <= horizon; ++t)
        for (unsigned v = 0; v < p.numVertices; ++v)
        {
            std::int64_t const cost = best[v][t];
            if (cost == inf)
                continue;
            if (v == p.targets[0] && !(v == p.source && t == r.lower[p.source]))
                answer = std::min(answer, cost - p.targetDuals[0]);
            for (unsigned id : out[v])
            {
                auto const& e = p.edges[id];
                std::vector<std::int64_t> next{t};  // the walk rules' step over e
                if (!extend(p, next, e))
                    continue;
                best[e.head][next[0]] = std::min(best[e.head][next[0]], cost + e.reducedCost);
            }
        }
    return answer;
}

class SolomonPricing : public ::testing::TestWithParam<std::tuple<std::string, bool>>
{
};
}  // namespace

TEST_P(SolomonPricing, LeastReducedCostMatchesTimeIndexedProgramme)
{
    auto const dir = solomonDataDir() / "25";
    auto const& [name, multiThreading] = GetParam();
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / (name + ".txt")))
        << "missing test data " << dir / (name + ".txt");
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        Instance inst = solomonInstance(dir / (name + ".txt"), seed);
        OracleProblem const p = oracleProblem(inst);
        std::int64_t const expected = timeIndexedBest(p);
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(p);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        pricer.initialize();
        priceOnce(pricer, support, inst);
        ASSERT_LT(expected, -1000) << "duals too weak to test anything";
        std::int64_t found = 0;
        for (auto const& path : pricer.getPaths())
        {
            ASSERT_TRUE(feasible(p, path.edges)) << name;
            EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << name;
            found = std::min(found, path.reducedCost);
        }
        EXPECT_EQ(found, expected) << name << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, SolomonPricing,
                         ::testing::Combine(::testing::Values("R101", "C101", "RC101", "R201", "C201", "RC201"),
                                            ::testing::Bool()),
                         [](auto const& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Parallel" : "_Sequential");
                         });
