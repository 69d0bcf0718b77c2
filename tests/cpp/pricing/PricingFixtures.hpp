#pragma once

// Builders shared by the pricer tests: random small instances in plain terms (the oracle's
// OracleProblem) and the graph containers, graph supports and pricers of each layout built from them.

#include "support/BruteForce.hpp"

#include "concurrency/ThreadPool.hpp"
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"
#include "pricing/Dijkstra.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/GraphSupportDijkstra.hpp"
#include "pricing/Label.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/Rules.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace zerbin::test
{
inline Logger& quietLogger()
{
    static Logger logger(Logger::Level::Off, Logger::Level::Off, "/tmp/zerbin-pricing-tests", "pricing.log");
    return logger;
}

inline concurrency::ThreadPool& testPool()
{
    static concurrency::ThreadPool pool(4);
    return pool;
}

using EdgeOne = graph::EdgeDataWith<std::array<int, 1>>;
using EdgeVec = graph::EdgeDataWith<std::vector<int>>;
using GraphOne = graph::bidirect_dynamic_graph<EdgeOne, std::array<int, 2>>;
using GraphGeneral = graph::bidirect_dynamic_graph<EdgeVec, std::vector<int>>;
using GraphP = graph::bidirect_dynamic_graph<graph::EdgeDataPlain, void>;

/// A user-level instance: edge costs and duals as doubles; resources as in the oracle (their scaled
/// reduced costs are filled by oracleProblem()).
struct Instance
{
    OracleProblem problem;               // resources, edges (ids, ends), source, targets
    std::vector<double> costs;           // per edge
    std::vector<double> vertexDuals;     // per vertex
    std::vector<double> targetDuals;     // per target
};

/// The problem the oracle sees: reduced costs computed here, independently of the graph support.
inline OracleProblem oracleProblem(Instance const& inst)
{
    OracleProblem p = inst.problem;
    for (auto& e : p.edges)
        e.reducedCost = std::llround((inst.costs[e.id] - inst.vertexDuals[e.tail]) * 1e6);
    p.targetDuals.clear();
    for (double d : inst.targetDuals)
        p.targetDuals.push_back(std::llround(d * 1e6));
    p.closedEnds = true;  // one meaning of a walk on every graph type
    return p;
}

/// Walks whose scaled reduced cost lies between -exactMargin and 0 are left out of the oracle checks
/// that a pricer must find the best walk: there the per-edge acceptance tolerance, not exactness,
/// decides.
inline constexpr std::int64_t exactMargin = 1000;

inline std::unordered_map<model::VertexId, double> vertexDualMap(Instance const& inst)
{
    std::unordered_map<model::VertexId, double> map;
    for (std::size_t v = 0; v < inst.vertexDuals.size(); ++v)
        if (inst.vertexDuals[v] != 0.0)
            map.emplace(static_cast<model::VertexId>(v), inst.vertexDuals[v]);
    return map;
}

/// Random graph skeleton: n vertices, each ordered pair an edge with probability density.
inline void randomEdges(Instance& inst, std::mt19937& rng, std::size_t n, double density, bool selfLoops)
{
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> cost(0, 2000);
    inst.problem.numVertices = n;
    for (unsigned u = 0; u < n; ++u)
        for (unsigned v = 0; v < n; ++v)
            if ((u != v || selfLoops) && coin(rng) < density)
            {
                unsigned const id = static_cast<unsigned>(inst.problem.edges.size());
                inst.problem.edges.push_back({u, v, id, 0});
                inst.costs.push_back(cost(rng) / 100.0);
            }
    shuffleEdgeIds(inst.problem.edges, inst.costs, rng);
}

inline void randomDuals(Instance& inst, std::mt19937& rng, double vertexScale, double targetScale)
{
    std::uniform_int_distribution<int> dual(0, 1000);
    inst.vertexDuals.assign(inst.problem.numVertices, 0.0);
    for (auto& d : inst.vertexDuals)
        d = dual(rng) / 1000.0 * vertexScale;
    inst.targetDuals.clear();
    for (std::size_t i = 0; i < inst.problem.targets.size(); ++i)
        inst.targetDuals.push_back(dual(rng) / 1000.0 * targetScale);
}

/// Random resource of a kind: windows inside [0, horizon], consumptions in [minC, maxC].
inline OracleResource randomResource(std::mt19937& rng, OracleResource::Kind kind, std::size_t n, std::size_t m,
                                     int horizon, int minC, int maxC, bool globalWindow)
{
    OracleResource r;
    r.kind = kind;
    std::uniform_int_distribution<int> point(0, horizon);
    std::uniform_int_distribution<int> consumption(minC, maxC);
    if (kind == OracleResource::Kind::BoundVertex)
        r.bound = horizon;
    else
    {
        int const gl = point(rng) / 4;
        int const gu = horizon - point(rng) / 4;
        for (std::size_t v = 0; v < n; ++v)
        {
            int a = point(rng), b = point(rng);
            if (a > b)
                std::swap(a, b);
            r.lower.push_back(globalWindow ? gl : a);
            r.upper.push_back(globalWindow ? gu : b);
        }
    }
    for (std::size_t e = 0; e < m; ++e)
        r.edgeConsumption.push_back(consumption(rng));
    for (std::size_t v = 0; v < n; ++v)
        r.vertexConsumption.push_back(consumption(rng));
    return r;
}

/// Graph of a one-resource type: vertex value {lower, upper}; consumption of the edge (WindowEdge)
/// or of its tail (WindowVertex), carried on the edge.
inline std::unique_ptr<GraphOne> buildOne(Instance const& inst)
{
    auto const& p = inst.problem;
    auto const& r = p.resources.at(0);
    std::vector<GraphOne::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < p.numVertices; ++v)
        vertices.push_back({v, {r.lower[v], r.upper[v]}});
    std::vector<GraphOne::edge_descriptor_type> edges;
    for (auto const& e : p.edges)
    {
        int const c = r.kind == OracleResource::Kind::WindowEdge ? r.edgeConsumption[e.id] : r.vertexConsumption[e.tail];
        edges.push_back({e.tail, e.head, EdgeOne{e.id, {c}, 0, inst.costs[e.id]}});
    }
    return std::make_unique<GraphOne>(edges, vertices, model::GraphId{0}, false);
}

