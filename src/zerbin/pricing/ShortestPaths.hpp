#pragma once
// Shortest paths of the resource-free pricer: Dijkstra (1959) for non-negative weights, and label
// setting over an implicit hop count (Desrochers & Soumis 1988) where weights may be negative.

#include "model/WalkRule.hpp"
#include "pricing/PricingLimits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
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

/// Sizes an array of the call (one entry per vertex) after reserving its bytes against the label
/// memory budget (LabelMemoryExhausted, allocating nothing, when it has no room): a pricer holds such
/// arrays only while it searches, and many graph models on one large graph would otherwise hold
/// gigabytes that nothing counts.
template <class T> void assignCharged(std::vector<T>& array, std::size_t count, T const& value,
                                      ReservedLabelMemory& memory)
{
    memory.add(static_cast<std::int64_t>(count * sizeof(T)));
    array.assign(count, value);
}

/// Appends to a growing array of the call (a heap, a label list), reserving each new capacity
/// against the label memory budget before it is allocated.
template <class T> void pushCharged(std::vector<T>& array, T const& value, ReservedLabelMemory& memory)
{
    if (array.size() == array.capacity())
    {
        constexpr std::size_t firstCapacity = 64;
        std::size_t const capacity = std::max(firstCapacity, 2 * array.capacity());
        memory.add(static_cast<std::int64_t>((capacity - array.capacity()) * sizeof(T)));
        array.reserve(capacity);
    }
    array.push_back(value);
}

/// A search that runs until every vertex it reaches is settled.
inline constexpr auto neverEnds = [](unsigned int, std::int64_t) { return false; };

template <class Lists, class Weight, class Takes, class Improved, class Ends>
bool dijkstraFrom(Lists const& lists, std::vector<Seed> const& seeds, Weight const& weight, Takes const& takes,
                  Improved const& improved, std::vector<std::int64_t>& distances, std::vector<unsigned int>* touched,
                  ReservedLabelMemory& memory, WorkMeter* meter, Ends const& ends);

/// Dijkstra's algorithm from the seeds over the lists (out- or in-lists): distances is
/// unreachedDistance where unreached. An edge is relaxed only where takes(tail, edge) holds, and each
/// improvement is reported as improved(tail, edge). Of two equally short paths the one relaxed first
/// is kept. Only the weights of the edges it scans must be non-negative (those out of the vertices
/// it reaches, all of them): at the first negative one it stops and returns false, and distances
/// mean nothing. Its arrays and heap are charged to `memory`; the meter counts every vertex settled
/// and edge scanned (and so ends the search at the time limit). The search ends early where
/// ends(vertex, distance) holds for a vertex as it is settled (before its edges are scanned).
template <class Lists, class Weight, class Takes, class Improved, class Ends = decltype(neverEnds)>
bool dijkstraOver(Lists const& lists, std::vector<Seed> const& seeds, Weight const& weight, Takes const& takes,
                  Improved const& improved, std::vector<std::int64_t>& distances, ReservedLabelMemory& memory,
                  WorkMeter* meter = nullptr, Ends const& ends = neverEnds)
{
    assignCharged(distances, lists.size(), unreachedDistance, memory);
    return dijkstraFrom(lists, seeds, weight, takes, improved, distances, nullptr, memory, meter, ends);
}

