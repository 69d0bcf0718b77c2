// The label-setting pricer returns the same paths in the same order, and counts the same work,
// whether its halves and its join run on one thread, on one worker or on several, on an idle or a
// busy machine: the join's paths are merged in vertex order, never in the order tasks finish.

#include "PricingFixtures.hpp"
#include "BusyLoad.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
// The outcome of one pricing call: each path's reduced cost and edges in the order the pricer
// returned them, plus its work count; the defaulted equality makes order and work count as much as
// the paths.
struct Answer
{
    std::vector<std::pair<std::int64_t, std::vector<unsigned>>> paths;
    std::uint64_t work = 0;
    bool operator==(Answer const&) const = default;
};

// One thread layout to price under; busyThreads is handed to BusyLoad to keep that many extra
// threads occupied while pricing runs.
struct Mode
{
    char const* name;
    bool multiThreading;
    unsigned workers;
    unsigned busyThreads;
};

// The first entry is the reference layout every other layout is compared against.
std::vector<Mode> const modes{
    {"one thread", false, 4, 0},
    {"two halves on one worker", true, 1, 0},
    {"two halves on four workers", true, 4, 0},
    {"two halves on four workers, busy machine", true, 4, 6},
};

// Layouts with at most one worker share a single-thread pool, so both halves and the join queue on
// one worker; any larger count gets the four-worker test pool.
concurrency::ThreadPool& poolOf(unsigned workers)
{
    static concurrency::ThreadPool one(1);
    return workers <= 1 ? one : testPool();
}

// Source 0 and the last vertex as the single target, edges at density 0.3 without self-loops, and
// one window resource of random kind with consumptions 3 to 20, sharing one global window half the
// time.
Instance randomInstance(std::mt19937& rng, std::size_t n, int horizon)
{
    Instance inst;
    auto& p = inst.problem;
    randomEdges(inst, rng, n, 0.3, false);
    p.source = 0;
    p.targets = {static_cast<unsigned>(n - 1)};
    auto const kind = rng() % 2 ? OracleResource::Kind::WindowEdge : OracleResource::Kind::WindowVertex;
    p.resources.push_back(randomResource(rng, kind, n, p.edges.size(), horizon, 3, 20, rng() % 2 == 0));
    randomDuals(inst, rng, 14.0, 25.0);
    return inst;
}

/// Prices the instance a few times with differently scaled duals; every path is checked against
/// the oracle's feasibility and cost.
std::vector<Answer> answers(Instance inst, Mode const& mode)
{
    auto g = buildOne(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupport<GraphOne> support(quietLogger(), *g, st);
    PricerOne pricer = makeOnePricer(support, poolOf(mode.workers), mode.multiThreading);
    pricer.initialize();
    // Held until the function returns, so the load runs through all six calls.
    BusyLoad const load(mode.busyThreads);
    std::vector<Answer> out;
    std::vector<double> const base = inst.vertexDuals;
    for (int call = 0; call < 6; ++call)
    {
        // The factor is 0.7 plus 0.06 times (call * 5 + v) mod 9, between 0.7 and 1.18; for call 1
        // at vertex 2, (5 + 2) mod 9 = 7 gives 1.12. Scaling from the saved base keeps factors
        // from compounding across calls.
        for (std::size_t v = 0; v < base.size(); ++v)
            inst.vertexDuals[v] = base[v] * (0.7 + 0.06 * ((call * 5 + static_cast<int>(v)) % 9));
        priceOnce(pricer, support, inst);
        // Rebuilt per call because its edge reduced costs depend on the duals just set.
        OracleProblem const p = oracleProblem(inst);
        Answer a;
        std::int64_t previous = std::numeric_limits<std::int64_t>::max();
        for (auto const& path : pricer.getPaths())
        {
            EXPECT_TRUE(feasible(p, path.edges)) << mode.name;
            EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << mode.name;
            // Paths must come back in strictly decreasing reduced cost.
            EXPECT_LT(path.reducedCost, previous) << "not ever cheaper: " << mode.name;
            previous = path.reducedCost;
            a.paths.emplace_back(path.reducedCost, path.edges);
        }
        a.work = pricer.lastWork();
        out.push_back(std::move(a));
    }
    return out;
}

TEST(LabelSettingDeterminism, SamePathsInTheSameOrderOnAnyThreads)
{
    std::mt19937 rng(2024);
    std::size_t paths = 0;
    for (int k = 0; k < 8; ++k)
    {
        // Sizes cycle through 25, 30, 35 and 40 vertices, with windows inside 0 to 200.
        Instance const inst = randomInstance(rng, 25 + 5 * static_cast<std::size_t>(k % 4), 200);
        auto const reference = answers(inst, modes.front());
        for (auto const& a : reference)
            paths += a.paths.size();
        for (std::size_t m = 1; m < modes.size(); ++m)
        {
            auto const other = answers(inst, modes[m]);
            ASSERT_EQ(other.size(), reference.size());
            for (std::size_t call = 0; call < other.size(); ++call)
                EXPECT_TRUE(other[call] == reference[call])
                    << "instance " << k << " call " << call << ": " << modes[m].name << " differs from one thread";
        }
    }
    // Makes sure the comparisons were not between mostly empty answers.
    EXPECT_GT(paths, 50u);
}

TEST(LabelSettingDeterminism, TheBestPathIsTheOraclesOnEveryThreadLayout)
{
    for (unsigned seed = 0; seed < 60; ++seed)
    {
        std::mt19937 rng(seed + 500);
        // Every walk consumes at least 3 per edge of a window of 40: the oracle sees them all.
        Instance const inst = randomInstance(rng, 5 + seed % 3, 40);
        OracleProblem const p = oracleProblem(inst);
        // The hop bound of 40 / 3 + 2 = 15 exceeds the 13 edges a walk consuming at least 3 per
        // edge can fit into a window of 40.
        auto const oracle = enumerate(p, 40 / 3 + 2);
        for (Mode const& mode : modes)
        {
            auto g = buildOne(inst);
            auto st = sourceTargetsOf(inst.problem);
            GraphSupport<GraphOne> support(quietLogger(), *g, st);
            PricerOne pricer = makeOnePricer(support, poolOf(mode.workers), mode.multiThreading);
            pricer.initialize();
            priceOnce(pricer, support, inst);
            std::optional<std::int64_t> best;
            for (auto const& path : pricer.getPaths())
                if (!best || path.reducedCost < *best)
                    best = path.reducedCost;
            auto const& expected = oracle[0];
            // Bests between -exactMargin and 0 are not checked: there the acceptance tolerance
            // decides whether a path is returned.
            if (expected.best && *expected.best < -exactMargin)
            {
                EXPECT_EQ(best, expected.best) << "seed " << seed << " " << mode.name;
            }
            else if (!expected.best || *expected.best >= 0)
            {
                EXPECT_FALSE(best.has_value()) << "seed " << seed << " " << mode.name;
            }
        }
    }
}
}  // namespace
