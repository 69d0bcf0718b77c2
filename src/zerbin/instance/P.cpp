/*
 * Builds the resource-free container of type P and its Dijkstra-priced graph models. createGraph
 * turns the user's edges into descriptors indexed by edge id while reading the deadline;
 * createGraphModel sets a Dijkstra support and pricer over that container, with no mapper or
 * preprocessor.
 */
#include "instance/P.hpp"

#include "model/DeadlineMeter.hpp"
#include "model/GraphSourceTargets.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/Dijkstra.hpp"
#include "pricing/GraphSupportDijkstra.hpp"

namespace zerbin::instance
{
std::unique_ptr<GraphInterface> P::createGraph(IGraph const& graph, Deadline const& deadline)
{
    DeadlineMeter meter(deadline);
    // Reads the deadline once before anything is reserved, so a passed deadline throws with
    // nothing built.
    meter.read();
    auto reserved = reserveVertexRecords<Graph>(graph.vertices.size());
    std::vector<Graph::edge_descriptor_type> edges(graph.edges.size());
    for (auto const& edge : graph.edges)
    {
        meter.step();
        // Each descriptor lands at its edge id, so edges[e] lines up with graph.costs[e] and with
        // the id in its EdgeData.
        auto const e = static_cast<std::size_t>(edge.id);
        edges[e] = {static_cast<unsigned>(edge.source), static_cast<unsigned>(edge.target),
                    EdgeData{static_cast<unsigned>(e), 0, graph.costs[e]}};
    }
    // Passing the meter lets the container's own build keep reading the deadline.
    auto container = std::make_unique<Graph>(edges, static_cast<model::GraphId>(graph.id), false, &meter);
    // The reservation moves into the container, so it lasts exactly as long as the container does.
    container->vertexMemory = std::move(reserved);
    return container;
}

model::GraphModel P::createGraphModel(GraphInterface& graph, model::GraphModelId id, model::Variable::Domain domain,
                                      model::VertexId source, std::vector<model::VertexId>&& targets,
                                      std::vector<double>&& obj, std::vector<double>&& lb, std::vector<double>&& ub)
{
    auto& typed = static_cast<Graph&>(graph);
    auto sourceTargets = std::make_unique<model::GraphSourceTargets>();
    sourceTargets->targets = std::move(targets);
    sourceTargets->source = source;
    auto support = std::make_unique<GraphSupportDijkstra<Graph>>(*logger, typed, *sourceTargets);
    auto pricer = std::make_unique<Dijkstra<Graph>>(*logger, *pool, *support);
    // No mapper or preprocessor: this graph model is never reduced.
    return model::GraphModel(id, graph, std::move(support), nullptr, nullptr, std::move(pricer),
                             std::move(sourceTargets), nullptr, domain, std::vector<double>(obj),
                             std::vector<double>(lb), std::vector<double>(ub));
}
}  // namespace zerbin::instance
