/*
 * Checks, on the path 0 -> 1 -> 2, which instance type the factory picks for each arrangement of
 * resources, and how that type's container lays out its data. The layout it checks is the vertex
 * values (windows, bounds and vertex consumptions) and the edge consumptions by edge id. It also
 * checks the hard and update rules and dominance types that General derives, and how
 * createGraphModel builds graph models from one container. Each test builds its own Fixture, adds
 * a graph to its model, asks the factory for an instance, and builds the container before reading
 * it. The readers reach into the container by static_cast, so they are used only after the
 * instance type has been checked.
 */
#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/Factory.hpp"
#include "instance/General.hpp"
#include "instance/NGV.hpp"
#include "instance/NGVVE.hpp"
#include "instance/NVEGV.hpp"
#include "instance/NVV.hpp"
#include "instance/P.hpp"
#include "instance/PGE.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace zerbin;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
// Every edge belongs to graph 0; the caller picks the edge id, so the ids must run 0, 1, ... for
// edgeConsumptions to index by them.
IEdge edge(unsigned id, unsigned s, unsigned t) { return IEdge{EdgeId{id}, VertexId{s}, VertexId{t}, GraphId{0}}; }

/// Path 0 -> 1 -> 2 (edges 0 and 1).
std::vector<IEdge> path3() { return {edge(0, 0, 1), edge(1, 1, 2)}; }

// Both logger levels are Off so the tests print nothing, and the pool has a single thread.
struct Fixture
{
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    Settings settings;
    concurrency::ThreadPool pool{1};
    IModel model;

    // The factory's choice depends on both the resources of `g` and whether its edge costs are
    // non-negative under the model's constraints, so that flag is computed here for every call.
    std::unique_ptr<Instance> instanceOf(IGraph const& g)
    {
        return instance::Factory::createInstance(logger, settings, pool, g,
                                                   instance::Factory::hasNonNegativeEdgeCosts(g, model.constraints()));
    }
};

// The static_cast is unchecked, so `g` must really be a `Graph`: callers check the instance type
// first, either in layoutOf or by an ASSERT on a dynamic_cast. There is one value per entry of
// out_adjacency, in that order.
template <class Graph> std::vector<typename Graph::vertex_value_type> vertexValues(GraphInterface& g)
{
    auto& typed = static_cast<Graph&>(g);
    std::vector<typename Graph::vertex_value_type> out;
    for (auto const& v : typed.out_adjacency)
        out.push_back(v.value);
    return out;
}

// Results are placed by edge id, not by adjacency order, so the edge ids must be 0..num_edges-1.
// The element type comes from decltype, which is unevaluated, so naming element 0 does not touch
// an empty container.
template <class Graph> auto edgeConsumptions(GraphInterface& g)
{
    auto& typed = static_cast<Graph&>(g);
    std::vector<decltype(typed.out_adjacency[0].edges[0].value.consumption)> out(typed.num_edges());
    for (auto const& v : typed.out_adjacency)
        for (auto const& e : v.edges)
            out[e.value.id] = e.value.consumption;
    return out;
}

using Rows = std::vector<std::vector<int>>;

// Turns each per-type fixed array into a plain int row, so that layouts of every type compare
// against the same Rows.
template <class Array> Rows rowsOf(std::vector<Array> const& arrays)
{
    Rows out;
    for (auto const& a : arrays)
        out.emplace_back(a.begin(), a.end());
    return out;
}

/// What the container of a fixed-size type holds, as plain rows: the vertex values and the edge
/// consumptions (by edge id).
struct Layout
{
    Rows vertexValues;
    Rows consumptions;
};

/// Reads the layout of a fixed-size type's container, after checking that the factory chose that type.
using LayoutReader = Layout (*)(Instance&, GraphInterface&);

// A wrong type is reported with an exception rather than an assertion, because this reader returns
// a value; gtest then fails the case with the exception's message.
template <class Type> Layout layoutOf(Instance& inst, GraphInterface& container)
{
    if (dynamic_cast<Type*>(&inst) == nullptr)
        throw std::logic_error("the factory chose another instance type");
    return {rowsOf(vertexValues<typename Type::Graph>(container)),
            rowsOf(edgeConsumptions<typename Type::Graph>(container))};
}

/// A fixed-size type: the resources of the path 0 -> 1 -> 2 that select it, and the container
/// layout they make (vertex values empty: not checked).
struct FixedCase
{
    char const* name;
    // A function rather than a vector, so each run builds its resources anew for addGraph.
    std::vector<IResource> (*resources)();
    LayoutReader read;
    Layout expected;
};

