#pragma once

// Graph containers of every layout the preprocessor meets, built from one abstract description,
// and the graph-model parts (support, mapper, preprocessor) around them.

#include "concurrency/ThreadPool.hpp"
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"
#include "preprocessing/GraphMapper.hpp"
#include "preprocessing/GraphPreprocessor.hpp"
#include "pricing/GraphSupport.hpp"
#include "ContainerWalks.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace zerbin::test
{
using Window2 = std::array<int, 2>;
using Window4 = std::array<int, 4>;
using GraphOne = graph::bidirect_dynamic_graph<graph::EdgeDataWith<std::array<int, 1>>, Window2>;
using GraphNGVVE = graph::bidirect_dynamic_graph<graph::EdgeDataWith<std::array<int, 2>>, Window4>;
using GraphNVEGV = graph::bidirect_dynamic_graph<graph::EdgeDataWith<std::array<int, 1>>, Window4>;
using GraphGeneral = graph::bidirect_dynamic_graph<graph::EdgeDataWith<std::vector<int>>, std::vector<int>>;

/// The resource layouts of the instance types.
enum class Layout
{
    PGE,           // global window, edge consumption
    NGV,           // global window, tail-vertex consumption
    NVV,           // vertex windows, tail-vertex consumption
    NVE,           // vertex windows, edge consumption
    NGVVE,         // global window with tail-vertex demand, then vertex windows with edge time
    NVEGV,         // vertex windows with edge time, then vertex demand under a global bound
    GeneralGlobal, // General with one global-window resource consumed on edges
    GeneralTwo,    // General: vertex windows with edge time, vertex demand under a global bound
    GeneralTail,   // General with one resource: vertex windows, tail-vertex consumption
};

inline std::string layoutName(Layout layout)
{
    switch (layout)
    {
    case Layout::PGE: return "PGE";
    case Layout::NGV: return "NGV";
    case Layout::NVV: return "NVV";
    case Layout::NVE: return "NVE";
    case Layout::NGVVE: return "NGVVE";
    case Layout::NVEGV: return "NVEGV";
    case Layout::GeneralGlobal: return "GeneralGlobal";
    case Layout::GeneralTwo: return "GeneralTwo";
    case Layout::GeneralTail: return "GeneralTail";
    }
    return "?";
}

/// A user graph before it is put into a container: per vertex a window and a demand of each
/// resource, per edge its end points, cost and consumption of each resource.
struct UserGraph
{
    struct Edge
    {
        std::uint32_t tail;
        std::uint32_t head;
        double cost;
        std::array<int, 2> consumption;
    };
    std::uint32_t numVertices = 0;
    std::vector<std::array<int, 2>> window0;  // resource 0 window per vertex
    std::vector<std::array<int, 2>> window1;  // resource 1 window per vertex
    std::vector<std::array<int, 2>> demand;   // vertex consumption per resource
    int bound1 = 0;                           // global bound of a vertex-consumed resource 1
    std::vector<Edge> edges;
    std::uint32_t source = 0;
    std::uint32_t target = 0;
};

inline std::vector<ResourceRule> rulesOf(Layout layout)
{
    ResourceRule const window0{ResourceRule::Kind::Window, 0, 1, 0};
    switch (layout)
    {
    case Layout::NGVVE: return {window0, {ResourceRule::Kind::Window, 2, 3, 1}};
    case Layout::NVEGV:
    case Layout::GeneralTwo: return {window0, {ResourceRule::Kind::VertexBound, 0, 3, 2}};
    default: return {window0};
    }
}

inline bool hasGlobalWindow0(Layout layout)
{
    return layout == Layout::PGE || layout == Layout::NGV || layout == Layout::NGVVE ||
           layout == Layout::GeneralGlobal;
}

template <class Graph> std::unique_ptr<Graph> buildGraph(UserGraph const& user, Layout layout)
{
    using EdgeData = typename Graph::edge_value_type;
    using VertexValue = typename Graph::vertex_value_type;
    std::vector<typename Graph::edge_descriptor_type> edges;
    std::vector<typename Graph::vertex_descriptor_type> vertices;
    for (std::uint32_t v = 0; v < user.numVertices; ++v)
    {
        VertexValue value{};
        auto const w0 = user.window0[v];
        auto const w1 = user.window1[v];
        auto const d1 = user.demand[v][1];
        if constexpr (std::is_same_v<VertexValue, Window2>)
            value = {w0[0], w0[1]};
        else if constexpr (std::is_same_v<VertexValue, Window4>)
        {
            if (layout == Layout::NGVVE)
                value = {w0[0], w0[1], w1[0], w1[1]};
            else
                value = {w0[0], w0[1], d1, user.bound1};
        }
        else
        {
            if (layout == Layout::GeneralTwo)
                value = {w0[0], w0[1], d1, user.bound1};
            else
                value = {w0[0], w0[1]};
        }
        vertices.push_back({v, value});
    }
    for (std::size_t e = 0; e < user.edges.size(); ++e)
    {
        auto const& edge = user.edges[e];
        bool const tailConsumption0 = layout == Layout::NGV || layout == Layout::NVV || layout == Layout::NGVVE ||
                                      layout == Layout::GeneralTail;
        int const c0 = tailConsumption0 ? user.demand[edge.tail][0] : edge.consumption[0];
        EdgeData data{};
        data.id = static_cast<unsigned>(e);
        data.cost = edge.cost;
        if constexpr (std::is_same_v<decltype(data.consumption), std::vector<int>>)
            data.consumption = {c0};
        else if constexpr (std::tuple_size_v<decltype(data.consumption)> == 2)
            data.consumption = {c0, edge.consumption[1]};
        else
            data.consumption = {c0};
        edges.push_back({edge.tail, edge.head, data});
    }
    return std::make_unique<Graph>(edges, vertices, model::GraphId{0}, false);
}

inline Logger& testLogger()
{
    static Logger logger(Logger::Level::Off, Logger::Level::Off, "", "");
    return logger;
}

inline concurrency::ThreadPool& testPool()
{
    static concurrency::ThreadPool pool(2);
    return pool;
}

/// One graph model with resources: its container, support, mapper and preprocessor.
template <class Graph> struct GraphModelParts
{
    using Preprocessor = GraphPreprocessor<Graph, NegativeCostProp::SkipPropagation, 2>;

    GraphModelParts(std::unique_ptr<Graph> container, std::uint32_t source, std::uint32_t target,
                    bool multithreading, int twoCycleMode = 0)
        : graph(std::move(container))
    {
        sourceTargets.source = model::VertexId{source};
        sourceTargets.targets = {model::VertexId{target}};
        support = std::make_unique<GraphSupport<Graph>>(testLogger(), *graph, sourceTargets);
        support->twoCycleMode = twoCycleMode;
        mapper = std::make_unique<GraphMapper<Graph>>(*support);
        preprocessor = std::make_unique<Preprocessor>(testPool(), *support, *mapper, multithreading);
    }

    [[nodiscard]] std::uint32_t source() const { return static_cast<std::uint32_t>(sourceTargets.source); }
    [[nodiscard]] std::uint32_t target() const { return static_cast<std::uint32_t>(sourceTargets.targets[0]); }

    model::GraphSourceTargets sourceTargets;
    std::unique_ptr<Graph> graph;
    std::unique_ptr<GraphSupport<Graph>> support;
    std::unique_ptr<GraphMapper<Graph>> mapper;
    std::unique_ptr<Preprocessor> preprocessor;
};

/// Edge data with one consumption for hand-built graphs.
inline graph::EdgeDataWith<std::array<int, 1>> edgeData(unsigned id, int consumption, double cost = 0.0)
{
    graph::EdgeDataWith<std::array<int, 1>> data{};
    data.id = id;
    data.consumption = {consumption};
    data.cost = cost;
    return data;
}

/// A one-resource container from (tail, head, consumption, cost) edges and per-vertex windows.
inline std::unique_ptr<GraphOne> makeGraph(std::vector<Window2> const& windows,
                                           std::vector<std::tuple<unsigned, unsigned, int, double>> const& edges)
{
    std::vector<GraphOne::edge_descriptor_type> edgeDescriptors;
    std::vector<GraphOne::vertex_descriptor_type> vertexDescriptors;
    for (unsigned v = 0; v < windows.size(); ++v)
        vertexDescriptors.push_back({v, windows[v]});
    for (unsigned e = 0; e < edges.size(); ++e)
    {
        auto const [tail, head, consumption, cost] = edges[e];
        edgeDescriptors.push_back({tail, head, edgeData(e, consumption, cost)});
    }
    return std::make_unique<GraphOne>(edgeDescriptors, vertexDescriptors, model::GraphId{0}, false);
}
}  // namespace zerbin::test

// The graph-model parts of each container type are compiled once for the test program, in
// GraphModelParts.cpp, rather than in every test that builds them.
namespace zerbin
{
extern template class GraphPreprocessor<test::GraphOne, NegativeCostProp::SkipPropagation, 2>;
extern template class GraphPreprocessor<test::GraphNGVVE, NegativeCostProp::SkipPropagation, 2>;
extern template class GraphPreprocessor<test::GraphNVEGV, NegativeCostProp::SkipPropagation, 2>;
extern template class GraphPreprocessor<test::GraphGeneral, NegativeCostProp::SkipPropagation, 2>;
extern template class GraphMapper<test::GraphOne>;
extern template class GraphMapper<test::GraphNGVVE>;
extern template class GraphMapper<test::GraphNVEGV>;
extern template class GraphMapper<test::GraphGeneral>;
}  // namespace zerbin
