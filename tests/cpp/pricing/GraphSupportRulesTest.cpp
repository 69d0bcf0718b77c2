/*
 * Tests the pricing support object and the rules, labels and dominance relations that pricers
 * build on. Each GraphSupport test builds a small GraphOne through SupportFixture, sets duals or
 * target duals, and checks the scaled integer reduced costs, the cost limit and the best cost
 * these produce. The rule tests call the free functions passes, update, initial and joins directly
 * on hand-written vertex value arrays and one edge. Several checks depend on call order: target
 * duals set before the edge duals are rescaled to that call's factor, and clear() resets the best
 * cost from the cost limit.
 */
#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
// The support is given *graph and st and keeps the graph's address, so both are filled before it
// is built; members are destroyed in reverse order, so the support goes before the graph.
struct SupportFixture
{
    std::unique_ptr<GraphOne> graph;
    model::GraphSourceTargets st;
    std::unique_ptr<GraphSupport<GraphOne>> support;

    // Each of the n vertices gets the same value pair {10, 50}; vertex 0 is the source and vertex
    // n-1 the only target.
    explicit SupportFixture(std::vector<GraphOne::edge_descriptor_type> edges, unsigned n = 4)
    {
        std::vector<GraphOne::vertex_descriptor_type> vs;
        for (unsigned i = 0; i < n; ++i)
            vs.push_back({i, {10, 50}});
        graph = std::make_unique<GraphOne>(edges, vs, model::GraphId{0}, false);
        st.source = model::VertexId{0};
        st.targets = {model::VertexId{n - 1}};
        support = std::make_unique<GraphSupport<GraphOne>>(quietLogger(), *graph, st);
    }
};
}  // namespace

TEST(GraphSupport, ConstructionState)
{
    SupportFixture f({});
    // Before any dual is set, the best cost and the cost limit both sit at maxCost, which is 2^62
    // - 1; minCost is -2^62 and maxValue is 2^30 - 1.
    EXPECT_EQ(f.support->bestCost.load(), GraphSupportInterface::maxCost);
    EXPECT_EQ(f.support->costLimit, GraphSupportInterface::maxCost);
    EXPECT_EQ(GraphSupportInterface::maxCost, 0x3FFFFFFFFFFFFFFF);
    EXPECT_EQ(GraphSupportInterface::minCost, -0x4000000000000000);
    EXPECT_EQ(GraphSupport<GraphOne>::maxValue, 0x3FFFFFFF);
    EXPECT_FALSE(f.support->stepSizesReady);
    EXPECT_EQ(f.support->twoCycleMode, 0);
    EXPECT_TRUE(f.support->earliest.empty());
    EXPECT_EQ(&f.support->getGraph(), f.graph.get());
}

TEST(GraphSupport, ScalingRoundsHalfAwayFromZero)
{
    SupportFixture f({});
    struct Row
    {
        double dual;
        std::int64_t scaled;
    };
    // Duals are scaled by 1e6 and rounded half away from zero: 0.0000005 gives 0.5 and so 1,
    // -0.0000005 gives -1, 0.00000049 gives 0, and -1.2345675 gives -1234567.5 and so -1234568.
    for (auto [dual, scaled] : {Row{0.0000005, 1}, Row{-0.0000005, -1}, Row{0.00000049, 0}, Row{2.5, 2500000},
                                Row{-1.2345675, -1234568}, Row{0.0, 0}})
    {
        f.support->setMaxCost(dual);
        EXPECT_EQ(f.support->costLimit, scaled) << dual;
    }
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")})
    {
        EXPECT_THROW(f.support->setMaxCost(bad), std::domain_error) << bad;
        // One non-finite entry is enough to make the whole target dual list throw, even when the
        // other entries are finite.
        EXPECT_THROW(f.support->setTargetDuals({1.0, bad}), std::domain_error) << bad;
    }
}

