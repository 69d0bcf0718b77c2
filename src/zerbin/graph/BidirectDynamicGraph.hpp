#pragma once

#include "graph/AtomicBitSet.hpp"
#include "graph/GraphInterface.hpp"
#include "graph/Records.hpp"
#include "model/DeadlineMeter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <queue>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zerbin::graph
{
/// The graph container of one user graph for one instance type: out-lists and in-lists of every
/// vertex (each edge record carrying a full copy of the edge value EV), a vertex value VV per vertex
/// (void: none), existence bit sets that mark vertices and edges removed without moving anything,
/// and an index from edge id to the edge's out-record.
///
/// EV must have the fields `id` (unsigned 32-bit edge id), `reducedCost` (signed 64-bit, scaled) and
/// `cost` (double), and for graphs with resources `consumption` (indexable ints).
///
/// The vertex values in `out_adjacency` are the ones that window tightening writes; every reader of
/// vertex windows (the pricers in both directions) reads that copy.
///
/// Building a container of millions of edges takes a noticeable time: the constructors count every
/// vertex and edge they visit on the `meter` they are given (none: nothing is read), which throws
/// DeadlineReached once the solve's deadline has passed or Ctrl-C came; the container is then not
/// made at all.
template <class EV, class VV, class VId = unsigned int, class Traits = vov_graph_traits<EV, VV, VId>>
class bidirect_dynamic_graph : public GraphInterface
{
public:
    using edge_value_type = EV;
    using vertex_value_type = VV;
    using vertex_id_type = VId;
    using edge_type = typename Traits::edge_type;
    using vertex_type = typename Traits::vertex_type;
    using vertices_type = typename Traits::vertices_type;
    using edge_descriptor_type = typename Traits::edge_descriptor_type;
    using vertex_descriptor_type = typename Traits::vertex_descriptor_type;
    static constexpr bool hasVertexValues = !std::is_void_v<VV>;

    /// Graph with vertex values: one vertex per descriptor, values stored by descriptor id (a later
    /// duplicate wins), edges loaded in descriptor order.
    bidirect_dynamic_graph(std::vector<edge_descriptor_type> const& edges,
                           std::vector<vertex_descriptor_type> const& vertices, model::GraphId graphId,
                           bool sharedGraph, DeadlineMeter* meter = nullptr)
        requires hasVertexValues
        : GraphInterface(graphId, sharedGraph)
    {
        DeadlineMeter idle(nullptr);
        DeadlineMeter& work = meter != nullptr ? *meter : idle;
        std::size_t const n = vertices.size();
        out_adjacency.resize(n);
        in_adjacency.resize(n);
        for (auto const& vertex : vertices)
        {
            work.step();
            if (static_cast<std::size_t>(vertex.id) >= n)
                throw std::out_of_range("vertex id exceeds the number of vertex descriptors");
            out_adjacency[vertex.id].value = vertex.value;
            in_adjacency[vertex.id].value = vertex.value;
        }
        loadBoth(edges, work);
        finishConstruction(edges.size(), work);
    }

    /// Graph without vertex values: 1 + the largest end point vertices (1 when there are no edges).
    bidirect_dynamic_graph(std::vector<edge_descriptor_type> const& edges, model::GraphId graphId, bool sharedGraph,
                           DeadlineMeter* meter = nullptr)
        requires(!hasVertexValues)
        : GraphInterface(graphId, sharedGraph)
    {
        DeadlineMeter idle(nullptr);
        DeadlineMeter& work = meter != nullptr ? *meter : idle;
        std::size_t n = 1;
        for (auto const& edge : edges)
        {
            work.step();
            n = std::max(
                {n, static_cast<std::size_t>(edge.source_id) + 1, static_cast<std::size_t>(edge.target_id) + 1});
        }
        out_adjacency.resize(n);
        in_adjacency.resize(n);
        loadBoth(edges, work);
        finishConstruction(edges.size(), work);
    }

    [[nodiscard]] std::size_t num_vertices() const override { return out_adjacency.size(); }

    [[nodiscard]] std::size_t num_edges() const override
    {
        std::size_t m = 0;
        for (auto const& vertex : out_adjacency)
            m += vertex.edges.size();
        return m;
    }

    [[nodiscard]] model::VertexId getFromVertex(model::EdgeId edge) const override
    {
        return static_cast<model::VertexId>(edgeRecord(edge).source_id);
    }

    [[nodiscard]] model::VertexId getToVertex(model::EdgeId edge) const override
    {
        return static_cast<model::VertexId>(edgeRecord(edge).target_id);
    }

    [[nodiscard]] int getScaleFactor() const override { return scaleFactor; }

    /// "Hej graph! ", then one row per vertex record listing the heads that are existing vertices.
    std::ostream& print(std::ostream& os) const override
    {
        os << "Hej graph! " << std::endl;
        for (std::size_t i = 0; i < out_adjacency.size(); ++i)
        {
            os << i << " -> {";
            for (auto const& edge : out_adjacency[i].edges)
                if (is_existing_vertices[edge.target_id])
                    os << edge.target_id << ", ";
            os << "}\n";
        }
        os.flush();
        return os;
    }

    /// Refuses two edges with the same tail and head ("Multigraph not supported. Edge u -> v added
    /// twice."); self-loops and opposite pairs are fine. Counts each vertex and edge on `meter`.
    void check_sanity(DeadlineMeter& meter) const
    {
        std::unordered_set<VId> seen;
        for (std::size_t u = 0; u < out_adjacency.size(); ++u)
        {
            meter.step(1 + out_adjacency[u].edges.size());
            seen.clear();
            for (auto const& edge : out_adjacency[u].edges)
                if (!seen.insert(edge.target_id).second)
                    throw std::logic_error("Multigraph not supported. Edge " + std::to_string(u) + " -> " +
                                           std::to_string(edge.target_id) + " added twice.");
        }
    }

    /// Clears the bits of the edges whose keep entry is false; never sets a bit.
    void update_is_existing_edges(std::vector<bool> const& keep) { updateBits(is_existing_edges, keep); }
    /// Clears the bits of the vertices whose keep entry is false; never sets a bit.
    void update_is_existing_vertices(std::vector<bool> const& keep) { updateBits(is_existing_vertices, keep); }

    /// Rebuilds edge_index from the record ids (which must be 0..m-1, each once) and marks every edge
    /// existing.
    void resize_edges()
    {
        DeadlineMeter idle(nullptr);
        resize_edges(idle);
    }
    /// The same, counting each vertex and edge on `meter`.
    void resize_edges(DeadlineMeter& meter)
    {
        std::size_t m = 0;
        for (auto& vertex : out_adjacency)
            m += vertex.edges.size();
        if (edge_index.size() < m)
            edge_index.resize(m, nullptr);
        std::vector<bool> seen(m, false);
        for (auto& vertex : out_adjacency)
        {
            meter.step(1 + vertex.edges.size());
            for (auto& edge : vertex.edges)
            {
                auto const id = static_cast<std::size_t>(edge.value.id);
                if (id >= m || seen[id])
                    throw std::logic_error("Edge ids must be 0 to the number of edges minus 1, each once");
                seen[id] = true;
                edge_index[id] = &edge;
            }
        }
        edge_index.resize(m);
        is_existing_edges.assign(m, true);
    }

    /// Appends the edge u -> v with the next edge id (data.id must equal the number of edge ids,
    /// else std::domain_error "Must be next id"); no multigraph test.
    void add_edge(unsigned int u, unsigned int v, EV data)
    {
        if (static_cast<std::size_t>(data.id) != edge_index.size())
            throw std::domain_error("Must be next id");
        if (u >= out_adjacency.size() || v >= out_adjacency.size())
            throw std::out_of_range("add_edge: end point exceeds the number of vertices");
        auto& list = out_adjacency[u].edges;
        edge_type const* const before = list.data();
        std::size_t const id = static_cast<std::size_t>(data.id);
        list.push_back({static_cast<VId>(v), static_cast<VId>(u), data});
        in_adjacency[v].edges.push_back({static_cast<VId>(u), static_cast<VId>(v), std::move(data)});
        edge_index.resize(id + 1, nullptr);
        if (list.data() == before)
            edge_index[id] = &list.back();
        else
            for (auto& edge : list)
                edge_index[edge.value.id] = &edge;
        is_existing_edges.push_back(true);
    }

    vertices_type out_adjacency;
    vertices_type in_adjacency;
    AtomicBitSet is_existing_vertices;
    AtomicBitSet is_existing_edges;
    std::shared_mutex existence_mutex;
    std::vector<edge_type*> edge_index;
    /// Per edge id: the reduced cost in the user's units that the last writing of the scaled
    /// `reducedCost` rounded. A path's scaled sum may be off by half a unit per edge; its acceptance
    /// reads the sum of these instead (empty until reduced costs are first written).
    std::vector<double> unscaledReducedCosts;

private:
    edge_type const& edgeRecord(model::EdgeId edge) const
    {
        auto const id = static_cast<std::size_t>(edge);
        if (id >= edge_index.size())
            throw std::out_of_range("edge id exceeds the number of edges");
        return *edge_index[id];
    }

    void loadBoth(std::vector<edge_descriptor_type> const& edges, DeadlineMeter& meter)
    {
        std::size_t const n = out_adjacency.size();
        std::vector<std::size_t> outDegree(n, 0);
        std::vector<std::size_t> inDegree(n, 0);
        for (auto const& edge : edges)
        {
            meter.step();
            if (static_cast<std::size_t>(edge.source_id) < n && static_cast<std::size_t>(edge.target_id) < n)
            {
                ++outDegree[edge.source_id];
                ++inDegree[edge.target_id];
            }
        }
        for (std::size_t v = 0; v < n; ++v)
        {
            meter.step();
            out_adjacency[v].edges.reserve(outDegree[v]);
            in_adjacency[v].edges.reserve(inDegree[v]);
        }
        load_edges(out_adjacency, edges, [&meter] { meter.step(); });
        // The forward load checked every id, so the reversed load cannot fail.
        for (auto const& edge : edges)
        {
            meter.step();
            in_adjacency[edge.target_id].edges.push_back({edge.source_id, edge.target_id, edge.value});
        }
    }

    void finishConstruction(std::size_t numEdgeDescriptors, DeadlineMeter& meter)
    {
        edge_index.assign(numEdgeDescriptors, nullptr);
        resize_edges(meter);
        is_existing_vertices.assign(out_adjacency.size(), true);
        check_sanity(meter);
    }

    void updateBits(AtomicBitSet& bits, std::vector<bool> const& keep)
    {
        std::unique_lock lock(existence_mutex);
        if (keep.size() > bits.size())
            throw std::invalid_argument("keep vector longer than the existence set");
        for (std::size_t i = 0; i < keep.size(); ++i)
            if (!keep[i])
                bits.reset(i);
    }
};
}  // namespace zerbin::graph
