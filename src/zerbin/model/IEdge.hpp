#pragma once

#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"
#include "model/ModelTag.hpp"

namespace zerbin
{
/// One edge of a user graph: its id, its end points, the graph's id and the model's tag (both
/// written by IModel::addGraph).
struct IEdge
{
    EdgeId id;
    VertexId source;
    VertexId target;
    GraphId graphId;
    ModelTag owner = ModelTag::none;

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
