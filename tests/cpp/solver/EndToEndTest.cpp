/*
 * Each test builds an IModel from graphs, subproblems, master variables and linear rows, solves it
 * with model.solve(), and compares the first solution's cost with oracle::solveModel on the same
 * model within a relative tolerance. It then checks the stored solutions with
 * test::expectConsistentSolutions. Routing and the resource helpers generate small acyclic
 * customer graphs with fixed or seeded data. buildRouting turns those graphs into a model with a
 * covering row per customer. Infeasible random instances must make both the oracle and the solver
 * fail.
 */
#include "instance/Factory.hpp"
#include "solver/Oracle.hpp"
#include "solver/SolverTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zerbin;
using test::edge;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
/// A small routing instance: depot source 0, customers 1..k, depot sink k+1, edges 0->i, i->k+1
/// and i->j for i < j (acyclic), costs from a fixed formula.
struct Routing
{
    // Number of customers; vertices are numbered 0..k+1, so numVertices() is k+2 and sink() is
    // k+1.
    unsigned k;
    std::vector<IEdge> edges;
    std::vector<double> costs;

    // Edges get ids in the order they are added: k source edges, then k(k-1)/2 customer pairs,
    // then k sink edges, so Routing(5) has 5+10+5 = 20 edges. Example costs: edge 0->1 costs
    // 3+(7%5) = 5; edge 1->2 costs 1+((13+14)%6)*0.5 = 2.5; edge 1->6 costs 2+(11%4) = 5.
    explicit Routing(unsigned customers) : k(customers)
    {
        unsigned id = 0;
        // id is captured by reference, so each edge id equals its index in edges and costs; the
        // two vectors stay parallel.
        auto add = [&](unsigned s, unsigned t, double c) {
            edges.push_back(edge(id++, s, t));
            costs.push_back(c);
        };
        for (unsigned i = 1; i <= k; ++i)
            add(0, i, 3.0 + (i * 7) % 5);
        // Only i->j with j > i is added, so every path moves to a higher vertex number and the
        // graph has no cycle.
        for (unsigned i = 1; i <= k; ++i)
            for (unsigned j = i + 1; j <= k; ++j)
                add(i, j, 1.0 + ((i * 13 + j * 7) % 6) * 0.5);
        for (unsigned i = 1; i <= k; ++i)
            add(i, k + 1, 2.0 + (i * 11) % 4);
    }
    [[nodiscard]] unsigned sink() const { return k + 1; }
    [[nodiscard]] unsigned numVertices() const { return k + 2; }
};

using ResourceMaker = std::function<IResource(Routing const&)>;

/// Global bound with one consumption per vertex (depots consume 0).
IResource globalVertex(Routing const& r, int capacity)
{
    // Both depots keep consumption 0; customers consume 2 + i%3, e.g. customer 1 uses 3, 2 uses 4,
    // 3 uses 2.
    std::vector<int> d(r.numVertices(), 0);
    for (unsigned i = 1; i <= r.k; ++i)
        d[i] = 2 + static_cast<int>(i % 3);
    return IResource(CT::Vertex, std::move(d), BT::Global, capacity);
}

/// Global bound with one consumption per edge.
IResource globalEdge(Routing const& r, int capacity)
{
    std::vector<int> d;
    for (auto const& e : r.edges)
        d.push_back(1 + static_cast<int>((toUnderlying(e.source) + toUnderlying(e.target)) % 3));
    return IResource(CT::Edge, std::move(d), BT::Global, capacity);
}

/// A global bound on the edges where leaving for the sink from customers 3, 4, 5 is heavy.
IResource heavyTails(Routing const& r, int capacity)
{
    std::vector<int> d;
    for (auto const& e : r.edges)
        d.push_back(toUnderlying(e.target) == r.sink() && toUnderlying(e.source) > 2 ? 4 : 1);
    return IResource(CT::Edge, std::move(d), BT::Global, capacity);
}

