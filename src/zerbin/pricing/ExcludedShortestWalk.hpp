#pragma once
// The resource-free pricer's search for the best walk to a target outside a set of walks (the
// columns of a Binary subproblem that the LP already holds).

#include "model/WalkRule.hpp"
#include "pricing/ExcludedWalks.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/ShortestPaths.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zerbin::pricing_detail
{
/// A walk and its cost.
struct CostedWalk
{
    std::int64_t cost = unreachedDistance;
    std::vector<unsigned int> edges;
};

/// The search behind bestWalkOutside, one job per member: the seeds where walks leave the trie of
/// the excluded walks, then the cheapest rest of a walk from them, by Dijkstra's algorithm or by
/// hop-bounded labelling.
template <class Graph, class Weight> class ExcludedWalkSearch
{
public:
    ExcludedWalkSearch(Graph const& graph, unsigned int source, unsigned int target,
                       std::vector<std::vector<unsigned int> > const& excluded, Weight const& weight,
                       WorkMeter* meter)
        : graph(graph), ends{source, target}, excluded(excluded), trie(excluded), weight(weight), meter(meter),
          seen(trie.size() + 1, 0)
    {
    }

    std::optional<CostedWalk> run(bool negativeWeights, std::size_t maxHops)
    {
        seedAlongExcludedWalks();
        if (seeds.empty())
            return best;
        // Dijkstra's algorithm stops at the first negative weight it meets.
        if (negativeWeights || !restByDijkstra())
            restByLabelling(maxHops);
        return best;
    }

private:
    /// A seed's origin: an excluded walk's prefix (walk index, length; the walk index is
    /// excluded.size() for the empty prefix) and the edge that leaves the trie after it.
    struct Origin
    {
        std::size_t walk;
        std::size_t length;
        unsigned int edge;
    };

    /// Keeps the walk if it is the cheapest so far; its edges are made only then.
    template <class MakeEdges> void offer(std::int64_t cost, MakeEdges const& makeEdges)
    {
        if (!best || cost < best->cost)
            best = CostedWalk{cost, makeEdges()};
    }

    [[nodiscard]] std::vector<unsigned int> prefixOf(Origin const& origin) const
    {
        std::vector<unsigned int> edges;
        if (origin.walk < excluded.size())
            edges.assign(excluded[origin.walk].begin(),
                         excluded[origin.walk].begin() + static_cast<std::ptrdiff_t>(origin.length));
        edges.push_back(origin.edge);
        return edges;
    }

    /// Every prefix of every excluded walk (the empty one first) leaves the trie once per node.
    void seedAlongExcludedWalks()
    {
        leaveTrie(excluded.size(), 0, ends.source, 0, trie.root());
        for (std::size_t w = 0; w < excluded.size(); ++w)
        {
            auto const& walk = excluded[w];
            std::int64_t cost = 0;
            int node = trie.root();
            for (std::size_t k = 0; k + 1 < walk.size(); ++k)
            {
                if (walk[k] >= graph.edge_index.size() || graph.edge_index[walk[k]] == nullptr)
                    break;
                auto const& edge = *graph.edge_index[walk[k]];
                cost += weight(edge);
                node = trie.child(node, walk[k]);
                leaveTrie(w, k + 1, edge.target_id, cost, node);
            }
        }
    }

    /// The edges out of `vertex` after the prefix (walk, length) at trie node `node`: one that ends
    /// at the target is a walk of its own unless excluded; one that leaves the trie seeds a search.
    void leaveTrie(std::size_t walk, std::size_t length, unsigned vertex, std::int64_t cost, int node)
    {
        auto& mark = seen[node == ExcludedWalks::free ? trie.size() : static_cast<std::size_t>(node)];
        if (mark)
            return;
        mark = 1;
        for (auto const& edge : graph.out_adjacency[vertex].edges)
        {
            if (meter != nullptr)
                meter->work();
            unsigned const head = edge.target_id;
            if (!ends.mayStep(vertex, head, length))
                continue;
            int const child = trie.child(node, edge.value.id);
            std::int64_t const reached = cost + weight(edge);
            Origin const origin{walk, length, edge.value.id};
            if (head == ends.target)
            {
                if (child == ExcludedWalks::free || !trie.ends(child))
                    offer(reached, [&] { return prefixOf(origin); });
                continue;
            }
            if (child != ExcludedWalks::free)
                continue;  // still on an excluded walk: that walk's own prefix goes on from here
            seeds.push_back(Seed{head, reached});
            origins.push_back(origin);
        }
    }

    /// Offers the seed's prefix followed by the rest of a walk.
    void offerWithRest(std::int64_t cost, std::size_t seed, std::vector<unsigned int> const& rest)
    {
        offer(cost, [&] {
            std::vector<unsigned int> edges = prefixOf(origins[seed]);
            edges.insert(edges.end(), rest.begin(), rest.end());
            return edges;
        });
    }

    /// Weights of either sign: the rest has at most maxHops edges.
    void restByLabelling(std::size_t maxHops)
    {
        HopBoundedLabelling<Graph> labelling;
        auto const reached =
            labelling.runFrom(graph, ends.source, seeds, {ends.target}, maxHops, weight, meter, ends.target);
        if (reached[0].cost != unreachedDistance)
            offerWithRest(reached[0].cost, reached[0].seed, reached[0].edges);
    }

    /// Non-negative weights: Dijkstra from every seed at once, then back from the target over the
    /// edges it was reached by to the first vertex whose distance a seed set (a seed's cost is never
    /// beaten by a path through it, so such a vertex kept it). False, offering nothing, when the
    /// search meets a negative weight. Its arrays are charged to the label memory budget.
    bool restByDijkstra()
    {
        std::size_t const n = graph.out_adjacency.size();
        constexpr auto none = std::numeric_limits<std::size_t>::max();
        ReservedLabelMemory memory;
        std::vector<std::size_t> seedOf;  // per seeded vertex its cheapest seed
        assignCharged(seedOf, n, none, memory);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            if (seedOf[seeds[i].vertex] == none || seeds[i].cost < seeds[seedOf[seeds[i].vertex]].cost)
                seedOf[seeds[i].vertex] = i;
        std::vector<unsigned int> via;  // last edge in
        assignCharged(via, n, std::numeric_limits<unsigned int>::max(), memory);
        std::vector<std::int64_t> distances;
        if (!dijkstraOver(
                graph.out_adjacency, seeds, weight,
                [this](unsigned tail, auto const& edge) { return ends.mayStep(tail, edge.target_id, 1); },
                [&via](unsigned, auto const& edge) { via[edge.target_id] = edge.value.id; }, distances, memory, meter))
            return false;
        if (distances[ends.target] == unreachedDistance)
            return true;
        std::vector<unsigned int> rest;
        unsigned v = ends.target;
        while (seedOf[v] == none || distances[v] != seeds[seedOf[v]].cost)
        {
            rest.push_back(via[v]);
            v = graph.edge_index[via[v]]->source_id;
        }
        std::reverse(rest.begin(), rest.end());
        offerWithRest(distances[ends.target], seedOf[v], rest);
        return true;
    }

    Graph const& graph;
    model::WalkEnds const ends;
    std::vector<std::vector<unsigned int> > const& excluded;
    ExcludedWalks const trie;
    Weight const& weight;
    WorkMeter* meter;
    std::vector<char> seen;  // per trie node whether it was left (the last slot: the free root)
    std::vector<Seed> seeds;
    std::vector<Origin> origins;  // per seed
    std::optional<CostedWalk> best;
};

/// The least-cost walk from source to target that is not in `excluded` (edge lists), under the
/// walk rule (model::WalkEnds).
///
/// Every walk outside the set follows some excluded walk for a while (perhaps for no edge) and then
/// takes an edge that no excluded walk takes there; from that edge on, every completion is allowed.
/// So each edge that leaves the trie of the excluded walks seeds one search for the rest of the
/// walk, and the cheapest seed-plus-rest is the answer: with at most one prefix per trie node,
/// the work is one shortest-path search plus the edges out of the trie. On non-negative weights
/// the rest is a shortest path (Dijkstra's algorithm from all the seeds at once). Where weights
/// can be negative the rest takes at most maxHops edges, the bound the pricer's normal calls put on
/// a whole walk.
template <class Graph, class Weight>
std::optional<CostedWalk> bestWalkOutside(Graph const& graph, unsigned int source, unsigned int target,
                                          std::vector<std::vector<unsigned int> > const& excluded,
                                          Weight const& weight, bool negativeWeights, std::size_t maxHops,
                                          WorkMeter* meter = nullptr)
{
    std::size_t const n = graph.out_adjacency.size();
    if (source >= n || target >= n)
        return std::nullopt;
    return ExcludedWalkSearch<Graph, Weight>(graph, source, target, excluded, weight, meter)
        .run(negativeWeights, maxHops);
}

}  // namespace zerbin::pricing_detail
