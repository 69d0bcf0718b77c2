#pragma once

// Which vertices a labelling search can reach: from the source along out-edges, or towards the
// sink along in-edges, over the edges the caller's pricer takes.

#include <cstddef>
#include <vector>

namespace zerbin::pricing_detail
{
/// Per vertex, 1 when it is reached from `start` (forward: along out-edges; else backward, along
/// in-edges, i.e. it reaches `start`) over edges for which takes(tail, head, edge value) holds,
/// tail and head as the edge runs in the graph. `start` itself counts as reached.
template <class Graph, class Takes>
std::vector<char> reachable(Graph const& graph, unsigned start, bool forward, Takes const& takes)
{
    std::vector<char> seen(graph.out_adjacency.size(), 0);
    std::vector<unsigned> stack{start};
    seen[start] = 1;
    while (!stack.empty())
    {
        unsigned const v = stack.back();
        stack.pop_back();
        auto const& list = forward ? graph.out_adjacency[v].edges : graph.in_adjacency[v].edges;
        for (auto const& edge : list)
        {
            unsigned const w = edge.target_id;
            if (!seen[w] && (forward ? takes(v, w, edge.value) : takes(w, v, edge.value)))
            {
                seen[w] = 1;
                stack.push_back(w);
            }
        }
    }
    return seen;
}
}  // namespace zerbin::pricing_detail