/// A time window per vertex with travel times on the edges.
IResource windowEdge(Routing const& r)
{
    std::vector<int> t;
    for (auto const& e : r.edges)
        t.push_back(2 + static_cast<int>(toUnderlying(e.target) % 2));
    std::vector<int> lb(r.numVertices(), 0);
    std::vector<int> ub(r.numVertices(), 100);
    for (unsigned i = 1; i <= r.k; ++i)
    {
        // Customer i gets the window [i, i+4], e.g. customer 3 gets [3, 7]; both depots keep [0,
        // 100].
        lb[i] = static_cast<int>(i);
        ub[i] = static_cast<int>(i) + 4;
    }
    return IResource(CT::Edge, std::move(t), BT::Vertex, std::move(lb), std::move(ub));
}

/// A window per vertex with service times on the vertices.
IResource windowVertex(Routing const& r)
{
    std::vector<int> s(r.numVertices(), 1);
    // Every vertex takes one unit of service except the sink, which takes none.
    s[r.sink()] = 0;
    std::vector<int> lb(r.numVertices(), 0);
    std::vector<int> ub(r.numVertices(), 100);
    for (unsigned i = 1; i <= r.k; ++i)
    {
        lb[i] = 0;
        // Windows are narrow: [0, 2] for odd customers and [0, 1] for even ones.
        ub[i] = 1 + static_cast<int>(i % 2);
    }
    return IResource(CT::Vertex, std::move(s), BT::Vertex, std::move(lb), std::move(ub));
}

struct RoutingCase
{
    std::string name;
    instance::GraphType type;
    std::vector<ResourceMaker> resources;
    bool partition;  // every customer exactly once, or two routes visiting each customer at most once
};

/// Builds the routing model: one subproblem from the source to the sink, every customer served
/// exactly once; or exactly two routes that share no customer (rows that cannot lower a reduced
/// cost), with one master variable that pays for using the second route's depot slot.
void buildRouting(IModel& model, Routing const& r, std::vector<ResourceMaker> const& makers, bool partition)
{
    // Resources are rebuilt from the makers on every call, so one Routing can feed several models.
    std::vector<IResource> resources;
    for (auto const& make : makers)
        resources.push_back(make(r));
    // The edges and costs are copied because addGraph consumes its arguments, and r is reused for
    // the relaxed model.
    auto edges = r.edges;
    auto costs = r.costs;
    auto& g = model.addGraph(std::move(costs), std::move(edges), std::move(resources));
    // A route has a fixed cost of 10. The route count may range from 0 to k when customers are
    // partitioned; otherwise, as the comment above says, there are exactly two routes.
    model.addSubproblem(g, VertexId{0}, VertexId{r.sink()}, 10.0, partition ? 0.0 : 2.0,
                        partition ? static_cast<double>(r.k) : 2.0, IVariable::Domain::Integer);
    for (unsigned i = 1; i <= r.k; ++i)
    {
        LinearGraphExpr expr;
        // Coefficient 1 on vertex i counts how many routes pass through customer i.
        expr.vertexTerms.push_back({1.0, g.vertices[i]});
        std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
        graphExprs.emplace(g.id, std::move(expr));
        if (partition)
            model.addConstraint({}, {}, std::move(graphExprs), IConstraint::Sense::Equal, 1.0, false);
        else
        {
            // Visiting i is free up to once; a second visit needs the paid extra slot.
            auto& extra = model.addVariable(4.0, 0.0, 1.0, IVariable::Domain::Binary);
            // The row reads visits(i) - extra <= 1, so a second visit to i forces the binary extra
            // on at cost 4.
            model.addConstraint({{-1.0, extra.id}}, {}, std::move(graphExprs), IConstraint::Sense::LessEqual, 1.0,
                                false);
        }
    }
}
}  // namespace

class EndToEnd : public test::SolverTest
{
};