/// The search of dijkstraOver on distances that hold unreachedDistance for at least every vertex of
/// the lists; with `touched`, each vertex whose distance it first lowers is appended there, so that
/// the caller can put back only those entries.
template <class Lists, class Weight, class Takes, class Improved, class Ends>
bool dijkstraFrom(Lists const& lists, std::vector<Seed> const& seeds, Weight const& weight, Takes const& takes,
                  Improved const& improved, std::vector<std::int64_t>& distances, std::vector<unsigned int>* touched,
                  ReservedLabelMemory& memory, WorkMeter* meter, Ends const& ends)
{
    std::size_t const n = lists.size();
    auto const lower = [&](unsigned int vertex, std::int64_t distance) {
        if (touched != nullptr && distances[vertex] == unreachedDistance)
            pushCharged(*touched, vertex, memory);
        distances[vertex] = distance;
    };
    using Entry = std::pair<std::int64_t, unsigned int>;
    constexpr std::greater<Entry> later;  // the least distance on top
    std::vector<Entry> heap;
    for (Seed const& seed : seeds)
        if (seed.vertex < n && seed.cost < distances[seed.vertex])
        {
            lower(seed.vertex, seed.cost);
            pushCharged(heap, Entry{seed.cost, seed.vertex}, memory);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), later);
        auto const [d, u] = heap.back();
        heap.pop_back();
        if (d != distances[u])
            continue;  // outdated entry: rescanning would change nothing
        if (ends(u, d))
            break;
        auto const& edges = lists[u].edges;
        if (meter != nullptr)
            meter->work(1 + edges.size());
        for (auto const& edge : edges)
        {
            if (!takes(u, edge))
                continue;
            std::int64_t const w = weight(edge);
            if (w < 0)
                return false;
            std::int64_t const candidate = d + w;
            if (candidate < distances[edge.target_id])
            {
                lower(edge.target_id, candidate);
                improved(u, edge);
                pushCharged(heap, Entry{candidate, edge.target_id}, memory);
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
    }
    return true;
}

/// Shortest paths from source over the graph's out-lists (forward) or in-lists, weighted by
/// weight(edge record), as dijkstraOver (false, distances meaning nothing, at a negative weight it
/// scans). viaEdges[v] is the id of the last edge of the path to v, written for reached vertices
/// other than the source only. Of two equally short paths the one relaxed first is kept.
template <class Graph, class Weight, class Ends = decltype(neverEnds)>
bool dijkstra(Graph const& graph, unsigned int source, bool forward, Weight const& weight,
              std::vector<std::int64_t>& distances, std::vector<unsigned int>& viaEdges, ReservedLabelMemory& memory,
              WorkMeter* meter = nullptr, Ends const& ends = neverEnds)
{
    auto const& lists = forward ? graph.out_adjacency : graph.in_adjacency;
    assignCharged(viaEdges, lists.size(), 0u, memory);
    return dijkstraOver(
        lists, {Seed{source, 0}}, weight, [](unsigned int, auto const&) { return true; },
        [&viaEdges](unsigned int, auto const& edge) { viaEdges[edge.target_id] = edge.value.id; }, distances, memory,
        meter, ends);
}

/// The arrays of the shortest-path searches of one thread's resource-free pricing calls, kept from
/// call to call at the size of the largest graph searched there, every distance at rest at
/// unreachedDistance between calls: a call puts back only what its search touched. Thousands of
/// subproblems on one large graph then cost what each search reaches instead of filling arrays over
/// the whole graph once per subproblem and call. While a call runs, the arrays' share of the graph
/// is charged to the label memory budget as arrays of its own would be.
class ReusedSearchArrays
{
public:
    /// The thread's arrays, made ready for a search on a graph of n vertices: n entries charged to
    /// `memory` first (LabelMemoryExhausted, changing nothing, when the budget has no room), then
    /// grown to n where shorter. Put back when the returned guard ends.
    class Lease
    {
    public:
        Lease(std::size_t n, ReservedLabelMemory& memory) : arrays_(ofThisThread())
        {
            memory.add(static_cast<std::int64_t>(n * (sizeof(std::int64_t) + sizeof(unsigned int))));
            if (arrays_.busy_)
                throw std::logic_error("Nested resource-free searches on one thread");
            if (arrays_.distances_.size() < n)
            {
                arrays_.distances_.resize(n, unreachedDistance);
                arrays_.viaEdges_.resize(n, 0);
            }
            arrays_.busy_ = true;
        }
        Lease(Lease const&) = delete;
        Lease& operator=(Lease const&) = delete;
        /// Puts back the distances the search lowered, whatever way the call ends.
        ~Lease()
        {
            for (unsigned int const v : arrays_.touched_)
                arrays_.distances_[v] = unreachedDistance;
            arrays_.touched_.clear();
            arrays_.busy_ = false;
        }

