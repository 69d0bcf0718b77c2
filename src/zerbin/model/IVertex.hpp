#pragma once

#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"
#include "model/ModelTag.hpp"

namespace zerbin
{
/// One vertex of a user graph: its id inside the graph, the graph's id and the model's tag.
struct IVertex
{
    VertexId id;
    GraphId graphId;
    ModelTag owner = ModelTag::none;

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