// For each case, the test checks the detected graph type, checks that the resources raise the
// optimum, and checks that the solver matches the oracle.
TEST_F(EndToEnd, RoutingPerInstanceTypeMatchesOracle)
{
    std::vector<RoutingCase> const cases = {
        {"PGE", instance::GraphType::PGE, {[](auto const& r) { return heavyTails(r, 3); }}, false},
        {"NGE", instance::GraphType::NGE, {[](auto const& r) { return globalEdge(r, 9); }}, true},
        {"NGV", instance::GraphType::NGV, {[](auto const& r) { return globalVertex(r, 7); }}, true},
        {"NVV", instance::GraphType::NVV, {[](auto const& r) { return windowVertex(r); }}, true},
        {"NVE", instance::GraphType::NVE, {[](auto const& r) { return windowEdge(r); }}, true},
        {"NGVVE",
         instance::GraphType::NGVVE,
         {[](auto const& r) { return globalVertex(r, 7); }, [](auto const& r) { return windowEdge(r); }},
         true},
        {"NVEGV",
         instance::GraphType::NVEGV,
         {[](auto const& r) { return windowEdge(r); }, [](auto const& r) { return globalVertex(r, 7); }},
         true},
        {"General (three resources)",
         instance::GraphType::General,
         {[](auto const& r) { return globalVertex(r, 8); }, [](auto const& r) { return windowEdge(r); },
          [](auto const& r) { return globalEdge(r, 6); }},
         true},
        {"General (window on vertices, then global on edges)",
         instance::GraphType::General,
         {[](auto const& r) { return windowVertex(r); }, [](auto const& r) { return globalEdge(r, 9); }},
         true},
    };
    // Every case runs once with multithreaded pricing and once without, both with two threads.
    for (bool multithreading : {true, false})
    {
        for (auto const& tc : cases)
        {
            SCOPED_TRACE(tc.name + (multithreading ? "" : " (single-threaded pricing)"));
            IModel model;
            model.setParam("NumThreads", 2u);
            model.setParam("Pricer_MultiThreading", multithreading);
            // Five customers give 7 vertices and 20 edges.
            Routing const r(5);
            buildRouting(model, r, tc.resources, tc.partition);
            // Asserting the detected type makes each case run the instance kind it is named after.
            ASSERT_EQ(instance::Factory::detectGraphType(model.graphs()[0], model.constraints()), tc.type);
            auto const expected = oracle::solveModel(model);
            ASSERT_TRUE(expected.has_value());
            // The resources bind: without them the optimum is lower.
            IModel relaxed;
            // The relaxed model is the same routing built with no resources.
            buildRouting(relaxed, r, {}, tc.partition);
            auto const unconstrained = oracle::solveModel(relaxed);
            ASSERT_TRUE(unconstrained.has_value());
            // A resource that never binds would leave the optimum unchanged; this check rejects
            // such cases.
            EXPECT_LT(*unconstrained, *expected - 1e-6);
            ASSERT_TRUE(model.solve());
            ASSERT_GE(model.getNumSolutions(), 1u);
            // The tolerance scales with the cost; e.g. an optimum of 40 allows a difference of
            // 4e-5, and costs below 1 allow 1e-6.
            EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
            test::expectConsistentSolutions(model);
        }
    }
}

namespace
{
/// A resource-free graph with a cycle (2 <-> 3) and two sources.
IGraph& addResourceFreeGraph(IModel& model)
{
    // Vertices run 0..5; edges 3 (2->3) and 4 (3->2) form the cycle, and vertex 1 also has
    // outgoing edges, so it serves as a second source.
    std::vector<IEdge> edges = {edge(0, 0, 1), edge(1, 0, 2), edge(2, 1, 3), edge(3, 2, 3), edge(4, 3, 2),
                                edge(5, 3, 4), edge(6, 2, 5), edge(7, 1, 4), edge(8, 4, 5), edge(9, 1, 2)};
    // Costs are listed in edge-id order, e.g. edge 4 (3->2) costs 0.5.
    std::vector<double> costs = {1.0, 4.0, 2.0, 1.0, 0.5, 1.0, 6.0, 5.0, 0.5, 1.5};
    return model.addGraph(std::move(costs), std::move(edges), {});
}

// Limits the total number of visits to vertex v, summed over all paths of the graph, to cap.
void addVertexCapacity(IModel& model, IGraph const& g, unsigned v, double cap)
{
    LinearGraphExpr expr;
    expr.vertexTerms.push_back({1.0, g.vertices[v]});
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    graphExprs.emplace(g.id, std::move(expr));
    model.addConstraint({}, {}, std::move(graphExprs), IConstraint::Sense::LessEqual, cap, false);
}
}  // namespace

