#pragma once

#include "concurrency/ThreadPool.hpp"
#include "concurrency/TwoHalves.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/WalkRule.hpp"
#include "preprocessing/GraphAccess.hpp"
#include "preprocessing/GraphMapper.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/Direction.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/PricingLimits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace zerbin
{
/// Bytes that one graph's preprocessing holds per vertex id and per edge, at its peak and in the
/// maps it keeps (measured on a chain of a million vertices and 1.5 million edges: 830 MB).
inline constexpr std::int64_t preprocessingBytesPerVertex = 256;
inline constexpr std::int64_t preprocessingBytesPerEdge = 384;

/// How preprocessing treats graphs whose first resource has negative values. `SkipPropagation`:
/// window propagation and the window test on edges are skipped for a graph with any negative
/// consumption or window bound (label setting is not exact there); the structural steps still run.
enum class NegativeCostProp : std::uint32_t
{
    SkipPropagation = 2,
};

/// Preprocessing of one graph model with resources: tightens the window of the first resource
/// from the source and from the target, drops what no feasible path can use, removes dead ends,
/// finds chains, and has the graph mapper contract the chains that can be contracted without loss
/// and renumber the graph. Works in place on the graph container and the graph support's
/// per-vertex arrays. The solver runs it only on a container that no other graph model prices on;
/// a shared container keeps its graph, and the arrays sized when the graph model was built.
template <class Graph, NegativeCostProp Prop, unsigned N> class GraphPreprocessor : public GraphPreprocessorInterface
{
    static_assert(Prop == NegativeCostProp::SkipPropagation && N == 2, "only the <SkipPropagation, 2> pipeline exists");

public:
    using Support = GraphSupport<Graph>;
    using Mapper = GraphMapper<Graph>;
    using Chain = typename Mapper::Chain;
    using CostVector = std::remove_reference_t<decltype(std::declval<Support&>().backwardCompletion)>;
    using IntVector = std::remove_reference_t<decltype(std::declval<Support&>().reservedIntA)>;

    GraphPreprocessor(concurrency::ThreadPool& pool, Support& graphSupport, Mapper& graphMapper, Graph& graph,
                      model::VertexId& source, model::VertexId& target, std::vector<int>& earliest,
                      std::vector<int>& latest, CostVector& backwardCompletion, CostVector& forwardCompletion,
                      CostVector& reservedCostA, CostVector& reservedCostB, IntVector& reservedIntA,
                      IntVector& reservedIntB, bool multithreading)
        : pool_(pool),
          graphSupport_(graphSupport),
          graphMapper_(graphMapper),
          graph_(graph),
          source_(source),
          target_(target),
          earliest_(earliest),
          latest_(latest),
          backwardCompletion_(backwardCompletion),
          forwardCompletion_(forwardCompletion),
          reservedCostA_(reservedCostA),
          reservedCostB_(reservedCostB),
          reservedIntA_(reservedIntA),
          reservedIntB_(reservedIntB),
          multithreading_(multithreading)
    {
    }

    /// The same, with the graph, the source, the first target and the eight per-vertex arrays
    /// taken from the graph support. The support's source-and-targets record must hold a target.
    GraphPreprocessor(concurrency::ThreadPool& pool, Support& graphSupport, Mapper& graphMapper, bool multithreading)
        : GraphPreprocessor(pool, graphSupport, graphMapper, *graphSupport.graph, graphSupport.sourceTargets.source,
                            graphSupport.sourceTargets.targets.at(0), graphSupport.earliest, graphSupport.latest,
                            graphSupport.backwardCompletion, graphSupport.forwardCompletion,
                            graphSupport.reservedCostA, graphSupport.reservedCostB, graphSupport.reservedIntA,
                            graphSupport.reservedIntB, multithreading)
    {
    }

    void preprocess(Deadline const& deadline) override { preprocess_2_2(deadline); }
    /// The same without a limit.
    void preprocess() { preprocess_2_2(Deadline()); }

    /// The pipeline: size the per-vertex arrays (first run only); tighten the first resource's
    /// windows from both ends, drop the edges that fail them and write the windows back (skipped
    /// where label setting is not exact); remove dead ends; find the chains, keep those whose
    /// contraction loses nothing, and let the mapper contract, renumber and compact. A source or
    /// target outside the graph, a source equal to the target and a second run after a
    /// renumbering are refused before anything changes. Every pass reads `deadline` every few
    /// thousand vertices or edges: on a graph of millions of edges the pipeline takes seconds.
    void preprocess_2_2(Deadline const& deadline)
    {
        struct Reads
        {
            GraphPreprocessor& self;
            ~Reads() { self.deadline_ = &self.unlimited_; }
        } const reads{*this};
        deadline_ = &deadline;
        std::size_t const n = graph_.out_adjacency.size();
        if (static_cast<std::size_t>(source_) >= n || static_cast<std::size_t>(target_) >= n)
            throw std::invalid_argument("Source or target vertex outside the graph");
        if (graphMapper_.isModified())
            throw std::logic_error("graph cannot be modified");

        if (!initialized_)
        {
            initialized_ = true;
            earliest_.resize(n, Support::maxValue);
            latest_.resize(n, 0);
            backwardCompletion_.resize(n, Support::minCost);
            forwardCompletion_.resize(n, Support::minCost);
            reservedCostA_.resize(n, Support::maxCost);
            reservedCostB_.resize(n, Support::maxCost);
            reservedIntA_.resize(n, 0);
            reservedIntB_.resize(n, 0);
        }
        if (source_ == target_)
            throw std::invalid_argument("Source equals target: preprocessing would cut every route");
        // What preprocessing builds grows with the graph (per vertex: the window arrays, snapshots and
        // the chain search's visited set; per edge: the existence snapshots, the propagation heap and
        // the mapper's maps between inner and outer ids with their copies during the renumbering):
        // charged to the label memory budget before it is built, for as long as the graph keeps it.
        memory_.hold(static_cast<std::int64_t>(n) * preprocessingBytesPerVertex
                         + static_cast<std::int64_t>(graph_.is_existing_edges.size()) * preprocessingBytesPerEdge,
                     "The preprocessing of the graphs");

        bool const contractible = hasGlobalWindow();
        if (windowsArePropagatable())
        {
            std::vector<bool> edgeCopy = graph_.is_existing_edges.toVector();
            propagateBothDirections();
            eliminateEdges(edgeCopy);
            graph_.update_is_existing_edges(edgeCopy);
            writeWindows();
        }
        removeDeadends();
        std::vector<Chain> chains = findChains();
        DeadlineMeter chainReads(deadline);
        if (!contractible)
            chains.clear();
        keepExactChains(chains, chainReads);
        graphMapper_.reduceGraph(chains, deadline);
    }

    /// One window pass on private snapshots of the existence sets: forward from the source into
    /// `earliest`, or backward from the first target into `latest`. Every vertex the pass does not
    /// reach loses its existence at the end.
    void propagateWindowBounds(Direction direction, std::vector<int>& values)
    {
        std::vector<bool> vertexExists;
        std::vector<bool> edgeExists;
        snapshot(vertexExists, edgeExists);
        propagateWindowBounds(direction, values, vertexExists, edgeExists);
    }

    /// Removes vertices with at most one existing edge (and lone self-loops), cuts the edges into
    /// the source and out of the first target, until no vertex qualifies. Removing a vertex only
    /// lowers its neighbours' counts, and lower counts never save a vertex, so the vertices left do
    /// not depend on the order of removal: a work list of the neighbours of removed vertices reaches
    /// the same result as repeated sweeps, in time linear in the graph.
    void removeDeadends()
    {
        std::size_t const n = graph_.out_adjacency.size();
        std::size_t const source = static_cast<std::size_t>(source_);
        std::size_t const target = static_cast<std::size_t>(target_);
        std::vector<bool> edgeKeep = graph_.is_existing_edges.toVector();
        // The edges that no walk may use (model::WalkEnds) enter the source or leave the target.
        model::WalkEnds const ends{static_cast<unsigned>(source), static_cast<unsigned>(target)};
        for (auto const& record : preprocessing::edgesOf(graph_.in_adjacency[source]))
            if (!ends.mayUse(preprocessing::neighbourOf(record), static_cast<unsigned>(source)))
                edgeKeep[preprocessing::edgeIdOf(record)] = false;
        for (auto const& record : preprocessing::edgesOf(graph_.out_adjacency[target]))
            if (!ends.mayUse(static_cast<unsigned>(target), preprocessing::neighbourOf(record)))
                edgeKeep[preprocessing::edgeIdOf(record)] = false;
        graph_.update_is_existing_edges(edgeKeep);

        std::vector<bool> vertexKeep = graph_.is_existing_vertices.toVector();
        // Live in- and out-records per vertex: existing edge, existing neighbour (a self-loop counts
        // in both lists).
        std::vector<std::size_t> inCount(n, 0);
        std::vector<std::size_t> outCount(n, 0);
        std::vector<std::uint32_t> work;
        work.reserve(n);
        DeadlineMeter meter(*deadline_);
        for (std::size_t k = 0; k < n; ++k)
        {
            meter.step();
            if (!vertexKeep[k])
                continue;
            inCount[k] = countLive(graph_.in_adjacency[k], edgeKeep, vertexKeep);
            outCount[k] = countLive(graph_.out_adjacency[k], edgeKeep, vertexKeep);
            work.push_back(static_cast<std::uint32_t>(k));
        }
        auto const lower = [&](auto const& adjacency, std::size_t k, std::vector<std::size_t>& counts) {
            for (auto const& record : preprocessing::edgesOf(adjacency[k]))
            {
                std::uint32_t const w = preprocessing::neighbourOf(record);
                if (w == k || !vertexKeep[w] || !edgeKeep[preprocessing::edgeIdOf(record)])
                    continue;
                --counts[w];
                work.push_back(w);
            }
        };
        while (!work.empty())
        {
            std::size_t const k = work.back();
            work.pop_back();
            meter.step();
            if (!vertexKeep[k] || k == source || k == target ||
                !isDeadEnd(k, inCount[k], outCount[k], edgeKeep, vertexKeep))
                continue;
            vertexKeep[k] = false;
            lower(graph_.out_adjacency, k, inCount);  // k's out-neighbours lose an in-record
            lower(graph_.in_adjacency, k, outCount);
        }
        graph_.update_is_existing_vertices(vertexKeep);
    }

    /// Chains of edges through vertices with exactly one usable in-edge and one usable out-edge,
    /// in increasing order of their smallest inner vertex, each in path order.
    std::vector<Chain> findChains() const
    {
        DeadlineMeter meter(*deadline_);
        return findChains(meter);
    }

    /// The same, counting each vertex and each chain edge on `meter`.
    std::vector<Chain> findChains(DeadlineMeter& meter) const
    {
        std::vector<Chain> result;
        std::size_t const n = graph_.out_adjacency.size();
        std::vector<char> visited(n, 0);
        auto const& vertexExists = graph_.is_existing_vertices;

        for (std::size_t i = 0; i < n; ++i)
        {
            meter.step();
            if (!vertexExists[i] || visited[i] != 0)
                continue;
            visited[i] = 1;
            UsableEdge out;
            UsableEdge in;
            if (!singleUsable(graph_.out_adjacency[i], out) || !singleUsable(graph_.in_adjacency[i], in))
                continue;

            Chain& chain = result.emplace_back();
            extendChain<Direction::Forward>(chain, out, visited, meter);
            extendChain<Direction::Backward>(chain, in, visited, meter);
        }
        return result;
    }

    /// Keeps the chains whose contraction loses nothing (isExactChain), counting each chain and
    /// each of its edges on `meter`.
    void keepExactChains(std::vector<Chain>& chains, DeadlineMeter& meter) const
    {
        std::erase_if(chains, [&](Chain const& chain) { return !isExactChain(chain, meter); });
    }

private:
    struct HeapEntry
    {
        std::uint32_t vertex;
        std::int32_t value;
    };

    struct UsableEdge
    {
        std::uint32_t edge = 0;
        std::uint32_t neighbour = 0;
    };


    template <class Values> static bool hasWindow(Values const& value) { return preprocessing::countOf(value) >= 2; }

    void snapshot(std::vector<bool>& vertexExists, std::vector<bool>& edgeExists)
    {
        std::shared_lock lock(graph_.existence_mutex);
        vertexExists = graph_.is_existing_vertices.toVector();
        edgeExists = graph_.is_existing_edges.toVector();
    }

    /// Label setting is exact for the window only when every consumption and bound of the first
    /// resource is non-negative and below the value that stands for unreachable, so that no sum
    /// overflows and no reachable value collides with it.
    bool windowsArePropagatable() const
    {
        DeadlineMeter meter(*deadline_);
        for (auto const& record : graph_.out_adjacency)
        {
            meter.step(1 + preprocessing::edgesOf(record).size());
            auto const& value = preprocessing::valueOf(record);
            if (!hasWindow(value))
                return false;
            if (value[0] < 0 || value[1] < 0 || value[0] >= Support::maxValue || value[1] >= Support::maxValue)
                return false;
            for (auto const& edge : preprocessing::edgesOf(record))
            {
                auto const& consumption = preprocessing::dataOf(edge).consumption;
                if (preprocessing::countOf(consumption) == 0)
                    return false;
                if (consumption[0] < 0 || consumption[0] >= Support::maxValue)
                    return false;
            }
        }
        return true;
    }

    /// Chains can be contracted without loss only where one window of one resource holds at
    /// every vertex and nothing else rides on the vertices: the absorbed vertices then add no
    /// test that the sum on the new edge does not make.
    bool hasGlobalWindow() const
    {
        using VertexValue = std::remove_cvref_t<decltype(preprocessing::valueOf(graph_.out_adjacency[0]))>;
        using Consumption = std::remove_cvref_t<decltype(std::declval<typename Graph::edge_value_type&>().consumption)>;
        if constexpr (preprocessing::IsStdVector<VertexValue>::value || preprocessing::IsStdVector<Consumption>::value)
            return false;
        else
        {
            if constexpr (std::tuple_size_v<VertexValue> != 2 || std::tuple_size_v<Consumption> != 1)
                return false;
            bool first = true;
            int lower = 0;
            int upper = 0;
            DeadlineMeter meter(*deadline_);
            for (auto const& record : graph_.out_adjacency)
            {
                meter.step();
                auto const& value = preprocessing::valueOf(record);
                if (first)
                {
                    lower = value[0];
                    upper = value[1];
                    first = false;
                }
                else if (value[0] != lower || value[1] != upper)
                    return false;
            }
            return true;
        }
    }

    /// A chain is contracted only when it has a last head, does not close on itself and its
    /// consumptions are non-negative with a sum that fits. Counts each edge on `meter`.
    bool isExactChain(Chain const& chain, DeadlineMeter& meter) const
    {
        meter.step();
        if (chain.edges.size() < 2 || chain.edges.front() == chain.edges.back())
            return false;
        std::int64_t sum = 0;
        for (std::uint32_t const e : chain.edges)
        {
            meter.step();
            auto const& consumption = preprocessing::dataOf(*graph_.edge_index[e]).consumption;
            for (std::size_t i = 0; i < preprocessing::countOf(consumption); ++i)
                if (consumption[i] < 0)
                    return false;
            sum += consumption[0];
        }
        return sum < Support::maxValue;
    }

    void propagateBothDirections()
    {
        if (!multithreading_)
        {
            propagateWindowBounds(Direction::Forward, earliest_);
            propagateWindowBounds(Direction::Backward, latest_);
            return;
        }
        // Both passes start from the same snapshot, so what they compute does not depend on which
        // of them ends first.
        std::vector<bool> vertexExists;
        std::vector<bool> edgeExists;
        snapshot(vertexExists, edgeExists);
        concurrency::runBothHalves(
            pool_, [&] { propagateWindowBounds(Direction::Forward, earliest_, vertexExists, edgeExists); },
            [&] { propagateWindowBounds(Direction::Backward, latest_, vertexExists, edgeExists); });
    }

    void propagateWindowBounds(Direction direction, std::vector<int>& values, std::vector<bool> const& vertexExists,
                               std::vector<bool> const& edgeExists)
    {
        bool const forward = direction == Direction::Forward;
        std::size_t const n = graph_.out_adjacency.size();
        std::vector<bool> visited(n, false);
        for (std::size_t v = 0; v < n; ++v)
            if (vertexExists[v])
                values[v] = forward ? Support::maxValue : 0;

        auto const before = [forward](HeapEntry const& a, HeapEntry const& b) {
            return forward ? a.value > b.value : a.value < b.value;
        };
        std::vector<HeapEntry> heap;
        auto const start = static_cast<std::uint32_t>(forward ? source_ : target_);
        auto const& startValue = preprocessing::valueOf(graph_.out_adjacency[start]);
        values[start] = forward ? startValue[0] : startValue[1];
        heap.push_back({start, values[start]});

        auto& adjacency = forward ? graph_.out_adjacency : graph_.in_adjacency;
        DeadlineMeter meter(*deadline_);
        while (!heap.empty())
        {
            meter.step();
            std::pop_heap(heap.begin(), heap.end(), before);
            std::uint32_t const u = heap.back().vertex;
            heap.pop_back();
            if (visited[u] || !vertexExists[u])
                continue;
            visited[u] = true;
            meter.step(preprocessing::edgesOf(adjacency[u]).size());
            for (auto const& record : preprocessing::edgesOf(adjacency[u]))
            {
                std::uint32_t const w = preprocessing::neighbourOf(record);
                if (!vertexExists[w] || !edgeExists[preprocessing::edgeIdOf(record)])
                    continue;
                int const c = preprocessing::dataOf(record).consumption[0];
                auto const& window = preprocessing::valueOf(graph_.out_adjacency[w]);
                if (forward)
                {
                    int const t = std::max(window[0], values[u] + c);
                    if (t <= window[1] && t < values[w])
                    {
                        values[w] = t;
                        heap.push_back({w, t});
                        std::push_heap(heap.begin(), heap.end(), before);
                    }
                }
                else
                {
                    if (values[u] < c)
                        continue;
                    int const t = std::min(window[1], values[u] - c);
                    if (t >= window[0] && t >= values[w])
                    {
                        values[w] = t;
                        heap.push_back({w, t});
                        std::push_heap(heap.begin(), heap.end(), before);
                    }
                }
            }
        }
        graph_.update_is_existing_vertices(visited);
    }

    /// Clears, in the private copy, every out-edge of an existing vertex that no path respecting
    /// the tightened windows can use.
    void eliminateEdges(std::vector<bool>& edgeCopy) const
    {
        std::size_t const n = graph_.out_adjacency.size();
        DeadlineMeter meter(*deadline_);
        for (std::size_t u = 0; u < n; ++u)
        {
            meter.step(1 + preprocessing::edgesOf(graph_.out_adjacency[u]).size());
            if (!graph_.is_existing_vertices[u])
                continue;
            for (auto const& record : preprocessing::edgesOf(graph_.out_adjacency[u]))
            {
                std::uint32_t const e = preprocessing::edgeIdOf(record);
                if (!graph_.is_existing_edges[e])
                    continue;
                std::uint32_t const v = preprocessing::neighbourOf(record);
                if (latest_[v] < earliest_[u] + preprocessing::dataOf(record).consumption[0])
                    edgeCopy[e] = false;
            }
        }
    }

    /// Both adjacency copies carry the tightened window, so forward and backward searches read
    /// the same one.
    void writeWindows()
    {
        std::size_t const n = graph_.out_adjacency.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            auto& outValue = preprocessing::valueOf(graph_.out_adjacency[i]);
            auto& inValue = preprocessing::valueOf(graph_.in_adjacency[i]);
            outValue[0] = earliest_[i];
            outValue[1] = latest_[i];
            if (hasWindow(inValue))
            {
                inValue[0] = earliest_[i];
                inValue[1] = latest_[i];
            }
        }
    }

    /// Counts the live records of one list: edge kept, neighbour kept. `first` receives the first
    /// live one; counting stops at `limit`.
    template <class VertexRecord, class EdgeBits, class VertexBits>
    static std::size_t countLive(VertexRecord const& vertex, EdgeBits const& edgeAlive, VertexBits const& vertexAlive,
                                 UsableEdge* first = nullptr, std::size_t limit = SIZE_MAX)
    {
        std::size_t count = 0;
        for (auto const& record : preprocessing::edgesOf(vertex))
        {
            std::uint32_t const w = preprocessing::neighbourOf(record);
            std::uint32_t const e = preprocessing::edgeIdOf(record);
            if (!edgeAlive[e] || !vertexAlive[w])
                continue;
            if (count == 0 && first != nullptr)
                *first = {e, w};
            if (++count == limit)
                break;
        }
        return count;
    }

    /// True when the list holds exactly one live record, which `found` receives.
    template <class VertexRecord> bool singleUsable(VertexRecord const& vertex, UsableEdge& found) const
    {
        return countLive(vertex, graph_.is_existing_edges, graph_.is_existing_vertices, &found, 2) == 1;
    }

    /// Whether vertex k, with the given live in- and out-counts, is a dead end. One in- and one
    /// out-record: a walk can enter k only from its in-neighbour and leave only to its
    /// out-neighbour; when both are k itself no walk from elsewhere reaches it. A two-cycle
    /// u -> k -> u is a walk like any other and keeps k.
    bool isDeadEnd(std::size_t k, std::size_t in, std::size_t out, std::vector<bool> const& edgeKeep,
                   std::vector<bool> const& vertexKeep) const
    {
        if (in >= 2)
            return false;
        if (in == 1 && out == 1)
        {
            int const twoCycleMode = graphSupport_.twoCycleMode;
            if (twoCycleMode == 1)
                return false;
            if (twoCycleMode != 0)
                return true;
            UsableEdge inEdge;
            UsableEdge outEdge;
            countLive(graph_.in_adjacency[k], edgeKeep, vertexKeep, &inEdge, 1);
            countLive(graph_.out_adjacency[k], edgeKeep, vertexKeep, &outEdge, 1);
            return inEdge.neighbour == k && outEdge.neighbour == k;
        }
        return out <= 1 && in + out <= 1;
    }

    /// Walks a chain on from `step` (the single usable edge out of, or into, its current end),
    /// appending in the forward direction and prepending in the backward one, until it meets a
    /// vertex already visited or one without a single usable edge on each side. Counts each edge on
    /// `meter`: one chain may run through millions of vertices.
    template <Direction D>
    void extendChain(Chain& chain, UsableEdge step, std::vector<char>& visited, DeadlineMeter& meter) const
    {
        // The backward walk collects its edges last first and puts them before the chain at its end.
        std::vector<std::uint32_t> before;
        while (true)
        {
            meter.step();
            if constexpr (D == Direction::Forward)
                chain.edges.push_back(step.edge);
            else
                before.push_back(step.edge);
            if (visited[step.neighbour] != 0)
                break;
            visited[step.neighbour] = 1;
            UsableEdge nextOut;
            UsableEdge nextIn;
            if (!singleUsable(graph_.out_adjacency[step.neighbour], nextOut) ||
                !singleUsable(graph_.in_adjacency[step.neighbour], nextIn))
                break;
            step = D == Direction::Forward ? nextOut : nextIn;
        }
        if constexpr (D == Direction::Backward)
            chain.edges.insert(chain.edges.begin(), before.rbegin(), before.rend());
    }

    concurrency::ThreadPool& pool_;
    Support& graphSupport_;
    Mapper& graphMapper_;
    Graph& graph_;
    model::VertexId& source_;
    model::VertexId& target_;
    std::vector<int>& earliest_;
    std::vector<int>& latest_;
    CostVector& backwardCompletion_;
    CostVector& forwardCompletion_;
    CostVector& reservedCostA_;
    CostVector& reservedCostB_;
    IntVector& reservedIntA_;
    IntVector& reservedIntB_;
    bool initialized_ = false;
    bool multithreading_;
    /// The label memory budget's share that preprocessing holds (preprocess_2_2).
    ReservedLabelMemory memory_;
    /// The deadline of the run under way; no limit outside one.
    Deadline unlimited_;
    Deadline const* deadline_ = &unlimited_;
};
}  // namespace zerbin
