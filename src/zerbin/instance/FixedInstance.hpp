/*
 * Builds the labelling graph container of a fixed-layout instance type and wraps each subproblem
 * in a labelling graph model whose pricer Type::makePricer supplies. createGraph turns the user
 * graph into vertex and edge descriptors through Type's static layout functions, hands them to the
 * container, and gives the container the vertex memory reserved up front; createGraphModel is then
 * called with that container for each subproblem. The logger, settings and pool are held by
 * address, so they must outlive the instance and every pricer it makes.
 */
#pragma once

#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/Instance.hpp"
#include "instance/LabellingGraphModel.hpp"
#include "instance/PricingParts.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/IGraph.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace zerbin::instance
{
/// What every labelling instance type with a fixed resource layout shares: the graph container is
/// built from the type's vertex-value and edge-consumption layout, and every subproblem gets a
/// graph support, graph mapper, graph preprocessor and label-setting pricer over the type's static
/// rules. `Type` supplies Graph, EdgeData, vertexValue, edgeConsumption, the rule tuples, the
/// dominance arrays and twoCycleMode.
template <class Type> class FixedInstance : public Instance
{
public:
    FixedInstance(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
        : logger(&logger), settings(&settings), pool(&pool), multithreading(multithreading)
    {
    }

    using Instance::createGraph;

    std::unique_ptr<GraphInterface> createGraph(IGraph const& graph, Deadline const& deadline) override
    {
        using Graph = typename Type::Graph;
        DeadlineMeter meter(deadline);
        // The meter is read once before the loops and stepped once per vertex and per edge, and
        // the container constructor gets it too, so one meter spans the whole build.
        meter.read();
        std::size_t const n = graph.vertices.size();
        std::size_t const m = graph.edges.size();
        // Reserved before the descriptors are built and moved into container->vertexMemory once
        // the container exists, so the container takes over what was reserved.
        auto reserved = reserveVertexRecords<Graph>(n);
        std::vector<typename Graph::vertex_descriptor_type> vertices(n);
        for (std::size_t v = 0; v < n; ++v)
        {
            meter.step();
            vertices[v] = {static_cast<unsigned>(v), Type::vertexValue(graph, v)};
        }
        std::vector<typename Graph::edge_descriptor_type> edges(m);
        for (auto const& edge : graph.edges)
        {
            meter.step();
            // Each descriptor goes to the slot of its edge id, not its position in graph.edges,
            // and the same id is stored in EdgeData and used to read the cost: an edge with id 3
            // fills edges[3] with costs[3].
            auto const e = static_cast<std::size_t>(edge.id);
            edges[e] = {static_cast<unsigned>(edge.source), static_cast<unsigned>(edge.target),
                        typename Type::EdgeData{static_cast<unsigned>(e), Type::edgeConsumption(graph, edge), 0,
                                                graph.costs[e]}};
        }
        auto container =
            std::make_unique<Graph>(edges, vertices, static_cast<model::GraphId>(graph.id), false, &meter);
        container->vertexMemory = std::move(reserved);
        return container;
    }

    model::GraphModel createGraphModel(GraphInterface& graph, model::GraphModelId id, model::Variable::Domain domain,
                                       model::VertexId source, std::vector<model::VertexId>&& targets,
                                       std::vector<double>&& obj, std::vector<double>&& lb,
                                       std::vector<double>&& ub) override
    {
        // makeLabellingGraphModel runs the lambda on the support it builds; the lambda captures
        // this, so the instance must still exist when the model is created.
        return makeLabellingGraphModel<typename Type::Graph>(
            *logger, *pool, graph, id, domain, source, std::move(targets), std::move(obj), std::move(lb),
            std::move(ub), Type::twoCycleMode, multithreading,
            [this](auto& support) { return Type::makePricer(*logger, *pool, support, multithreading); });
    }

protected:
    Logger* logger;
    Settings* settings;
    concurrency::ThreadPool* pool;
    bool multithreading;
};
}  // namespace zerbin::instance
