// Hand-built cases: the acceptance tolerance, splicing at the split value, merged multi-target
// Dijkstra, refused zero-growth cycles, path costs and calls from inside the worker pool.

#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <latch>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// A one-resource labelling set-up over an explicit graph.
struct OneSetup
{
    std::unique_ptr<GraphOne> graph;
    model::GraphSourceTargets st;
    std::unique_ptr<GraphSupport<GraphOne>> support;
    std::unique_ptr<PricerOne> pricer;

    OneSetup(std::vector<std::array<int, 2>> windows, std::vector<std::tuple<unsigned, unsigned, int, double>> edges,
             unsigned source, unsigned sink, bool multiThreading, concurrency::ThreadPool& pool = testPool())
    {
        std::vector<GraphOne::vertex_descriptor_type> vs;
        for (unsigned i = 0; i < windows.size(); ++i)
            vs.push_back({i, windows[i]});
        std::vector<GraphOne::edge_descriptor_type> es;
        for (unsigned id = 0; id < edges.size(); ++id)
        {
            auto [u, v, c, cost] = edges[id];
            es.push_back({u, v, EdgeOne{id, {c}, 0, cost}});
        }
        graph = std::make_unique<GraphOne>(es, vs, model::GraphId{0}, false);
        st.source = static_cast<model::VertexId>(source);
        st.targets = {static_cast<model::VertexId>(sink)};
        support = std::make_unique<GraphSupport<GraphOne>>(quietLogger(), *graph, st);
        pricer = std::make_unique<PricerOne>(quietLogger(), pool, *support, OneHard{oneCapacityRule},
                                             OneUpdate{oneUpdateCapacity}, oneForward, oneBackward, 1, multiThreading);
    }

    void price(double targetDual, std::unordered_map<model::VertexId, double> const& vertexDuals = {})
    {
        pricer->getPaths().clear();
        support->setTargetDuals({targetDual});
        support->setDuals(vertexDuals, {}, false);
        pricer->clearGraphSupport();
        pricer->solve();
    }
};

class BothModes : public ::testing::TestWithParam<bool>
{
};
}  // namespace

