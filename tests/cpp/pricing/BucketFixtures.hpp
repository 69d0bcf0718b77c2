#pragma once

// Builders for the bucket pricer tests: two-resource instances in plain terms (the oracle's
// OracleProblem) and the graph containers, graph supports and pricers of the two layouts built from
// them.

#include "support/BruteForce.hpp"

#include "concurrency/ThreadPool.hpp"
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Logger.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/Label.hpp"
#include "pricing/Rcspp.hpp"
#include "pricing/Rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin
{
/// The bucket pricer's policy, steps and dependency counters (declared a friend by Rcspp).
template <class Pricer> struct RcsppTestAccess
{
    Pricer& pricer;

    /// The choices fixed in place of the pricer's own, to change between calls.
    RcsppPolicy& policy() { return pricer.policy_; }
    /// Answer every call with the label-setting pricer.
    void setAlwaysFallBack(bool value) { policy().labelSettingOnly = value; }
    /// A task of this kind at this vertex throws std::runtime_error when it runs.
    void setFailingTask(std::optional<std::pair<unsigned, typename Pricer::TaskType>> task)
    {
        if (!task)
        {
            policy().beforeTask = nullptr;
            return;
        }
        policy().beforeTask = [vertex = task->first, kind = static_cast<int>(task->second)](unsigned v, int k) {
            if (v == vertex && k == kind)
                throw std::runtime_error("Bucket task failed on purpose");
        };
    }
    /// Hand every task to the pool from the first one on (as if tasks were long).
    void setAlwaysPooled(bool value) { policy().poolEveryTask = value; }
    /// Bucket steps to use instead of the computed ones (before initialize()).
    void setStepSizes(std::vector<int> steps) { policy().steps = std::move(steps); }
    /// Bucket step of a vertex in use (after initialize()).
    [[nodiscard]] int stepOf(unsigned v) const { return pricer.steps_[v]; }

    /// The dependency counters of the current grid and edges as the pricer counted them (forward,
    /// backward, splice; empty before a call of the schedule), and the same counted bucket by bucket
    /// by the rule that defines them: a task waits once for every bucket whose labels first land in
    /// it (getOptStep) and for the neighbouring bucket of its own vertex.
    struct Counters
    {
        std::vector<int> forward, backward, splice;
        bool operator==(Counters const&) const = default;
    };
    [[nodiscard]] Counters counted() const
    {
        return {pricer.forwardInitial_, pricer.backwardInitial_, pricer.spliceInitial_};
    }
    [[nodiscard]] Counters countedBucketByBucket() const
    {
        using Kind = typename Pricer::TaskType;
        std::size_t const total = pricer.offsets_.back();
        Counters c{std::vector<int>(total, 0), std::vector<int>(total, 0), std::vector<int>(total, 0)};
        unsigned const s = pricer.source();
        unsigned const t = pricer.sink();
        auto add = [&](std::vector<int>& to, unsigned v, std::int64_t value) { ++to[pricer.slotOf(v, value)]; };
        for (unsigned i = 0; i < pricer.usable_.size(); ++i)
        {
            if (!pricer.usable_[i])
                continue;
            std::int64_t const si = pricer.step(i);
            for (std::size_t k = 0; k < pricer.numBuckets_[i]; ++k)
            {
                std::int64_t const b = pricer.lower(i) + static_cast<std::int64_t>(k) * si;
                for (auto const& edge : pricer.graph.out_adjacency[i].edges)
                    if (pricer.edgeUsable(i, edge.target_id, edge.value))
                        if (auto J = pricer.getOptStep(Kind::Forward, b, i, edge.target_id, edge.value))
                        {
                            add(c.forward, edge.target_id, *J);
                            add(c.splice, edge.target_id, *J);
                        }
                if (k + 1 < pricer.numBuckets_[i] && i != s)
                {
                    add(c.forward, i, b + si);
                    add(c.splice, i, b + si);
                }
                for (auto const& edge : pricer.graph.in_adjacency[i].edges)
                    if (edge.target_id != s && pricer.edgeUsable(edge.target_id, i, edge.value))
                        if (auto J = pricer.getOptStep(Kind::Backward, b, i, edge.target_id, edge.value))
                            add(c.backward, edge.target_id, *J);
                if (i != s)
                {
                    if (k >= 1 && i != t)
                        add(c.backward, i, b - si);
                    add(c.splice, i, b);
                }
            }
        }
        return c;
    }
};
}  // namespace zerbin

