#pragma once

#include "graph/GraphInterface.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/ModelIds.hpp"
#include "model/Variable.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSetupData.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace zerbin::model
{
/// The pricing side of one subproblem: it owns the graph support, mapper, preprocessor, pricer and
/// source-and-targets record of its paths on a shared graph container, with the paths' domain and
/// one objective coefficient and pair of bounds per target.
class GraphModel
{
public:
    GraphModel(GraphModelId id, GraphInterface& graph, std::unique_ptr<GraphSupportInterface>&& graphSupport,
               std::unique_ptr<GraphMapperInterface>&& graphMapper,
               std::unique_ptr<GraphPreprocessorInterface>&& graphPreprocessor,
               std::unique_ptr<RcsppInterface>&& pricer, std::unique_ptr<GraphSourceTargets>&& sourceTargets,
               GraphSetupData* setupData, Variable::Domain domain, std::vector<double>&& obj, std::vector<double>&& lb,
               std::vector<double>&& ub);

    GraphModel(GraphModel&& other) noexcept;
    /// Moves every member over; what this owned before is destroyed in the destructor's order.
    GraphModel& operator=(GraphModel&& other) noexcept;
    GraphModel(GraphModel const&) = delete;
    GraphModel& operator=(GraphModel const&) = delete;
    /// Releases ub, lb, obj, the source-and-targets record, the pricer, the preprocessor, the mapper
    /// and last the graph support.
    ~GraphModel();

    /// With set-up data: resizes its per-vertex lists to the graph's vertex count and tells the pricer.
    void initializeNeighbours();
    /// Final: forgets the graph and destroys mapper, preprocessor, pricer and source-and-targets
    /// record (in that order); the graph support stays but must not be used any more.
    void disableGraph();

    GraphModelId id;
    GraphInterface* graph;  ///< not owned; null once disabled
    std::unique_ptr<GraphSupportInterface> graphSupport;
    std::unique_ptr<GraphMapperInterface> graphMapper;            ///< null for type P
    std::unique_ptr<GraphPreprocessorInterface> graphPreprocessor;  ///< null for type P
    std::unique_ptr<RcsppInterface> pricer;
    std::unique_ptr<GraphSourceTargets> sourceTargets;
    GraphSetupData* setupData;  ///< not owned; null for every graph model of a solve
    Variable::Domain domain;
    std::vector<double> obj;  ///< per target
    std::vector<double> lb;   ///< per target
    std::vector<double> ub;   ///< per target
};
}  // namespace zerbin::model
