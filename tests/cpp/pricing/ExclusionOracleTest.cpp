// The search for the best walks outside a set of excluded walks, on random small graphs whose walks
// repeat vertices (self-loops, two-cycles), against the brute-force enumeration of every walk: the
// least reduced cost returned is the least among the walks not excluded, no excluded walk comes
// back, and a normal call after it is the call a fresh pricer makes.

#include "BucketFixtures.hpp"
#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
// Cases with more walks than this are drawn again smaller (the oracle lists every walk).
constexpr std::size_t maxWalks = 4000;

/// Excluded walks drawn from the enumerated ones: the k best (those a pricer would return first),
/// then each other walk with some probability, in random order.
std::vector<std::vector<unsigned>> drawExcluded(std::mt19937& rng, OracleProblem const& p,
                                                std::vector<std::vector<unsigned>> walks)
{
    std::stable_sort(walks.begin(), walks.end(), [&p](auto const& a, auto const& b) {
        return reducedCost(p, a) < reducedCost(p, b);
    });
    std::size_t const best = std::min<std::size_t>(walks.size(), rng() % 8);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    double const share = coin(rng) * 0.5;
    std::vector<std::vector<unsigned>> excluded(walks.begin(), walks.begin() + static_cast<std::ptrdiff_t>(best));
    for (std::size_t i = best; i < walks.size(); ++i)
        if (coin(rng) < share)
            excluded.push_back(walks[i]);
    std::shuffle(excluded.begin(), excluded.end(), rng);
    return excluded;
}

/// Checks the paths of an exclusion call: feasible, correctly costed, never excluded, and the least
/// reduced cost among them that of the best walk outside the set. True when that walk is negative
/// and some excluded walk beats it (a normal call would not have returned it).
bool checkExcluding(std::vector<PricingPath> const& paths, OracleProblem const& p,
                    std::vector<std::vector<unsigned>> const& walks, std::vector<std::vector<unsigned>> const& excluded,
                    std::string const& where)
{
    std::set<std::vector<unsigned>> const out(excluded.begin(), excluded.end());
    bool hidden = false;
    std::optional<std::int64_t> best;
    for (auto const& walk : walks)
        if (out.count(walk) == 0)
        {
            std::int64_t const rc = reducedCost(p, walk);
            best = best ? std::min(*best, rc) : rc;
        }
    std::optional<std::int64_t> found;
    for (auto const& path : paths)
    {
        EXPECT_EQ(path.targetIndex, 0u) << where;
        if (!feasible(p, path.edges))
        {
            ADD_FAILURE() << "infeasible walk " << where;
            continue;
        }
        EXPECT_EQ(out.count(path.edges), 0u) << "an excluded walk came back " << where;
        EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << where;
        EXPECT_LT(path.reducedCost, -static_cast<std::int64_t>(path.edges.size())) << where;
        found = found ? std::min(*found, path.reducedCost) : path.reducedCost;
    }
    if (best && *best < -exactMargin)
    {
        for (auto const& walk : excluded)
            hidden = hidden || reducedCost(p, walk) < *best;
        EXPECT_EQ(found, best) << "the best walk outside the set " << where;
    }
    if (!best || *best >= 0)
    {
        EXPECT_FALSE(found.has_value()) << where;
    }
    return hidden;
}

/// Graph, resources and duals of a one-resource or General case: vertex 0 to vertex n-1, every
/// resource growing on every edge (so the walks are finite), self-loops and two-cycles likely.
Instance drawInstance(std::mt19937& rng, std::size_t numResources)
{
    Instance inst;
    auto& p = inst.problem;
    std::size_t const n = 3 + rng() % 3;
    randomEdges(inst, rng, n, 0.35 + (rng() % 35) / 100.0, true);
    p.source = 0;
    p.targets = {static_cast<unsigned>(n - 1)};
    int const horizon = 12 + static_cast<int>(rng() % 12);
    for (std::size_t r = 0; r < numResources; ++r)
    {
        auto const kind = r == 0 ? (rng() % 2 ? OracleResource::Kind::WindowEdge : OracleResource::Kind::WindowVertex)
                                 : static_cast<OracleResource::Kind>(rng() % 3);
        p.resources.push_back(randomResource(rng, kind, n, p.edges.size(), horizon, 1, r == 0 ? 4 : 6, rng() % 4 != 0));
    }
    // Duals large against the edge costs, so that many walks, also long ones, price negative.
    randomDuals(inst, rng, 20.0, 40.0);
    return inst;
}

/// Three exclusion calls on one pricer, each with excluded walks of its own; the number of calls
/// whose best walk outside the set hides behind an excluded one.
template <class Pricer, class Support>
int checkOneCase(Pricer& pricer, Support& support, Instance const& inst, std::mt19937& rng, std::string const& where)
{
    OracleProblem const p = oracleProblem(inst);
    auto const walks = walksTo(p, unboundedLength);
    int hidden = 0;
    for (int call = 0; call < 3; ++call)
    {
        auto const excluded = drawExcluded(rng, p, walks);
        prepareCall(pricer, support, inst);
        EXPECT_TRUE(pricer.solveExcluding(excluded, 0)) << where;
        hidden += checkExcluding(pricer.getPaths(), p, walks, excluded, where + " call " + std::to_string(call)) ? 1 : 0;
    }
    return hidden;
}

