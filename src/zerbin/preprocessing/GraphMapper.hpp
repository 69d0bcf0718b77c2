#pragma once

#include "model/DeadlineMeter.hpp"
#include "preprocessing/GraphAccess.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "pricing/GraphSupport.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace zerbin
{
/// The id maps of one graph model between the user's graph (outer ids) and the graph as
/// preprocessing reduced it (inner ids), and the reduction itself: chain contraction, renumbering
/// and compaction of the container and of the graph support's per-vertex arrays. Until a reduction
/// renumbers the graph every lookup is the identity.
template <class Graph> class GraphMapper : public GraphMapperInterface
{
public:
    /// A chain of edges to replace by one edge: the edges in path order and, once contracted, the
    /// id of the edge that replaced them (-1 until then, and for a chain left alone).
    struct Chain
    {
        std::int32_t newEdgeId = -1;
        std::deque<std::uint32_t> edges;
    };

    using Support = GraphSupport<Graph>;

    explicit GraphMapper(Support& support) : support_(&support), graph_(support.graph) {}
    GraphMapper(Support& support, Graph& graph) : support_(&support), graph_(&graph) {}

    std::optional<model::VertexId> vertexOuterToInnerId(model::VertexId outer) const override
    {
        if (!modified_)
            return outer;
        auto const it = vertexOuterToInner_.find(outer);
        if (it == vertexOuterToInner_.end())
            return std::nullopt;
        return it->second;
    }

    model::VertexId vertexInnerToOuterId(model::VertexId inner) const override
    {
        if (!modified_)
            return inner;
        return vertexInnerToOuter_[raw(inner)];
    }

    std::optional<model::EdgeId> edgeOuterToInnerId(model::EdgeId outer) const override
    {
        if (!modified_)
            return outer;
        auto const it = edgeOuterToInner_.find(outer);
        if (it == edgeOuterToInner_.end())
            return std::nullopt;
        return it->second;
    }

    std::vector<model::EdgeId> edgeInnerToOuterId(model::EdgeId inner) const override
    {
        if (!modified_)
            return {inner};
        return edgeInnerToOuter_[raw(inner)];
    }

    std::optional<model::EdgeId> vertexOuterToEdgeInnerId(model::VertexId outer) const override
    {
        if (!modified_)
            return std::nullopt;
        auto const it = vertexOuterToEdgeInner_.find(outer);
        if (it == vertexOuterToEdgeInner_.end())
            return std::nullopt;
        return it->second;
    }

    std::vector<model::VertexId> edgeInnerToVertexOuter(model::EdgeId inner) const override
    {
        if (!modified_)
            return {};
        auto const it = edgeInnerToVertexOuterMap_.find(inner);
        if (it == edgeInnerToVertexOuterMap_.end())
            return {};
        return it->second;
    }

    /// True while the source and the first target both exist in the container. An id outside the
    /// container counts as gone.
    bool isConnected() const override
    {
        auto const& sourceTargets = support_->sourceTargets;
        auto const& exists = graph_->is_existing_vertices;
        std::size_t const source = raw(sourceTargets.source);
        if (source >= exists.size() || !exists[source])
            return false;
        if (sourceTargets.targets.empty())
            return false;
        std::size_t const target = raw(sourceTargets.targets.front());
        return target < exists.size() && exists[target];
    }

    /// True once a reduction has renumbered the graph.
    [[nodiscard]] bool isModified() const noexcept { return modified_; }

    /// Contracts the chains, and when anything left the graph renumbers it densely, fills the maps,
    /// compacts the per-vertex arrays and rewrites source and first target to inner ids. A graph
    /// that was renumbered once is refused before anything changes. `deadline` is read every few
    /// thousand chain edges, vertices or edges until the renumbering starts: a cut (DeadlineReached)
    /// leaves the graph part-way contracted and the maps the identity, for a solve that solves
    /// nothing.
    void reduceGraph(std::vector<Chain>& chains, Deadline const& deadline = Deadline())
    {
        if (modified_)
            throw std::logic_error("graph cannot be modified");

        DeadlineMeter meter(deadline);
        removeChains(chains, meter);

        auto& sourceTargets = support_->sourceTargets;
        auto const& vertexExists = graph_->is_existing_vertices;
        std::size_t const source = raw(sourceTargets.source);
        if (source >= vertexExists.size() || !vertexExists[source])
            return;
        if (sourceTargets.targets.empty())
            return;
        std::size_t const target = raw(sourceTargets.targets.front());
        if (target >= vertexExists.size() || !vertexExists[target])
            return;

        std::size_t const n = graph_->out_adjacency.size();
        std::size_t const nExisting = countSet(vertexExists);
        std::size_t const m = countEdgeRecords();
        std::size_t const mExisting = countSet(graph_->is_existing_edges);

        if (n != nExisting)
        {
            compactPerVertex(support_->earliest);
            compactPerVertex(support_->latest);
            compactPerVertex(support_->backwardCompletion);
            compactPerVertex(support_->forwardCompletion);
            compactPerVertex(support_->reservedCostA);
            compactPerVertex(support_->reservedCostB);
            compactPerVertex(support_->reservedIntA);
            compactPerVertex(support_->reservedIntB);
        }
        else if (m == mExisting)
            return;

        std::vector<model::VertexId> const previousVertexInnerToOuter = vertexInnerToOuter_;
        meter.step(n);
        updateVertexMaps();
        std::vector<std::vector<model::EdgeId>> const previousEdgeInnerToOuter = edgeInnerToOuter_;
        meter.step(m);
        updateEdgeMaps();
        meter.step(m);
        updateMapsForChains(chains);
        meter.step(n + m);
        moveGraphComponents(previousVertexInnerToOuter, previousEdgeInnerToOuter);

        // The chain edges' own ids were only needed to find them during the compaction.
        for (Chain const& chain : chains)
        {
            if (chain.newEdgeId < 0)
                continue;
            auto const key = model::EdgeId(static_cast<std::uint32_t>(chain.newEdgeId));
            auto const it = edgeOuterToInner_.find(key);
            if (it == edgeOuterToInner_.end())
                continue;
            edgeInnerToOuter_[raw(it->second)].pop_back();
            edgeOuterToInner_.erase(it);
        }

        if (modified_)
        {
            sourceTargets.source = vertexOuterToInner_.at(sourceTargets.source);
            sourceTargets.targets.front() = vertexOuterToInner_.at(sourceTargets.targets.front());
        }
    }

    /// Replaces every chain by one new edge from its first tail to its last head carrying the sums
    /// of the chain's consumptions, reduced costs and costs, and marks the chain's edges and
    /// absorbed vertices as gone. A chain without an edge other than its first (a lone self-loop)
    /// has no last head and is left alone.
    void removeChains(std::vector<Chain>& chains)
    {
        Deadline const unlimited;
        DeadlineMeter meter(unlimited);
        removeChains(chains, meter);
    }

    /// The same, counting the chain edges on `meter`.
    void removeChains(std::vector<Chain>& chains, DeadlineMeter& meter)
    {
        std::vector<bool> edgeKeep = graph_->is_existing_edges.toVector();
        std::vector<bool> vertexKeep = graph_->is_existing_vertices.toVector();
        std::uint64_t counter = countEdgeRecords();

        for (Chain& chain : chains)
        {
            if (chain.edges.size() < 2)
                throw std::logic_error("Chain too short. size=" + std::to_string(chain.edges.size()));
            meter.step(chain.edges.size());
            std::uint32_t const firstId = chain.edges.front();
            bool hasLater = false;
            for (std::uint32_t const e : chain.edges)
                hasLater = hasLater || e != firstId;
            if (!hasLater)
                continue;

            auto const& firstRecord = *graph_->edge_index[firstId];
            std::uint32_t const firstTail = preprocessing::ownerOf(firstRecord);
            auto data = preprocessing::dataOf(firstRecord);
            std::uint32_t lastHead = preprocessing::neighbourOf(firstRecord);
            for (std::uint32_t const e : chain.edges)
            {
                edgeKeep[e] = false;
                if (e == firstId)
                    continue;
                auto const& record = *graph_->edge_index[e];
                vertexKeep[preprocessing::ownerOf(record)] = false;
                auto const& other = preprocessing::dataOf(record);
                std::size_t const count = std::min(data.consumption.size(), other.consumption.size());
                for (std::size_t i = 0; i < count; ++i)
                    data.consumption[i] += other.consumption[i];
                data.reducedCost += other.reducedCost;
                data.cost += other.cost;
                lastHead = preprocessing::neighbourOf(record);
            }
            auto const newId = static_cast<std::uint32_t>(counter++);
            data.id = decltype(data.id)(newId);
            graph_->add_edge(firstTail, lastHead, data);
            chain.newEdgeId = static_cast<std::int32_t>(newId);
        }

        graph_->update_is_existing_vertices(vertexKeep);
        graph_->update_is_existing_edges(edgeKeep);
    }

    /// Numbers the existing vertices densely in index order.
    void updateVertexMaps()
    {
        vertexOuterToInner_.clear();
        auto const& exists = graph_->is_existing_vertices;
        std::size_t const n = graph_->out_adjacency.size();
        std::uint32_t k = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            if (!exists[j])
                continue;
            if (!modified_)
            {
                vertexOuterToInner_.emplace(model::VertexId(static_cast<std::uint32_t>(j)), model::VertexId(k));
                vertexInnerToOuter_.push_back(model::VertexId(static_cast<std::uint32_t>(j)));
            }
            else
            {
                model::VertexId const outer = vertexInnerToOuter_[j];
                vertexOuterToInner_.emplace(outer, model::VertexId(k));
                vertexInnerToOuter_[k] = outer;
            }
            ++k;
        }
        vertexInnerToOuter_.resize(k);
    }

    /// Numbers the existing edges between existing vertices densely, tail by tail in list order.
    void updateEdgeMaps()
    {
        edgeOuterToInner_.clear();
        std::size_t const n = graph_->out_adjacency.size();
        if (n == 0)
        {
            edgeInnerToOuter_.clear();
            return;
        }
        auto const& vertexExists = graph_->is_existing_vertices;
        auto const& edgeExists = graph_->is_existing_edges;
        std::uint32_t k = 0;
        for (std::size_t u = 0; u < n; ++u)
        {
            if (!vertexExists[u])
                continue;
            for (auto const& record : preprocessing::edgesOf(graph_->out_adjacency[u]))
            {
                std::uint32_t const e = preprocessing::edgeIdOf(record);
                if (!vertexExists[preprocessing::neighbourOf(record)] || !edgeExists[e])
                    continue;
                if (!modified_)
                {
                    edgeOuterToInner_.emplace(model::EdgeId(e), model::EdgeId(k));
                    edgeInnerToOuter_.push_back({model::EdgeId(e)});
                }
                else
                {
                    std::vector<model::EdgeId> const list = edgeInnerToOuter_[e];
                    for (model::EdgeId const outer : list)
                        edgeOuterToInner_.emplace(outer, model::EdgeId(k));
                    edgeInnerToOuter_[k] = list;
                }
                ++k;
            }
        }
        edgeInnerToOuter_.resize(k);
    }

    /// Ties each chain edge to the outer edges it replaced and to the vertices it absorbed. The
    /// chain edge's own id stays last in its list until the reduction has compacted the graph.
    void updateMapsForChains(std::vector<Chain>& chains)
    {
        for (Chain const& chain : chains)
        {
            if (modified_)
                throw std::logic_error("graph cannot be modified");
            if (chain.newEdgeId < 0)
                continue;
            auto const newId = model::EdgeId(static_cast<std::uint32_t>(chain.newEdgeId));
            model::EdgeId const inner = edgeOuterToInner_.at(newId);
            auto& outerEdges = edgeInnerToOuter_[raw(inner)];
            outerEdges.clear();
            bool first = true;
            for (std::uint32_t const e : chain.edges)
            {
                edgeOuterToInner_.emplace(model::EdgeId(e), inner);
                outerEdges.push_back(model::EdgeId(e));
                if (first)
                {
                    first = false;
                    continue;
                }
                auto const tail = model::VertexId(preprocessing::ownerOf(*graph_->edge_index[e]));
                vertexOuterToEdgeInner_.emplace(tail, inner);
                edgeInnerToVertexOuterMap_[inner].push_back(tail);
            }
            outerEdges.push_back(newId);
        }
    }

    /// Rewrites the container into the new numbering: surviving vertex records move to the front
    /// of both adjacencies, records of removed edges or towards removed vertices are dropped, the
    /// ids inside the kept records are renamed, both existence sets become all-set and the edge
    /// index is rebuilt. Marks the mapper reduced.
    void moveGraphComponents(std::vector<model::VertexId> const& previousVertexInnerToOuter,
                             std::vector<std::vector<model::EdgeId>> const& previousEdgeInnerToOuter)
    {
        auto& out = graph_->out_adjacency;
        auto& in = graph_->in_adjacency;
        std::size_t const n = out.size();
        std::size_t j = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (!graph_->is_existing_vertices[i])
                continue;
            if (i != j)
            {
                out[j] = std::move(out[i]);
                preprocessing::edgesOf(out[i]).clear();
                in[j] = std::move(in[i]);
                preprocessing::edgesOf(in[i]).clear();
            }
            rewriteList(preprocessing::edgesOf(out[j]), static_cast<std::uint32_t>(j), previousVertexInnerToOuter,
                        previousEdgeInnerToOuter);
            rewriteList(preprocessing::edgesOf(in[j]), static_cast<std::uint32_t>(j), previousVertexInnerToOuter,
                        previousEdgeInnerToOuter);
            ++j;
        }
        out.resize(j);
        in.resize(j);
        {
            std::unique_lock lock(graph_->existence_mutex);
            graph_->is_existing_vertices.assign(j, true);
        }
        modified_ = true;
        graph_->resize_edges();
    }