TEST_F(EndToEnd, ResourceFreeGraphModelsMergeAndMatchOracle)
{
    IModel model;
    model.setParam("NumThreads", 2u);
    auto& g = addResourceFreeGraph(model);
    // Two Binary subproblems from 0 merge into one graph model with two targets; the Continuous
    // one from 0 stays apart (domain differs); the one from 1 has its own key.
    model.addSubproblem(g, VertexId{0}, VertexId{4}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    model.addSubproblem(g, VertexId{0}, VertexId{5}, 1.0, 1.0, 1.0, IVariable::Domain::Binary);
    model.addSubproblem(g, VertexId{1}, VertexId{5}, 0.0, 1.0, 2.0, IVariable::Domain::Integer);
    model.addSubproblem(g, VertexId{0}, VertexId{4}, 2.0, 0.5, 0.5, IVariable::Domain::Continuous);
    // Vertex 3 may be visited at most once and vertex 2 at most twice across all subproblems.
    addVertexCapacity(model, g, 3, 1.0);
    addVertexCapacity(model, g, 2, 2.0);
    // With no resources, the graph is expected to be classified as type P.
    ASSERT_EQ(instance::Factory::detectGraphType(g, model.constraints()), instance::GraphType::P);

    auto const expected = oracle::solveModel(model, 8);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
    test::expectConsistentSolutions(model);
    // Every subproblem is served by paths that end at its own target.
    for (auto const& p : model.getSolution(0)->paths)
        EXPECT_EQ(p.edges.back()->target, p.subproblem->target);
}

TEST_F(EndToEnd, TwoGraphsWithVariables)
{
    IModel model;
    model.setParam("NumThreads", 1u);
    Routing const r(4);
    buildRouting(model, r, {[](auto const& rr) { return globalVertex(rr, 6); }}, true);
    auto& h = addResourceFreeGraph(model);
    // This subproblem on the second graph is added after the routing one, so it gets SubproblemId
    // 1 in the row below.
    model.addSubproblem(h, VertexId{0}, VertexId{5}, 0.0, 0.0, 3.0, IVariable::Domain::Integer);
    // At least two paths on the resource-free graph, or a variable that costs 9 per missing path.
    auto& y = model.addVariable(9.0, 0.0, 2.0, IVariable::Domain::Integer);
    // The row reads paths(subproblem 1) + y >= 2.
    model.addConstraint({{1.0, y.id}}, {{1.0, SubproblemId{1}}}, {}, IConstraint::Sense::GreaterEqual, 2.0, false);
    // Vertex 3 of the second graph may be used at most once, which limits how many cheap paths can
    // go through it.
    addVertexCapacity(model, h, 3, 1.0);

    auto const expected = oracle::solveModel(model, 8);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
    test::expectConsistentSolutions(model);
}

TEST_F(EndToEnd, ResolveAfterModelChangeFindsNewOptimum)
{
    IModel model;
    model.setParam("NumThreads", 2u);
    Routing const r(4);
    buildRouting(model, r, {[](auto const& rr) { return globalVertex(rr, 9); }}, true);
    // The oracle runs before each solve, on the model as it stands at that point.
    auto const first = oracle::solveModel(model);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *first, 1e-6 * std::max(1.0, std::abs(*first)));

    // At most one route now: a master variable pays for every route beyond the first.
    auto& extra = model.addVariable(25.0, 0.0, 10.0, IVariable::Domain::Integer);
    // The row reads routes - extra <= 1, and each extra route costs 25 through extra.
    model.addConstraint({{-1.0, extra.id}}, {{1.0, SubproblemId{0}}}, {}, IConstraint::Sense::LessEqual, 1.0, false);
    auto const second = oracle::solveModel(model);
    ASSERT_TRUE(second.has_value());
    // The optimum must strictly rise, so a matching second solve shows that the added variable and
    // row took effect.
    ASSERT_GT(*second, *first + 1e-6);
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *second, 1e-6 * std::max(1.0, std::abs(*second)));
    test::expectConsistentSolutions(model);

    // A setting changed after a solve is used by the next one only.
    model.setParam("NumThreads", 1u);
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *second, 1e-6 * std::max(1.0, std::abs(*second)));
}