// Edge consumptions 4 and 6 under a global bound of 10; the expected layout gives each vertex the
// window [0, 10] and each edge its own consumption.
std::vector<IResource> globalEdge()
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Edge, std::vector<int>{4, 6}, BT::Global, 10);
    return rs;
}

// Vertex consumptions 3, 5 and 7 under a global bound of 9; the edges 0 -> 1 and 1 -> 2 carry 3
// and 5.
std::vector<IResource> globalVertex()
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Global, 9);
    return rs;
}

// Vertex windows [0, 8], [1, 9] and [2, 10]; these become the vertex values, e.g. vertex 1 holds
// {1, 9}.
std::vector<IResource> vertexVertex()
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Vertex, std::vector<int>{0, 1, 2},
                    std::vector<int>{8, 9, 10});
    return rs;
}

// Vertex 1 holds {0, 20, 1, 9}: the global window [0, 20] of the first resource, then its own
// window from the second. Edge 0 carries {3, 11}: the vertex load of its source, then its edge
// time.
std::vector<IResource> globalVertexThenVertexEdge()
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Global, 20);
    rs.emplace_back(CT::Edge, std::vector<int>{11, 12}, BT::Vertex, std::vector<int>{0, 1, 2},
                    std::vector<int>{8, 9, 10});
    return rs;
}

// The same two resources in the other order select another type. Vertex 0 then holds {0, 8, 3,
// 20}, i.e. its window, then its load and the global bound, and the edges carry only {11} and
// {12}.
std::vector<IResource> vertexEdgeThenGlobalVertex()
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Edge, std::vector<int>{11, 12}, BT::Vertex, std::vector<int>{0, 1, 2},
                    std::vector<int>{8, 9, 10});
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Global, 20);
    return rs;
}

// gtest uses this to name a failing parameter by its type instead of dumping its bytes.
void PrintTo(FixedCase const& c, std::ostream* os) { *os << c.name; }

class FixedLayoutTest : public ::testing::TestWithParam<FixedCase>
{
};

// A vertex consumption travels on the edges leaving the vertex (the last vertex's 7 on none); a
// global bound becomes the window [0, bound] of every vertex; windows come before consumptions.
INSTANTIATE_TEST_SUITE_P(
    InstanceTypesTest, FixedLayoutTest,
    ::testing::Values(FixedCase{"PGE", globalEdge, layoutOf<instance::PGE>, {{{0, 10}, {0, 10}, {0, 10}}, {{4}, {6}}}},
                      FixedCase{"NGV", globalVertex, layoutOf<instance::NGV>, {{}, {{3}, {5}}}},
                      FixedCase{"NVV", vertexVertex, layoutOf<instance::NVV>, {{{0, 8}, {1, 9}, {2, 10}}, {{3}, {5}}}},
                      FixedCase{"NGVVE", globalVertexThenVertexEdge, layoutOf<instance::NGVVE>,
                                {{{0, 20, 0, 8}, {0, 20, 1, 9}, {0, 20, 2, 10}}, {{3, 11}, {5, 12}}}},
                      FixedCase{"NVEGV", vertexEdgeThenGlobalVertex, layoutOf<instance::NVEGV>,
                                {{{0, 8, 3, 20}, {1, 9, 5, 20}, {2, 10, 7, 20}}, {{11}, {12}}}}),
    [](::testing::TestParamInfo<FixedCase> const& info) { return std::string(info.param.name); });
}  // namespace

TEST_P(FixedLayoutTest, ChosenTypeLaysOutTheContainerAndBuildsAGraphModel)
{
    FixedCase const& c = GetParam();
    Fixture f;
    auto& g = f.model.addGraph({1.0, 2.0}, path3(), c.resources());
    auto inst = f.instanceOf(g);
    auto container = inst->createGraph(g);
    Layout const layout = c.read(*inst, *container);
    // An empty expectation means the vertex values are not compared (the NGV case).
    if (!c.expected.vertexValues.empty())
    {
        EXPECT_EQ(layout.vertexValues, c.expected.vertexValues);
    }
    EXPECT_EQ(layout.consumptions, c.expected.consumptions);
    // The only target is vertex 2, with a 0..1 bound and objective 1, so exactly one target is
    // given; only a non-null pricer is required.
    auto const gm = inst->createGraphModel(*container, model::GraphModelId{0}, model::Variable::Domain::Binary,
                                           model::VertexId{0}, {model::VertexId{2}}, {1.0}, {0.0}, {1.0});
    EXPECT_NE(gm.pricer, nullptr);
}

