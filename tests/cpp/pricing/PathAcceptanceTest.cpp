// The margin by which a found path must price below zero, on a chain whose only path is the whole
// chain, for every kind of pricer: one scaled unit at any length, judged on the sum of the edges'
// unrounded reduced costs, so that a long path whose reduced cost lies far below the cost tolerance
// is never left out (a node's bound would close above the optimum by that much). Also the snapping
// of a value to a vertex's bucket grid.

#include "BucketFixtures.hpp"
#include "PricerKinds.hpp"
#include "PricingFixtures.hpp"

#include "pricing/Rcspp.hpp"
#include "pricing/RcsppGrid.hpp"
#include "pricing/RcsppSchedule.hpp"
#include "pricing/RcsppTasks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zerbin::test
{
namespace
{
/// Prices a call of one target dual on the support, as column generation drives it.
template <class Support> void priceOnChain(RcsppInterface& pricer, Support& support, double targetDual)
{
    pricer.getPaths().clear();
    support.setTargetDuals({targetDual});
    support.setDuals({}, {}, false);
    pricer.clearGraphSupport();
    pricer.solve();
}

/// The paths that a pricer of the given kind finds on the chain 0 -> 1 -> ... -> n, every edge of
/// the given cost and one unit of each resource: the first resource is v at vertex v (a window of
/// one value, one bucket per vertex), the second within [0, n].
std::vector<PricingPath> priceChain(Kind kind, unsigned n, double cost, double targetDual)
{
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets = {static_cast<model::VertexId>(n)};
    int const horizon = static_cast<int>(n);
    if (kind == Kind::Dijkstra)
    {
        std::vector<GraphP::edge_descriptor_type> edges;
        for (unsigned v = 0; v < n; ++v)
            edges.push_back({v, v + 1, graph::EdgeDataPlain{v, 0, cost}});
        GraphP graph(edges, model::GraphId{0}, false);
        GraphSupportDijkstra<GraphP> support(quietLogger(), graph, st);
        Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
        priceOnChain(pricer, support, targetDual);
        return pricer.getPaths();
    }
    if (kind == Kind::LabelSetting)
    {
        std::vector<GraphOne::vertex_descriptor_type> vertices;
        for (unsigned v = 0; v <= n; ++v)
            vertices.push_back({v, {static_cast<int>(v), static_cast<int>(v)}});
        std::vector<GraphOne::edge_descriptor_type> edges;
        for (unsigned v = 0; v < n; ++v)
            edges.push_back({v, v + 1, EdgeOne{v, {1}, 0, cost}});
        GraphOne graph(edges, vertices, model::GraphId{0}, false);
        GraphSupport<GraphOne> support(quietLogger(), graph, st);
        auto pricer = makeOnePricer(support, testPool(), false);
        priceOnChain(pricer, support, targetDual);
        return pricer.getPaths();
    }
    std::vector<GraphNGVVE::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v <= n; ++v)
        vertices.push_back({v, {static_cast<int>(v), static_cast<int>(v), 0, horizon}});
    std::vector<GraphNGVVE::edge_descriptor_type> edges;
    for (unsigned v = 0; v < n; ++v)
        edges.push_back({v, v + 1, Edge2{v, {1, 1}, 0, cost}});
    GraphNGVVE graph(edges, vertices, model::GraphId{0}, false);
    GraphSupport<GraphNGVVE> support(bucketLogger(), graph, st);
    auto pricer = makePricer(support, bucketPool(2));
    priceOnChain(*pricer, support, targetDual);
    EXPECT_FALSE(pricer->statistics().fellBack) << "the bucket schedule answers";
    return pricer->getPaths();
}

struct AcceptanceCase
{
    unsigned edges;
    double edgeCost;
    double targetDual;
    bool accepted;
    char const* why;
};

TEST(PathAcceptance, OneUnitOfTheUnroundedSumAtAnyLength)
{
    AcceptanceCase const cases[] = {
        {3, 1.0, 3.0000005, false, "-0.5 units on 3 edges: within the one unit"},
        {3, 1.0, 3.000002, true, "-2 units on 3 edges: a margin of a unit per edge refused it"},
        {8, 0.5, 4.0000065, true, "-6.5 units on 8 edges"},
        {34, 1.0, 34.0000305, true, "-30.5 units on 34 edges"},
        {40, 1.0, 40.0000009, false, "-0.9 units on 40 edges"},
        {100, 1.0, 100.00003, true, "-30 units on 100 edges"},
        {100, 4e-7, 6e-5, true, "edges that round to 0: the scaled sum says -60 units, the path -20"},
        {100, 4e-7, 4.005e-5, false, "edges that round to 0: the scaled sum says -40 units, the path -0.05"},
        {1000, 0.0, 1.0, true, "phase I's reduced cost of -1 on a long path"},
    };
    for (Kind kind : {Kind::Dijkstra, Kind::LabelSetting, Kind::Buckets})
        for (auto const& c : cases)
        {
            auto const paths = priceChain(kind, c.edges, c.edgeCost, c.targetDual);
            std::string const where = nameOf(kind) + ": " + c.why;
            if (!c.accepted)
            {
                EXPECT_TRUE(paths.empty()) << where;
                continue;
            }
            ASSERT_EQ(paths.size(), 1u) << where;
            EXPECT_EQ(paths[0].edges.size(), c.edges) << where;
            EXPECT_EQ(paths[0].targetIndex, 0u) << where;
        }
}

TEST(SnapToStep, SnapsAValueToTheBucketGridOfItsVertex)
{
    // One vertex of resource-0 window [10, 50] with step 4.
    std::vector<GraphNGVVE::vertex_descriptor_type> vertices{{0, {10, 50, 0, 100}}};
    GraphNGVVE graph({}, vertices, model::GraphId{0}, false);
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets = {model::VertexId{0}};
    GraphSupport<GraphNGVVE> support(bucketLogger(), graph, st);
    support.stepSizes = {4};
    struct Case
    {
        std::int64_t value;
        int snapped;
    };
    Case const cases[] = {{23, 22}, {80, 50}, {5, 10}, {10, 10}, {13, 10}, {14, 14}, {49, 46}, {50, 50},
                          {std::int64_t{1} << 40, 50}, {-(std::int64_t{1} << 40), 10}};
    for (auto const& [value, snapped] : cases)
        EXPECT_EQ(support.snapToStep(graph, 0, value), snapped) << value;
}
}  // namespace
}  // namespace zerbin::test
