#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/Factory.hpp"
#include "instance/General.hpp"
#include "instance/NGVVE.hpp"
#include "instance/P.hpp"
#include "model/Deadline.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace zerbin;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
/// Edges of the chain: enough for the build to pass many reading intervals.
constexpr unsigned chainEdges = 12 * static_cast<unsigned>(DeadlineMeter::defaultInterval);

/// The chain 0 -> 1 -> ... -> n.
std::vector<IEdge> chain(unsigned n)
{
    std::vector<IEdge> edges;
    edges.reserve(n);
    for (unsigned e = 0; e < n; ++e)
        edges.push_back(IEdge{EdgeId{e}, VertexId{e}, VertexId{e + 1}, GraphId{0}});
    return edges;
}

/// A load on vertices under a global bound, then a time on edges under vertex windows.
std::vector<IResource> loadThenTime(unsigned n)
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Vertex, std::vector<int>(n + 1, 1), BT::Global, static_cast<int>(2 * n));
    rs.emplace_back(CT::Edge, std::vector<int>(n, 1), BT::Vertex, std::vector<int>(n + 1, 0),
                    std::vector<int>(n + 1, static_cast<int>(10 * n)));
    return rs;
}

/// A time on edges under a global bound, then a load on vertices under vertex windows.
std::vector<IResource> timeThenWindows(unsigned n)
{
    std::vector<IResource> rs;
    rs.emplace_back(CT::Edge, std::vector<int>(n, 1), BT::Global, static_cast<int>(10 * n));
    rs.emplace_back(CT::Vertex, std::vector<int>(n + 1, 1), BT::Vertex, std::vector<int>(n + 1, 0),
                    std::vector<int>(n + 1, static_cast<int>(2 * n)));
    return rs;
}

std::vector<IResource> none(unsigned /*n*/) { return {}; }

/// What a build's container reads by itself, and how many vertex and edge descriptors the build made
/// for it.
struct ContainerShare
{
    std::uint64_t reads;
    std::size_t descriptors;
};

/// The container of `built` made again by its own constructor, from descriptors taken out of it
/// (one per edge, and one per vertex where the type keeps vertex values), on a meter of its own.
template <class Graph> ContainerShare containerShare(GraphInterface const& built)
{
    auto const& graph = dynamic_cast<Graph const&>(built);
    std::vector<typename Graph::edge_descriptor_type> edges(graph.edge_index.size());
    for (auto const* edge : graph.edge_index)
        edges[edge->value.id] = {edge->source_id, edge->target_id, edge->value};
    Deadline const deadline;
    DeadlineMeter meter(deadline);
    std::size_t descriptors = edges.size();
    if constexpr (Graph::hasVertexValues)
    {
        std::vector<typename Graph::vertex_descriptor_type> vertices;
        for (std::size_t v = 0; v < graph.out_adjacency.size(); ++v)
            vertices.push_back({static_cast<unsigned>(v), graph.out_adjacency[v].value});
        descriptors += vertices.size();
        Graph const again(edges, vertices, graph.graphId, false, &meter);
    }
    else
    {
        Graph const again(edges, graph.graphId, false, &meter);
    }
    return {deadline.reads(), descriptors};
}

struct BuildCase
{
    char const* name;
    std::vector<IResource> (*resources)(unsigned n);
    /// Whether the factory chose the type the case is about.
    bool (*isType)(Instance const& instance);
    ContainerShare (*container)(GraphInterface const& built);
};

template <class Type> bool is(Instance const& instance) { return dynamic_cast<Type const*>(&instance) != nullptr; }

/// A failing case names its type.
void PrintTo(BuildCase const& c, std::ostream* out) { *out << c.name; }

template <class Type> BuildCase buildCase(char const* name, std::vector<IResource> (*resources)(unsigned n))
{
    return BuildCase{name, resources, is<Type>, containerShare<typename Type::Graph>};
}

class GraphBuildDeadline : public ::testing::TestWithParam<BuildCase>
{
protected:
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    Settings settings;
    concurrency::ThreadPool pool{1};
    IModel model;
};

