#pragma once

// Brute-force oracle for preprocessing: enumerates every walk from the source to the first target
// (the source only at its start, the target only at its end) up to a length bound, keeps those
// that respect every resource rule, and reports them as lists of the user's edge ids.

#include "preprocessing/GraphAccess.hpp"
#include "preprocessing/GraphMapperInterface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace zerbin::test
{
/// One resource rule as the pricers apply it forward. A window rule starts at the source's lower
/// bound, adds the edge consumption at `consumptionIndex`, must stay at or below the head's upper
/// bound and waits up to the head's lower bound. A bound rule starts at 0, adds the tail's vertex
/// value at `consumptionIndex` and must stay at or below the head's vertex value at `upperIndex`.
struct ResourceRule
{
    enum class Kind
    {
        Window,
        VertexBound
    };
    Kind kind = Kind::Window;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::size_t consumptionIndex = 0;
};

using Walk = std::vector<std::uint32_t>;
using WalkSet = std::set<Walk>;

/// Feasible walks of `graph` between `source` and `target`, each mapped to outer edges through
/// `mapper` (identity when null), whose outer length is at most `maxLength`.
template <class Graph>
WalkSet feasibleWalks(Graph const& graph, std::vector<ResourceRule> const& rules, std::uint32_t source,
                      std::uint32_t target, std::size_t maxLength, GraphMapperInterface const* mapper = nullptr)
{
    using preprocessing::dataOf;
    using preprocessing::edgeIdOf;
    using preprocessing::edgesOf;
    using preprocessing::neighbourOf;
    using preprocessing::valueOf;

    WalkSet result;
    std::size_t const n = graph.out_adjacency.size();
    if (source >= n || target >= n || source == target)
        return result;
    if (!graph.is_existing_vertices[source] || !graph.is_existing_vertices[target])
        return result;

    auto const& startValue = valueOf(graph.out_adjacency[source]);
    std::vector<std::int64_t> start(rules.size(), 0);
    for (std::size_t r = 0; r < rules.size(); ++r)
    {
        if (rules[r].kind != ResourceRule::Kind::Window)
            continue;
        if (startValue[rules[r].lowerIndex] > startValue[rules[r].upperIndex])
            return result;
        start[r] = startValue[rules[r].lowerIndex];
    }

    Walk outerWalk;
    std::function<void(std::uint32_t, std::vector<std::int64_t> const&)> extend =
        [&](std::uint32_t u, std::vector<std::int64_t> const& resources) {
            for (auto const& record : edgesOf(graph.out_adjacency[u]))
            {
                std::uint32_t const w = neighbourOf(record);
                std::uint32_t const e = edgeIdOf(record);
                if (!graph.is_existing_edges[e] || !graph.is_existing_vertices[w] || w == source)
                    continue;
                std::vector<std::uint32_t> outer;
                if (mapper)
                    for (auto const id : mapper->edgeInnerToOuterId(model::EdgeId(e)))
                        outer.push_back(static_cast<std::uint32_t>(id));
                else
                    outer.push_back(e);
                if (outerWalk.size() + outer.size() > maxLength)
                    continue;

                auto const& from = valueOf(graph.out_adjacency[u]);
                auto const& to = valueOf(graph.out_adjacency[w]);
                auto const& consumption = dataOf(record).consumption;
                std::vector<std::int64_t> next = resources;
                bool feasible = true;
                for (std::size_t r = 0; r < rules.size() && feasible; ++r)
                {
                    ResourceRule const& rule = rules[r];
                    if (rule.kind == ResourceRule::Kind::Window)
                    {
                        std::int64_t const t = resources[r] + consumption[rule.consumptionIndex];
                        feasible = t <= to[rule.upperIndex];
                        next[r] = std::max<std::int64_t>(to[rule.lowerIndex], t);
                    }
                    else
                    {
                        std::int64_t const t = resources[r] + from[rule.consumptionIndex];
                        feasible = t <= to[rule.upperIndex];
                        next[r] = t;
                    }
                }
                if (!feasible)
                    continue;
                outerWalk.insert(outerWalk.end(), outer.begin(), outer.end());
                if (w == target)
                    result.insert(outerWalk);
                else
                    extend(w, next);
                outerWalk.resize(outerWalk.size() - outer.size());
            }
        };
    extend(source, start);
    return result;
}

/// Checks the container invariants of a compacted graph: both adjacencies equally long, every
/// edge once in each with equal data and swapped end ids, edge ids dense, the edge index pointing
/// at the out-records, and every existence bit set.
template <class Graph> void expectCompactContainer(Graph const& graph)
{
    using preprocessing::edgeIdOf;
    using preprocessing::edgesOf;
    using preprocessing::neighbourOf;
    using preprocessing::ownerOf;

    std::size_t const n = graph.out_adjacency.size();
    ASSERT_EQ(graph.in_adjacency.size(), n);
    ASSERT_EQ(graph.is_existing_vertices.size(), n);
    EXPECT_EQ(graph.is_existing_vertices.count(), n);

    std::size_t m = 0;
    for (auto const& vertex : graph.out_adjacency)
        m += edgesOf(vertex).size();
    ASSERT_EQ(graph.edge_index.size(), m);
    ASSERT_EQ(graph.is_existing_edges.size(), m);
    EXPECT_EQ(graph.is_existing_edges.count(), m);

    for (std::size_t v = 0; v < n; ++v)
        EXPECT_EQ(graph.out_adjacency[v].value, graph.in_adjacency[v].value) << "vertex value of " << v;

    std::vector<int> outSeen(m, 0);
    std::vector<int> inSeen(m, 0);
    for (std::size_t u = 0; u < n; ++u)
    {
        for (auto const& record : edgesOf(graph.out_adjacency[u]))
        {
            std::uint32_t const e = edgeIdOf(record);
            ASSERT_LT(e, m);
            ++outSeen[e];
            EXPECT_EQ(ownerOf(record), u);
            ASSERT_LT(neighbourOf(record), n);
            EXPECT_EQ(graph.edge_index[e], &record) << "edge index of edge " << e;
        }
        for (auto const& record : edgesOf(graph.in_adjacency[u]))
        {
            std::uint32_t const e = edgeIdOf(record);
            ASSERT_LT(e, m);
            ++inSeen[e];
            EXPECT_EQ(ownerOf(record), u);
            auto const& outRecord = *graph.edge_index[e];
            EXPECT_EQ(ownerOf(outRecord), neighbourOf(record)) << "tail of edge " << e;
            EXPECT_EQ(neighbourOf(outRecord), u) << "head of edge " << e;
            EXPECT_EQ(outRecord.value.consumption, record.value.consumption);
            EXPECT_EQ(outRecord.value.cost, record.value.cost);
        }
    }
    for (std::size_t e = 0; e < m; ++e)
    {
        EXPECT_EQ(outSeen[e], 1) << "out-records of edge " << e;
        EXPECT_EQ(inSeen[e], 1) << "in-records of edge " << e;
    }
}
}  // namespace zerbin::test

namespace zerbin::test
{
/// Whether an outer walk (edge ids of `graph`) runs from `source` to `target` and respects every
/// rule in `graph`.
template <class Graph>
bool isFeasibleWalk(Graph const& graph, std::vector<ResourceRule> const& rules, std::uint32_t source,
                    std::uint32_t target, Walk const& walk)
{
    WalkSet const all = feasibleWalks(graph, rules, source, target, walk.size());
    return all.count(walk) != 0;
}
}  // namespace zerbin::test