/// Rules of the one-resource types.
inline HardWindowRuleVE const oneCapacityRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
inline UpdateWindowRuleVE const oneUpdateCapacity{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Load"};
inline std::array<DominanceType, 1> const oneForward{DominanceType::LessEqual};
inline std::array<DominanceType, 1> const oneBackward{DominanceType::GreaterEqual};

using OneHard = std::tuple<HardWindowRuleVE const&>;
using OneUpdate = std::tuple<UpdateWindowRuleVE const&>;
using PricerOne = RcsppBasicPush<GraphOne, Label1, std::array<DominanceType, 1>, OneHard, std::tuple<>, OneUpdate>;

/// The pricer of a one-resource graph on its support.
inline PricerOne makeOnePricer(GraphSupport<GraphOne>& support, concurrency::ThreadPool& pool, bool multiThreading)
{
    return PricerOne(quietLogger(), pool, support, OneHard{oneCapacityRule}, OneUpdate{oneUpdateCapacity}, oneForward,
                     oneBackward, 1, multiThreading);
}

/// General layout: resource 0 carries its consumption on the edges and its window in the vertex
/// value; a later edge-consumed resource the same; a later vertex-consumed resource puts its
/// consumption in the vertex value, then its window (vertex bounds) or its global upper bound.
struct GeneralRules
{
    HardRuleVector hard;
    UpdateRuleVector update;
    std::vector<DominanceType> forward;
    std::vector<DominanceType> backward;
};

template <class H, class U> void addRules(GeneralRules& rules, H const& hard, U const& update)
{
    rules.hard.rules.emplace_back(std::in_place_type<H>, hard);
    rules.update.rules.emplace_back(std::in_place_type<U>, update);
}

inline std::unique_ptr<GraphGeneral> buildGeneral(Instance const& inst, GeneralRules& rules)
{
    auto const& p = inst.problem;
    std::size_t const n = p.numVertices;
    std::vector<std::vector<int>> vals(n);
    std::vector<std::vector<int>> cons(p.edges.size());
    rules = {};
    for (std::size_t k = 0; k < p.resources.size(); ++k)
    {
        auto const& r = p.resources[k];
        std::size_t const at = vals.empty() ? 0 : vals[0].size();
        std::size_t const cat = cons.empty() ? 0 : cons[0].size();
        bool const onEdge = k == 0 || r.kind == OracleResource::Kind::WindowEdge;
        if (onEdge)
        {
            // Window kinds only (resource 0 is never a bound in these tests).
            for (std::size_t v = 0; v < n; ++v)
                vals[v].insert(vals[v].end(), {r.lower[v], r.upper[v]});
            for (auto const& e : p.edges)
                cons[e.id].push_back(r.kind == OracleResource::Kind::WindowEdge ? r.edgeConsumption[e.id]
                                                                                : r.vertexConsumption[e.tail]);
            addRules(rules,
                     HardWindowRuleVE{.resource = k, .lowerIndex = at, .upperIndex = at + 1,
                                      .consumptionIndex = cat, .name = "r"},
                     UpdateWindowRuleVE{.resource = k, .lowerIndex = at, .upperIndex = at + 1,
                                        .consumptionIndex = cat, .name = "r"});
        }
        else if (r.kind == OracleResource::Kind::WindowVertex)
        {
            for (std::size_t v = 0; v < n; ++v)
                vals[v].insert(vals[v].end(), {r.vertexConsumption[v], r.lower[v], r.upper[v]});
            addRules(rules,
                     HardWindowRuleVV{.resource = k, .consumptionIndex = at, .lowerIndex = at + 1,
                                      .upperIndex = at + 2, .name = "r"},
                     UpdateWindowRuleVV{.resource = k, .consumptionIndex = at, .lowerIndex = at + 1,
                                        .upperIndex = at + 2, .name = "r"});
        }
        else
        {
            for (std::size_t v = 0; v < n; ++v)
                vals[v].insert(vals[v].end(), {r.vertexConsumption[v], r.bound});
            addRules(rules, HardBoundRuleGV{.resource = k, .consumptionIndex = at, .boundIndex = at + 1, .name = "r"},
                     UpdateBoundRuleGV{.resource = k, .consumptionIndex = at, .boundIndex = at + 1, .name = "r"});
        }
        rules.forward.push_back(DominanceType::LessEqual);
        rules.backward.push_back(mirrored(DominanceType::LessEqual));
    }
    std::vector<GraphGeneral::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < n; ++v)
        vertices.push_back({v, vals[v]});
    std::vector<GraphGeneral::edge_descriptor_type> edges;
    for (auto const& e : p.edges)
        edges.push_back({e.tail, e.head, EdgeVec{e.id, cons[e.id], 0, inst.costs[e.id]}});
    return std::make_unique<GraphGeneral>(edges, vertices, model::GraphId{0}, false);
}

