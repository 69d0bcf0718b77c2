#pragma once

// The reference pricer of the pricing benchmark: the Boost Graph Library's r_c_shortest_paths on the
// VRPTW pricing graph (time windows on vertices with waiting, load bounded by the capacity), with
// the same dominance as zerbin's label stores (cost, time and load all no worse).

#include "SolomonInstance.hpp"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/r_c_shortest_paths.hpp>

#include <algorithm>
#include <vector>

namespace bench
{
struct BoostVertex
{
    int num;
    int ready;
    int due;
    int demand;
};
struct BoostArc
{
    int num;
    double cost;
    int time;
};
using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, BoostVertex, BoostArc>;

struct BoostResources
{
    double cost = 0;
    int time = 0;
    int load = 0;
};
inline bool operator==(BoostResources const& a, BoostResources const& b)
{
    return a.cost == b.cost && a.time == b.time && a.load == b.load;
}
inline bool operator<(BoostResources const& a, BoostResources const& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.cost != b.cost)
        return a.cost < b.cost;
    return a.load < b.load;
}

struct BoostExtend
{
    int capacity;
    bool operator()(BoostGraph const& g, BoostResources& next, BoostResources const& prev,
                    boost::graph_traits<BoostGraph>::edge_descriptor e) const
    {
        auto const& arc = g[e];
        auto const& head = g[boost::target(e, g)];
        next.cost = prev.cost + arc.cost;
        next.time = std::max(prev.time + arc.time, head.ready);
        next.load = prev.load + head.demand;
        return next.time <= head.due && next.load <= capacity;
    }
};

struct BoostDominance
{
    bool operator()(BoostResources const& a, BoostResources const& b) const
    {
        return a.cost <= b.cost && a.time <= b.time && a.load <= b.load;
    }
};

/// Pricing graph with vertices 0 (start depot), 1..n (customers), n+1 (end depot) and an arc for
/// every pair that time and load allow; arc cost = distance - dual of the tail vertex.
inline BoostGraph buildBoostGraph(SolomonInstance const& inst, std::vector<double> const& duals)
{
    auto const n = inst.numNodes() - 1;
    BoostGraph g;
    for (std::size_t i = 0; i <= n + 1; ++i)
    {
        auto const node = i == n + 1 ? 0 : i;
        boost::add_vertex(BoostVertex{static_cast<int>(i), inst.ready[node], inst.due[node], inst.demand[node]}, g);
    }
    auto const arcs = vrptwArcs(inst);
    for (unsigned id = 0; id < arcs.size(); ++id)
        boost::add_edge(arcs[id].tail, arcs[id].head,
                        BoostArc{static_cast<int>(id), arcs[id].cost - duals[arcs[id].tail], arcs[id].travel}, g);
    return g;
}

/// Least-cost resource-feasible path from vertex 0 to vertex n+1; returns its cost.
inline double solveBoost(BoostGraph const& g, int capacity)
{
    auto const t = boost::num_vertices(g) - 1;
    // All Pareto-optimal paths, then the cheapest: the single-path overload would return the least
    // one under operator<, which orders labels by time for the labelling order.
    std::vector<std::vector<boost::graph_traits<BoostGraph>::edge_descriptor>> paths;
    std::vector<BoostResources> resources;
    boost::r_c_shortest_paths(g, boost::get(&BoostVertex::num, g), boost::get(&BoostArc::num, g), 0, t, paths,
                              resources, BoostResources{}, BoostExtend{capacity}, BoostDominance{},
                              std::allocator<boost::r_c_shortest_paths_label<BoostGraph, BoostResources>>(),
                              boost::default_r_c_shortest_paths_visitor());
    double best = 0.0;
    for (auto const& r : resources)
        best = std::min(best, r.cost);
    return best;
}
}  // namespace bench
