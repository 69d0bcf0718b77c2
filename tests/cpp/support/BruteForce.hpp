#pragma once

// The walk rules of the C++ tests, in one place: enumerates every source-to-target walk of a small
// graph up to a length bound, keeps the walks that respect every resource, and reports reduced
// costs. It knows nothing of labels, stores, dominance or preprocessing, so it checks the pricers
// and the preprocessor independently. Every C++ oracle that needs the walks of a graph (of a graph
// container, of a user model, of a test model) converts its graph into an OracleProblem and asks
// forEachWalk; what it does with the walks (a MIP, a DP, a set of walks) stays with it.
//
// The rules:
//  - A walk is a non-empty list of edges from the source, each starting where the previous ended.
//    It reaches a target each time it enters it; it may pass a target and go on unless
//    closedEnds stops it there.
//  - closedEnds (the paths of every graph model): no edge into the source and none out of the
//    walk's target, unless they coincide.
//  - A vertex that does not exist, or whose window of some resource is empty, is never entered; an
//    edge that does not exist is never used.
//  - Each resource starts at the source (window: its lower bound; global bound: 0) and is carried
//    over every edge, see OracleResource.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// One resource in plain terms.
///  - WindowEdge: forward r' = max(lower[w], r + edgeConsumption[e]) when r + c <= upper[w].
///  - WindowVertex: the same with the consumption of the edge's tail vertex (vertexConsumption[v]).
///  - BoundVertex: r' = max(0, r + vertexConsumption[v]) when that is at most the bound at w (upper[w]
///    when upper is given, else bound); starts at 0. A global bound is the window [0, bound] at every
///    vertex: a negative consumption never takes the value below 0.
/// Window resources start at lower[source].
struct OracleResource
{
    enum class Kind
    {
        WindowEdge,
        WindowVertex,
        BoundVertex
    } kind = Kind::WindowEdge;
    std::vector<int> lower;              // per vertex (window kinds)
    std::vector<int> upper;              // per vertex (window kinds; BoundVertex when not one bound)
    std::vector<int> edgeConsumption;    // per edge id (WindowEdge)
    std::vector<int> vertexConsumption;  // per vertex (WindowVertex, BoundVertex)
    int bound = 0;                       // BoundVertex, when upper is empty
};

struct OracleEdge
{
    unsigned tail = 0;
    unsigned head = 0;
    unsigned id = 0;
    std::int64_t reducedCost = 0;  // scaled
    std::size_t length = 1;        // what the edge counts against the length bound of a walk
};

/// Gives the edges their ids in random order, each cost moving with its edge, and sorts the edges by
/// id: adjacency order and id order then differ, as they may in a graph container.
template <class Rng> void shuffleEdgeIds(std::vector<OracleEdge>& edges, std::vector<double>& costs, Rng& rng)
{
    std::vector<unsigned> perm(edges.size());
    for (unsigned i = 0; i < perm.size(); ++i)
        perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<double> shuffled(perm.size());
    for (unsigned i = 0; i < perm.size(); ++i)
    {
        shuffled[perm[i]] = costs[i];
        edges[i].id = perm[i];
    }
    std::sort(edges.begin(), edges.end(), [](OracleEdge const& a, OracleEdge const& b) { return a.id < b.id; });
    costs = std::move(shuffled);
}

struct OracleProblem
{
    std::size_t numVertices = 0;
    std::vector<OracleEdge> edges;  // indexed by id
    std::vector<OracleResource> resources;
    std::vector<bool> exists;      // per vertex; empty: all exist
    std::vector<bool> edgeExists;  // per edge id; empty: all exist
    unsigned source = 0;
    std::vector<unsigned> targets;
    std::vector<std::int64_t> targetDuals;  // scaled, per target
    /// No walk uses an edge into the source or out of targets[0] (unless they coincide): the paths
    /// of a graph model with resources, the same on a shared graph as on a reduced one.
    bool closedEnds = false;
};

/// No bound on the length of a walk (the resources must make every walk finite).
inline constexpr std::size_t unboundedLength = std::numeric_limits<std::size_t>::max();

/// Whether closedEnds rules the edge out of a walk to target index ti.
inline bool cutAtEnds(OracleProblem const& p, OracleEdge const& e, std::size_t ti = 0)
{
    return p.closedEnds && ti < p.targets.size() && p.source != p.targets[ti] &&
           (e.head == p.source || e.tail == p.targets[ti]);
}

/// Whether a vertex may be visited at all.
inline bool usable(OracleProblem const& p, unsigned v)
{
    if (!p.exists.empty() && !p.exists[v])
        return false;
    for (auto const& r : p.resources)
        if (r.kind != OracleResource::Kind::BoundVertex && r.lower[v] > r.upper[v])
            return false;
    return true;
}

/// Resource values after the source.
inline std::vector<std::int64_t> initialValues(OracleProblem const& p)
{
    std::vector<std::int64_t> values;
    for (auto const& r : p.resources)
        values.push_back(r.kind == OracleResource::Kind::BoundVertex ? 0 : r.lower[p.source]);
    return values;
}

