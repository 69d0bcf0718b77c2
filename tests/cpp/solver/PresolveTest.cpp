/*
 * Tests the network solver's setup. The first test checks that a solver destroys a graph model's
 * parts before the graph they refer to. The second checks how graph expression terms are remapped
 * through a mapper's vertex, edge and absorbed-vertex maps. The last two build an IModel, solve it
 * with ZerbinSolver and then inspect the network solver through the test-access classes: its rows,
 * its item-to-row lists and its renumbered graphs. Only the first two tests reach NetworkSolver
 * parts directly, using fakes in place of a real model.
 */
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Logger.hpp"
#include "model/Timer.hpp"
#include "solver/NetworkSolver.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"
#include "support/FakeMapper.hpp"
#include "support/FakePricer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zerbin;
using test::edge;

namespace
{
// V and E turn plain numbers into the solver's vertex and edge id types, which keeps the expected
// term lists short.
model::VertexId V(unsigned v) { return model::VertexId{v}; }
model::EdgeId E(unsigned e) { return model::EdgeId{e}; }
}  // namespace

// The solver lives only in the inner block, so its destructor runs at the closing brace. The fakes
// record into the shared journal, and the test expects the support's entry before the graph's.
TEST(NetworkSolverTest, DestroysItsGraphModelsBeforeTheGraphsTheyReferTo)
{
    // Declared outside the block so the journal outlives the solver and the fakes that write to
    // it.
    test::Journal<> journal;
    Logger logger(Logger::Level::Off, Logger::Level::Off, "", "");
    Settings settings;
    concurrency::ThreadPool pool1(1);
    concurrency::ThreadPool pool2(1);
    {
        NetworkSolver solver(logger, settings, pool1, pool2, std::make_unique<model::NetworkModel>());
        NetworkSolverTestAccess access(solver);
        // One graph and one graph model on it, as presolve leaves them.
        using Edges = std::vector<test::FakeGraph::Edge>;
        // Two vertices and the single edge 0 to 1, the smallest graph a graph model can refer to.
        auto graph = std::make_unique<test::FakeGraph>(model::GraphId{0}, 2, Edges{{0, 1}});
        graph->journal = &journal;
        auto st = std::make_unique<model::GraphSourceTargets>(model::GraphSourceTargets{{V(1)}, V(0)});
        auto support = std::make_unique<test::FakeSupport>(logger, *graph, *st);
        support->journal = &journal;
        auto pricer = std::make_unique<test::FakePricer>(*support);
        // The graph model keeps a reference to *graph while the unique_ptr still owns it. Moving
        // the pointer into graphData below does not move the graph object, so the reference stays
        // valid.
        access.graphModels.emplace_back(model::GraphModelId{0}, *graph, std::move(support), nullptr, nullptr,
                                        std::move(pricer), std::move(st), nullptr, model::Variable::Domain::Binary,
                                        std::vector<double>{0.0}, std::vector<double>{0.0},
                                        std::vector<double>{1.0});
        // graphData takes ownership of the graph, so the graph is destroyed along with the
        // solver's graph data.
        access.graphData.emplace_back(std::move(graph), 1u);
    }
    EXPECT_EQ(journal.take(), (std::vector<std::string>{"support", "graph"}));
}

TEST(PresolveTest, GraphTermsFollowTheReduction)
{
    model::LinearGraphExpr expr;
    expr.vertexTerms = {{2.0, V(1)}, {7.0, V(3)}, {5.0, V(4)}, {0.5, V(2)}, {3.0, V(0)}};
    expr.edgeTerms = {{1.0, E(1)}, {4.0, E(4)}, {9.0, E(5)}, {-3.5, E(3)}, {-1.0, E(2)}};
    // User vertices 1 and 2 were absorbed into the chain edge 0 (user edges 0, 1, 2), user vertex 4
    // and edge 5 were removed, and the rest renumbered.
    test::FakeMapper mapper;
    // Pairs read as user vertex to inner vertex. User vertex 4 is absent, so its term must
    // disappear.
    mapper.vertices = {{0, 0}, {3, 1}, {5, 2}};
    // User edges 0, 1 and 2 all map to inner edge 0, the chain edge. User edge 5 is absent, so it
    // is removed.
    mapper.edges = {{0, 0}, {1, 0}, {2, 0}, {3, 2}, {4, 1}};
    // Absorbed user vertices map to the chain edge that replaced them, here edge 0.
    mapper.absorbed = {{1, 0}, {2, 0}};
    NetworkSolver::updateGraphExprTerms(expr, mapper);
    // Kept vertex terms close up in order; absorbed ones join their chain edge (vertices first,
    // then edges); removed items vanish; edge terms come out one per inner edge, ascending.
    using VT = std::vector<std::pair<double, model::VertexId>>;
    using ET = std::vector<std::pair<double, model::EdgeId>>;
    // Kept terms stay in input order rather than new-id order: user vertex 3 (7.0) came before
    // user vertex 0 (3.0).
    EXPECT_EQ(expr.vertexTerms, (VT{{7.0, V(1)}, {3.0, V(0)}}));
    // Edge 0 gathers the absorbed vertices 1 (2.0) and 2 (0.5) and the user edges 1 (1.0) and 2
    // (-1.0), giving 2.5. User edge 4 becomes edge 1 and user edge 3 becomes edge 2.
    EXPECT_EQ(expr.edgeTerms, (ET{{2.0 + 0.5 + 1.0 - 1.0, E(0)}, {4.0, E(1)}, {-3.5, E(2)}}));
}

