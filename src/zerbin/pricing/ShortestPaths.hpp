#pragma once
// Shortest paths of the resource-free pricer: Dijkstra (1959) for non-negative weights, and label
// setting over an implicit hop count (Desrochers & Soumis 1988) where weights may be negative.

#include "model/WalkRule.hpp"
#include "pricing/PricingLimits.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin::pricing_detail
{
inline constexpr std::int64_t unreachedDistance = std::numeric_limits<std::int64_t>::max();

/// A vertex where a search starts, reached at some cost by a walk the caller knows.
struct Seed
{
    unsigned int vertex;
    std::int64_t cost;
};

/// Dijkstra's algorithm from the seeds over the lists (out- or in-lists), on non-negative weights
/// (std::domain_error otherwise): distances is unreachedDistance where unreached. An edge is relaxed
/// only where takes(tail, edge) holds, and each improvement is reported as improved(tail, edge). Of
/// two equally short paths the one relaxed first is kept.
template <class Lists, class Weight, class Takes, class Improved>
void dijkstraOver(Lists const& lists, std::vector<Seed> const& seeds, Weight const& weight, Takes const& takes,
                  Improved const& improved, std::vector<std::int64_t>& distances)
{
    std::size_t const n = lists.size();
    distances.assign(n, unreachedDistance);
    for (auto const& vertex : lists)
        for (auto const& edge : vertex.edges)
            if (weight(edge) < 0)
                throw std::domain_error("Dijkstra's algorithm needs non-negative edge weights");
    using Entry = std::pair<std::int64_t, unsigned int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry> > heap;
    for (Seed const& seed : seeds)
        if (seed.vertex < n && seed.cost < distances[seed.vertex])
        {
            distances[seed.vertex] = seed.cost;
            heap.emplace(seed.cost, seed.vertex);
        }
    while (!heap.empty())
    {
        auto const [d, u] = heap.top();
        heap.pop();
        if (d != distances[u])
            continue;  // outdated entry: rescanning would change nothing
        for (auto const& edge : lists[u].edges)
        {
            if (!takes(u, edge))
                continue;
            std::int64_t const candidate = d + weight(edge);
            if (candidate < distances[edge.target_id])
            {
                distances[edge.target_id] = candidate;
                improved(u, edge);
                heap.emplace(candidate, edge.target_id);
            }
        }
    }
}

/// Shortest paths from source over the graph's out-lists (forward) or in-lists, weighted by
/// weight(edge record), which must be non-negative (std::domain_error otherwise). distances:
/// unreachedDistance where unreached; predecessors are written for reached vertices only. Of two
/// equally short paths the one relaxed first is kept.
template <class Graph, class Weight>
void dijkstra(Graph const& graph, unsigned int source, bool forward, Weight const& weight,
              std::vector<std::int64_t>& distances, std::vector<unsigned int>& predecessors)
{
    auto const& lists = forward ? graph.out_adjacency : graph.in_adjacency;
    predecessors.resize(lists.size());
    dijkstraOver(
        lists, {Seed{source, 0}}, weight, [](unsigned int, auto const&) { return true; },
        [&predecessors](unsigned int tail, auto const& edge) { predecessors[edge.target_id] = tail; }, distances);
}

/// Least-cost walks from a source with at most maxHops edges, on weights of either sign: label
/// setting in rounds of one edge each, where a label at a vertex is dominated by any label there
/// with fewer edges and no higher cost. Every simple path has fewer edges than the graph has
/// vertices, so with maxHops at least that every simple path stays available, and the bound keeps
/// the search finite on cycles of negative weight. Walks keep the walk rule (model::WalkEnds): an
/// edge into the source only closes a walk back to it (a cycle through it), and a walk ends at its
/// first arrival at the target, when one is given; neither is extended further.
template <class Graph> class HopBoundedLabelling
{
public:
    static constexpr unsigned int noTarget = std::numeric_limits<unsigned int>::max();

    /// Per vertex: the cost of its best walk (unreachedDistance if none), the walk's edge ids and
    /// the seed it starts from.
    struct Best
    {
        std::int64_t cost = unreachedDistance;
        std::vector<unsigned int> edges;
        std::size_t seed = 0;
    };

    /// The best walk to every vertex; the entry of the source is its best closed walk. A meter, if
    /// given, counts every edge scanned and label made (and so ends the run at the time limit).
    template <class Weight>
    std::vector<Best> run(Graph const& graph, unsigned int source, std::size_t maxHops, Weight const& weight,
                          WorkMeter* meter = nullptr, unsigned int target = noTarget)
    {
        return runFrom(graph, source, {Seed{source, 0}}, maxHops, weight, meter, target);
    }

    /// As run(), for walks that go on from the seeds (at most maxHops edges after their seed). A seed
    /// stands for a walk to its vertex that the caller knows; at the source it is the empty walk.
    template <class Weight>
    std::vector<Best> runFrom(Graph const& graph, unsigned int source, std::vector<Seed> const& seeds,
                              std::size_t maxHops, Weight const& weight, WorkMeter* meter = nullptr,
                              unsigned int target = noTarget)
    {
        std::size_t const n = graph.out_adjacency.size();
        model::WalkEnds const ends{source, target};
        labels.clear();
        std::vector<Best> best(n);
        std::vector<std::size_t> bestLabel(n, none);
        if (source >= n)
            return best;
        // One label per seeded vertex, from its cheapest seed; a seed's label keeps the seed's index
        // in its edge field. The source's seed is the empty walk, no walk back to the source.
        std::vector<std::size_t> seedAt(n, none);
        for (std::size_t i = 0; i < seeds.size(); ++i)
        {
            unsigned const v = seeds[i].vertex;
            if (v < n && (seedAt[v] == none || seeds[i].cost < seeds[seedAt[v]].cost))
                seedAt[v] = i;
        }
        std::vector<std::size_t> layer;
        std::vector<std::int64_t> cheapest(n, unreachedDistance);  // over all earlier rounds
        for (unsigned v = 0; v < n; ++v)
        {
            if (seedAt[v] == none)
                continue;
            labels.push_back(Label{seeds[seedAt[v]].cost, none, static_cast<unsigned int>(seedAt[v])});
            cheapest[v] = labels.back().cost;
            if (v != source)
            {
                best[v].cost = cheapest[v];
                bestLabel[v] = labels.size() - 1;
            }
            if (v == source || !ends.stopsAt(v))  // the source's seed is the empty walk
                layer.push_back(labels.size() - 1);
        }
        std::vector<std::size_t> next(n, none);  // this round's label per vertex
        std::vector<std::size_t> reached;        // vertices with a label of this round
        for (std::size_t hop = 0; hop < maxHops && !layer.empty(); ++hop)
        {
            reached.clear();
            for (std::size_t const index : layer)
            {
                unsigned const u = labelVertex(graph, index, seeds);
                for (auto const& edge : graph.out_adjacency[u].edges)
                {
                    if (meter != nullptr)
                        meter->work();
                    unsigned const w = edge.target_id;
                    std::int64_t const cost = labels[index].cost + weight(edge);
                    if (ends.stopsAt(w))
                    {
                        // Closes a walk back to the source, or ends one at the target.
                        if (cost < best[w].cost)
                        {
                            labels.push_back(Label{cost, index, edge.value.id});
                            best[w].cost = cost;
                            bestLabel[w] = labels.size() - 1;
                        }
                        continue;
                    }
                    if (cost >= cheapest[w] || (next[w] != none && cost >= labels[next[w]].cost))
                        continue;  // dominated: as cheap with no more edges, or this round's better label
                    if (next[w] == none)
                        reached.push_back(w);
                    labels.push_back(Label{cost, index, edge.value.id});
                    next[w] = labels.size() - 1;
                }
            }
            layer.clear();
            for (unsigned const w : reached)
            {
                cheapest[w] = labels[next[w]].cost;
                best[w].cost = cheapest[w];
                bestLabel[w] = next[w];
                layer.push_back(next[w]);
                next[w] = none;
            }
        }
        for (std::size_t v = 0; v < n; ++v)
            if (bestLabel[v] != none)
            {
                std::size_t root = bestLabel[v];
                best[v].edges = edgesOf(root);
                while (labels[root].parent != none)
                    root = labels[root].parent;
                best[v].seed = labels[root].edge;
            }
        return best;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    struct Label
    {
        std::int64_t cost;
        std::size_t parent;
        unsigned int edge;
    };

    unsigned labelVertex(Graph const& graph, std::size_t index, std::vector<Seed> const& seeds) const
    {
        if (labels[index].parent == none)
            return seeds[labels[index].edge].vertex;
        return graph.edge_index[labels[index].edge]->target_id;
    }

    std::vector<unsigned int> edgesOf(std::size_t index) const
    {
        std::vector<unsigned int> edges;
        for (; labels[index].parent != none; index = labels[index].parent)
            edges.push_back(labels[index].edge);
        return {edges.rbegin(), edges.rend()};
    }

    std::vector<Label> labels;
};
}  // namespace zerbin::pricing_detail