TEST(GraphSupport, TargetDualsReachFarBeyondTheEdgeRange)
{
    // A target's dual is paid once per path: 3e10 (a term of 3e6 on a subproblem's total beside one
    // of 0.36) scales exactly, far past the 2^53 of an edge; beyond 2^61 it is clamped, which keeps
    // every path of at most 256 edges on its side of zero.
    SupportFixture f({});
    f.support->setDuals({}, {}, false);
    f.support->setTargetDuals({3e10, -2.5, 1e13});
    // 3e10 * 1e6 = 3e16, still below the clamp of 2^61 (about 2.3e18), whereas 1e13 * 1e6 = 1e19
    // is above it and is clamped.
    EXPECT_EQ(f.support->getTargetDual(0), 30000000000000000);
    EXPECT_EQ(f.support->getTargetDual(1), -2500000);
    std::int64_t const clamp = std::int64_t{1} << 61;
    EXPECT_EQ(f.support->getTargetDual(2), clamp);
    // The cost limit follows the largest target dual after scaling and clamping, and the smallest
    // target dual when all of them are negative.
    EXPECT_EQ(f.support->costLimit, clamp);
    f.support->setTargetDuals({-1e13});
    EXPECT_EQ(f.support->getTargetDual(0), -clamp);
    EXPECT_EQ(f.support->costLimit, -clamp);
}

TEST(GraphSupport, EdgeDualsBeyondTheRangeChooseTheCallsFactor)
{
    // Edges 0->1 (cost 0.001), 1->2 (cost 2), 2->3 (cost 1.25). A dual of 1e11 on vertex 1 puts edge
    // 1's reduced cost at 2 - 1e11, past 2^53 / 1e6: the call scales by 2^16, the largest power of
    // two at which (1e11 - 2) * factor <= 2^53, and the target duals follow. The next ordinary call
    // is back at 1e6; a dual that no factor of at least 1 fits is refused.
    SupportFixture f({{0, 1, EdgeOne{0, {1}, 0, 0.001}}, {1, 2, EdgeOne{1, {1}, 0, 2.0}}, {2, 3, EdgeOne{2, {1}, 0, 1.25}}});
    auto const rc = [&](unsigned e) { return f.graph->edge_index[e]->value.reducedCost; };
    f.support->setTargetDuals({0.5});  // before the edges: the limit follows the call's factor at clear()
    f.support->setDuals({{model::VertexId{1}, 1e11}}, {}, false);
    f.support->clear();
    // 2^53 / 2^16 = 2^37, about 1.37e11, which is at least 1e11 - 2; the next power, 2^17, would
    // leave only 2^36, about 6.9e10.
    double const factor = 65536.0;
    ASSERT_EQ(f.graph->pricingFactor, factor);
    EXPECT_EQ(f.support->factor(), factor);
    // The scaled costs round to the nearest integer: 65.536 becomes 66, and 1.25 * 65536 is
    // exactly 81920.
    EXPECT_EQ(rc(0), 66);  // 0.001 * 65536 = 65.536
    EXPECT_EQ(rc(1), -99999999998LL * 65536);
    EXPECT_EQ(rc(2), 81920);
    // The copies of the edges kept in the in-adjacency lists must carry the same reduced cost as
    // the edges in the edge index.
    for (auto const& v : f.graph->in_adjacency)
        for (auto const& e : v.edges)
            EXPECT_EQ(e.value.reducedCost, rc(e.value.id));
    // The target dual of 0.5 set earlier is rescaled at this call's factor: 0.5 * 65536 = 32768,
    // and clear() sets the best cost to that limit.
    EXPECT_EQ(f.support->getTargetDual(0), 32768);
    EXPECT_EQ(f.support->bestCost.load(), 32768);
    EXPECT_TRUE(f.graph->negativeReducedCosts);
    // With a dual of 1.0, edge 1's reduced cost is 2 - 1 = 1, so the factor returns to 1e6, giving
    // 1e6, and the stored 0.5 target dual becomes 500000 again.
    f.support->setDuals({{model::VertexId{1}, 1.0}}, {}, false);
    EXPECT_EQ(f.graph->pricingFactor, 1e6);
    EXPECT_EQ(rc(1), 1000000);
    EXPECT_EQ(f.support->getTargetDual(0), 500000);
    // With 1e17, 2^53 / 1e17 is below 1, so even a factor of 1 does not fit and the call throws.
    EXPECT_THROW(f.support->setDuals({{model::VertexId{1}, 1e17}}, {}, false), std::domain_error);
}