        [[nodiscard]] std::vector<std::int64_t>& distances() noexcept { return arrays_.distances_; }
        [[nodiscard]] std::vector<unsigned int>& viaEdges() noexcept { return arrays_.viaEdges_; }
        [[nodiscard]] std::vector<unsigned int>& touched() noexcept { return arrays_.touched_; }

    private:
        ReusedSearchArrays& arrays_;
    };

private:
    static ReusedSearchArrays& ofThisThread()
    {
        thread_local ReusedSearchArrays arrays;
        return arrays;
    }

    std::vector<std::int64_t> distances_;
    std::vector<unsigned int> viaEdges_;
    std::vector<unsigned int> touched_;
    bool busy_ = false;
};

/// dijkstra() on the thread's reused arrays: distances and viaEdges are the lease's, read them
/// before it ends.
template <class Graph, class Weight, class Ends = decltype(neverEnds)>
bool dijkstraReusing(Graph const& graph, unsigned int source, Weight const& weight, ReusedSearchArrays::Lease& lease,
                     ReservedLabelMemory& memory, WorkMeter* meter = nullptr, Ends const& ends = neverEnds)
{
    auto& viaEdges = lease.viaEdges();
    return dijkstraFrom(
        graph.out_adjacency, {Seed{source, 0}}, weight, [](unsigned int, auto const&) { return true; },
        [&viaEdges](unsigned int, auto const& edge) { viaEdges[edge.target_id] = edge.value.id; }, lease.distances(),
        &lease.touched(), memory, meter, ends);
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

    /// The best walk to a vertex: its cost (unreachedDistance if none), its edge ids and the seed it
    /// starts from.
    struct Best
    {
        std::int64_t cost = unreachedDistance;
        std::vector<unsigned int> edges;
        std::size_t seed = 0;
    };

    /// The best walk to each of the wanted vertices, in their order; the best walk to the source is
    /// its best closed walk. A meter, if given, counts every edge scanned and label made (and so ends
    /// the run at the time limit). The run's labels and per-vertex arrays are charged to the label
    /// memory budget and freed when it returns.
    template <class Weight>
    std::vector<Best> run(Graph const& graph, unsigned int source, std::vector<unsigned int> const& wanted,
                          std::size_t maxHops, Weight const& weight, WorkMeter* meter = nullptr,
                          unsigned int target = noTarget)
    {
        return runFrom(graph, source, {Seed{source, 0}}, wanted, maxHops, weight, meter, target);
    }

    /// As run(), for walks that go on from the seeds (at most maxHops edges after their seed). A seed
    /// stands for a walk to its vertex that the caller knows; at the source it is the empty walk.
    template <class Weight>
    std::vector<Best> runFrom(Graph const& graph, unsigned int source, std::vector<Seed> const& seeds,
                              std::vector<unsigned int> const& wanted, std::size_t maxHops, Weight const& weight,
                              WorkMeter* meter = nullptr, unsigned int target = noTarget)
    {
        std::size_t const n = graph.out_adjacency.size();
        model::WalkEnds const ends{source, target};
        ReservedLabelMemory memory;
        std::vector<Label> labels;
        std::vector<Best> found(wanted.size());
        if (source >= n)
            return found;
        std::vector<std::size_t> bestLabel;
        assignCharged(bestLabel, n, none, memory);
        // One label per seeded vertex, from its cheapest seed; a seed's label keeps the seed's index
        // in its edge field. The source's seed is the empty walk, no walk back to the source.
        std::vector<std::size_t> seedAt;
        assignCharged(seedAt, n, none, memory);
        for (std::size_t i = 0; i < seeds.size(); ++i)
        {
            unsigned const v = seeds[i].vertex;
            if (v < n && (seedAt[v] == none || seeds[i].cost < seeds[seedAt[v]].cost))
                seedAt[v] = i;
        }
        std::vector<std::size_t> layer;
        std::vector<std::int64_t> cheapest;  // over all earlier rounds
        assignCharged(cheapest, n, unreachedDistance, memory);
        for (unsigned v = 0; v < n; ++v)
        {
            if (seedAt[v] == none)
                continue;
            pushCharged(labels, Label{seeds[seedAt[v]].cost, none, static_cast<unsigned int>(seedAt[v])}, memory);
            cheapest[v] = labels.back().cost;
            if (v != source)
                bestLabel[v] = labels.size() - 1;
            if (v == source || !ends.stopsAt(v))  // the source's seed is the empty walk
                pushCharged(layer, labels.size() - 1, memory);
        }
        std::vector<std::size_t> next;  // this round's label per vertex
        assignCharged(next, n, none, memory);
        std::vector<std::size_t> reached;  // vertices with a label of this round
        auto const bestCost = [&](unsigned v) { return bestLabel[v] == none ? unreachedDistance : labels[bestLabel[v]].cost; };
        for (std::size_t hop = 0; hop < maxHops && !layer.empty(); ++hop)
        {
            reached.clear();
            for (std::size_t const index : layer)
            {
                unsigned const u = labelVertex(graph, labels, index, seeds);
                for (auto const& edge : graph.out_adjacency[u].edges)
                {
                    if (meter != nullptr)
                        meter->work();
                    unsigned const w = edge.target_id;
                    std::int64_t const cost = labels[index].cost + weight(edge);
                    if (ends.stopsAt(w))
                    {
                        // Closes a walk back to the source, or ends one at the target.
                        if (cost < bestCost(w))
                        {
                            pushCharged(labels, Label{cost, index, edge.value.id}, memory);
                            bestLabel[w] = labels.size() - 1;
                        }
                        continue;
                    }
                    if (cost >= cheapest[w] || (next[w] != none && cost >= labels[next[w]].cost))
                        continue;  // dominated: as cheap with no more edges, or this round's better label
                    if (next[w] == none)
                        pushCharged(reached, static_cast<std::size_t>(w), memory);
                    pushCharged(labels, Label{cost, index, edge.value.id}, memory);
                    next[w] = labels.size() - 1;
                }
            }
            layer.clear();
            for (std::size_t const w : reached)
            {
                cheapest[w] = labels[next[w]].cost;
                bestLabel[w] = next[w];
                pushCharged(layer, next[w], memory);
                next[w] = none;
            }
        }
        for (std::size_t i = 0; i < wanted.size(); ++i)
        {
            unsigned const v = wanted[i];
            if (v >= n || bestLabel[v] == none)
                continue;
            std::size_t root = bestLabel[v];
            found[i].cost = labels[root].cost;
            found[i].edges = edgesOf(labels, root);
            while (labels[root].parent != none)
                root = labels[root].parent;
            found[i].seed = labels[root].edge;
        }
        return found;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    struct Label
    {
        std::int64_t cost;
        std::size_t parent;
        unsigned int edge;
    };

    static unsigned labelVertex(Graph const& graph, std::vector<Label> const& labels, std::size_t index,
                                std::vector<Seed> const& seeds)
    {
        if (labels[index].parent == none)
            return seeds[labels[index].edge].vertex;
        return graph.edge_index[labels[index].edge]->target_id;
    }

    static std::vector<unsigned int> edgesOf(std::vector<Label> const& labels, std::size_t index)
    {
        std::vector<unsigned int> edges;
        for (; labels[index].parent != none; index = labels[index].parent)
            edges.push_back(labels[index].edge);
        return {edges.rbegin(), edges.rend()};
    }
};
}  // namespace zerbin::pricing_detail