class Presolve : public test::SolverTest
{
};

// The first constraint is x - v1 + 0·e2 >= 0 on graph 3. The second, x + subproblem 0 >= 1, is
// passed true for its last argument and shows up as the lazy row. The subproblem's bounds of 1 and
// 1 give the convexity row.
TEST_F(Presolve, DenseAndSparseRowsAndTheirLists)
{
    // 31 resource-free graphs: a constraint on one of them is stored densely (31 < 32).
    IModel model;
    for (int i = 0; i < 31; ++i)
        model.addGraph({1.0, 2.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2), edge(2, 0, 2)}, {});
    auto const& g = model.graphs()[3];
    model.addSubproblem(g, VertexId{0}, VertexId{2}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    auto& x = model.addVariable(1.0, 0.0, 4.0, IVariable::Domain::Integer);
    {
        LinearGraphExpr expr;
        expr.vertexTerms.push_back({-1.0, g.vertices[1]});
        expr.edgeTerms.push_back({0.0, g.edges[2]});
        std::unordered_map<GraphId, LinearGraphExpr> ge;
        ge.emplace(g.id, std::move(expr));
        model.addConstraint({{1.0, x.id}}, {}, std::move(ge), IConstraint::Sense::GreaterEqual, 0.0, false);
    }
    model.addConstraint({{1.0, x.id}}, {{1.0, SubproblemId{0}}}, {}, IConstraint::Sense::GreaterEqual, 1.0, true);

    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "presolve.log");
    ZerbinSolver driver(model, logger);
    ASSERT_TRUE(driver.solve(Timer::now()));
    NetworkSolverTestAccess network{ZerbinSolverTestAccess{driver}.networkSolver()};
    auto& mapper = network.dataMapper;
    // Rows: the dense constraint, the lazy sparse one, then the convexity row.
    ASSERT_GE(mapper.rowPoolSize(), 3u);
    auto const& dense = mapper.getRow(0);
    EXPECT_EQ(dense.type, Row::Type::Model);
    EXPECT_EQ(dense.denseGraphExprs.size(), 31u);
    EXPECT_EQ(dense.lower, 0.0);
    // A GreaterEqual row has no upper bound, so its upper is +infinity.
    EXPECT_TRUE(std::isinf(dense.upper) && dense.upper > 0);
    auto const& lazy = mapper.getRow(1);
    EXPECT_EQ(lazy.type, Row::Type::Lazy);
    EXPECT_TRUE(lazy.denseGraphExprs.empty());
    auto const& convexity = mapper.getRow(2);
    ASSERT_NE(convexity.getSubproblemExpr(model::GraphModelId{0}), nullptr);
    EXPECT_EQ(*convexity.getSubproblemExpr(model::GraphModelId{0}), (std::vector<double>{1.0}));
    EXPECT_EQ(convexity.lower, 1.0);
    EXPECT_EQ(convexity.upper, 1.0);

    // Edge-to-row lists: the zero edge coefficient is listed, the vertex term too, and the
    // target list holds the lazy row's coefficient and the convexity row.
    auto const& edges = mapper.getEdgeIdToRowExpr(model::GraphId{3});
    ASSERT_EQ(edges.count(model::EdgeId{2}), 1u);
    // The 0.0 coefficient still gets an entry for row 0; it is not dropped as zero.
    EXPECT_EQ(edges.at(model::EdgeId{2}), (model::LinearExpr<unsigned>{{0.0, 0u}}));
    auto const& vertices = mapper.getVertexIdToRowExpr(model::GraphId{3});
    EXPECT_EQ(vertices.at(model::VertexId{1}), (model::LinearExpr<unsigned>{{-1.0, 0u}}));
    auto const& targets = mapper.getSubproblemTargetIdIndexToRowExpr(model::GraphModelId{0});
    ASSERT_EQ(targets.size(), 1u);
    // Subproblem target index 0 appears with coefficient 1 in row 1 (the lazy row) and row 2 (the
    // convexity row).
    EXPECT_EQ(targets[0], (model::LinearExpr<unsigned>{{1.0, 1u}, {1.0, 2u}}));
    // Exactly one master variable, x, has a domain recorded: Integer.
    EXPECT_EQ(network.domains, (std::vector<model::Variable::Domain>{model::Variable::Domain::Integer}));
    EXPECT_EQ(network.networkModel, nullptr);
}