namespace
{
/// Deterministic pseudo-random numbers for the random instances.
struct Lcg
{
    unsigned long long state;
    int next(int lo, int hi)
    {
        // The state is updated with 64-bit unsigned arithmetic that wraps around; the high bits
        // are then reduced modulo the range width.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The result lies in [lo, hi] when hi >= lo, e.g. next(1, 4) yields 1, 2, 3 or 4.
        return lo + static_cast<int>((state >> 33) % static_cast<unsigned long long>(hi - lo + 1));
    }
};

IResource randomResource(Routing const& r, Lcg& rng, BT bounds, CT consumption)
{
    std::size_t const n = r.numVertices();
    // Vertex consumption has one entry per vertex; edge consumption has one entry per edge, in
    // r.edges order.
    std::size_t const count = consumption == CT::Vertex ? n : r.edges.size();
    std::vector<int> c(count);
    for (auto& x : c)
        x = rng.next(1, 4);
    if (consumption == CT::Vertex)
        c[r.sink()] = 0;
    if (bounds == BT::Global)
        return IResource(consumption, std::move(c), BT::Global, rng.next(5, 10));
    std::vector<int> lb(n, 0);
    std::vector<int> ub(n, 100);
    for (unsigned i = 1; i <= r.k; ++i)
    {
        lb[i] = rng.next(0, 6);
        // Customer windows start at 0..6 and are 2..8 wide; both depots keep [0, 100].
        ub[i] = lb[i] + rng.next(2, 8);
    }
    return IResource(consumption, std::move(c), bounds, std::move(lb), std::move(ub));
}
}  // namespace

TEST_F(EndToEnd, RandomRoutingInstancesMatchOracle)
{
    struct Kind
    {
        std::string name;
        std::vector<std::pair<BT, CT>> resources;
    };
    std::vector<Kind> const kinds = {
        {"NGE", {{BT::Global, CT::Edge}}},
        {"NGV", {{BT::Global, CT::Vertex}}},
        {"NVV", {{BT::Vertex, CT::Vertex}}},
        {"NVE", {{BT::Vertex, CT::Edge}}},
        {"NGVVE", {{BT::Global, CT::Vertex}, {BT::Vertex, CT::Edge}}},
        {"NVEGV", {{BT::Vertex, CT::Edge}, {BT::Global, CT::Vertex}}},
        {"General VV-GV", {{BT::Vertex, CT::Vertex}, {BT::Global, CT::Vertex}}},
        {"General GE-VV-VE", {{BT::Global, CT::Edge}, {BT::Vertex, CT::Vertex}, {BT::Vertex, CT::Edge}}},
    };
    std::size_t feasible = 0;
    for (auto const& kind : kinds)
        for (unsigned long long seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE(kind.name + " seed " + std::to_string(seed));
            // The seed and the name length fix the state, so every run draws the same instances.
            Lcg rng{seed * 7919 + kind.name.size()};
            Routing r(5);
            for (auto& c : r.costs)
                c = rng.next(1, 9) + 0.5 * rng.next(0, 1);
            std::vector<ResourceMaker> makers;
            for (auto [b, c] : kind.resources)
            {
                // Each resource is drawn once. The shared pointer lets the copied std::function
                // return that same resource every time it is called.
                auto resource = std::make_shared<IResource>(randomResource(r, rng, b, c));
                makers.push_back([resource](Routing const&) { return *resource; });
            }
            IModel model;
            model.setParam("NumThreads", 2u);
            buildRouting(model, r, makers, true);
            auto const expected = oracle::solveModel(model);
            // When the oracle finds no solution, the solver must report failure too.
            if (!expected)
            {
                EXPECT_FALSE(model.solve());
                continue;
            }
            ++feasible;
            ASSERT_TRUE(model.solve());
            EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
            test::expectConsistentSolutions(model);
        }
    // Most instances are feasible, so the comparison above is not vacuous.
    EXPECT_GE(feasible, kinds.size() * 2);
}

