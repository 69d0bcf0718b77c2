#pragma once

// Names shared by the files that implement Master (not part of its interface).

#include "bnp/Column.hpp"
#include "bnp/Master.hpp"
#include "bnp/Row.hpp"
#include "model/Timer.hpp"

#include "graph/GraphInterface.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zerbin::master_detail
{
inline constexpr auto masterColumnType = Column::Type::Variable;
inline constexpr auto pathColumnType = Column::Type::Path;
inline constexpr auto lazyRowType = Row::Type::Lazy;
/// Consecutive iterations that only lengthen walks by a round before column generation looks at
/// the limit those walks approach (MasterWalkTail.cpp).
inline constexpr unsigned walkTailIterations = 8;

inline double secondsSince(Timer::time_point from)
{
    return std::chrono::duration<double>(Timer::now() - from).count();
}

/// A path column's edges as the pricers take them.
inline std::vector<unsigned> pricingEdges(Column const& column)
{
    std::vector<unsigned> edges;
    edges.reserve(column.edges.size());
    for (model::EdgeId const e : column.edges)
        edges.push_back(static_cast<unsigned>(e));
    return edges;
}

/// Calls visit(i, j) for each closed part edges[i, j) of a walk on graph, the edges between two
/// consecutive departures from one vertex, in the order of their ends; stops at the first visit
/// that returns true, and returns whether one did.
template <class Visit>
bool forEachClosedPart(GraphInterface const& graph, std::vector<model::EdgeId> const& edges, Visit&& visit)
{
    std::unordered_map<std::uint32_t, std::size_t> lastVisit;
    for (std::size_t j = 0; j < edges.size(); ++j)
    {
        auto const v = static_cast<std::uint32_t>(graph.getFromVertex(edges[j]));
        auto const [it, first] = lastVisit.try_emplace(v, j);
        if (first)
            continue;
        std::size_t const i = it->second;
        it->second = j;
        if (visit(i, j))
            return true;
    }
    return false;
}
}  // namespace zerbin::master_detail

namespace zerbin
{
template <class Visit> void Master::forEachLpColumn(Visit&& visit)
{
    int const numCols = lp.getNumCols();
    for (int i = 0; i < numCols; ++i)
    {
        if (isArtificial(i))
            continue;
        unsigned const c = dataMapper.lpColIndexToColIndex(i);
        visit(c, dataMapper.getColumn(c));
    }
}
}  // namespace zerbin
