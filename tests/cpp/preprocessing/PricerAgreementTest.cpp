// The label-setting pricer finds the same least-cost path on a preprocessed graph as on the
// user's graph: the tightened windows are written where it reads them, and chain edges and
// renumbered ids price like the edges they replace.

#include "PreprocessingFixture.hpp"
#include "pricing/Label.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/Rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace zerbin::test
{
namespace pricing_agreement
{
using Dominance = std::array<DominanceType, 1>;
using HardRules = std::tuple<HardWindowRuleVE const&>;
using UpdateRules = std::tuple<UpdateWindowRuleVE const&>;
using Pricer = RcsppBasicPush<GraphOne, Label1, Dominance, HardRules, std::tuple<>, UpdateRules>;

// Resource 0's window is read from vertex values 0 (lower) and 1 (upper), and its consumption from
// index 0; the tightened windows must land in these slots for the pricer to see them.
HardWindowRuleVE const hardRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
UpdateWindowRuleVE const updateRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
Dominance const forwardDominance{DominanceType::LessEqual};
Dominance const backwardDominance{DominanceType::GreaterEqual};

// One candidate answer: the path's original cost, and the same path as a walk of the user's edge
// ids, so that answers from the two graphs can be compared edge for edge.
struct Best
{
    double cost;
    Walk walk;
};

/// Least original cost over the paths the pricer returns, with the path mapped to outer edges.
std::optional<Best> price(GraphModelParts<GraphOne>& parts, bool multithreading)
{
    Pricer pricer(testLogger(), testPool(), *parts.support, HardRules{hardRule}, UpdateRules{updateRule},
                  forwardDominance, backwardDominance, 1, multithreading);
    // Both graphs are priced under the same duals: no vertex duals, and a target dual of 1000,
    // which is large next to the edge costs of at most 9 that randomPricingGraph draws.
    parts.support->setTargetDuals({1000.0});
    parts.support->setDuals({}, {}, false);
    pricer.getPaths().clear();
    pricer.clearGraphSupport();
    pricer.solve();
    std::optional<Best> best;
    for (auto const& path : pricer.getPaths())
    {
        double const cost = pricer.calculateOriginalCost(path.edges);
        if (best && cost >= best->cost)
            continue;
        Walk walk;
        // An inner edge maps to one outer edge or, for a chain edge, to its whole run in order.
        // Joining these runs gives the walk in user edge ids that isFeasibleWalk checks.
        for (auto const e : path.edges)
            for (auto const outer : parts.mapper->edgeInnerToOuterId(model::EdgeId{e}))
                walk.push_back(static_cast<std::uint32_t>(outer));
        best = Best{cost, walk};
    }
    return best;
}

UserGraph randomPricingGraph(std::mt19937& rng, Layout layout)
{
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    UserGraph user;
    user.numVertices = static_cast<std::uint32_t>(uniform(3, 8));
    std::array<int, 2> const global = {uniform(0, 3), uniform(10, 25)};
    for (std::uint32_t v = 0; v < user.numVertices; ++v)
    {
        int const lower = uniform(0, 12);
        // With a global-window layout, every vertex shares one window: lower bound 0 to 3, upper
        // bound 10 to 25. Otherwise each vertex draws its own; for example, lower 5 and width 3
        // give [5, 8].
        user.window0.push_back(hasGlobalWindow0(layout) ? global : std::array<int, 2>{lower, lower + uniform(0, 12)});
        user.window1.push_back({0, 0});
        user.demand.push_back({uniform(1, 4), 0});
    }
    double const density = std::uniform_real_distribution<double>(0.2, 0.5)(rng);
    for (std::uint32_t u = 0; u < user.numVertices; ++u)
        for (std::uint32_t v = 0; v < user.numVertices; ++v)
            if (u != v && std::uniform_real_distribution<double>(0, 1)(rng) < density)
                user.edges.push_back({u, v, uniform(0, 900) / 100.0, {uniform(1, 5), 0}});
    user.source = 0;
    user.target = user.numVertices - 1;
    return user;
}

void agree(Layout layout, unsigned seed)
{
    std::mt19937 rng(seed);
    int found = 0;
    int reduced = 0;
    for (int i = 0; i < 150; ++i)
    {
        UserGraph const user = randomPricingGraph(rng, layout);
        bool const multithreading = i % 2 == 0;
        GraphModelParts<GraphOne> original(buildGraph<GraphOne>(user, layout), user.source, user.target,
                                           multithreading);
        GraphModelParts<GraphOne> preprocessed(buildGraph<GraphOne>(user, layout), user.source, user.target,
                                               multithreading);
        preprocessed.preprocessor->preprocess();
        auto const before = price(original, multithreading);
        // A disconnected result means preprocessing found no route from source to target. The
        // original pricer must then find none either, and the reduced graph is not priced.
        if (!preprocessed.mapper->isConnected())
        {
            EXPECT_FALSE(before.has_value()) << layoutName(layout) << " graph " << i;
            continue;
        }
        reduced += preprocessed.mapper->isModified() ? 1 : 0;
        auto const after = price(preprocessed, multithreading);
        ASSERT_EQ(before.has_value(), after.has_value()) << layoutName(layout) << " graph " << i;
        if (!before)
            continue;
        ++found;
        EXPECT_NEAR(before->cost, after->cost, 1e-9) << layoutName(layout) << " graph " << i;
        // The walk from the reduced graph, mapped back to user edges, is checked on the original
        // graph under the layout's rules. This catches renumbering or contraction handing back a
        // walk that only the reduced graph allows.
        EXPECT_TRUE(isFeasibleWalk(*original.graph, rulesOf(layout), user.source, user.target, after->walk))
            << layoutName(layout) << " graph " << i;
    }
    // These thresholds require enough of the 150 graphs to yield a path, and enough to be changed
    // by preprocessing, for the agreement to mean something.
    EXPECT_GT(found, 20);
    EXPECT_GT(reduced, 20);
}
}  // namespace pricing_agreement

using pricing_agreement::agree;
using pricing_agreement::price;

TEST(PricerAgreement, SameLeastCostBeforeAndAfterPreprocessing)
{
    agree(Layout::PGE, 11);
    agree(Layout::NGV, 12);
    agree(Layout::NVV, 13);
    agree(Layout::NVE, 14);
}
}  // namespace zerbin::test

namespace zerbin::test
{
TEST(PricerAgreement, VertexWindowFixturePricesTen)
{
    // s = 0 [0, 5], a = 1 [4, 8], b = 2 [1, 4], c = 3 [0, 2], t = 4 [1, 4]; a contracted chain
    // s -> a -> b would open the route s -> a -> b -> c -> t of cost 0.
    for (bool const multithreading : {false, true})
    {
        GraphModelParts<GraphOne> parts(
            makeGraph({{0, 5}, {4, 8}, {1, 4}, {0, 2}, {1, 4}},
                      {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 1, 0}, {3, 4, 0, 0}, {0, 2, 0, 10}, {2, 4, 0, 10}}),
            0, 4, multithreading);
        parts.preprocessor->preprocess();
        ASSERT_TRUE(parts.mapper->isConnected());
        auto const best = price(parts, multithreading);
        ASSERT_TRUE(best.has_value());
        // Waiting at a until 4 puts b at 4, so b -> c, which consumes 1, reaches c at 5, past its
        // bound 2. The cheapest feasible route is then s -> a -> b -> t, arriving at 4 and costing
        // the 10 of edge 2 -> 4; s -> b -> t costs 20.
        EXPECT_DOUBLE_EQ(best->cost, 10.0);
    }
}
}  // namespace zerbin::test