INSTANTIATE_TEST_SUITE_P(Types, GraphBuildDeadline,
                         ::testing::Values(buildCase<instance::P>("P", none),
                                           buildCase<instance::NGVVE>("NGVVE", loadThenTime),
                                           buildCase<instance::General>("General", timeThenWindows)),
                         [](::testing::TestParamInfo<BuildCase> const& info) { return std::string(info.param.name); });
}  // namespace

TEST_P(GraphBuildDeadline, ABuildReadsTheDeadlineAsItGoesAndACutOneLeavesNothing)
{
    BuildCase const& c = GetParam();
    std::vector<double> costs(chainEdges, 1.0);
    auto& graph = model.addGraph(std::move(costs), chain(chainEdges), c.resources(chainEdges));
    auto instance = instance::Factory::createInstance(
        logger, settings, pool, graph, instance::Factory::hasNonNegativeEdgeCosts(graph, model.constraints()));
    ASSERT_TRUE(c.isType(*instance)) << typeid(*instance).name();
    std::int64_t const heldBefore = label_memory::inUse();

    // A whole build reads the deadline every few thousand vertices and edges, not once.
    Deadline const uncut;
    {
        auto const whole = instance->createGraph(graph, uncut);
        EXPECT_EQ(whole->num_edges(), chainEdges);
        EXPECT_EQ(whole->num_vertices(), chainEdges + 1);
    }
    std::uint64_t const reads = uncut.reads();
    EXPECT_GE(reads, chainEdges / DeadlineMeter::defaultInterval);

    // Cut at any of those reads (the first, one in the middle, the last), the build stops at that very
    // read with the deadline's exception, and gives back every byte it reserved.
    for (std::uint64_t const at : {std::uint64_t{0}, std::uint64_t{1}, reads / 2, reads - 1})
    {
        Deadline const cut = Deadline::afterReads(at);
        EXPECT_THROW(static_cast<void>(instance->createGraph(graph, cut)), DeadlineReached) << "cut at read " << at;
        EXPECT_EQ(cut.reads(), at + 1) << "cut at read " << at;
        EXPECT_EQ(label_memory::inUse(), heldBefore) << "cut at read " << at;
    }

    // Ctrl-C midway stops it the same way, as an interrupt.
    {
        Deadline const interrupted = Deadline::interruptedAfterRead(reads / 2);
        EXPECT_THROW(static_cast<void>(instance->createGraph(graph, interrupted)), DeadlineReached);
        EXPECT_TRUE(Deadline::withdrawInterrupt());
        EXPECT_TRUE(interrupted.interrupted());
        EXPECT_EQ(interrupted.reads(), reads / 2 + 2);
    }

    // The cut builds left the instance as it was: the next build is whole and reads as often.
    Deadline const again;
    auto const whole = instance->createGraph(graph, again);
    EXPECT_EQ(whole->num_edges(), chainEdges);
    EXPECT_EQ(again.reads(), reads);
}

TEST_P(GraphBuildDeadline, MakingTheDescriptorsReadsTheDeadlineBesideTheContainer)
{
    // The build turns every vertex and edge of the model's graph into a descriptor before the
    // container is made from them; that pass reads the deadline every few thousand of them too, not
    // only the container's own passes.
    BuildCase const& c = GetParam();
    std::vector<double> costs(chainEdges, 1.0);
    auto& graph = model.addGraph(std::move(costs), chain(chainEdges), c.resources(chainEdges));
    auto instance = instance::Factory::createInstance(
        logger, settings, pool, graph, instance::Factory::hasNonNegativeEdgeCosts(graph, model.constraints()));
    ASSERT_TRUE(c.isType(*instance)) << typeid(*instance).name();
    Deadline const uncut;
    auto const whole = instance->createGraph(graph, uncut);
    ContainerShare const container = c.container(*whole);
    ASSERT_GE(container.descriptors, chainEdges);
    ASSERT_LT(container.reads, uncut.reads());
    EXPECT_GE(uncut.reads() - container.reads, container.descriptors / DeadlineMeter::defaultInterval)
        << "the build read " << uncut.reads() << " times, its container alone " << container.reads;
}