/// Extends values over edge e (tail v, head w); false when a walk to target index ti may not take it.
inline bool extend(OracleProblem const& p, std::vector<std::int64_t>& values, OracleEdge const& e,
                   std::size_t ti = 0)
{
    if ((!p.edgeExists.empty() && !p.edgeExists[e.id]) || !usable(p, e.head) || cutAtEnds(p, e, ti))
        return false;
    for (std::size_t k = 0; k < p.resources.size(); ++k)
    {
        auto const& r = p.resources[k];
        std::int64_t const value = values[k];
        switch (r.kind)
        {
        case OracleResource::Kind::WindowEdge:
        case OracleResource::Kind::WindowVertex: {
            std::int64_t const c =
                r.kind == OracleResource::Kind::WindowEdge ? r.edgeConsumption[e.id] : r.vertexConsumption[e.tail];
            if (value + c > r.upper[e.head])
                return false;
            values[k] = std::max<std::int64_t>(r.lower[e.head], value + c);
            break;
        }
        case OracleResource::Kind::BoundVertex: {
            std::int64_t const reached = std::max<std::int64_t>(0, value + r.vertexConsumption[e.tail]);
            if (reached > (r.upper.empty() ? r.bound : r.upper[e.head]))
                return false;
            values[k] = reached;
            break;
        }
        }
    }
    return true;
}

/// Feasibility of an edge list as a walk from the source to target index ti.
inline bool feasible(OracleProblem const& p, std::vector<unsigned> const& edgeIds, std::size_t ti = 0)
{
    if (edgeIds.empty() || !usable(p, p.source))
        return false;
    auto values = initialValues(p);
    unsigned at = p.source;
    for (unsigned id : edgeIds)
    {
        if (id >= p.edges.size())
            return false;
        auto const& e = p.edges[id];
        if (e.tail != at || !extend(p, values, e, ti))
            return false;
        at = e.head;
    }
    return at == p.targets[ti];
}

/// Scaled reduced cost of an edge list against target index ti.
inline std::int64_t reducedCost(OracleProblem const& p, std::vector<unsigned> const& edgeIds, std::size_t ti = 0)
{
    std::int64_t sum = 0;
    for (unsigned id : edgeIds)
        sum += p.edges[id].reducedCost;
    return sum - p.targetDuals[ti];
}

/// Calls visit(walk, target index) for every feasible walk from the source whose length is at most
/// maxLength, each time it reaches a target, in depth-first order over the edges by id. With
/// closedEnds and several targets, the walks to each target are listed in turn (each closed at its
/// own target).
template <class Visit> void forEachWalk(OracleProblem const& p, std::size_t maxLength, Visit&& visit)
{
    if (!usable(p, p.source))
        return;
    std::vector<std::vector<unsigned>> out(p.numVertices);
    for (auto const& e : p.edges)
        out[e.tail].push_back(e.id);
    std::vector<unsigned> walk;
    bool const perTarget = p.closedEnds && p.targets.size() > 1;
    std::size_t closedAt = 0;
    std::function<void(unsigned, std::vector<std::int64_t> const&, std::size_t)> dfs =
        [&](unsigned v, std::vector<std::int64_t> const& values, std::size_t length) {
            if (!walk.empty())
                for (std::size_t ti = 0; ti < p.targets.size(); ++ti)
                    if (p.targets[ti] == v && (!perTarget || ti == closedAt))
                        visit(static_cast<std::vector<unsigned> const&>(walk), ti);
            for (unsigned id : out[v])
            {
                auto const& e = p.edges[id];
                if (e.length > maxLength - length)
                    continue;
                auto next = values;
                if (!extend(p, next, e, closedAt))
                    continue;
                walk.push_back(id);
                dfs(e.head, next, length + e.length);
                walk.pop_back();
            }
        };
    for (closedAt = 0; closedAt < (perTarget ? p.targets.size() : 1); ++closedAt)
        dfs(p.source, initialValues(p), 0);
}

/// Every feasible walk to target index ti whose length is at most maxLength.
inline std::vector<std::vector<unsigned>> walksTo(OracleProblem const& p, std::size_t maxLength, std::size_t ti = 0)
{
    std::vector<std::vector<unsigned>> walks;
    forEachWalk(p, maxLength, [&](std::vector<unsigned> const& walk, std::size_t t) {
        if (t == ti)
            walks.push_back(walk);
    });
    return walks;
}

struct OracleResult
{
    std::optional<std::int64_t> best;  // least reduced cost of a feasible walk with at least one edge
    std::vector<unsigned> bestWalk;
    std::size_t walks = 0;
};

/// Enumerates feasible walks from the source with at most maxEdges edges; best per target index.
inline std::vector<OracleResult> enumerate(OracleProblem const& p, std::size_t maxEdges)
{
    std::vector<OracleResult> results(p.targets.size());
    forEachWalk(p, maxEdges, [&](std::vector<unsigned> const& walk, std::size_t ti) {
        auto& r = results[ti];
        ++r.walks;
        std::int64_t const reduced = reducedCost(p, walk, ti);
        if (!r.best || reduced < *r.best)
        {
            r.best = reduced;
            r.bestWalk = walk;
        }
    });
    return results;
}
}  // namespace zerbin::test