namespace zerbin::test
{
template <class Pricer> RcsppTestAccess<Pricer> testAccess(Pricer& pricer) { return {pricer}; }

inline Logger& bucketLogger()
{
    static Logger logger(Logger::Level::Off, Logger::Level::Off, "/tmp/zerbin-bucket-tests", "bucket.log");
    return logger;
}

/// Pools of several sizes, built once per test program.
inline concurrency::ThreadPool& bucketPool(unsigned workers)
{
    static concurrency::ThreadPool one(1);
    static concurrency::ThreadPool four(4);
    return workers <= 1 ? one : four;
}

enum class Layout
{
    NGVVE,  // resource 0: window on the vertices, consumption on the edges (load); resource 1: time window
    NVEGV   // resource 0: time window, consumption on the edges; resource 1: global bound, vertex demand
};

/// A layout as a type, for the tests that run alike on both: its container type, the layout, and
/// its position (from which such a test draws its seeds).
template <class G, Layout L, unsigned I> struct LayoutType
{
    using Graph = G;
    static constexpr Layout layout = L;
    static constexpr unsigned index = I;
};

/// Names the typed tests after their layout.
struct LayoutName
{
    template <class T> static std::string GetName(int) { return T::layout == Layout::NGVVE ? "NGVVE" : "NVEGV"; }
};

/// A two-resource instance: the oracle's problem (resources, edges, source, target), edge costs and
/// duals as doubles.
struct BucketInstance
{
    Layout layout = Layout::NGVVE;
    OracleProblem problem;
    std::vector<double> costs;
    std::vector<double> vertexDuals;
    double targetDual = 0.0;
};

/// The oracle's problem with scaled reduced costs, computed here independently of the graph support.
inline OracleProblem oracleOf(BucketInstance const& inst)
{
    OracleProblem p = inst.problem;
    for (auto& e : p.edges)
        e.reducedCost = std::llround((inst.costs[e.id] - inst.vertexDuals[e.tail]) * 1e6);
    p.targetDuals = {std::llround(inst.targetDual * 1e6)};
    p.closedEnds = true;
    return p;
}

using Edge2 = graph::EdgeDataWith<std::array<int, 2>>;
using Edge1 = graph::EdgeDataWith<std::array<int, 1>>;
using GraphNGVVE = graph::bidirect_dynamic_graph<Edge2, std::array<int, 4>>;
using GraphNVEGV = graph::bidirect_dynamic_graph<Edge1, std::array<int, 4>>;
using Dominance2 = std::array<DominanceType, 2>;
using BothLayouts = ::testing::Types<LayoutType<GraphNGVVE, Layout::NGVVE, 0>, LayoutType<GraphNVEGV, Layout::NVEGV, 1>>;

inline HardWindowRuleVE const ngCapacityRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Demand"};
inline HardWindowRuleVE const ngTimeRule{
    .resource = 1, .lowerIndex = 2, .upperIndex = 3, .consumptionIndex = 1, .name = "Time"};
inline UpdateWindowRuleVE const ngUpdateCapacity{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Demand"};
inline UpdateWindowRuleVE const ngUpdateTime{
    .resource = 1, .lowerIndex = 2, .upperIndex = 3, .consumptionIndex = 1, .name = "Time"};
inline HardWindowRuleVE const nvTimeRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
inline HardBoundRuleGV const nvCapacityRule{.resource = 1, .consumptionIndex = 2, .boundIndex = 3, .name = "Demand"};
inline UpdateWindowRuleVE const nvUpdateTime{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Time"};
inline UpdateBoundRuleGV const nvUpdateCapacity{.resource = 1, .consumptionIndex = 2, .boundIndex = 3, .name = "Demand"};
inline Dominance2 const forwardDominance{DominanceType::LessEqual, DominanceType::LessEqual};
inline Dominance2 const backwardDominance{DominanceType::GreaterEqual, DominanceType::GreaterEqual};

using NgHard = std::tuple<HardWindowRuleVE const&, HardWindowRuleVE const&>;
using NgUpdate = std::tuple<UpdateWindowRuleVE const&, UpdateWindowRuleVE const&>;
using NvHard = std::tuple<HardWindowRuleVE const&, HardBoundRuleGV const&>;
using NvUpdate = std::tuple<UpdateWindowRuleVE const&, UpdateBoundRuleGV const&>;
using PricerNGVVE = Rcspp<GraphNGVVE, Label2, Dominance2, NgHard, std::tuple<>, NgUpdate, std::tuple<>>;
using PricerNVEGV = Rcspp<GraphNVEGV, Label2, Dominance2, NvHard, std::tuple<>, NvUpdate, std::tuple<>>;

/// NGVVE graph: vertex value {lower0, upper0, lower1, upper1}, edge consumption {c0, c1}.
inline std::unique_ptr<GraphNGVVE> buildNGVVE(BucketInstance const& inst)
{
    auto const& p = inst.problem;
    auto const& r0 = p.resources.at(0);
    auto const& r1 = p.resources.at(1);
    std::vector<GraphNGVVE::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < p.numVertices; ++v)
        vertices.push_back({v, {r0.lower[v], r0.upper[v], r1.lower[v], r1.upper[v]}});
    std::vector<GraphNGVVE::edge_descriptor_type> edges;
    for (auto const& e : p.edges)
        edges.push_back({e.tail, e.head, Edge2{e.id, {r0.edgeConsumption[e.id], r1.edgeConsumption[e.id]}, 0,
                                               inst.costs[e.id]}});
    return std::make_unique<GraphNGVVE>(edges, vertices, model::GraphId{0}, false);
}

/// NVEGV graph: vertex value {lower0, upper0, demand, bound}, edge consumption {c0}.
inline std::unique_ptr<GraphNVEGV> buildNVEGV(BucketInstance const& inst)
{
    auto const& p = inst.problem;
    auto const& r0 = p.resources.at(0);
    auto const& r1 = p.resources.at(1);
    std::vector<GraphNVEGV::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < p.numVertices; ++v)
        vertices.push_back({v, {r0.lower[v], r0.upper[v], r1.vertexConsumption[v], r1.bound}});
    std::vector<GraphNVEGV::edge_descriptor_type> edges;
    for (auto const& e : p.edges)
        edges.push_back({e.tail, e.head, Edge1{e.id, {r0.edgeConsumption[e.id]}, 0, inst.costs[e.id]}});
    return std::make_unique<GraphNVEGV>(edges, vertices, model::GraphId{0}, false);
}

/// The graph of an instance in the container type of its layout.
template <class Graph> std::unique_ptr<Graph> buildGraph(BucketInstance const& inst)
{
    if constexpr (std::is_same_v<Graph, GraphNGVVE>)
        return buildNGVVE(inst);
    else
        return buildNVEGV(inst);
}

inline std::unique_ptr<PricerNGVVE> makePricer(GraphSupport<GraphNGVVE>& support, concurrency::ThreadPool& pool,
                                               RcsppPolicy policy = {})
{
    return std::make_unique<PricerNGVVE>(bucketLogger(), pool, support, NgHard{ngCapacityRule, ngTimeRule},
                                         std::tuple<>{}, NgUpdate{ngUpdateCapacity, ngUpdateTime}, std::tuple<>{},
                                         forwardDominance, backwardDominance, true, std::move(policy));
}

inline std::unique_ptr<PricerNVEGV> makePricer(GraphSupport<GraphNVEGV>& support, concurrency::ThreadPool& pool,
                                               RcsppPolicy policy = {})
{
    return std::make_unique<PricerNVEGV>(bucketLogger(), pool, support, NvHard{nvTimeRule, nvCapacityRule},
                                         std::tuple<>{}, NvUpdate{nvUpdateTime, nvUpdateCapacity}, std::tuple<>{},
                                         forwardDominance, backwardDominance, true, std::move(policy));
}

/// Parameters of a random instance.
struct RandomShape
{
    std::size_t minVertices = 4;
    std::size_t maxVertices = 9;
    double density = 0.35;
    int horizon = 100;
    int minConsumption = 6;   // resource 0
    int maxConsumption = 25;
    int offset = 0;           // added to every resource-0 window (negative bucket values)
    bool zeroConsumption = false;  // some resource-0 consumptions 0 (resource 1 then always grows)
    bool looseWindows = false;     // windows of resource 0 much wider than reachable
    int forcedStep = 0;            // > 0: every bucket this wide, whatever the consumptions
    bool throughEnds = false;      // edges into the source and out of the sink too
};

/// Random instance: source 0, sink n-1, no edge into the source or out of the sink unless
/// throughEnds, each other ordered pair an edge with probability density.
inline BucketInstance randomInstance(std::mt19937& rng, Layout layout, RandomShape const& shape)
{
    BucketInstance inst;
    inst.layout = layout;
    auto& p = inst.problem;
    std::uniform_int_distribution<std::size_t> size(shape.minVertices, shape.maxVertices);
    std::size_t const n = size(rng);
    p.numVertices = n;
    p.source = 0;
    p.targets = {static_cast<unsigned>(n - 1)};
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> cost(0, 2000);
    unsigned const first = shape.throughEnds ? 0u : 1u;
    unsigned const last = shape.throughEnds ? static_cast<unsigned>(n) : static_cast<unsigned>(n - 1);
    for (unsigned u = 0; u < last; ++u)
        for (unsigned v = first; v < n; ++v)
            if (u != v && coin(rng) < shape.density)
            {
                p.edges.push_back({u, v, static_cast<unsigned>(p.edges.size()), 0});
                inst.costs.push_back(cost(rng) / 100.0);
            }
    shuffleEdgeIds(p.edges, inst.costs, rng);
    std::size_t const m = p.edges.size();

    std::uniform_int_distribution<int> point(0, shape.horizon);
    std::uniform_int_distribution<int> c0(shape.minConsumption, shape.maxConsumption);
    auto window = [&](OracleResource& r, int offset) {
        for (std::size_t v = 0; v < n; ++v)
        {
            int a = point(rng), b = point(rng);
            if (a > b)
                std::swap(a, b);
            if (shape.looseWindows)
                a = std::min(a, shape.horizon / 10), b = std::max(b, shape.horizon);
            if (coin(rng) < 0.05)
                std::swap(a, b);  // now and then an empty window
            r.lower.push_back(a + offset);
            r.upper.push_back(b + offset);
        }
        r.lower[0] = std::min(r.lower[0], r.upper[0]);
    };
    OracleResource r0;
    r0.kind = OracleResource::Kind::WindowEdge;
    window(r0, shape.offset);
    r0.lower[0] = std::min(r0.lower[0], shape.offset + shape.horizon / 5);
    r0.upper[n - 1] = std::max(r0.upper[n - 1], shape.offset + shape.horizon);
    for (std::size_t e = 0; e < m; ++e)
        r0.edgeConsumption.push_back(shape.zeroConsumption && coin(rng) < 0.3 ? 0 : c0(rng));
    OracleResource r1;
    if (layout == Layout::NGVVE)
    {
        r1.kind = OracleResource::Kind::WindowEdge;
        window(r1, 0);
        r1.lower[0] = 0;
        r1.upper[0] = std::max(r1.upper[0], 0);
        r1.upper[n - 1] = shape.horizon;
        std::uniform_int_distribution<int> c1(shape.zeroConsumption ? 6 : 0, 20);
        for (std::size_t e = 0; e < m; ++e)
            r1.edgeConsumption.push_back(c1(rng));
    }
    else
    {
        r1.kind = OracleResource::Kind::BoundVertex;
        std::uniform_int_distribution<int> demand(shape.zeroConsumption ? 3 : 0, 10);
        for (std::size_t v = 0; v < n; ++v)
            r1.vertexConsumption.push_back(demand(rng));
        r1.bound = 10 + static_cast<int>(rng() % 30);
    }
    p.resources = {r0, r1};

    std::uniform_int_distribution<int> dual(0, 1000);
    inst.vertexDuals.assign(n, 0.0);
    for (auto& d : inst.vertexDuals)
        d = dual(rng) / 1000.0 * 14.0;
    inst.targetDual = dual(rng) / 1000.0 * 20.0;
    return inst;
}

inline model::GraphSourceTargets sourceTargetsOf(BucketInstance const& inst)
{
    model::GraphSourceTargets st;
    st.source = static_cast<model::VertexId>(inst.problem.source);
    st.targets = {static_cast<model::VertexId>(inst.problem.targets.front())};
    return st;
}

/// Sets the instance's duals as column generation does before a pricing call.
template <class Support> void prepareCall(RcsppInterface& pricer, Support& support, BucketInstance const& inst)
{
    pricer.getPaths().clear();
    support.setTargetDuals(std::vector<double>{inst.targetDual});
    std::unordered_map<model::VertexId, double> duals;
    for (std::size_t v = 0; v < inst.vertexDuals.size(); ++v)
        if (inst.vertexDuals[v] != 0.0)
            duals.emplace(static_cast<model::VertexId>(v), inst.vertexDuals[v]);
    support.setDuals(duals, {}, false);
    pricer.clearGraphSupport();
}

/// One pricing call as column generation drives it.
template <class Support> void priceOnce(RcsppInterface& pricer, Support& support, BucketInstance const& inst)
{
    prepareCall(pricer, support, inst);
    pricer.solve();
}
}  // namespace zerbin::test

// The layouts' pricers and graph supports are compiled once for the test programs, in
// support/FixturePricers.cpp, rather than in every test that builds one.
namespace zerbin
{
extern template class Rcspp<test::GraphNGVVE, Label2, test::Dominance2, test::NgHard, std::tuple<>, test::NgUpdate,
                            std::tuple<>>;
extern template class Rcspp<test::GraphNVEGV, Label2, test::Dominance2, test::NvHard, std::tuple<>, test::NvUpdate,
                            std::tuple<>>;
extern template class GraphSupport<test::GraphNGVVE>;
extern template class GraphSupport<test::GraphNVEGV>;
}  // namespace zerbin