TEST_F(EndToEnd, SubproblemTermsOnMergedGraphModels)
{
    IModel model;
    model.setParam("NumThreads", 2u);
    auto& g = addResourceFreeGraph(model);
    // All three subproblems start at 0 but end at different targets: 4, 5 and 3.
    auto& a = model.addSubproblem(g, VertexId{0}, VertexId{4}, 0.0, 0.0, 1.0, IVariable::Domain::Integer);
    auto& b = model.addSubproblem(g, VertexId{0}, VertexId{5}, 0.5, 1.0, 3.0, IVariable::Domain::Integer);
    auto& c = model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 0.0, 2.0, IVariable::Domain::Integer);
    // a + 2 b >= 5 and b + c <= 3, with a master variable standing in for a missing c path.
    auto& y = model.addVariable(3.0, 0.0, 1.0, IVariable::Domain::Binary);
    model.addConstraint({}, {{1.0, a.id}, {2.0, b.id}}, {}, IConstraint::Sense::GreaterEqual, 5.0, false);
    model.addConstraint({}, {{1.0, b.id}, {1.0, c.id}}, {}, IConstraint::Sense::LessEqual, 3.0, false);
    model.addConstraint({{1.0, y.id}}, {{1.0, c.id}}, {}, IConstraint::Sense::GreaterEqual, 1.0, false);
    // Vertex 1 may be used at most twice in total.
    addVertexCapacity(model, g, 1, 2.0);

    auto const expected = oracle::solveModel(model, 8);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
    test::expectConsistentSolutions(model);
}

