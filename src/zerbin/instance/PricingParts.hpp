#pragma once

#include "concurrency/ThreadPool.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"
#include "preprocessing/GraphMapper.hpp"
#include "preprocessing/GraphPreprocessor.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/Label.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/Rules.hpp"

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>

namespace zerbin::instance
{
using OneResourceLabel = Label1;
using TwoResourceLabel = Label2;
using GeneralLabel = LabelGeneral;

/// The graph support of a labelling graph model. Its per-vertex arrays are sized by the
/// preprocessor's first run: a graph model that is never reduced (one of several on a shared
/// container) keeps them empty, and is priced without completion bounds, instead of holding arrays
/// over the whole shared graph once per subproblem.
template <class Graph>
std::unique_ptr<GraphSupport<Graph>> makeLabellingSupport(Logger& logger, Graph& graph,
                                                          model::GraphSourceTargets& sourceTargets,
                                                          std::int32_t twoCycleMode)
{
    auto support = std::make_unique<GraphSupport<Graph>>(logger, graph, sourceTargets);
    support->twoCycleMode = twoCycleMode;
    return support;
}

/// The graph mapper (identity until a reduction) and the preprocessor of a labelling graph model.
template <class Graph>
std::pair<std::unique_ptr<GraphMapper<Graph>>,
          std::unique_ptr<GraphPreprocessor<Graph, NegativeCostProp::SkipPropagation, 2>>>
makeMapperAndPreprocessor(concurrency::ThreadPool& pool, GraphSupport<Graph>& support, Graph& graph,
                          bool multithreading)
{
    auto mapper = std::make_unique<GraphMapper<Graph>>(support, graph);
    auto preprocessor = std::make_unique<GraphPreprocessor<Graph, NegativeCostProp::SkipPropagation, 2>>(
        pool, support, *mapper, multithreading);
    return {std::move(mapper), std::move(preprocessor)};
}

/// The label-setting pricer over a type's rules and dominance types.
template <class Graph, class Label, class HardRules, class UpdateRules, class Dominance>
std::unique_ptr<RcsppInterface> makeBasicPush(Logger& logger, concurrency::ThreadPool& pool,
                                              GraphSupport<Graph>& support, HardRules const& hardRules,
                                              UpdateRules const& updateRules, Dominance const& forward,
                                              Dominance const& backward, std::size_t numResources,
                                              bool multithreading)
{
    return std::make_unique<RcsppBasicPush<Graph, Label, Dominance, HardRules, std::tuple<>, UpdateRules>>(
        logger, pool, support, hardRules, updateRules, forward, backward, numResources, multithreading);
}
}  // namespace zerbin::instance
