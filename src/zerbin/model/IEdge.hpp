#pragma once

#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"

namespace zerbin
{
/// One edge of a user graph: its id, its end points and the graph's id (written by
/// IModel::addGraph).
struct IEdge
{
    EdgeId id;
    VertexId source;
    VertexId target;
    GraphId graphId;

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
