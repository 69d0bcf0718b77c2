#pragma once

#include "concurrency/FanOut.hpp"
#include "concurrency/ThreadPool.hpp"
#include "concurrency/TwoHalves.hpp"
#include "model/GraphSourceTargets.hpp"
#include "pricing/Direction.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/LabelStorage.hpp"
#include "pricing/RcsppInterface.hpp"
#include "pricing/RuleAnalysis.hpp"
#include "pricing/Rules.hpp"
#include "pricing/WalkCheck.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace zerbin
{
class Logger;

/// Bidirectional label-setting pricer of the one-resource instance types and of General: a forward
/// search from the source and a backward search from the sink (the single target), each taking its
/// labels from a heap in resource-0 order and keeping in per-vertex label stores every label that
/// no stored label dominates; the forward search stops extending at the split value of resource 0,
/// the backward search below it. splice() then joins forward and backward labels across every edge
/// and stores the paths of negative reduced cost (with one scaled unit of margin per edge).
///
/// Graph: a bidirect_dynamic_graph whose vertex values and edge consumptions the rules index.
/// Label: Label1 (one resource) or LabelGeneral (resource vector). HardRules / UpdateRules: tuples of
/// references to rule records (or to a HardRuleVector / UpdateRuleVector).
///
/// Exactness guards beyond the plain algorithm: the backward search may enter the source (a walk
/// that returns to the source after the split value is otherwise lost); vertex windows are read
/// from one copy (the out-adjacency values); vertices with an empty window are not entered; when
/// resource 0 can shrink along an edge (negative consumption) the search runs forward only and
/// splicing drops its order-based early breaks; a call in which a cycle that no bounded resource
/// grows along has negative reduced cost is refused with std::domain_error (the pricing problem is
/// unbounded and the search would not end), as is, at initialize(), a graph with shrinking
/// consumptions and a cycle along which resource 0 does not grow in total.
///
/// Speed: a label that a label already queued at its vertex dominates is never queued; heap entries
/// carry their keys; splicing skips a backward label when the running minimum cost of the forward
/// labels it can meet cannot beat the cut-off.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules = std::tuple<>,
          class UpdateRules = std::tuple<>>
class RcsppBasicPush : public RcsppInterface
{
public:
    using Store = LabelStorage<Label, DominanceTypes, std::deque<Label>>;
    static constexpr std::size_t targetIdIndex_ = 0;

    RcsppBasicPush(Logger& logger, concurrency::ThreadPool& pool, GraphSupport<Graph>& graphSupport,
                   HardRules hardRules, UpdateRules updateRules, DominanceTypes const& dominanceTypesForward,
                   DominanceTypes const& dominanceTypesBackward, std::size_t numResources, bool multiThreading)
        : logger(logger), pool(pool), graphSupport(graphSupport), graph(*graphSupport.graph),
          sourceTargets(graphSupport.sourceTargets), bestCost(graphSupport.bestCost),
          labelBound(graphSupport.bestCost.load()), hardRules(hardRules), updateRules(updateRules),
          dominanceTypesForward(dominanceTypesForward), dominanceTypesBackward(dominanceTypesBackward),
          numResources(Label::isDynamic ? numResources : Label::numStaticResources), multiThreading(multiThreading)
    {
    }

    void solve() override
    {
        initialize();
        clear();
        unsigned const s = source();
        unsigned const t = sink();
        if (!usable_[s] || !usable_[t])
            return;
        checkStallingCycles();
        bool const parallel = multiThreading && !pool.isWorkerThread();
        if (parallel)
            concurrency::runBothHalves(pool, [this] { search<Direction::Forward>(); },
                                       [this] { search<Direction::Backward>(); });
        else
        {
            search<Direction::Backward>();
            search<Direction::Forward>();
        }
        splice();
    }

    void clearGraphSupport() override { graphSupport.clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return graphSupport.paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return graphSupport.paths; }

    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned int> const& edges) const override
    {
        std::int64_t const sum = calculateCost(edges, [](auto const& value) { return GraphSupportInterface::scale(value.cost); });
        if constexpr (Label::isDynamic)
            return static_cast<double>(sum) / 1000000.0;
        else
            return static_cast<double>(sum) * 1e-6;
    }

    [[nodiscard]] std::int64_t calculateReducedCost(std::vector<unsigned int> const& edges, std::size_t) const override
    {
        return calculateCost(edges, [](auto const& value) { return value.reducedCost; }) - targetDual;
    }

    [[nodiscard]] bool acceptsWalk(std::vector<unsigned int> const& edges, std::size_t) const override
    {
        return pricing_detail::walkPassesRules<Label>(graph, hardRules, updateRules, source(), sink(), edges,
                                                      numResources);
    }

    /// Sum of f(edge value) over the edges, looked up through the edge index.
    template <class F> [[nodiscard]] std::int64_t calculateCost(std::vector<unsigned int> const& edges, F const& f) const
    {
        std::int64_t sum = 0;
        for (unsigned int id : edges)
        {
            if (id >= graph.edge_index.size())
                throw std::out_of_range("edge id exceeds the number of edges");
            sum += static_cast<std::int64_t>(f(graph.edge_index[id]->value));
        }
        return sum;
    }

    void initialize() override
    {
        if (initialized)
            return;
        if (sourceTargets.targets.size() != 1)
            throw std::logic_error("The label-setting pricer prices exactly one target per graph model");
        std::size_t const n = graph.num_vertices();
        if (static_cast<std::size_t>(source()) >= n || static_cast<std::size_t>(sink()) >= n)
            throw std::logic_error("Source or target exceeds the number of vertices");
        validateRuleIndices();

        forwardLabels.assign(n, {});
        backwardLabels.assign(n, {});
        graphSupport.ensureStepSizes();
        graphSupport.ensureCompletionArrays();

        // Buckets serve the bucket pricer's task schedule; here a store is walked in the order its
        // labels arrive, which the heap already keeps sorted, so one row per store suffices and no
        // store allocates rows for a wide window.
        forwardStorage.clear();
        backwardStorage.clear();
        forwardQueued.clear();
        backwardQueued.clear();
        forwardStorage.reserve(n);
        backwardStorage.reserve(n);
        forwardQueued.reserve(n);
        backwardQueued.reserve(n);
        usable_.assign(n, 0);
        owner_ = rules_detail::resource0Owner(hardRules);
        for (std::size_t v = 0; v < n; ++v)
        {
            bool const exists = graph.is_existing_vertices[v];
            auto const& vals = graph.out_adjacency[v].value;
            usable_[v] = exists && rules_detail::windowsOpenAll(hardRules, vals);
            if (exists)
            {
                int const lo = windowLower(vals);
                forwardStorage.emplace_back(lo, lo, 0, Direction::Forward, dominanceTypesForward);
                backwardStorage.emplace_back(lo, lo, 0, Direction::Backward, dominanceTypesBackward);
                forwardQueued.emplace_back(lo, lo, 0, Direction::Forward, dominanceTypesForward);
                backwardQueued.emplace_back(lo, lo, 0, Direction::Backward, dominanceTypesBackward);
            }
            else
            {
                forwardStorage.emplace_back();
                backwardStorage.emplace_back();
                forwardQueued.emplace_back();
                backwardQueued.emplace_back();
            }
        }
        analyseGrowth();
        setSplit();
        initialized = true;
    }

    [[nodiscard]] bool haveResources() const override { return true; }

    /// Empties the per-call state and takes this call's cut-off and target dual.
    void clear()
    {
        for (auto& store : forwardStorage)
            store.clear();
        for (auto& store : backwardStorage)
            store.clear();
        for (auto& store : forwardQueued)
            store.clear();
        for (auto& store : backwardQueued)
            store.clear();
        for (auto& labels : forwardLabels)
            labels.clear();
        for (auto& labels : backwardLabels)
            labels.clear();
        labelBound.store(bestCost.load(std::memory_order_relaxed), std::memory_order_relaxed);
        targetDual = graphSupport.getTargetDual(0);
    }

    /// Joins forward and backward labels across every edge (per-vertex tasks on the pool when
    /// multithreading) and stores the accepted paths.
    void splice()
    {
        std::size_t const n = graph.out_adjacency.size();
        flattenForward();
        if (multiThreading && !pool.isWorkerThread() && n > 0)
        {
            // Each vertex is spliced whole by one task; vertices are dealt out to a few tasks per
            // worker (strided, for balance) so that small graphs do not drown in task overhead.
            std::size_t const tasks = std::min<std::size_t>(n, 4 * std::max(1u, pool.numThreads()));
            concurrency::forEachOnPool(pool, tasks, [this, n, tasks](std::size_t t) {
                for (std::size_t v = t; v < n; v += tasks)
                    spliceVertex(static_cast<unsigned>(v));
            });
            // Two tasks can find one path at two different edges; keep each path once.
            auto& paths = graphSupport.paths;
            std::sort(paths.begin(), paths.end(), [](PricingPath const& a, PricingPath const& b) {
                return a.reducedCost != b.reducedCost ? a.reducedCost < b.reducedCost : a.edges < b.edges;
            });
            paths.erase(std::unique(paths.begin(), paths.end(),
                                    [](PricingPath const& a, PricingPath const& b) { return a.edges == b.edges; }),
                        paths.end());
        }
        else
            for (std::size_t v = 0; v < n; ++v)
                spliceVertex(static_cast<unsigned>(v));
    }

    /// Accepts a path when cost - targetDual < -(number of edges); lowers the cut-off and appends it.
    void storeSolution(std::int64_t cost, std::vector<unsigned int>&& edges)
    {
        if (edges.empty())
            return;  // an empty path is no column
        std::int64_t const reduced = cost - targetDual;
        if (reduced >= -static_cast<std::int64_t>(edges.size()))
            return;
        lowerTo(bestCost, cost);
        std::lock_guard lock(pathMutex);
        graphSupport.paths.push_back(PricingPath{reduced, targetIdIndex_, std::move(edges)});
    }

    Logger& logger;
    concurrency::ThreadPool& pool;
    GraphSupport<Graph>& graphSupport;
    Graph& graph;
    model::GraphSourceTargets& sourceTargets;
    std::atomic<std::int64_t>& bestCost;
    std::atomic<std::int64_t> labelBound;
    std::int64_t targetDual = 0;
    int split = 0;
    std::mutex pathMutex;
    HardRules hardRules;
    UpdateRules updateRules;
    std::vector<Store> forwardStorage;
    std::vector<Store> backwardStorage;
    std::vector<std::deque<Label>> forwardLabels;
    std::vector<std::deque<Label>> backwardLabels;
    /// Per vertex and direction, every label queued in the current call: a new label that one of
    /// them dominates is never queued (the dominating label leaves the heap first and is stored,
    /// or is itself dominated or cut, and so would the new one be).
    std::vector<Store> forwardQueued;
    std::vector<Store> backwardQueued;
    DominanceTypes const& dominanceTypesForward;
    DominanceTypes const& dominanceTypesBackward;
    std::size_t numResources;
    bool multiThreading;
    bool initialized = false;

private:
    using Owner = rules_detail::Resource0Owner;

    [[nodiscard]] unsigned source() const { return static_cast<unsigned>(sourceTargets.source); }
    [[nodiscard]] unsigned sink() const { return static_cast<unsigned>(sourceTargets.targets.front()); }

    static void lowerTo(std::atomic<std::int64_t>& bound, std::int64_t value) noexcept
    {
        std::int64_t current = bound.load(std::memory_order_relaxed);
        while (value < current && !bound.compare_exchange_weak(current, value, std::memory_order_relaxed))
        {
        }
    }

    template <class V> [[nodiscard]] int windowLower(V const& vals) const
    {
        if (owner_.kind == Owner::Kind::WindowVE || owner_.kind == Owner::Kind::WindowVV)
            return static_cast<int>(vals[owner_.lowerIndex]);
        return 0;
    }

    void validateRuleIndices() const
    {
        rules_detail::IndexNeeds needs;
        rules_detail::needsAll(needs, hardRules);
        rules_detail::needsAll(needs, updateRules);
        if (needs.resources > numResources)
            throw std::logic_error("Resource rule names a resource beyond the label's resources");
        for (std::size_t v = 0; v < graph.out_adjacency.size(); ++v)
        {
            if (!graph.is_existing_vertices[v])
                continue;
            if (graph.out_adjacency[v].value.size() < needs.vertexValues)
                throw std::logic_error("Resource rule index exceeds the vertex values of vertex " + std::to_string(v));
            for (auto const& edge : graph.out_adjacency[v].edges)
                if (edge.value.consumption.size() < needs.consumptions)
                    throw std::logic_error("Resource rule index exceeds the consumptions of edge " +
                                           std::to_string(edge.value.id));
        }
    }

    /// True when the weighted graph (per vertex: (head, weight) pairs) has a cycle of negative total
    /// weight: Bellman-Ford by passes from all vertices at once; a vertex queued in more than n + 1
    /// passes lies behind a negative cycle.
    static bool hasNegativeCycle(std::vector<std::vector<std::pair<unsigned, std::int64_t>>> const& adjacency)
    {
        std::size_t const n = adjacency.size();
        std::vector<std::int64_t> dist(n, 0);
        std::vector<std::size_t> passes(n, 0);
        std::vector<char> queued(n, 1);
        std::deque<unsigned> queue;
        for (std::size_t v = 0; v < n; ++v)
            queue.push_back(static_cast<unsigned>(v));
        while (!queue.empty())
        {
            unsigned const v = queue.front();
            queue.pop_front();
            queued[v] = 0;
            for (auto const& [w, weight] : adjacency[v])
            {
                std::int64_t const candidate = dist[v] + weight;
                if (candidate < dist[w])
                {
                    dist[w] = candidate;
                    if (!queued[w])
                    {
                        if (++passes[w] > n + 1)
                            return true;
                        queued[w] = 1;
                        queue.push_back(w);
                    }
                }
            }
        }
        return false;
    }

    /// Finds whether resource 0 can shrink along an edge, and which edges of the graph lie on cycles
    /// along which no bounded resource grows ("stalling" cycles). Labels may run around such a cycle
    /// forever once its reduced cost is negative, so solve() checks them before every search; with
    /// shrinking consumptions a cycle along which resource 0 does not grow in total is refused here.
    void analyseGrowth()
    {
        std::vector<bool> const boundedRes = rules_detail::boundedResources(hardRules);
        std::size_t const n = graph.out_adjacency.size();
        bool anyNegative = false;
        monotone_ = true;
        stallEdges_.clear();
        std::vector<std::vector<std::pair<unsigned, std::int64_t>>> growth0(n);
        std::vector<std::vector<unsigned>> stalling(n);
        std::vector<std::vector<std::int64_t const*>> stallingCosts(n);
        for (std::size_t v = 0; v < n; ++v)
        {
            if (!usable_[v])
                continue;
            auto const& vals = graph.out_adjacency[v].value;
            for (auto const& edge : graph.out_adjacency[v].edges)
            {
                if (!usable_[edge.target_id])
                    continue;
                bool grows = false;
                std::int64_t g0 = 0;
                rules_detail::growthAll(updateRules, vals, edge.value, [&](std::size_t resource, std::int64_t g) {
                    if (g < 0)
                        anyNegative = true;
                    if (resource == 0)
                        g0 = g;
                    if (g > 0 && resource < boundedRes.size() && boundedRes[resource])
                        grows = true;
                });
                if (g0 < 0)
                    monotone_ = false;
                if (!grows)
                {
                    stalling[v].push_back(edge.target_id);
                    stallingCosts[v].push_back(&edge.value.reducedCost);
                }
                growth0[v].emplace_back(edge.target_id, g0);
            }
        }
        if (anyNegative)
        {
            // With weights (n+1) * growth - 1, exactly the cycles along which resource 0 does not
            // grow in total have negative weight.
            auto const scale = static_cast<std::int64_t>(n) + 1;
            for (auto& list : growth0)
                for (auto& [w, g] : list)
                    g = g * scale - 1;
            if (hasNegativeCycle(growth0))
                throw std::domain_error("Label setting cannot price this graph: resource 0 does not grow along one "
                                        "of its cycles, so labels could become cheaper forever");
            return;
        }
        // Kahn's algorithm on the stalling edges: the vertices left over lie on or behind a cycle.
        std::vector<std::size_t> indegree(n, 0);
        for (std::size_t v = 0; v < n; ++v)
            for (unsigned w : stalling[v])
                ++indegree[w];
        std::vector<unsigned> ready;
        for (std::size_t v = 0; v < n; ++v)
            if (indegree[v] == 0)
                ready.push_back(static_cast<unsigned>(v));
        while (!ready.empty())
        {
            unsigned const v = ready.back();
            ready.pop_back();
            for (unsigned w : stalling[v])
                if (--indegree[w] == 0)
                    ready.push_back(w);
        }
        // Only cycles that a search can reach matter: from the source forward, towards the sink backward.
        std::vector<char> const reached = reachedBySearches();
        for (std::size_t v = 0; v < n; ++v)
            if (indegree[v] > 0 && reached[v])
                for (std::size_t i = 0; i < stalling[v].size(); ++i)
                    if (indegree[stalling[v][i]] > 0)
                        stallEdges_.push_back({static_cast<unsigned>(v), stalling[v][i], stallingCosts[v][i]});
    }

    /// Usable vertices reachable from the source, or from which the sink is reachable.
    std::vector<char> reachedBySearches() const
    {
        std::size_t const n = graph.out_adjacency.size();
        std::vector<char> reached(n, 0);
        for (int direction = 0; direction < 2; ++direction)
        {
            auto const& lists = direction == 0 ? graph.out_adjacency : graph.in_adjacency;
            unsigned const start = direction == 0 ? source() : sink();
            std::vector<char> seen(n, 0);
            std::vector<unsigned> stack;
            if (usable_[start])
            {
                seen[start] = 1;
                stack.push_back(start);
            }
            while (!stack.empty())
            {
                unsigned const v = stack.back();
                stack.pop_back();
                reached[v] = 1;
                for (auto const& edge : lists[v].edges)
                    if (usable_[edge.target_id] && !seen[edge.target_id])
                    {
                        seen[edge.target_id] = 1;
                        stack.push_back(edge.target_id);
                    }
            }
        }
        return reached;
    }

    /// Refuses a pricing call in which a stalling cycle has negative reduced cost: the pricing
    /// problem is then unbounded (walks may repeat the cycle at no resource cost).
    void checkStallingCycles()
    {
        if (stallEdges_.empty())
            return;
        std::vector<std::vector<std::pair<unsigned, std::int64_t>>> adjacency(graph.out_adjacency.size());
        for (auto const& edge : stallEdges_)
            adjacency[edge.tail].emplace_back(edge.head, *edge.reducedCost);
        if (hasNegativeCycle(adjacency))
            throw std::domain_error("Pricing is unbounded: a cycle of negative reduced cost consumes no resource");
    }

    struct StallEdge
    {
        unsigned tail;
        unsigned head;
        std::int64_t const* reducedCost;
    };
    std::vector<StallEdge> stallEdges_;

    /// Resource-0 value that divides the searches: the middle of the source's lower and the sink's
    /// upper value. Without an owner of resource 0, or when resource 0 can shrink, the forward
    /// search does all the work.
    void setSplit()
    {
        auto const& src = graph.out_adjacency[source()].value;
        auto const& snk = graph.out_adjacency[sink()].value;
        forwardOnly_ = !monotone_;
        switch (owner_.kind)
        {
        case Owner::Kind::WindowVE:
        case Owner::Kind::WindowVV: {
            std::int64_t const lo = src[owner_.lowerIndex];
            std::int64_t const hi = snk[owner_.upperIndex];
            split = static_cast<int>(lo + (hi - lo) / 2);
            break;
        }
        case Owner::Kind::BoundGV: split = static_cast<int>(static_cast<std::int64_t>(snk[owner_.upperIndex]) / 2); break;
        default: forwardOnly_ = true;
        }
        breaks_ = monotone_ && owner_.kind == Owner::Kind::WindowVE;
    }

    /// Heap entry: the keys of the order held inline, so that heap operations do not chase label
    /// pointers (only General's ties on later resources read the labels).
    struct HeapEntry
    {
        int r0;
        std::int64_t cost;
        Label* label;
    };

    template <Direction D> struct HeapOrder
    {
        bool operator()(HeapEntry const& a, HeapEntry const& b) const noexcept
        {
            // std heaps keep the largest element on top; "less" means "taken later".
            if (a.r0 != b.r0)
                return D == Direction::Forward ? a.r0 > b.r0 : a.r0 < b.r0;
            if (a.cost != b.cost)
                return a.cost > b.cost;
            if constexpr (Label::isDynamic)
                for (std::size_t i = 1; i < a.label->resources.size(); ++i)
                    if (a.label->resources[i] != b.label->resources[i])
                        return D == Direction::Forward ? a.label->resources[i] > b.label->resources[i]
                                                       : a.label->resources[i] < b.label->resources[i];
            return false;
        }
    };

    template <Direction D> void search()
    {
        constexpr bool forward = D == Direction::Forward;
        auto& stores = forward ? forwardStorage : backwardStorage;
        auto& deques = forward ? forwardLabels : backwardLabels;
        auto& queuedStores = forward ? forwardQueued : backwardQueued;
        auto const& completion = forward ? graphSupport.forwardCompletion : graphSupport.backwardCompletion;
        auto const& lists = forward ? graph.out_adjacency : graph.in_adjacency;
        unsigned const start = forward ? source() : sink();
        unsigned const snk = sink();

        Label initial;
        initial.vertex = start;
        if constexpr (Label::isDynamic)
            initial.resources.assign(numResources, 0);
        initialAll(hardRules, D, initial.resources, graph.out_adjacency[start].value);
        deques[start].push_back(std::move(initial));

        std::vector<HeapEntry> heap;
        {
            Label& first = deques[start].back();
            heap.push_back({first.resources[0], first.cost, &first});
        }
        HeapOrder<D> const order;
        Label scratch;
        std::int64_t const splitValue = split;

        while (!heap.empty())
        {
            std::pop_heap(heap.begin(), heap.end(), order);
            Label* const label = heap.back().label;
            heap.pop_back();
            unsigned const v = label->vertex;
            if (label->cost + completion[v] >= labelBound.load(std::memory_order_relaxed))
                continue;
            Store& store = stores[v];
            auto const [position, fresh] = store.dominate(*label);
            if (!fresh)
                continue;
            auto const where = store.insert(position, std::move(*label));
            Label const& stored = store.buckets.at(where.row, where.slot);

            auto const& valsV = graph.out_adjacency[v].value;
            for (auto const& edge : lists[v].edges)
            {
                unsigned const w = edge.target_id;
                if (!usable_[w])
                    continue;
                auto const& value = edge.value;
                if (value.reducedCost + stored.cost + completion[w] - 1 >= labelBound.load(std::memory_order_relaxed))
                    continue;
                if (!forwardOnly_)
                {
                    std::int64_t const c0 = pricing_detail::resource0Consumption(value);
                    if constexpr (forward)
                    {
                        if (stored.resources[0] + c0 >= splitValue)
                            continue;
                    }
                    else if (stored.resources[0] - c0 < splitValue)
                        continue;
                }
                else if constexpr (!forward)
                    continue;  // the forward search covers the whole graph
                auto const& valsW = graph.out_adjacency[w].value;
                if (!passesHard(D, stored.resources, valsV, valsW, value))
                    continue;

                // Built in a scratch label whose resource vector is reused, so that a dominated
                // extension allocates nothing.
                Label& next = scratch;
                next.parent = &stored;
                next.cost = stored.cost + value.reducedCost;
                next.vertex = w;
                next.edge = value.id;
                if constexpr (Label::isDynamic)
                    next.resources.assign(numResources, 0);
                else
                    next.resources.fill(0);
                updateAll(updateRules, D, stored.resources, next.resources, valsV, valsW, value);

                auto const [queuedAt, fresh] = queuedStores[w].dominate(next);
                if (!fresh)
                    continue;
                queuedStores[w].insert(queuedAt, Label(next));
                if constexpr (forward)
                    if (w == snk)
                        lowerTo(labelBound, next.cost);
                deques[w].push_back(next);
                Label& queued = deques[w].back();
                heap.push_back({queued.resources[0], queued.cost, &queued});
                std::push_heap(heap.begin(), heap.end(), order);
            }
        }
    }

    template <class R, class V, class E>
    bool passesHard(Direction d, R const& r, V const& v, V const& w, E const& edge) const noexcept
    {
        return passesAll(hardRules, d, r, v, w, edge);
    }

    /// Edge ids of a forward label's chain, in path order, appended to out.
    static void appendForwardChain(Label const* label, std::vector<unsigned int>& out)
    {
        std::size_t const begin = out.size();
        for (; label != nullptr && label->parent != nullptr; label = label->parent)
            out.push_back(label->edge);
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
    }
    static void appendBackwardChain(Label const* label, std::vector<unsigned int>& out)
    {
        for (; label != nullptr && label->parent != nullptr; label = label->parent)
            out.push_back(label->edge);
    }
    static std::size_t chainLength(Label const* label)
    {
        std::size_t n = 0;
        for (; label != nullptr && label->parent != nullptr; label = label->parent)
            ++n;
        return n;
    }

    void spliceVertex(unsigned a)
    {
        if (a == sink())
        {
            auto const& store = forwardStorage[a];
            for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
            {
                Label const& label = *it;
                if (label.cost >= bestCost.load(std::memory_order_relaxed))
                    continue;
                std::vector<unsigned int> edges;
                edges.reserve(chainLength(&label));
                appendForwardChain(&label, edges);
                storeSolution(label.cost, std::move(edges));
            }
        }
        spliceEdges(a);
    }

    void spliceEdges(unsigned a)
    {
        auto const& backward = backwardStorage[a];
        if (backward.size() == 0)
            return;
        for (auto const& edge : graph.in_adjacency[a].edges)
        {
            unsigned const m = edge.target_id;
            auto const& forward = forwardStorage[m];
            if (forward.size() == 0)
                continue;
            auto const& value = edge.value;
            auto const& valsM = graph.out_adjacency[m].value;
            std::int64_t c = 0;
            std::int64_t lowM = std::numeric_limits<std::int64_t>::min();
            if (breaks_)
            {
                c = static_cast<std::int64_t>(value.consumption[owner_.consumptionIndex]);
                lowM = static_cast<std::int64_t>(valsM[owner_.lowerIndex]);
            }
            auto const& flat = forwardFlat_[m];
            auto const& prefixMin = forwardPrefixMin_[m];
            for (auto bIt = backward.buckets.cbegin(), bEnd = backward.buckets.cend(); bIt != bEnd; ++bIt)
            {
                Label const& lb = *bIt;
                if (breaks_ && lb.resources[0] < lowM + c)
                    break;
                // Forward labels stand in increasing resource order: those that can reach lb form a
                // prefix. Skip the walk when even the cheapest of them cannot beat the cut-off.
                std::size_t end = flat.size();
                if (breaks_)
                    end = static_cast<std::size_t>(
                        std::partition_point(flat.begin(), flat.end(),
                                             [&](FlatLabel const& f) { return f.r0 + c <= lb.resources[0]; }) -
                        flat.begin());
                if (end == 0)
                    continue;
                std::int64_t const joinCost = value.reducedCost + lb.cost;
                if (prefixMin[end - 1] + joinCost >= bestCost.load(std::memory_order_relaxed))
                    continue;
                for (std::size_t i = 0; i < end; ++i)
                {
                    std::int64_t const total = flat[i].cost + joinCost;
                    if (total >= bestCost.load(std::memory_order_relaxed))
                        continue;
                    Label const& lf = *flat[i].label;
                    if (!joinsAll(hardRules, lf.resources, lb.resources, valsM, value))
                        continue;
                    std::vector<unsigned int> edges;
                    edges.reserve(chainLength(&lf) + 1 + chainLength(&lb));
                    appendForwardChain(&lf, edges);
                    edges.push_back(value.id);
                    appendBackwardChain(&lb, edges);
                    storeSolution(total, std::move(edges));
                }
            }
        }
    }

    /// The forward stores as flat arrays in walk order, with running minimum costs, for splicing.
    void flattenForward()
    {
        std::size_t const n = forwardStorage.size();
        forwardFlat_.resize(n);
        forwardPrefixMin_.resize(n);
        for (std::size_t v = 0; v < n; ++v)
        {
            auto& flat = forwardFlat_[v];
            auto& prefixMin = forwardPrefixMin_[v];
            flat.clear();
            prefixMin.clear();
            auto const& store = forwardStorage[v];
            std::int64_t least = GraphSupportInterface::maxCost;
            for (auto it = store.buckets.cbegin(), end = store.buckets.cend(); it != end; ++it)
            {
                flat.push_back({it->resources[0], it->cost, &*it});
                least = std::min<std::int64_t>(least, it->cost);
                prefixMin.push_back(least);
            }
        }
    }

    struct FlatLabel
    {
        int r0;
        std::int64_t cost;
        Label const* label;
    };
    std::vector<std::vector<FlatLabel>> forwardFlat_;
    std::vector<std::vector<std::int64_t>> forwardPrefixMin_;
    std::vector<char> usable_;
    Owner owner_;
    bool monotone_ = true;
    bool forwardOnly_ = false;
    bool breaks_ = false;
};
}  // namespace zerbin
