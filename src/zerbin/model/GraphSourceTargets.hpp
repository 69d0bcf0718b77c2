#pragma once

#include "model/ModelIds.hpp"

#include <vector>

namespace zerbin::model
{
/// The source and targets of one graph model (one target as built, several after resource-free graph
/// models are merged). The graph support, preprocessor and pricer keep pointers to this record.
struct GraphSourceTargets
{
    std::vector<VertexId> targets;
    VertexId source;
};
}  // namespace zerbin::model
