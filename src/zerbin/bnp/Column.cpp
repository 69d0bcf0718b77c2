/*
 * Builds column-pool records. The two path constructors take a graph model, a target and an edge
 * list, given either as edge ids or as raw unsigned ids that are converted one by one, and compute
 * the path's incidence from the stored edges when a graph is given. The third builds a record with
 * no graph model, target or edges.
 */
#include "bnp/Column.hpp"

#include "graph/GraphInterface.hpp"

#include <utility>

namespace zerbin
{
Column::Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
               std::uint64_t targetIndex, std::vector<model::EdgeId> edges, GraphInterface const* graph, bool inLp)
    : type(type),
      cost(cost),
      lower(lower),
      upper(upper),
      graphModelId(graphModelId),
      targetIndex(targetIndex),
      edges(std::move(edges)),
      inLp(inLp)
{
    // This reads this->edges, the member, because the edges parameter has already been moved from
    // in the initializer list.
    if (graph != nullptr)
        incidence = model::PathIncidence(*graph, this->edges);
}

Column::Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
               std::uint64_t targetIndex, std::vector<unsigned> const& edges, GraphInterface const* graph, bool inLp)
    : type(type), cost(cost), lower(lower), upper(upper), graphModelId(graphModelId), targetIndex(targetIndex), inLp(inLp)
{
    this->edges.reserve(edges.size());
    for (unsigned edge : edges)
        this->edges.push_back(static_cast<model::EdgeId>(edge));
    if (graph != nullptr)
        incidence = model::PathIncidence(*graph, this->edges);
}

// Here graphModelId and targetIndex stay empty optionals and edges stays empty, so no path lookup
// or incidence applies to this record.
Column::Column(Type type, double cost, double lower, double upper, bool inLp)
    : type(type), cost(cost), lower(lower), upper(upper), inLp(inLp)
{
}
}  // namespace zerbin
