#pragma once

#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"

namespace zerbin
{
/// One vertex of a user graph: its id inside the graph and the graph's id.
struct IVertex
{
    VertexId id;
    GraphId graphId;

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