using GeneralHard = std::tuple<HardRuleVector const&>;
using GeneralUpdate = std::tuple<UpdateRuleVector const&>;
using PricerGeneral = RcsppBasicPush<GraphGeneral, LabelGeneral, std::vector<DominanceType>, GeneralHard,
                                     std::tuple<>, GeneralUpdate>;

inline std::unique_ptr<GraphP> buildPlain(Instance const& inst)
{
    std::vector<GraphP::edge_descriptor_type> edges;
    for (auto const& e : inst.problem.edges)
        edges.push_back({e.tail, e.head, graph::EdgeDataPlain{e.id, 0, inst.costs[e.id]}});
    return std::make_unique<GraphP>(edges, model::GraphId{0}, false);
}

inline model::GraphSourceTargets sourceTargetsOf(OracleProblem const& p)
{
    model::GraphSourceTargets st;
    st.source = static_cast<model::VertexId>(p.source);
    for (unsigned t : p.targets)
        st.targets.push_back(static_cast<model::VertexId>(t));
    return st;
}

/// Sets the instance's duals as column generation does before a pricing call.
template <class Support>
void prepareCall(RcsppInterface& pricer, Support& support, Instance const& inst, bool costFree = false)
{
    pricer.getPaths().clear();
    support.setTargetDuals(std::vector<double>(inst.targetDuals));
    support.setDuals(vertexDualMap(inst), {}, costFree);
    pricer.clearGraphSupport();
}

/// One pricing call as column generation drives it.
template <class Support>
void priceOnce(RcsppInterface& pricer, Support& support, Instance const& inst, bool costFree = false)
{
    prepareCall(pricer, support, inst, costFree);
    pricer.solve();
}
}  // namespace zerbin::test

// The fixtures' pricers and graph supports are compiled once for the test programs, in
// support/FixturePricers.cpp, rather than in every test that builds one.
namespace zerbin
{
extern template class RcsppBasicPush<test::GraphOne, Label1, std::array<DominanceType, 1>, test::OneHard, std::tuple<>,
                                     test::OneUpdate>;
extern template class RcsppBasicPush<test::GraphGeneral, LabelGeneral, std::vector<DominanceType>, test::GeneralHard,
                                     std::tuple<>, test::GeneralUpdate>;
extern template class GraphSupport<test::GraphOne>;
extern template class GraphSupport<test::GraphGeneral>;
}  // namespace zerbin