TEST(GraphSupport, TargetDualsAndClear)
{
    SupportFixture f({});
    f.support->setMaxCost(3.0);
    // An empty target dual list leaves the limit set by setMaxCost, here 3.0 * 1e6 = 3000000.
    f.support->setTargetDuals({});
    EXPECT_EQ(f.support->costLimit, 3000000);
    // The duplicate 4.0 entries are accepted, and the largest entry sets the limit.
    f.support->setTargetDuals({1.0, 4.0, 4.0, -2.0});
    EXPECT_EQ(f.support->costLimit, 4000000);
    EXPECT_EQ(f.support->getTargetDual(3), -2000000);
    f.support->paths.push_back({-5, 0, {1, 2}});
    // clear() empties the found paths and resets the best cost to the cost limit.
    f.support->clear();
    EXPECT_EQ(f.support->bestCost.load(), 4000000);
    EXPECT_TRUE(f.support->paths.empty());
}

TEST(GraphSupport, SetDualsChargesTheTail)
{
    // Edges 0->1 (id 0, cost 0.001), 1->2 (id 1, cost 2), 2->3 (id 2, cost 1.25).
    SupportFixture f({{0, 1, EdgeOne{0, {1}, 0, 0.001}}, {1, 2, EdgeOne{1, {1}, 0, 2.0}}, {2, 3, EdgeOne{2, {1}, 0, 1.25}}});
    std::unordered_map<model::VertexId, double> const vertexDuals{{model::VertexId{0}, 0.0002}, {model::VertexId{3}, 7.0}};
    std::unordered_map<model::EdgeId, double> const edgeDuals{{model::EdgeId{0}, 0.0001}};
    f.support->setDuals(vertexDuals, edgeDuals, false);
    auto const rc = [&](unsigned e) { return f.graph->edge_index[e]->value.reducedCost; };
    // The reduced cost is the edge cost minus the tail vertex's dual minus the edge's dual: (0.001
    // - 0.0002 - 0.0001) * 1e6 = 700. Vertex 1 has no dual, so edge 1 keeps 2 * 1e6.
    EXPECT_EQ(rc(0), 700);
    EXPECT_EQ(rc(1), 2000000);
    EXPECT_EQ(rc(2), 1250000);  // the dual of vertex 3 (a head) is never paid
    for (auto const& v : f.graph->in_adjacency)
        for (auto const& e : v.edges)
            EXPECT_EQ(e.value.reducedCost, rc(e.value.id));
    // With the flag set, the edge costs are left out of the reduced cost: edge 0 gets (-0.0002 -
    // 0.0001) * 1e6 = -300 and edge 1 gets 0, while the stored cost stays 0.001.
    f.support->setDuals(vertexDuals, edgeDuals, true);
    EXPECT_EQ(rc(0), -300);
    EXPECT_EQ(rc(1), 0);
    // Edge 0 is the only edge into vertex 1, so its copy in that vertex's in-adjacency list is
    // this entry.
    EXPECT_EQ(f.graph->in_adjacency[1].edges[0].value.reducedCost, -300);
    EXPECT_DOUBLE_EQ(f.graph->edge_index[0]->value.cost, 0.001);
    std::unordered_map<model::VertexId, double> const bad{{model::VertexId{1}, std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(f.support->setDuals(bad, {}, false), std::domain_error);
}

TEST(GraphSupport, StepSizes)
{
    // Vertex 1: in-consumptions 3 and 4, out-consumptions 5 and 7 -> 5. Vertex 3: in 0, no out -> 1.
    // Vertex 4: isolated -> 1.
    SupportFixture f({{0, 1, EdgeOne{0, {3}, 0, 0}}, {2, 1, EdgeOne{1, {4}, 0, 0}}, {1, 3, EdgeOne{2, {5}, 0, 0}},
                      {1, 2, EdgeOne{3, {7}, 0, 0}}, {0, 3, EdgeOne{4, {0}, 0, 0}}},
                     5);
    // Vertex 3 has no outgoing edge and vertex 4 no edge at all; both get a step size of 1. The
    // call also sets the ready flag.
    f.support->ensureStepSizes();
    EXPECT_TRUE(f.support->stepSizesReady);
    EXPECT_EQ(f.support->stepSizes[1], 5);
    EXPECT_EQ(f.support->stepSizes[3], 1);
    EXPECT_EQ(f.support->stepSizes[4], 1);
}

TEST(Rules, OneResourceWindowExtension)
{
    // PGE: window of w [10, 20], consumption 4.
    HardWindowRuleVE const hard{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
    UpdateWindowRuleVE const upd{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
    std::array<int, 2> const v{0, 100}, w{10, 20};
    EdgeOne const e{0, {4}, 0, 0};
    std::array<int, 1> r{5}, out{};
    // Forward, 5 + 4 = 9 is within w's upper bound of 20, and the update raises 9 to w's lower
    // bound of 10; 17 + 4 = 21 exceeds 20 and fails.
    EXPECT_TRUE(passes(hard, Direction::Forward, r, v, w, e));
    update(upd, Direction::Forward, r, out, v, w, e);
    EXPECT_EQ(out[0], 10);
    r[0] = 17;
    EXPECT_FALSE(passes(hard, Direction::Forward, r, v, w, e));
    r[0] = 15;
    EXPECT_TRUE(passes(hard, Direction::Backward, r, v, w, e));
    // Backward, the update subtracts the consumption: 15 - 4 = 11.
    update(upd, Direction::Backward, r, out, v, w, e);
    EXPECT_EQ(out[0], 11);
    r[0] = 13;
    EXPECT_FALSE(passes(hard, Direction::Backward, r, v, w, e));
}

TEST(Rules, VertexRulesUseTheTail)
{
    // Global bound 10 at index 1, vertex consumption at index 0: v consumes 3, w consumes 4.
    HardBoundRuleGV const bound{.resource = 0, .consumptionIndex = 0, .boundIndex = 1, .name = "Demand"};
    UpdateVertexRule const updBound{.resource = 0, .consumptionIndex = 0, .name = "Demand"};
    std::vector<int> const v{3, 10}, w{4, 10};
    EdgeVec const e{0, {}, 0, 0};
    std::vector<int> r{6}, out{0};
    // Forward, the tail's consumption is added: 6 + 3 = 9, which is within the bound of 10 and is
    // the updated value.
    EXPECT_TRUE(passes(bound, Direction::Forward, r, v, w, e));
    update(updBound, Direction::Forward, r, out, v, w, e);
    EXPECT_EQ(out[0], 9);
    r[0] = 3;
    EXPECT_FALSE(passes(bound, Direction::Backward, r, v, w, e));
    // Vertex window [0, 8] at w with consumption 5 at w (indices: consumption 0, window 1 and 2).
    HardWindowRuleVV const vv{
        .resource = 0, .consumptionIndex = 0, .lowerIndex = 1, .upperIndex = 2, .name = "Time"};
    UpdateWindowRuleVV const updVV{
        .resource = 0, .consumptionIndex = 0, .lowerIndex = 1, .upperIndex = 2, .name = "Time"};
    std::vector<int> const wv{5, 0, 8};
    r[0] = 6;
    EXPECT_TRUE(passes(vv, Direction::Backward, r, v, wv, e));
    // Backward, the consumption at w is subtracted: 6 - 5 = 1, which lies in [0, 8]; 4 - 5 = -1 is
    // below 0 and fails.
    update(updVV, Direction::Backward, r, out, v, wv, e);
    EXPECT_EQ(out[0], 1);
    r[0] = 4;
    EXPECT_FALSE(passes(vv, Direction::Backward, r, v, wv, e));
    // Initial values: a bound resource starts at 0 forward and at the target's bound backward.
    std::vector<int> init{-1};
    initial(bound, Direction::Forward, init, w);
    EXPECT_EQ(init[0], 0);
    initial(bound, Direction::Backward, init, w);
    EXPECT_EQ(init[0], 10);
    // Join over m->a: backward value must cover the forward value plus the consumption of m.
    std::vector<int> f{5}, b{8};
    // 5 + 3 = 8 is covered by a backward value of 8 but not by 7.
    EXPECT_TRUE(joins(bound, f, b, v, e));
    b[0] = 7;
    EXPECT_FALSE(joins(bound, f, b, v, e));
}

// A global bound is the window [0, bound] at every vertex: a negative consumption never takes the
// value below 0 forward, and backward the value a walk may still arrive with never exceeds the bound.
TEST(Rules, AGlobalBoundKeepsItsValueWithinZeroAndTheBound)
{
    // Vertex values: consumption at index 0, global bound 10 at index 1.
    HardBoundRuleGV const bound{.resource = 0, .consumptionIndex = 0, .boundIndex = 1, .name = "Demand"};
    UpdateBoundRuleGV const floored{.resource = 0, .consumptionIndex = 0, .boundIndex = 1, .name = "Demand"};
    EdgeVec const e{0, {}, 0, 0};
    std::vector<int> out{0};
    struct Case
    {
        int value;
        int tailConsumption;
        int headConsumption;
        bool forwardPasses;
        int forward;
        int backward;
    };
    // Forward adds the tail's consumption and floors the result at 0: 0 - 1 gives 0, and 2 - 5
    // gives 0. Backward subtracts the head's consumption and caps the result at the bound: 2 - 3 =
    // -1, 4 + 4 = 8, and 9 + 4 = 13 is capped to 10. In the fifth case the forward check fails (8
    // + 3 > 10), yet the update still yields 11.
    for (auto const& c : {Case{0, -1, 0, true, 0, 0}, Case{2, -5, 3, true, 0, -1}, Case{4, 3, -4, true, 7, 8},
                          Case{9, 0, -4, true, 9, 10}, Case{8, 3, -1, false, 11, 9}, Case{10, 0, 0, true, 10, 10}})
    {
        std::vector<int> const v{c.tailConsumption, 10}, w{c.headConsumption, 10};
        std::vector<int> const r{c.value};
        EXPECT_EQ(passes(bound, Direction::Forward, r, v, w, e), c.forwardPasses) << c.value;
        update(floored, Direction::Forward, r, out, v, w, e);
        EXPECT_EQ(out[0], c.forward) << c.value;
        update(floored, Direction::Backward, r, out, v, w, e);
        EXPECT_EQ(out[0], c.backward) << c.value;
    }
    // A negative bound leaves no value at all.
    std::vector<int> const v{-3, -1}, w{0, -1};
    // With a bound of -1, even a value of 0 lies outside [0, bound], so the check fails.
    EXPECT_FALSE(passes(bound, Direction::Forward, std::vector<int>{0}, v, w, e));
}

TEST(Rules, RuleVectorsApplyInOrder)
{
    HardRuleVector hard;
    hard.rules.emplace_back(HardWindowRuleVE{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"});
    hard.rules.emplace_back(HardBoundRuleGV{.resource = 1, .consumptionIndex = 2, .boundIndex = 3, .name = "Demand"});
    UpdateRuleVector upd;
    upd.rules.emplace_back(UpdateWindowRuleVE{
        .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"});
    upd.rules.emplace_back(UpdateVertexRule{.resource = 1, .consumptionIndex = 2, .name = "Demand"});
    EXPECT_EQ(hard.name, "hard");
    EXPECT_EQ(upd.name, "update");
    std::vector<int> const v{0, 100, 3, 10}, w{20, 30, 4, 10};
    EdgeVec const e{0, {5}, 0, 0};
    LabelGeneral from, to;
    from.resources = {12, 6};
    to.resources = {0, 0};
    // Each rule reads its own indices into the shared vertex arrays. The window rule gets 12 + 5 =
    // 17, which is raised to w's lower bound of 20; the bound rule gets 6 + 3 = 9.
    EXPECT_TRUE(hard.passes(Direction::Forward, from.resources, v, w, e));
    upd.update(Direction::Forward, from, to, v, w, e);
    EXPECT_EQ(to.resources, (std::vector<int>{20, 9}));
    from.resources = {12, 8};  // 8 + 3 > 10
    EXPECT_FALSE(hard.passes(Direction::Forward, from.resources, v, w, e));
    std::vector<int> init{-1, -1};
    // Backward, the window resource starts at w's upper bound of 30 and the bound resource at w's
    // bound of 10.
    hard.initial(Direction::Backward, init, w);
    EXPECT_EQ(init, (std::vector<int>{30, 10}));
}

TEST(Label, Orderings)
{
    auto make = [](int r0, long cost, int r1, unsigned vertex = 0) {
        Label2 l;
        l.resources = {r0, r1};
        l.cost = cost;
        l.vertex = vertex;
        return l;
    };
    // The order compares the first resource, then the cost, then the second resource; the first
    // resource decides before the cost, so 4 with cost 0 is above 3 with cost 999.
    EXPECT_TRUE(make(3, 100, 7) < make(3, 100, 9));
    EXPECT_TRUE(make(4, 0, 0) > make(3, 999, 9));
    // The three-way comparison ignores the vertex.
    EXPECT_TRUE((make(3, 5, 1, 1) <=> make(3, 5, 1, 2)) == 0);
    Label2::BackwardCompare const before;
    // The backward order puts the larger first resource first, then the lower cost, then the
    // larger second resource; it is strict, so equal labels are not before each other.
    EXPECT_TRUE(before(make(5, 10, 1), make(4, 0, 9)));
    EXPECT_TRUE(before(make(5, 10, 1), make(5, 11, 9)));
    EXPECT_TRUE(before(make(5, 10, 2), make(5, 10, 1)));
    EXPECT_FALSE(before(make(5, 10, 1), make(5, 10, 1)));
    // A default label has no parent, edge 0xFFFFFFFF and cost 0.
    Label1 initial;
    EXPECT_EQ(initial.parent, nullptr);
    EXPECT_EQ(initial.edge, 0xFFFFFFFFu);
    EXPECT_EQ(initial.cost, 0);
}

TEST(Dominance, RelationsAndMirror)
{
    EXPECT_TRUE(dominatesValue(DominanceType::LessEqual, 3, 3));
    EXPECT_FALSE(dominatesValue(DominanceType::LessEqual, 4, 3));
    EXPECT_TRUE(dominatesValue(DominanceType::GreaterEqual, 4, 3));
    EXPECT_TRUE(dominatesValue(DominanceType::Equal, 4, 4));
    EXPECT_FALSE(dominatesValue(DominanceType::Equal, 4, 5));
    int const bits134 = (1 << 1) | (1 << 3) | (1 << 4);
    // Subset treats the values as bit sets: bits {1, 4} lie within {1, 3, 4}, but bit 5 does not.
    EXPECT_TRUE(dominatesValue(DominanceType::Subset, (1 << 1) | (1 << 4), bits134));
    EXPECT_FALSE(dominatesValue(DominanceType::Subset, (1 << 1) | (1 << 5), bits134));
    // Mirroring swaps LessEqual and GreaterEqual and leaves Subset unchanged.
    EXPECT_EQ(mirrored(DominanceType::LessEqual), DominanceType::GreaterEqual);
    EXPECT_EQ(mirrored(DominanceType::GreaterEqual), DominanceType::LessEqual);
    EXPECT_EQ(mirrored(DominanceType::Subset), DominanceType::Subset);
}