/// Whether the problem has at most maxWalks walks to its target (the count stops past it).
bool fewWalks(OracleProblem const& p)
{
    struct TooMany
    {
    };
    std::size_t count = 0;
    try
    {
        forEachWalk(p, unboundedLength, [&count](std::vector<unsigned> const&, std::size_t) {
            if (++count > maxWalks)
                throw TooMany{};
        });
    }
    catch (TooMany const&)
    {
        return false;
    }
    return true;
}

/// Draws cases until one has few enough walks for the oracle.
Instance drawSmallInstance(unsigned seed, std::size_t numResources)
{
    for (unsigned attempt = 0;; ++attempt)
    {
        std::mt19937 rng(seed * 100 + attempt);
        Instance inst = drawInstance(rng, numResources);
        if (fewWalks(oracleProblem(inst)))
            return inst;
    }
}
}  // namespace

class ExclusionOracle : public ::testing::TestWithParam<bool>
{
};

TEST_P(ExclusionOracle, OneResourceBestWalkOutsideTheSet)
{
    bool const multiThreading = GetParam();
    int hidden = 0;
    for (unsigned seed = 0; seed < 400; ++seed)
    {
        Instance const inst = drawSmallInstance(seed, 1);
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        std::mt19937 rng(seed);
        hidden += checkOneCase(pricer, support, inst, rng, "seed " + std::to_string(seed));
    }
    EXPECT_GT(hidden, 60);
}

TEST_P(ExclusionOracle, SeveralResourcesBestWalkOutsideTheSet)
{
    bool const multiThreading = GetParam();
    int hidden = 0;
    for (unsigned seed = 0; seed < 400; ++seed)
    {
        Instance const inst = drawSmallInstance(seed + 1000, 2 + seed % 2);
        GeneralRules rules;
        auto g = buildGeneral(inst, rules);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphGeneral> support(quietLogger(), *g, st);
        PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard}, GeneralUpdate{rules.update},
                             rules.forward, rules.backward, inst.problem.resources.size(), multiThreading);
        std::mt19937 rng(seed);
        hidden += checkOneCase(pricer, support, inst, rng, "seed " + std::to_string(seed));
    }
    EXPECT_GT(hidden, 60);
}

INSTANTIATE_TEST_SUITE_P(MultiThreading, ExclusionOracle, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(ExclusionOracle, NormalCallsAreUnchangedAfterIt)
{
    // The exclusion search borrows the pricer's stores and settings: the normal call after it must
    // find the same paths with the same work as on a pricer that never ran it.
    for (unsigned seed = 0; seed < 100; ++seed)
    {
        Instance const inst = drawSmallInstance(seed + 2000, 1);
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne used = makeOnePricer(support, testPool(), false);
        auto g2 = buildOne(inst);
        auto st2 = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support2(quietLogger(), *g2, st2);
        PricerOne fresh = makeOnePricer(support2, testPool(), false);
        std::mt19937 rng(seed);
        checkOneCase(used, support, inst, rng, "seed " + std::to_string(seed));
        priceOnce(used, support, inst);
        priceOnce(fresh, support2, inst);
        std::string const where = "seed " + std::to_string(seed);
        EXPECT_EQ(used.getPaths(), fresh.getPaths()) << where;
        EXPECT_EQ(used.lastWork(), fresh.lastWork()) << where;
    }
}

// ----------------------------------------------------------------------------------------------------
// The bucket pricer answers the exclusion search by label setting on the same support.

template <class T> class BucketExclusionOracle : public ::testing::Test
{
};

TYPED_TEST_SUITE(BucketExclusionOracle, BothLayouts, LayoutName);

TYPED_TEST(BucketExclusionOracle, BestWalkOutsideTheSet)
{
    using Graph = typename TypeParam::Graph;
    RandomShape shape;
    shape.minVertices = 3;
    shape.maxVertices = 6;
    shape.density = 0.5;
    shape.horizon = 60;
    shape.minConsumption = 4;
    shape.maxConsumption = 12;
    shape.looseWindows = true;
    int hidden = 0;
    for (unsigned seed = 0; seed < 300; ++seed)
    {
        std::mt19937 rng(seed * 3 + TypeParam::index);
        BucketInstance inst = randomInstance(rng, TypeParam::layout, shape);
        for (double& dual : inst.vertexDuals)
            dual *= 1.5;
        inst.targetDual *= 2.0;
        OracleProblem const p = oracleOf(inst);
        if (!fewWalks(p))
            continue;
        auto const walks = walksTo(p, unboundedLength);
        auto g = buildGraph<Graph>(inst);
        auto st = sourceTargetsOf(inst);
        GraphSupport<Graph> support(bucketLogger(), *g, st);
        auto pricer = makePricer(support, bucketPool(seed % 2 ? 4 : 1));
        std::string const where = "seed " + std::to_string(seed);
        for (int call = 0; call < 2; ++call)
        {
            // A normal call between the exclusion calls: each keeps to its own method.
            priceOnce(*pricer, support, inst);
            auto const excluded = drawExcluded(rng, p, walks);
            prepareCall(*pricer, support, inst);
            EXPECT_TRUE(pricer->solveExcluding(excluded, 0)) << where;
            hidden += checkExcluding(pricer->getPaths(), p, walks, excluded, where + " call " + std::to_string(call));
        }
    }
    EXPECT_GT(hidden, 60);
}
