#include "model/PathIncidence.hpp"

#include <algorithm>

namespace zerbin::model
{
namespace
{
template <class Id> void count(std::vector<std::pair<Id, unsigned>>& counts, Id id)
{
    // Paths are short: a scan beats a hash map and keeps the order of first occurrence.
    auto const it = std::find_if(counts.begin(), counts.end(), [id](auto const& entry) { return entry.first == id; });
    if (it == counts.end())
        counts.emplace_back(id, 1u);
    else
        ++it->second;
}

template <class Id> unsigned lookup(std::vector<std::pair<Id, unsigned>> const& counts, Id id) noexcept
{
    for (auto const& [item, n] : counts)
        if (item == id)
            return n;
    return 0;
}
}  // namespace

void addTermDuals(LinearGraphExpr const& terms, double dual, VertexDuals& vertexDuals, EdgeDuals& edgeDuals)
{
    for (auto const& [coefficient, vertex] : terms.vertexTerms)
        vertexDuals[vertex] += coefficient * dual;
    for (auto const& [coefficient, edge] : terms.edgeTerms)
        edgeDuals[edge] += coefficient * dual;
}

double chargedDual(VertexDuals const& vertexDuals, EdgeDuals const& edgeDuals, VertexId tail, VertexId head,
                   EdgeId edge)
{
    double vertexDual = 0.0;
    if (!vertexDuals.empty())
        if (auto const it = vertexDuals.find(chargedVertex(tail, head)); it != vertexDuals.end())
            vertexDual = it->second;
    double edgeDual = 0.0;
    if (!edgeDuals.empty())
        if (auto const it = edgeDuals.find(edge); it != edgeDuals.end())
            edgeDual = it->second;
    return vertexDual + edgeDual;
}

PathIncidence::PathIncidence(GraphInterface const& graph, std::vector<EdgeId> const& edges) : graph_(graph.graphId)
{
    for (EdgeId const edge : edges)
    {
        count(departures_, chargedVertex(graph.getFromVertex(edge), graph.getToVertex(edge)));
        count(traversals_, edge);
    }
}

unsigned PathIncidence::departures(VertexId vertex) const noexcept
{
    return lookup(departures_, vertex);
}

unsigned PathIncidence::traversals(EdgeId edge) const noexcept
{
    return lookup(traversals_, edge);
}
}  // namespace zerbin::model