// Subproblem ids follow insertion order: 0 on g0, 1 on g2, 2 on g1. Graph 0's route 0→1→2 consumes
// 2 against a capacity of 1, so its subproblem (lower bound 0) has no path and its graph is freed.
TEST_F(Presolve, FreedGraphsAreRenumbered)
{
    IModel model;
    // Graph 0: its only subproblem is cut off (capacity 1, every route needs 2).
    std::vector<IResource> tight;
    tight.emplace_back(IResource::ConsumptionType::Edge, std::vector<int>{1, 1}, IResource::BoundsType::Global, 1);
    auto& g0 = model.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(tight));
    auto& g1 = model.addGraph({1.0, 2.0}, {edge(0, 0, 1), edge(1, 1, 2)}, {});
    std::vector<IResource> loose;
    loose.emplace_back(IResource::ConsumptionType::Edge, std::vector<int>{1, 1}, IResource::BoundsType::Global, 5);
    auto& g2 = model.addGraph({3.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(loose));
    // Subproblem of graph 2 added before the one of graph 1.
    model.addSubproblem(g0, VertexId{0}, VertexId{2}, 0.0, 0.0, 1.0, IVariable::Domain::Binary);
    model.addSubproblem(g2, VertexId{0}, VertexId{2}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    model.addSubproblem(g1, VertexId{0}, VertexId{2}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    std::unordered_map<GraphId, LinearGraphExpr> ge;
    for (auto const* g : {&g0, &g1, &g2})
    {
        LinearGraphExpr expr;
        expr.edgeTerms.push_back({1.0, g->edges[1]});
        ge.emplace(g->id, std::move(expr));
    }
    model.addConstraint({}, {}, std::move(ge), IConstraint::Sense::LessEqual, 5.0, false);

    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "presolve.log");
    ZerbinSolver driver(model, logger);
    ASSERT_TRUE(driver.solve(Timer::now()));
    NetworkSolverTestAccess network{ZerbinSolverTestAccess{driver}.networkSolver()};
    ASSERT_EQ(network.graphData.size(), 2u);
    EXPECT_EQ(network.graphData[0].graph->graphId, model::GraphId{0});
    EXPECT_EQ(network.graphData[1].graph->graphId, model::GraphId{1});
    // Graph model 0 belongs to the freed graph and keeps no graph. The two surviving graphs keep
    // user order: user graph 1 becomes id 0 and user graph 2 becomes id 1.
    EXPECT_EQ(network.graphModels[0].graph, nullptr);
    EXPECT_EQ(network.graphModels[1].graph, network.graphData[1].graph.get());
    EXPECT_EQ(network.graphModels[2].graph, network.graphData[0].graph.get());
    // The row (dense: 3 graphs < 32 * 3) holds the terms of user graph 1 under id 0, of user
    // graph 2 under id 1, nothing of the freed graph.
    auto const& row = network.dataMapper.getRow(0);
    ASSERT_EQ(row.denseGraphExprs.size(), 2u);
    EXPECT_EQ(row.denseGraphExprs[0].edgeTerms.size(), 1u);
    EXPECT_EQ(row.denseGraphExprs[1].edgeTerms.size(), 1u);
    auto const solutions = driver.getISolutions();
    ASSERT_FALSE(solutions.empty());
    // Both remaining subproblems have lower bound 1, so each route is taken once. Graph 1 costs
    // 1+2 and graph 2 costs 3+1, for 7 in total.
    EXPECT_NEAR(solutions[0].cost, 3.0 + 4.0, 1e-9);
    // Each returned edge must belong to its subproblem's user graph, which shows paths are mapped
    // back from the renumbered graphs.
    for (auto const& p : solutions[0].paths)
        for (auto const* e : p.edges)
            EXPECT_EQ(e->graphId, p.subproblem->graph->id);
}
