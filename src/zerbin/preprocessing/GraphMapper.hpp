#pragma once

#include "model/DeadlineMeter.hpp"
#include "preprocessing/GraphAccess.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "pricing/GraphSupport.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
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
    /// id of the edge that replaced them (-1 until then, and for a chain left alone). A graph may
    /// have hundreds of thousands of chains of two edges: each holds one small array.
    struct Chain
    {
        std::int32_t newEdgeId = -1;
        std::vector<std::uint32_t> edges;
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
    /// thousand chain edges, vertices or edges throughout. The new numbering is worked out in full
    /// (the maps and the place of every record) before the container or the support changes; a cut
    /// (DeadlineReached) until then leaves the graph part-way contracted and the mapper unmodified,
    /// its lookups the identity. A cut while the container is rewritten leaves it fit only to be
    /// freed (its edge index may point at moved records): either way the solve that cut it solves
    /// nothing and reads the graph no more.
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
        if (n == nExisting && m == mExisting)
            return;

        // Maps left by a run that a cut ended are not this run's (the lookups ignored them).
        clearMaps();
        updateVertexMaps(meter);
        updateEdgeMaps(meter);
        updateMapsForChains(chains, meter);
        std::vector<Rewrite> const plan = planRewrite({}, {}, meter);
        forgetChainEdgeIds(chains, meter);

        if (n != nExisting)
        {
            compactPerVertex(support_->earliest, meter);
            compactPerVertex(support_->latest, meter);
            compactPerVertex(support_->backwardCompletion, meter);
            compactPerVertex(support_->forwardCompletion, meter);
            compactPerVertex(support_->reservedCostA, meter);
            compactPerVertex(support_->reservedCostB, meter);
            compactPerVertex(support_->reservedIntA, meter);
            compactPerVertex(support_->reservedIntB, meter);
        }
        applyRewrite(plan, meter);
        sourceTargets.source = vertexOuterToInner_.at(sourceTargets.source);
        sourceTargets.targets.front() = vertexOuterToInner_.at(sourceTargets.targets.front());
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
            meter.step();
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
                meter.step();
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

    /// Numbers the existing vertices densely in index order, counting each vertex on `meter`.
    void updateVertexMaps(DeadlineMeter& meter)
    {
        vertexOuterToInner_.clear();
        auto const& exists = graph_->is_existing_vertices;
        std::size_t const n = graph_->out_adjacency.size();
        std::uint32_t k = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            meter.step();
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

    /// Numbers the existing edges between existing vertices densely, tail by tail in list order,
    /// counting each vertex and edge record on `meter`.
    void updateEdgeMaps(DeadlineMeter& meter)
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
            meter.step(1 + preprocessing::edgesOf(graph_->out_adjacency[u]).size());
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

    /// Ties each chain edge to the outer edges it replaced and to the vertices it absorbed, counting
    /// the chain edges on `meter`. The chain edge's own id stays last in its list until the new
    /// place of every record is known (forgetChainEdgeIds).
    void updateMapsForChains(std::vector<Chain>& chains, DeadlineMeter& meter)
    {
        for (Chain const& chain : chains)
        {
            meter.step();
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
                meter.step();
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
        DeadlineMeter unread(nullptr);
        applyRewrite(planRewrite(previousVertexInnerToOuter, previousEdgeInnerToOuter, unread), unread);
    }

private:
    /// The new ids of one record of a surviving vertex's lists (its neighbour's and its edge's), or
    /// `droppedRecord` as its neighbour for a record of a removed edge or towards a removed vertex.
    struct Rewrite
    {
        std::uint32_t neighbour;
        std::uint32_t edge;
    };
    static constexpr std::uint32_t droppedRecord = std::numeric_limits<std::uint32_t>::max();

    /// The new ids of every record of the surviving vertices, vertex by vertex in index order, its
    /// out-list before its in-list; reads the maps and the existence sets only, counting each record
    /// on `meter`.
    std::vector<Rewrite> planRewrite(std::vector<model::VertexId> const& previousVertexInnerToOuter,
                                     std::vector<std::vector<model::EdgeId>> const& previousEdgeInnerToOuter,
                                     DeadlineMeter& meter) const
    {
        std::vector<Rewrite> plan;
        plan.reserve(2 * countEdgeRecords());
        auto const planList = [&](auto const& list) {
            for (auto const& record : list)
            {
                auto neighbour = model::VertexId(preprocessing::neighbourOf(record));
                if (modified_)
                    neighbour = previousVertexInnerToOuter[raw(neighbour)];
                auto const vertexIt = vertexOuterToInner_.find(neighbour);
                std::uint32_t const e = preprocessing::edgeIdOf(record);
                if (vertexIt == vertexOuterToInner_.end() || !graph_->is_existing_edges[e])
                {
                    plan.push_back({droppedRecord, 0});
                    continue;
                }
                model::EdgeId const key = modified_ ? previousEdgeInnerToOuter[e].front() : model::EdgeId(e);
                plan.push_back({static_cast<std::uint32_t>(raw(vertexIt->second)),
                                static_cast<std::uint32_t>(raw(edgeOuterToInner_.at(key)))});
            }
        };
        std::size_t const n = graph_->out_adjacency.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            auto const& outList = preprocessing::edgesOf(graph_->out_adjacency[i]);
            auto const& inList = preprocessing::edgesOf(graph_->in_adjacency[i]);
            meter.step(1 + outList.size() + inList.size());
            if (!graph_->is_existing_vertices[i])
                continue;
            planList(outList);
            planList(inList);
        }
        return plan;
    }

    /// Drops the chain edges' own ids from the maps, counting the chains on `meter`: they were needed
    /// only to find the chain edges' records while the renumbering was planned.
    void forgetChainEdgeIds(std::vector<Chain> const& chains, DeadlineMeter& meter)
    {
        for (Chain const& chain : chains)
        {
            meter.step();
            if (chain.newEdgeId < 0)
                continue;
            auto const key = model::EdgeId(static_cast<std::uint32_t>(chain.newEdgeId));
            auto const it = edgeOuterToInner_.find(key);
            if (it == edgeOuterToInner_.end())
                continue;
            edgeInnerToOuter_[raw(it->second)].pop_back();
            edgeOuterToInner_.erase(it);
        }
    }

    /// Moves the container into the numbering that `plan` holds (planRewrite), counting each vertex
    /// and record on `meter`: the records of removed vertices are freed as the pass goes, and the
    /// edge index is rebuilt last. Marks the mapper reduced once the container is whole again.
    void applyRewrite(std::vector<Rewrite> const& plan, DeadlineMeter& meter)
    {
        auto& out = graph_->out_adjacency;
        auto& in = graph_->in_adjacency;
        std::size_t const n = out.size();
        std::size_t next = 0;
        auto const applyList = [&](auto& list, std::uint32_t owner) {
            std::size_t kept = 0;
            for (std::size_t r = 0; r < list.size(); ++r)
            {
                Rewrite const rewrite = plan[next++];
                if (rewrite.neighbour == droppedRecord)
                    continue;
                if (kept != r)
                    list[kept] = std::move(list[r]);
                auto& keptRecord = list[kept];
                keptRecord.target_id = static_cast<decltype(keptRecord.target_id)>(rewrite.neighbour);
                keptRecord.source_id = static_cast<decltype(keptRecord.source_id)>(owner);
                keptRecord.value.id = decltype(keptRecord.value.id)(rewrite.edge);
                ++kept;
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
        };
        std::size_t j = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            meter.step(1 + preprocessing::edgesOf(out[i]).size() + preprocessing::edgesOf(in[i]).size());
            if (!graph_->is_existing_vertices[i])
            {
                std::exchange(preprocessing::edgesOf(out[i]), {});
                std::exchange(preprocessing::edgesOf(in[i]), {});
                continue;
            }
            if (i != j)
            {
                out[j] = std::move(out[i]);
                preprocessing::edgesOf(out[i]).clear();
                in[j] = std::move(in[i]);
                preprocessing::edgesOf(in[i]).clear();
            }
            applyList(preprocessing::edgesOf(out[j]), static_cast<std::uint32_t>(j));
            applyList(preprocessing::edgesOf(in[j]), static_cast<std::uint32_t>(j));
            ++j;
        }
        out.resize(j);
        in.resize(j);
        {
            std::unique_lock lock(graph_->existence_mutex);
            graph_->is_existing_vertices.assign(j, true);
        }
        graph_->resize_edges(meter);
        modified_ = true;
    }

    /// Empties every map, as before any reduction (the lookups are the identity until one ends).
    void clearMaps()
    {
        vertexOuterToInner_.clear();
        vertexInnerToOuter_.clear();
        edgeOuterToInner_.clear();
        edgeInnerToOuter_.clear();
        vertexOuterToEdgeInner_.clear();
        edgeInnerToVertexOuterMap_.clear();
    }

    template <class Id> static std::size_t raw(Id id) { return static_cast<std::size_t>(id); }

    template <class Bits> static std::size_t countSet(Bits const& bits) { return bits.count(); }

    std::size_t countEdgeRecords() const
    {
        std::size_t count = 0;
        for (auto const& record : graph_->out_adjacency)
            count += preprocessing::edgesOf(record).size();
        return count;
    }

    template <class Values> void compactPerVertex(Values& values, DeadlineMeter& meter) const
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
        {
            meter.step();
            if (exists[i])
                values[next++] = values[i];
        }
        values.resize(next);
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
