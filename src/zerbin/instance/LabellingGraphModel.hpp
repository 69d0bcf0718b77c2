#pragma once

#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/PricingParts.hpp"
#include "model/GraphModel.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin::instance
{
/// The assembly every labelling instance type shares for one subproblem: its source and target,
/// a graph support over the type's container, the graph mapper and preprocessor, and the pricer
/// that `makePricer(support)` builds. Only one target per graph model is supported.
template <class Graph, class MakePricer>
model::GraphModel makeLabellingGraphModel(Logger& logger, concurrency::ThreadPool& pool, GraphInterface& graph,
                                          model::GraphModelId id, model::Variable::Domain domain,
                                          model::VertexId source, std::vector<model::VertexId>&& targets,
                                          std::vector<double>&& obj, std::vector<double>&& lb,
                                          std::vector<double>&& ub, std::int32_t twoCycleMode, bool multithreading,
                                          MakePricer&& makePricer)
{
    auto& typed = static_cast<Graph&>(graph);
    auto sourceTargets = std::make_unique<model::GraphSourceTargets>();
    sourceTargets->targets = std::move(targets);
    sourceTargets->source = source;
    auto support = makeLabellingSupport<Graph>(logger, typed, *sourceTargets, twoCycleMode);
    if (sourceTargets->targets.size() != 1)
        throw std::logic_error("Does not support mulitple targets");
    auto parts = makeMapperAndPreprocessor(pool, *support, typed, multithreading);
    auto pricer = makePricer(*support);
    return model::GraphModel(id, graph, std::move(support), std::move(parts.first), std::move(parts.second),
                             std::move(pricer), std::move(sourceTargets), nullptr, domain,
                             std::move(obj), std::move(lb), std::move(ub));
}
}  // namespace zerbin::instance