private:
    template <class Id> static std::size_t raw(Id id) { return static_cast<std::size_t>(id); }

    template <class Bits> static std::size_t countSet(Bits const& bits) { return bits.count(); }

    std::size_t countEdgeRecords() const
    {
        std::size_t count = 0;
        for (auto const& record : graph_->out_adjacency)
            count += preprocessing::edgesOf(record).size();
        return count;
    }

    template <class Values> void compactPerVertex(Values& values) const
    {
        auto const& exists = graph_->is_existing_vertices;
        std::size_t const n = graph_->out_adjacency.size();
        if (n == 0)
        {
            values.resize(0);
            return;
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < n && i < values.size(); ++i)
            if (exists[i])
                values[next++] = values[i];
        values.resize(next);
    }

    template <class List>
    void rewriteList(List& list, std::uint32_t owner, std::vector<model::VertexId> const& previousVertexInnerToOuter,
                     std::vector<std::vector<model::EdgeId>> const& previousEdgeInnerToOuter)
    {
        std::size_t kept = 0;
        for (std::size_t r = 0; r < list.size(); ++r)
        {
            auto& record = list[r];
            auto neighbour = model::VertexId(preprocessing::neighbourOf(record));
            if (modified_)
                neighbour = previousVertexInnerToOuter[raw(neighbour)];
            auto const vertexIt = vertexOuterToInner_.find(neighbour);
            if (vertexIt == vertexOuterToInner_.end())
                continue;
            std::uint32_t const e = preprocessing::edgeIdOf(record);
            if (!graph_->is_existing_edges[e])
                continue;
            model::EdgeId const key = modified_ ? previousEdgeInnerToOuter[e].front() : model::EdgeId(e);
            model::EdgeId const newId = edgeOuterToInner_.at(key);
            if (kept != r)
                list[kept] = std::move(record);
            auto& keptRecord = list[kept];
            keptRecord.target_id = static_cast<decltype(keptRecord.target_id)>(raw(vertexIt->second));
            keptRecord.source_id = static_cast<decltype(keptRecord.source_id)>(owner);
            keptRecord.value.id = decltype(keptRecord.value.id)(raw(newId));
            ++kept;
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    }

    Support* support_;
    Graph* graph_;
    std::unordered_map<model::VertexId, model::VertexId> vertexOuterToInner_;
    std::vector<model::VertexId> vertexInnerToOuter_;
    std::unordered_map<model::EdgeId, model::EdgeId> edgeOuterToInner_;
    std::vector<std::vector<model::EdgeId>> edgeInnerToOuter_;
    std::unordered_map<model::VertexId, model::EdgeId> vertexOuterToEdgeInner_;
    std::unordered_map<model::EdgeId, std::vector<model::VertexId>> edgeInnerToVertexOuterMap_;
    bool modified_ = false;
};
}  // namespace zerbin
