#include "bnp/Column.hpp"

#include <utility>

namespace zerbin
{
Column::Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
               std::uint64_t targetIndex, std::vector<model::EdgeId> edges, bool inLp)
    : type(type),
      cost(cost),
      lower(lower),
      upper(upper),
      graphModelId(graphModelId),
      targetIndex(targetIndex),
      edges(std::move(edges)),
      inLp(inLp)
{
}

Column::Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
               std::uint64_t targetIndex, std::vector<unsigned> const& edges, bool inLp)
    : type(type), cost(cost), lower(lower), upper(upper), graphModelId(graphModelId), targetIndex(targetIndex), inLp(inLp)
{
    this->edges.reserve(edges.size());
    for (unsigned edge : edges)
        this->edges.push_back(static_cast<model::EdgeId>(edge));
}

Column::Column(Type type, double cost, double lower, double upper, bool inLp)
    : type(type), cost(cost), lower(lower), upper(upper), inLp(inLp)
{
}
}  // namespace zerbin
