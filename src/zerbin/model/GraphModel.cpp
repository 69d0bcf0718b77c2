/*
 * Builds, moves and tears down the pricing side of one subproblem. The constructor takes over the
 * owned parts and then sizes the neighbour lists and informs the pricer, but only when set-up
 * data, graph and pricer are all present. Moves transfer ownership and null the source's
 * non-owning pointers. Move assignment hands the old parts to a temporary, so they are destroyed
 * in the destructor's member order. disableGraph drops every part except the graph support.
 */
#include "model/GraphModel.hpp"

#include "graph/GraphInterface.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSetupData.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <utility>

namespace zerbin::model
{
GraphModel::GraphModel(GraphModelId id, GraphInterface& graph, std::unique_ptr<GraphSupportInterface>&& graphSupport,
                       std::unique_ptr<GraphMapperInterface>&& graphMapper,
                       std::unique_ptr<GraphPreprocessorInterface>&& graphPreprocessor,
                       std::unique_ptr<RcsppInterface>&& pricer, std::unique_ptr<GraphSourceTargets>&& sourceTargets,
                       GraphSetupData* setupData, Variable::Domain domain, std::vector<double>&& obj,
                       std::vector<double>&& lb, std::vector<double>&& ub)
    : id(id), graph(&graph), graphSupport(std::move(graphSupport)), graphMapper(std::move(graphMapper)),
      graphPreprocessor(std::move(graphPreprocessor)), pricer(std::move(pricer)),
      sourceTargets(std::move(sourceTargets)), setupData(setupData), domain(domain),
      obj(std::move(obj)), lb(std::move(lb)), ub(std::move(ub))
{
    initializeNeighbours();
}

// The moved-from object keeps its id and domain, while graph, setupData and every unique_ptr
// become null, so its destructor releases nothing and initializeNeighbours returns early on it.
GraphModel::GraphModel(GraphModel&& other) noexcept
    : id(other.id), graph(std::exchange(other.graph, nullptr)), graphSupport(std::move(other.graphSupport)),
      graphMapper(std::move(other.graphMapper)), graphPreprocessor(std::move(other.graphPreprocessor)),
      pricer(std::move(other.pricer)), sourceTargets(std::move(other.sourceTargets)),
      setupData(std::exchange(other.setupData, nullptr)), domain(other.domain),
      obj(std::move(other.obj)), lb(std::move(other.lb)), ub(std::move(other.ub))
{
}

GraphModel& GraphModel::operator=(GraphModel&& other) noexcept
{
    if (this != &other)
    {
        // What this owned moves into `previous`, whose destructor then releases it in the proper
        // order (the graph support last, after the parts that refer to it).
        GraphModel previous(std::move(*this));
        id = other.id;
        graph = std::exchange(other.graph, nullptr);
        graphSupport = std::move(other.graphSupport);
        graphMapper = std::move(other.graphMapper);
        graphPreprocessor = std::move(other.graphPreprocessor);
        pricer = std::move(other.pricer);
        sourceTargets = std::move(other.sourceTargets);
        setupData = std::exchange(other.setupData, nullptr);
        domain = other.domain;
        obj = std::move(other.obj);
        lb = std::move(other.lb);
        ub = std::move(other.ub);
    }
    return *this;
}

// Members are released in reverse order of declaration: ub, lb, obj, the source-and-targets record,
// the pricer, the preprocessor, the mapper and last the graph support.
GraphModel::~GraphModel() = default;

void GraphModel::initializeNeighbours()
{
    // Returns with no effect when any of the three is missing, for example once disableGraph or a
    // move has nulled graph.
    if (setupData == nullptr || graph == nullptr || pricer == nullptr)
        return;
    // One list per vertex record, e.g. 5 lists for a graph of 5 vertices, are in place before the
    // pricer reads the set-up data.
    setupData->neighbours.resize(graph->num_vertices());
    pricer->setupData();
}

void GraphModel::disableGraph()
{
    // graphSupport stays; the other parts are reset in this order, so each goes while the support
    // the existing comment says they refer to still lives.
    graph = nullptr;
    graphMapper.reset();
    graphPreprocessor.reset();
    pricer.reset();
    sourceTargets.reset();
}
}  // namespace zerbin::model
