#pragma once

#include "concurrency/ThreadPool.hpp"
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "instance/Instance.hpp"
#include "model/IGraph.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"

namespace zerbin::instance
{
/// Graphs without resources on which neither the costs nor the user's rows can make a reduced cost
/// negative: priced by Dijkstra's algorithm (by hop-bounded label setting while branching rows make a
/// reduced cost negative), never reduced, and merged across subproblems that share graph, source and
/// domain.
class P final : public Instance
{
public:
    using EdgeData = graph::EdgeDataPlain;
    using Graph = graph::bidirect_dynamic_graph<EdgeData, void>;

    P(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
        : logger(&logger), settings(&settings), pool(&pool), multithreading(multithreading)
    {
    }

    using Instance::createGraph;
    std::unique_ptr<GraphInterface> createGraph(IGraph const& graph, Deadline const& deadline) override;
    model::GraphModel createGraphModel(GraphInterface& graph, model::GraphModelId id, model::Variable::Domain domain,
                                       model::VertexId source, std::vector<model::VertexId>&& targets,
                                       std::vector<double>&& obj, std::vector<double>&& lb,
                                       std::vector<double>&& ub) override;

private:
    Logger* logger;
    Settings* settings;
    concurrency::ThreadPool* pool;
    bool multithreading;
};
}  // namespace zerbin::instance
