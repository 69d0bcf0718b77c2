#include "model/PathIncidence.hpp"

#include <algorithm>
#include <numeric>

namespace zerbin::model
{
namespace
{
/// Counts each id of sequence into counts, in the order of first occurrence. A short sequence is
/// counted by a scan, which beats any index there. A long one is sorted by id once (positions in
/// sequence, so equal ids stay in path order): each run of equal ids gives one count at the
/// position of its first occurrence, and byId receives the counts' positions in id order.
template <class Id>
void countAll(std::vector<Id> const& sequence, std::vector<std::pair<Id, unsigned>>& counts,
              std::vector<std::uint32_t>& byId)
{
    if (sequence.size() <= PathIncidence::scanLength)
    {
        for (Id const id : sequence)
        {
            auto const it
                = std::find_if(counts.begin(), counts.end(), [id](auto const& entry) { return entry.first == id; });
            if (it == counts.end())
                counts.emplace_back(id, 1u);
            else
                ++it->second;
        }
        return;
    }
    std::vector<std::uint32_t> order(sequence.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&sequence](std::uint32_t a, std::uint32_t b) {
        return sequence[a] < sequence[b] || (sequence[a] == sequence[b] && a < b);
    });
    // runLength[p]: the number of occurrences of sequence[p] when p is its first occurrence, else 0.
    std::vector<unsigned> runLength(sequence.size(), 0u);
    for (std::size_t k = 0; k < order.size();)
    {
        std::size_t end = k + 1;
        while (end < order.size() && sequence[order[end]] == sequence[order[k]])
            ++end;
        runLength[order[k]] = static_cast<unsigned>(end - k);
        k = end;
    }
    std::vector<std::uint32_t> slot(sequence.size());
    for (std::size_t p = 0; p < sequence.size(); ++p)
        if (runLength[p] != 0)
        {
            slot[p] = static_cast<std::uint32_t>(counts.size());
            counts.emplace_back(sequence[p], runLength[p]);
        }
    // order lists each id's first occurrence first among its equals.
    byId.reserve(counts.size());
    for (std::uint32_t const p : order)
        if (runLength[p] != 0)
            byId.push_back(slot[p]);
}

template <class Id>
unsigned lookup(std::vector<std::pair<Id, unsigned>> const& counts, std::vector<std::uint32_t> const& byId,
                Id id) noexcept
{
    if (byId.empty())
    {
        for (auto const& [item, n] : counts)
            if (item == id)
                return n;
        return 0;
    }
    auto const before = [&counts](std::uint32_t position, Id wanted) { return counts[position].first < wanted; };
    auto const it = std::lower_bound(byId.begin(), byId.end(), id, before);
    return it != byId.end() && counts[*it].first == id ? counts[*it].second : 0;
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
    std::vector<VertexId> charged;
    charged.reserve(edges.size());
    for (EdgeId const edge : edges)
        charged.push_back(chargedVertex(graph.getFromVertex(edge), graph.getToVertex(edge)));
    countAll(charged, departures_, departuresById_);
    countAll(edges, traversals_, traversalsById_);
}

unsigned PathIncidence::departures(VertexId vertex) const noexcept
{
    return lookup(departures_, departuresById_, vertex);
}

unsigned PathIncidence::traversals(EdgeId edge) const noexcept
{
    return lookup(traversals_, traversalsById_, edge);
}
}  // namespace zerbin::model
