// The bucket pricer built the way an instance type builds its pricer: from the type's static rule
// tuples and dominance arrays, on a graph support made by the instance layer.

#include "pricing/BucketFixtures.hpp"
#include "instance/NGVVE.hpp"
#include "instance/NVEGV.hpp"

#include <gtest/gtest.h>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
template <class Type> std::unique_ptr<RcsppInterface> typePricer(GraphSupport<typename Type::Graph>& support)
{
    return makeRcspp<instance::TwoResourceLabel>(bucketLogger(), bucketPool(4), support, Type::hardRules,
                                                 Type::softRules, Type::updateRules, Type::setupDataRules,
                                                 Type::DominanceTypesForward, Type::DominanceTypesBackward);
}

TEST(BucketWiring, InstanceTypesBuildAndPriceIt)
{
    // s=0, a=1, b=2, t=3; s->a->t and s->b->t; a is cheaper but its demand exceeds the capacity.
    // NGVVE vertex value: {0, capacity, time lower, time upper}; edge: {demand of the tail, time}.
    using NG = instance::NGVVE;
    std::vector<NG::Graph::vertex_descriptor_type> vertices{
        {0, {0, 10, 0, 100}}, {1, {0, 10, 0, 100}}, {2, {0, 10, 0, 100}}, {3, {0, 10, 0, 100}}};
    std::vector<NG::Graph::edge_descriptor_type> edges{{0, 1, {0, {0, 5}, 0, 1.0}},
                                                       {1, 3, {1, {11, 5}, 0, 1.0}},
                                                       {0, 2, {2, {0, 5}, 0, 2.0}},
                                                       {2, 3, {3, {4, 5}, 0, 2.0}}};
    NG::Graph graph(edges, vertices, model::GraphId{0}, false);
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets = {model::VertexId{3}};
    auto support = instance::makeLabellingSupport<NG::Graph>(bucketLogger(), graph, st, NG::twoCycleMode);
    auto pricer = typePricer<NG>(*support);
    EXPECT_TRUE(pricer->haveResources());
    pricer->initialize();
    support->setTargetDuals({10.0});
    support->setDuals({}, {}, false);
    pricer->clearGraphSupport();
    pricer->solve();
    ASSERT_EQ(pricer->getPaths().size(), 1u);
    EXPECT_EQ(pricer->getPaths()[0].edges, (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(pricer->getPaths()[0].reducedCost, -6000000);

    // NVEGV vertex value: {time lower, time upper, demand, capacity}; edge: {time}.
    using NV = instance::NVEGV;
    std::vector<NV::Graph::vertex_descriptor_type> vvertices{
        {0, {0, 100, 0, 10}}, {1, {0, 100, 11, 10}}, {2, {0, 100, 4, 10}}, {3, {0, 100, 0, 10}}};
    std::vector<NV::Graph::edge_descriptor_type> vedges{
        {0, 1, {0, {5}, 0, 1.0}}, {1, 3, {1, {5}, 0, 1.0}}, {0, 2, {2, {5}, 0, 2.0}}, {2, 3, {3, {5}, 0, 2.0}}};
    NV::Graph vgraph(vedges, vvertices, model::GraphId{0}, false);
    auto vsupport = instance::makeLabellingSupport<NV::Graph>(bucketLogger(), vgraph, st, NV::twoCycleMode);
    auto vpricer = typePricer<NV>(*vsupport);
    vpricer->initialize();
    vsupport->setTargetDuals({10.0});
    vsupport->setDuals({}, {}, false);
    vpricer->clearGraphSupport();
    vpricer->solve();
    ASSERT_EQ(vpricer->getPaths().size(), 1u);
    EXPECT_EQ(vpricer->getPaths()[0].edges, (std::vector<unsigned>{2, 3}));
}
}  // namespace