// A global edge resource followed by a vertex resource with vertex windows; the ASSERT below
// requires the factory to choose General for it.
TEST(InstanceTypesTest, GeneralRulesAndLayout)
{
    Fixture f;
    // (Global, Edge) then (Vertex, Vertex).
    std::vector<IResource> rs;
    rs.emplace_back(CT::Edge, std::vector<int>{4, 6}, BT::Global, 10);
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Vertex, std::vector<int>{0, 1, 2},
                    std::vector<int>{8, 9, 10});
    auto& g = f.model.addGraph({1.0, 2.0}, path3(), std::move(rs));
    auto inst = f.instanceOf(g);
    auto* general = dynamic_cast<instance::General*>(inst.get());
    ASSERT_NE(general, nullptr);
    auto c = inst->createGraph(g);
    auto const& hard = general->hardRuleList.rules;
    auto const& update = general->updateRuleList.rules;
    ASSERT_EQ(hard.size(), 2u);
    ASSERT_EQ(update.size(), 2u);
    // Rule indices point into the vertex value {0, 10, 3, 0, 8}: resource 0's window is at 0 and
    // 1, and its consumption is entry 0 of the edge row. Resource 1's consumption is at 2 and its
    // window at 3 and 4. Each rule's name ends in its resource index.
    auto const& h0 = std::get<HardWindowRuleVE>(hard[0]);
    EXPECT_EQ((std::array<std::size_t, 4>{h0.resource, h0.lowerIndex, h0.upperIndex, h0.consumptionIndex}),
              (std::array<std::size_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(h0.name, "hardVE0");
    auto const& h1 = std::get<HardWindowRuleVV>(hard[1]);
    EXPECT_EQ((std::array<std::size_t, 4>{h1.resource, h1.consumptionIndex, h1.lowerIndex, h1.upperIndex}),
              (std::array<std::size_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(h1.name, "hardVV1");
    EXPECT_EQ(std::get<UpdateWindowRuleVV>(update[1]).name, "updateVV1");
    // One entry per resource: LessEqual forward and GreaterEqual backward.
    EXPECT_EQ(general->DominanceTypesForward,
              (std::vector<DominanceType>{DominanceType::LessEqual, DominanceType::LessEqual}));
    EXPECT_EQ(general->DominanceTypesBackward,
              (std::vector<DominanceType>{DominanceType::GreaterEqual, DominanceType::GreaterEqual}));
    using V = std::vector<int>;
    EXPECT_EQ(vertexValues<instance::General::Graph>(*c), (std::vector<V>{{0, 10, 3, 0, 8}, {0, 10, 5, 1, 9}, {0, 10, 7, 2, 10}}));
    EXPECT_EQ(edgeConsumptions<instance::General::Graph>(*c), (std::vector<V>{{4}, {6}}));
}

// A global vertex resource between two windowed edge resources shows how a bound is laid out and
// how later indices shift.
TEST(InstanceTypesTest, GeneralLaterGlobalVertexResource)
{
    Fixture f;
    // (Vertex, Edge), (Global, Vertex), (Vertex, Edge).
    std::vector<IResource> rs;
    rs.emplace_back(CT::Edge, std::vector<int>{4, 6}, BT::Vertex, std::vector<int>{0, 1, 2}, std::vector<int>{8, 9, 10});
    rs.emplace_back(CT::Vertex, std::vector<int>{3, 5, 7}, BT::Global, 20);
    rs.emplace_back(CT::Edge, std::vector<int>{1, 2}, BT::Vertex, std::vector<int>{5, 6, 7}, std::vector<int>{15, 16, 17});
    auto& g = f.model.addGraph({1.0, 2.0}, path3(), std::move(rs));
    auto inst = f.instanceOf(g);
    auto* general = dynamic_cast<instance::General*>(inst.get());
    ASSERT_NE(general, nullptr);
    auto c = inst->createGraph(g);
    auto const& hard = general->hardRuleList.rules;
    ASSERT_EQ(hard.size(), 3u);
    // Vertex 1's value is {1, 9, 5, 20, 6, 16}: resource 1 takes the consumption 5 at 2 and the
    // single bound 20 at 3, not a window. That pushes resource 2's window to 4 and 5.
    auto const& bound = std::get<HardBoundRuleGV>(hard[1]);
    EXPECT_EQ((std::array<std::size_t, 3>{bound.resource, bound.consumptionIndex, bound.boundIndex}),
              (std::array<std::size_t, 3>{1, 2, 3}));
    EXPECT_EQ(bound.name, "hardGV1");
    auto const& update = std::get<UpdateBoundRuleGV>(general->updateRuleList.rules[1]);
    EXPECT_EQ((std::array<std::size_t, 3>{update.resource, update.consumptionIndex, update.boundIndex}),
              (std::array<std::size_t, 3>{1, 2, 3}));
    EXPECT_EQ(update.name, "updateGV1");
    // Resource 2 is the second edge resource, so its consumption is at index 1 of each edge row
    // ({4, 1} and {6, 2}).
    auto const& last = std::get<HardWindowRuleVE>(hard[2]);
    EXPECT_EQ((std::array<std::size_t, 4>{last.resource, last.lowerIndex, last.upperIndex, last.consumptionIndex}),
              (std::array<std::size_t, 4>{2, 4, 5, 1}));
    using V = std::vector<int>;
    EXPECT_EQ(vertexValues<instance::General::Graph>(*c)[1], (V{1, 9, 5, 20, 6, 16}));
    EXPECT_EQ(edgeConsumptions<instance::General::Graph>(*c), (std::vector<V>{{4, 1}, {6, 2}}));
}

TEST(InstanceTypesTest, GraphModels)
{
    Fixture f;
    {
        // No resources, and the extra edge 0 -> 3 gives three reachable targets; the factory picks
        // P.
        auto& g = f.model.addGraph({1.0, 2.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2), edge(2, 0, 3)}, {});
        auto inst = f.instanceOf(g);
        ASSERT_NE(dynamic_cast<instance::P*>(inst.get()), nullptr);
        auto c = inst->createGraph(g);
        std::vector<model::VertexId> targets{model::VertexId{1}, model::VertexId{2}, model::VertexId{3}};
        std::vector<double> obj{1, 2, 3};
        // P accepts several targets, passes the objective through, and builds neither a mapper nor
        // a preprocessor; its pricer has no resources.
        auto gm = inst->createGraphModel(*c, model::GraphModelId{4}, model::Variable::Domain::Integer,
                                         model::VertexId{0}, std::move(targets), std::move(obj), {0, 0, 0}, {1, 1, 1});
        EXPECT_EQ(gm.id, model::GraphModelId{4});
        EXPECT_EQ(gm.sourceTargets->targets.size(), 3u);
        EXPECT_EQ(gm.graphMapper, nullptr);
        EXPECT_EQ(gm.graphPreprocessor, nullptr);
        EXPECT_FALSE(gm.pricer->haveResources());
        EXPECT_EQ(gm.obj, (std::vector<double>{1, 2, 3}));
    }
    {
        std::vector<IResource> rs;
        // A single global edge resource, the one that selects PGE in the fixed cases; here the
        // type is not asserted.
        rs.emplace_back(CT::Edge, std::vector<int>{4, 6}, BT::Global, 10);
        auto& g = f.model.addGraph({1.0, 2.0}, path3(), std::move(rs));
        auto inst = f.instanceOf(g);
        auto c = inst->createGraph(g);
        // Both zero and two targets are rejected; only exactly one is accepted.
        for (std::size_t n : {0u, 2u})
        {
            std::vector<model::VertexId> targets(n, model::VertexId{2});
            try
            {
                (void)inst->createGraphModel(*c, model::GraphModelId{0}, model::Variable::Domain::Binary,
                                             model::VertexId{0}, std::move(targets), std::vector<double>(n, 0.0),
                                             std::vector<double>(n, 0.0), std::vector<double>(n, 1.0));
                ADD_FAILURE() << n << " targets accepted";
            }
            catch (std::logic_error const& e)
            {
                // The message is compared byte for byte, so it must match the thrown text exactly.
                EXPECT_STREQ(e.what(), "Does not support mulitple targets");
            }
        }
        // Two graph models on one container get their own parts.
        auto a = inst->createGraphModel(*c, model::GraphModelId{0}, model::Variable::Domain::Binary, model::VertexId{0},
                                        {model::VertexId{2}}, {0.0}, {0.0}, {1.0});
        auto b = inst->createGraphModel(*c, model::GraphModelId{1}, model::Variable::Domain::Binary, model::VertexId{1},
                                        {model::VertexId{2}}, {0.0}, {0.0}, {1.0});
        // Models built from one container share its graph, while each model gets its own graph
        // support and pricer.
        EXPECT_EQ(a.graph, b.graph);
        EXPECT_NE(a.graphSupport.get(), b.graphSupport.get());
        EXPECT_NE(a.pricer.get(), b.pricer.get());
        // With resources the pricer reports them, and a mapper and a preprocessor are built.
        EXPECT_TRUE(a.pricer->haveResources());
        EXPECT_NE(a.graphMapper, nullptr);
        EXPECT_NE(a.graphPreprocessor, nullptr);
    }
}