TEST_F(EndToEnd, LazyConstraintsEnterWhenViolated)
{
    Routing const r(5);
    auto const resource = [](auto const& rr) { return globalVertex(rr, 7); };
    // An edge between two customers on the plain optimum is forbidden by a lazy row, so that row
    // must enter the LP.
    IModel plain;
    plain.setParam("NumThreads", 2u);
    buildRouting(plain, r, {resource}, true);
    ASSERT_TRUE(plain.solve());
    // This finds the first edge on the plain optimum that neither leaves the source nor enters the
    // sink, i.e. an edge between two customers.
    std::optional<IEdge> found;
    for (auto const& p : plain.getSolution(0)->paths)
        for (auto const* e : p.edges)
            if (!found && toUnderlying(e->source) != 0 && toUnderlying(e->target) != r.sink())
                found = *e;
    ASSERT_TRUE(found.has_value());
    IEdge const forbidden = *found;

    for (bool allLazy : {false, true})
    {
        SCOPED_TRACE(allLazy ? "covering rows lazy too" : "only the extra row lazy");
        IModel model;
        model.setParam("NumThreads", 2u);
        buildRouting(model, r, {resource}, true);
        LinearGraphExpr expr;
        expr.edgeTerms.push_back({1.0, forbidden});
        std::unordered_map<GraphId, LinearGraphExpr> ge;
        ge.emplace(GraphId{0}, std::move(expr));
        // The final argument marks the row lazy; with right-hand side 0, the forbidden edge cannot
        // be used at all.
        model.addConstraint({}, {}, std::move(ge), IConstraint::Sense::LessEqual, 0.0, true);
        // The plain optimum breaks this row, so the row has to be added during the solve to change
        // the result.
        EXPECT_FALSE(test::satisfies(model.constraints().back(), *plain.getSolution(0)));
        if (allLazy)
        {
            // The same model with every row lazy.
            IModel lazyModel;
            lazyModel.setParam("NumThreads", 2u);
            auto edges = r.edges;
            auto costs = r.costs;
            std::vector<IResource> resources;
            resources.push_back(resource(r));
            auto& h = lazyModel.addGraph(std::move(costs), std::move(edges), std::move(resources));
            // This subproblem repeats the partition case of buildRouting: fixed cost 10 and a
            // count of 0..k.
            lazyModel.addSubproblem(h, VertexId{0}, VertexId{r.sink()}, 10.0, 0.0, r.k, IVariable::Domain::Integer);
            // Every row of model is copied, the covering rows and the forbidden-edge row alike,
            // and each copy is marked lazy before it is added.
            for (auto const& c : model.constraints())
            {
                IConstraint copy = c;
                copy.lazy = true;
                lazyModel += copy;
            }
            auto const expected = oracle::solveModel(lazyModel);
            ASSERT_TRUE(expected.has_value());
            ASSERT_TRUE(lazyModel.solve());
            EXPECT_NEAR(lazyModel.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
            test::expectConsistentSolutions(lazyModel);
            continue;
        }
        auto const expected = oracle::solveModel(model);
        ASSERT_TRUE(expected.has_value());
        ASSERT_TRUE(model.solve());
        EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
        test::expectConsistentSolutions(model);
    }
}

TEST_F(EndToEnd, SeveralSubproblemsShareOneGraph)
{
    std::vector<std::vector<std::pair<BT, CT>>> const kinds = {
        {{BT::Global, CT::Vertex}},
        {{BT::Vertex, CT::Edge}},
        {{BT::Global, CT::Vertex}, {BT::Vertex, CT::Edge}},
    };
    std::size_t feasible = 0;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind)
        for (unsigned long long seed = 1; seed <= 3; ++seed)
        {
            SCOPED_TRACE("kind " + std::to_string(kind) + " seed " + std::to_string(seed));
            // Each kind index and seed pair yields its own state.
            Lcg rng{seed * 104729 + kind};
            Routing r(5);
            for (auto& c : r.costs)
                c = rng.next(1, 9);
            std::vector<ResourceMaker> makers;
            for (auto [b, c] : kinds[kind])
            {
                auto resource = std::make_shared<IResource>(randomResource(r, rng, b, c));
                makers.push_back([resource](Routing const&) { return *resource; });
            }
            IModel model;
            model.setParam("NumThreads", 2u);
            buildRouting(model, r, makers, true);
            // A second fleet on the same graph: cheaper per route but at most one route, and a
            // third from customer 1 (a satellite depot) serving the customers after it.
            auto const& g = model.graphs()[0];
            // The second fleet on the same graph has a fixed cost of 4 and a binary route count,
            // so it can add at most one route.
            model.addSubproblem(g, VertexId{0}, VertexId{r.sink()}, 4.0, 0.0, 1.0, IVariable::Domain::Binary);
            // Routes of this subproblem start at customer 1, so they can only reach customers
            // numbered above 1.
            model.addSubproblem(g, VertexId{1}, VertexId{r.sink()}, 1.0, 0.0, 2.0, IVariable::Domain::Integer);
            auto const expected = oracle::solveModel(model);
            if (!expected)
            {
                EXPECT_FALSE(model.solve());
                continue;
            }
            ++feasible;
            ASSERT_TRUE(model.solve());
            EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6 * std::max(1.0, std::abs(*expected)));
            test::expectConsistentSolutions(model);
        }
    // At least 5 of the 9 instances must be feasible.
    EXPECT_GE(feasible, 5u);
}