TEST_P(BothModes, AcceptanceToleranceIsOneUnitAtAnyLength)
{
    // Two edges of cost 1 each: reduced cost 2000000 - dual.
    OneSetup s({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {1, 2, 5, 1.0}}, 0, 2, GetParam());
    s.price(2.0000008);  // reduced cost -0.8 units (the scaled sum says -1): rejected
    EXPECT_TRUE(s.pricer->getPaths().empty());
    EXPECT_EQ(s.support->bestCost.load(), 2000001);  // a rejected candidate lowers nothing
    s.price(2.000002);  // -2 on two edges: accepted, as one unit below zero is at any length
    ASSERT_EQ(s.pricer->getPaths().size(), 1u);
    EXPECT_EQ(s.pricer->getPaths()[0].reducedCost, -2);
    EXPECT_EQ(s.pricer->getPaths()[0].edges, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(s.pricer->getPaths()[0].targetIndex, 0u);
    EXPECT_EQ(s.support->bestCost.load(), 2000000);
    EXPECT_EQ(s.pricer->calculateReducedCost({}, 5), -2000002);
}

TEST_P(BothModes, DualsBeyondTheEdgeRangeStillPrice)
{
    // 0->1->2 (costs 1, 1) and 0->2 (cost 3). A target dual of 3e10 (a large term on the subproblem's
    // total) makes every path negative; the cheaper one is the best, at its exact scaled reduced cost.
    OneSetup s({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {1, 2, 5, 1.0}, {0, 2, 5, 3.0}}, 0, 2, GetParam());
    s.price(3e10);
    ASSERT_FALSE(s.pricer->getPaths().empty());
    auto best = s.pricer->getPaths()[0];
    for (auto const& p : s.pricer->getPaths())
        if (p.reducedCost < best.reducedCost)
            best = p;
    EXPECT_EQ(best.edges, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(best.reducedCost, 2000000 - 30000000000000000LL);
    // A dual of 5e10 on vertex 1 (past the edges' range at 1e6): the call prices at 2^17, where the
    // path through vertex 1 costs 1 + (1 - 5e10) - 1.
    s.price(1.0, {{model::VertexId{1}, 5e10}});
    ASSERT_EQ(s.graph->pricingFactor, 131072.0);
    ASSERT_FALSE(s.pricer->getPaths().empty());
    best = s.pricer->getPaths()[0];
    for (auto const& p : s.pricer->getPaths())
        if (p.reducedCost < best.reducedCost)
            best = p;
    EXPECT_EQ(best.edges, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(best.reducedCost, -49999999999LL * 131072);
    // Back to ordinary duals: the usual scale (the cheaper path at 2 - 3.000002).
    s.price(3.000002);
    EXPECT_EQ(s.graph->pricingFactor, 1e6);
    ASSERT_FALSE(s.pricer->getPaths().empty());
    best = s.pricer->getPaths()[0];
    for (auto const& p : s.pricer->getPaths())
        if (p.reducedCost < best.reducedCost)
            best = p;
    EXPECT_EQ(best.reducedCost, -1000002);
}

TEST_P(BothModes, SplicesAtTheSplitValue)
{
    // Chain 0->1->2->3->4 whose resource reaches 25, 50, 75, 100: the split (50) falls exactly on a
    // vertex. Shifting the windows moves the split onto every edge in turn.
    for (int shift = -3; shift <= 3; ++shift)
    {
        std::vector<std::array<int, 2>> windows(5, {0, 100 + 2 * shift});
        OneSetup s(windows, {{0, 1, 25, 1.0}, {1, 2, 25, 1.0}, {2, 3, 25, 1.0}, {3, 4, 25 + 2 * shift, 1.0}}, 0, 4,
                   GetParam());
        s.price(10.0);
        ASSERT_EQ(s.pricer->getPaths().size(), 1u) << shift;
        EXPECT_EQ(s.pricer->getPaths()[0].reducedCost, -6000000);
        EXPECT_EQ(s.pricer->split, 50 + shift);
    }
}

TEST_P(BothModes, SourceEqualToSinkFindsCycles)
{
    OneSetup s({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 30, 1.0}, {1, 0, 30, 1.0}, {1, 2, 10, 0.5}, {2, 0, 10, 0.5}},
               0, 0, GetParam());
    s.price(5.0);
    ASSERT_FALSE(s.pricer->getPaths().empty());
    std::int64_t best = 0;
    for (auto const& p : s.pricer->getPaths())
        best = std::min(best, p.reducedCost);
    EXPECT_EQ(best, -3000000);  // 0->1->2->0 costs 2, against 0->1->0 at 2 (both -3 after the dual)
}

TEST_P(BothModes, EmptySourceWindowOrRemovedSinkYieldNothing)
{
    OneSetup s({{50, 10}, {0, 100}}, {{0, 1, 5, 1.0}}, 0, 1, GetParam());
    s.price(10.0);
    EXPECT_TRUE(s.pricer->getPaths().empty());
    OneSetup r({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {1, 2, 5, 1.0}}, 0, 2, GetParam());
    r.graph->update_is_existing_vertices({true, true, false});
    r.price(10.0);
    EXPECT_TRUE(r.pricer->getPaths().empty());
}

TEST_P(BothModes, WindowsAtTheIntEndsAndClosedEndsMatchBruteForce)
{
    // s=0 -> v=1 -> t=2 plus t -> v and v -> s: the best walk s-v-t-v-t (or back through s) is no
    // path of the graph model; windows of v reach the ends of the int range.
    struct Window
    {
        int lower;
        int upper;
    };
    std::vector<std::tuple<unsigned, unsigned, int, double>> const edges{
        {0, 1, 1, 1.0}, {1, 2, 1, 1.0}, {2, 1, 1, -4.0}, {1, 0, 1, -4.0}};
    for (Window const w : {Window{INT_MIN, INT_MAX}, Window{INT_MIN, 100}, Window{0, INT_MAX}, Window{0, 100}})
    {
        OneSetup s({{0, 100}, {w.lower, w.upper}, {0, 100}}, edges, 0, 2, GetParam());
        s.price(3.0);
        OracleProblem p;
        p.numVertices = 3;
        p.source = 0;
        p.targets = {2};
        p.targetDuals = {3000000};
        p.closedEnds = true;
        for (unsigned id = 0; id < edges.size(); ++id)
            p.edges.push_back({std::get<0>(edges[id]), std::get<1>(edges[id]), id,
                               std::llround(std::get<3>(edges[id]) * 1e6)});
        OracleResource r;
        r.lower = {0, w.lower, 0};
        r.upper = {100, w.upper, 100};
        r.edgeConsumption = {1, 1, 1, 1};
        p.resources = {r};
        auto const want = enumerate(p, 12).front().best;
        ASSERT_EQ(want, std::optional<std::int64_t>(-1000000));
        std::optional<std::int64_t> best;
        for (auto const& path : s.pricer->getPaths())
        {
            EXPECT_TRUE(feasible(p, path.edges));
            best = best ? std::min(*best, path.reducedCost) : path.reducedCost;
        }
        EXPECT_EQ(best, want) << w.lower << ", " << w.upper;
    }
}

INSTANTIATE_TEST_SUITE_P(MultiThreading, BothModes, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(RcsppBasicPush, ZeroGrowthCyclesAreRefusedOnlyWhenNegative)
{
    // 1->2->1 consumes nothing. While it costs something the search ends; once duals make it
    // negative, walks could repeat it forever at no resource cost: the call is refused.
    for (bool multiThreading : {false, true})
    {
        OneSetup zero({{0, 100}, {0, 100}, {0, 100}, {0, 100}},
                      {{0, 1, 5, 1.0}, {1, 2, 0, 1.0}, {2, 1, 0, 1.0}, {2, 3, 5, 1.0}}, 0, 3, multiThreading);
        EXPECT_NO_THROW(zero.pricer->initialize());
        zero.price(10.0, {{model::VertexId{1}, 0.5}});
        ASSERT_EQ(zero.pricer->getPaths().size(), 1u);
        EXPECT_EQ(zero.pricer->getPaths()[0].reducedCost, -7500000);  // 1 + (1 - 0.5) + 1 - 10
        EXPECT_THROW(zero.price(10.0, {{model::VertexId{1}, 0.5}, {model::VertexId{2}, 2.0}}), std::domain_error);
        // A self-loop without consumption, likewise (at an inner vertex: the target's loop leaves the
        // target, which no path does).
        OneSetup loop({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {1, 1, 0, 1.0}, {1, 2, 5, 1.0}}, 0, 2,
                      multiThreading);
        EXPECT_NO_THROW(loop.price(3.0));
        EXPECT_THROW(loop.price(3.0, {{model::VertexId{1}, 2.0}}), std::domain_error);
        // A zero-consumption cycle that neither search can reach does not matter.
        OneSetup away({{0, 100}, {0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {2, 3, 0, 1.0}, {3, 2, 0, 1.0}}, 0, 1,
                      multiThreading);
        EXPECT_NO_THROW(away.price(3.0, {{model::VertexId{2}, 5.0}, {model::VertexId{3}, 5.0}}));
        EXPECT_EQ(away.pricer->getPaths().size(), 1u);
    }
    // Zero consumption on a cycle that grows elsewhere is fine, however negative.
    OneSetup fine({{0, 100}, {0, 100}, {0, 100}, {0, 100}},
                  {{0, 1, 0, 1.0}, {1, 2, 0, 1.0}, {2, 1, 4, 1.0}, {2, 3, 0, 1.0}}, 0, 3, false);
    fine.price(10.0, {{model::VertexId{2}, 3.0}});
    std::int64_t best = 0;
    for (auto const& p : fine.pricer->getPaths())
        best = std::min(best, p.reducedCost);
    // 0->1->2 costs 2, then 25 laps of -1 each (resource 4 per lap, window 100), 2->3 costs -2, dual 10.
    EXPECT_EQ(best, (2 - 25 - 2 - 10) * 1000000);
    // Shrinking consumptions: a cycle along which resource 0 does not grow in total is refused.
    OneSetup shrinking({{0, 100}, {0, 100}, {0, 100}, {0, 100}},
                       {{0, 1, 5, 1.0}, {1, 2, 3, 1.0}, {2, 1, -3, 1.0}, {2, 3, 1, 1.0}}, 0, 3, false);
    EXPECT_THROW(shrinking.pricer->initialize(), std::domain_error);
    OneSetup growing({{0, 100}, {0, 100}, {0, 100}, {0, 100}},
                     {{0, 1, 5, 1.0}, {1, 2, 3, 1.0}, {2, 1, -2, 1.0}, {2, 3, 1, 1.0}}, 0, 3, false);
    EXPECT_NO_THROW(growing.pricer->initialize());
}

TEST(RcsppBasicPush, RefusesMoreThanOneTargetAndBadRuleIndices)
{
    OneSetup s({{0, 100}, {0, 100}}, {{0, 1, 5, 1.0}}, 0, 1, false);
    s.st.targets.push_back(model::VertexId{0});
    EXPECT_THROW(s.pricer->initialize(), std::logic_error);

    Instance inst;
    inst.problem.numVertices = 2;
    inst.problem.edges = {{0, 1, 0, 0}};
    inst.costs = {1.0};
    inst.problem.resources.push_back({OracleResource::Kind::WindowEdge, {0, 0}, {10, 10}, {1}, {1, 1}, 0});
    inst.problem.source = 0;
    inst.problem.targets = {1};
    GeneralRules rules;
    auto g = buildGeneral(inst, rules);
    rules.hard.rules.emplace_back(HardWindowRuleVV{
        .resource = 1, .consumptionIndex = 7, .lowerIndex = 8, .upperIndex = 9, .name = "beyond the vertex values"});
    auto st = sourceTargetsOf(inst.problem);
    GraphSupport<GraphGeneral> support(quietLogger(), *g, st);
    PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard}, GeneralUpdate{rules.update},
                         rules.forward, rules.backward, 2, false);
    EXPECT_THROW(pricer.initialize(), std::logic_error);
}

TEST(RcsppBasicPush, PathCostsAreTheSumsOfTheEdgeCostsAsGiven)
{
    // Costs below pricing's resolution of 1e-6 count as given, not rounded to it.
    OneSetup s({{0, 100}, {0, 100}, {0, 100}, {0, 100}}, {{0, 1, 1, 4e-7}, {1, 2, 1, 4e-7}, {2, 3, 1, -2.5e-6}}, 0, 3,
               false);
    EXPECT_DOUBLE_EQ(s.pricer->calculateOriginalCost({0, 1}), 4e-7 + 4e-7);
    EXPECT_DOUBLE_EQ(s.pricer->calculateOriginalCost({2}), -2.5e-6);
    EXPECT_DOUBLE_EQ(s.pricer->calculateOriginalCost({0, 1, 2}), 4e-7 + 4e-7 - 2.5e-6);
    EXPECT_DOUBLE_EQ(s.pricer->calculateOriginalCost({}), 0.0);
    EXPECT_THROW((void)s.pricer->calculateOriginalCost({7}), std::out_of_range);
    EXPECT_TRUE(s.pricer->haveResources());
}

TEST(RcsppBasicPush, AClosedPartRepeatsFreelyOnlyWhereNoBoundedResourceChanges)
{
    // 0 -> 1, the cycle 1 -> 2 -> 1 of the given consumptions, 1 -> 3; capacity 100 at every vertex.
    struct Case
    {
        char const* name;
        int there;
        int back;
        std::vector<unsigned> walk;
        std::size_t begin;
        std::size_t end;
        bool repeats;
    };
    std::vector<Case> const cases = {
        {"cycle that consumes nothing", 0, 0, {0, 1, 2, 3}, 1, 3, true},
        {"the second of two rounds", 0, 0, {0, 1, 2, 1, 2, 3}, 3, 5, true},
        {"cycle that consumes one way", 1, 0, {0, 1, 2, 3}, 1, 3, false},
        {"cycle that consumes the other way", 0, 2, {0, 1, 2, 3}, 1, 3, false},
        {"a part that is not closed", 0, 0, {0, 1, 2, 3}, 1, 2, false},
        {"an empty part", 0, 0, {0, 1, 2, 3}, 2, 2, false},
        {"a part past the walk", 0, 0, {0, 1, 2, 3}, 1, 5, false},
    };
    for (auto const& tc : cases)
    {
        OneSetup s({{0, 100}, {0, 100}, {0, 100}, {0, 100}},
                   {{0, 1, 1, 1.0}, {1, 2, tc.there, 0.0}, {2, 1, tc.back, 0.0}, {1, 3, 1, 1.0}}, 0, 3, false);
        s.pricer->initialize();
        EXPECT_EQ(s.pricer->repeatsFreely(tc.walk, tc.begin, tc.end), tc.repeats) << tc.name;
    }
}

TEST(RcsppBasicPush, SolveFromInsideItsOwnPoolDoesNotDeadlock)
{
    concurrency::ThreadPool single(1);
    OneSetup s({{0, 100}, {0, 100}, {0, 100}}, {{0, 1, 5, 1.0}, {1, 2, 5, 1.0}, {0, 2, 5, 5.0}}, 0, 2, true, single);
    std::latch done(1);
    std::exception_ptr error;
    single.submit([&] {
        try
        {
            s.price(4.0);
        }
        catch (...)
        {
            error = std::current_exception();
        }
        done.count_down();
    });
    done.wait();
    ASSERT_FALSE(error);
    ASSERT_EQ(s.pricer->getPaths().size(), 1u);
    EXPECT_EQ(s.pricer->getPaths()[0].reducedCost, -2000000);
}

TEST(RcsppBasicPush, WideWindowsPriceExactly)
{
    // Windows of width 10^6 with unit consumptions: step sizes of 1 and stores that stay small.
    std::vector<std::array<int, 2>> windows(4, {0, 1000000});
    OneSetup s(windows, {{0, 1, 1, 1.0}, {1, 2, 1, 1.0}, {2, 3, 1, 1.0}, {0, 3, 1, 4.0}}, 0, 3, true);
    s.price(5.0);
    ASSERT_FALSE(s.pricer->getPaths().empty());
    std::int64_t best = 0;
    for (auto const& p : s.pricer->getPaths())
        best = std::min(best, p.reducedCost);
    EXPECT_EQ(best, -2000000);
    EXPECT_EQ(s.support->stepSizes, (std::vector<int>{1, 1, 1, 1}));
}

TEST(Dijkstra, MergedTargetsAndTolerance)
{
    // Vertex 0 source; 0->1->2 (2 + 3), 0->3->4->5 (2 + 2 + 3); targets 2 and 5.
    Instance inst;
    inst.problem.numVertices = 6;
    inst.problem.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {0, 3, 2, 0}, {3, 4, 3, 0}, {4, 5, 4, 0}};
    inst.costs = {2.0, 3.0, 2.0, 2.0, 3.0};
    inst.problem.source = 0;
    inst.problem.targets = {2, 5};
    inst.vertexDuals.assign(6, 0.0);
    auto g = buildPlain(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
    Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
    inst.targetDuals = {4.0, 8.0};
    priceOnce(pricer, support, inst);
    ASSERT_EQ(pricer.getPaths().size(), 1u);
    EXPECT_EQ(pricer.getPaths()[0].reducedCost, -1000000);
    EXPECT_EQ(pricer.getPaths()[0].targetIndex, 1u);
    EXPECT_EQ(pricer.getPaths()[0].edges, (std::vector<unsigned>{2, 3, 4}));
    EXPECT_EQ(pricer.calculateReducedCost({2, 3, 4}, 1), -1000000);
    EXPECT_DOUBLE_EQ(pricer.calculateOriginalCost({2, 3, 4}), 7.0);
    EXPECT_EQ(support.bestCost.load(), 8000000);  // neither read nor lowered
    // A path within one unit of zero is dropped; one beyond it is kept, at any length.
    inst.targetDuals = {5.0000008, 7.000004};
    priceOnce(pricer, support, inst);
    ASSERT_EQ(pricer.getPaths().size(), 1u);
    EXPECT_EQ(pricer.getPaths()[0].targetIndex, 1u);
    EXPECT_EQ(pricer.getPaths()[0].reducedCost, -4);
    // Unreached target: nothing.
    inst.problem.targets = {2, 5};
    st.targets = {model::VertexId{2}, model::VertexId{0}};  // the source itself: no cycle through it
    inst.targetDuals = {100.0, 100.0};
    priceOnce(pricer, support, inst);
    ASSERT_EQ(pricer.getPaths().size(), 1u);
    EXPECT_EQ(pricer.getPaths()[0].targetIndex, 0u);
    GraphP lonely({{0, 1, {0, 0, 1.0}}, {2, 3, {1, 0, 1.0}}}, model::GraphId{0}, false);
    model::GraphSourceTargets st2{{model::VertexId{3}}, model::VertexId{0}};
    GraphSupportDijkstra<GraphP> support2(quietLogger(), lonely, st2);
    Dijkstra<GraphP> pricer2(quietLogger(), testPool(), support2);
    support2.setTargetDuals({50.0});
    support2.setDuals({}, {}, false);
    pricer2.clearGraphSupport();
    pricer2.solve();
    EXPECT_TRUE(pricer2.getPaths().empty());
}

TEST(Dijkstra, NegativeCycleGivesTheBestWalkWithinTheHopBound)
{
    // The vertex dual makes both edges out of 2 cost -4, so the cycle 1->2->1 is negative; with at
    // most 4 edges (the vertex count) the best walk to 3 is 0->1->2->3 at 1 + 1 - 4 = -2.
    GraphP g({{0, 1, {0, 0, 1.0}}, {1, 2, {1, 0, 1.0}}, {2, 1, {2, 0, 1.0}}, {2, 3, {3, 0, 1.0}}}, model::GraphId{0},
             false);
    model::GraphSourceTargets st{{model::VertexId{3}}, model::VertexId{0}};
    GraphSupportDijkstra<GraphP> support(quietLogger(), g, st);
    Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
    support.setTargetDuals({1.0});
    support.setDuals({{model::VertexId{2}, 5.0}}, {}, false);
    pricer.clearGraphSupport();
    pricer.solve();
    ASSERT_EQ(pricer.getPaths().size(), 1u);
    EXPECT_EQ(pricer.getPaths()[0].edges, (std::vector<unsigned>{0, 1, 3}));
    EXPECT_EQ(pricer.getPaths()[0].reducedCost, -3000000);
    EXPECT_TRUE(pricer.acceptsWalk({0, 1, 2, 1, 3}, 0));
    EXPECT_FALSE(pricer.acceptsWalk({0, 1, 2}, 0));
    EXPECT_FALSE(pricer.acceptsWalk({1, 3}, 0));
}
